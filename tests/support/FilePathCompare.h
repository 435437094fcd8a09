#pragma once
#include <QString>
#include <QtTest>

/// Compares two paths that are only used to open or delete a file. Windows names files without regard to letter
/// case, so there any spelling of the name reaches the same file; elsewhere the spelling must be the one on disk.
#ifdef Q_OS_WIN
#define COMPARE_FILE_PATH(actual, expected) QCOMPARE(QString(actual).toCaseFolded(), QString(expected).toCaseFolded())
#else
#define COMPARE_FILE_PATH(actual, expected) QCOMPARE(actual, expected)
#endif
