#pragma once
#include <QString>

// File-system tests and path helpers the rest of the program builds on.

/// True when a file (not a folder) exists at `path`.
bool FileExists(const QString &path);
/// True when `path` names an existing directory. An empty path is no directory.
bool DirectoryExists(const QString &path);
/// The native folder separator: '/' here, '\' on Windows.
QChar PathDelimiter();
/// `folder` with one native separator appended when it does not already end in one (empty stays empty).
QString IncludeTrailingPathDelimiter(const QString &folder);
/// The folder part of `path`: its text up to and including the last separator (or drive colon on Windows).
QString ExtractFilePath(const QString &path);
/// The file name part of `path`: the text after the last separator (or drive colon on Windows).
QString ExtractFileName(const QString &path);
/// The real name of the entry of `folder` whose name equals `name` without regard to letter case: `name`
/// itself when it exists as spelled, otherwise the first other spelling found, otherwise `name` unchanged.
/// File systems that ignore letter case find the entry as spelled; this gives the same result on the others.
QString ResolveNameNoCase(const QString &folder, const QString &name);
