#pragma once
#include <QString>
#include <QStringList>

/// The names under which the packages `packages` (compiling now) are shown: the entries their error logs would be
/// kept under (ErrorLogEntriesFor in the logs folder `folder`), and where two of them share a file name ("content"
/// of two books), each with the folder that tells it apart, as the error log of the one that failed second would
/// have: "content (Paper Moons), content (The Last Ferry)". In the order of `packages`.
QStringList InHandNames(const QString &folder, const QStringList &packages);
