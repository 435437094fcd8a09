#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

/// Creates the entries under `root`: a name ending in '/' is a folder, anything else a one-byte file (its folders
/// are made as needed). Fails the running test when something cannot be made.
void MakeTree(const QString &root, const QStringList &entries);
/// The folder as the program names it: native separators and one separator at the end.
QString NativeFolder(const QString &path);
/// The whole file, or nothing when it cannot be read.
QByteArray ReadBytes(const QString &path);
