#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

/// The entries of a folder whose names are no text in the local encoding (on Linux: bytes that are not UTF-8).
struct TUndecodableEntries
{
    /// The plain files whose names satisfy the test, and (when asked for) the folders.
    qsizetype count = 0;
    /// The full paths, as bytes, of the matching plain files: those of the folder itself and, when folders are
    /// asked for, every one below a folder counted (whatever its own name), in order of their bytes.
    QList<QByteArray> files;
};

/// Qt's listings leave entries whose names are no text out, having no name for them, and no path built from a
/// name reaches them; this finds them, so that a search can say what it could not take. Counted are the plain
/// files whose names (as far as they can be read) satisfy `matches`, and, when `withFolders` is on, the folders;
/// hidden entries (dot-names) are not. Below such a folder the walk passes over hidden entries and links to
/// folders (it cannot know a folder by a name to avoid walking it twice), and goes at most 64 levels deep. Where
/// every name is text (Windows), and for a folder that cannot be read, nothing is found.
TUndecodableEntries FindUndecodableEntries(
    const QString &folder, const std::function<bool(const QString &name)> &matches, bool withFolders);

/// FindUndecodableEntries(...).count.
qsizetype CountUndecodableEntries(
    const QString &folder, const std::function<bool(const QString &name)> &matches, bool withFolders);

/// A path or name as bytes, readable: what is valid UTF-8 as it is, every other byte as \xHH ("Caf\xE9.opf").
/// For messages, reports and the entries of error logs of files that no text can name.
QString EscapedName(const QByteArray &bytes);

/// Whether `bytes` is a name that Qt reads and writes back unchanged (valid UTF-8 here; always on Windows).
bool IsTextName(const QByteArray &bytes);
