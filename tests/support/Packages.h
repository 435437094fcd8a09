#pragma once
#include <QString>

#include <optional>

// Sample ebook packages for tests and benchmarks: real files that the stand-in compiler checks.

/// The ways a sample package can be broken, each one a failure the stand-in reports.
enum class TPackageFault
{
    MalformedXml, ///< a start tag closed by another end tag
    WrongRoot, ///< the root element is not <package>
    NoMetadata, ///< <metadata> is missing
    NoManifest, ///< <manifest> is missing
    MissingManifestItem, ///< a manifest item's file does not exist
    NoSpine, ///< <spine> is missing
};

/// Writes a package the stand-in accepts at `path`, with the content files its manifest names
/// (two chapters and a style sheet under "Text/" and "Styles/" beside it). Returns false when a
/// file cannot be written.
bool WriteValidPackage(const QString &path);

/// Writes a package at `path` with one fault, and the content files as for a valid one.
bool WriteBrokenPackage(const QString &path, TPackageFault fault);

/// Writes `bytes` to `path` as they are, creating the folders on the way. Returns false on failure.
bool WriteBytes(const QString &path, const QByteArray &bytes);
