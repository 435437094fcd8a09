#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>

/// Creates the entries under `root`: a name ending in '/' is a folder, anything else a one-byte file (its folders
/// are made as needed). Fails the running test when something cannot be made.
void MakeTree(const QString &root, const QStringList &entries);
/// The folder as the program names it: native separators and one separator at the end.
QString NativeFolder(const QString &path);
/// The whole file, or nothing when it cannot be read.
QByteArray ReadBytes(const QString &path);

/// Compares the path of a file that the code under test opens, writes or deletes. Windows finds a file under any
/// letter case of its name, so there a path spelled otherwise than the name on disk names the same file.
#ifdef Q_OS_WIN
#define COMPARE_FILE_PATH(actual, expected)                                                                            \
    do {                                                                                                               \
        const QString actualPath_ = (actual);                                                                          \
        const QString expectedPath_ = (expected);                                                                      \
        if (actualPath_.compare(expectedPath_, Qt::CaseInsensitive) != 0                                               \
            && !QTest::qCompare(actualPath_, expectedPath_, #actual, #expected, __FILE__, __LINE__))                   \
            return;                                                                                                    \
    } while (false)
#else
#define COMPARE_FILE_PATH(actual, expected) QCOMPARE(actual, expected)
#endif
