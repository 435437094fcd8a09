/*
 * Creates small file trees for tests, and reads files and spells folder names for comparison with
 * results.
 */
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

void MakeTree(const QString &root, const QStringList &entries)
{
    for (const QString &entry : entries) {
        const QString path = root + QLatin1Char('/') + entry;
        if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(path));
            continue;
        }
        // The parent folders are made here, so "a/b.txt" needs no earlier "a/" entry. A failed
        // QVERIFY marks the test as failed but returns only from this function; the caller carries
        // on.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
}

QString NativeFolder(const QString &path)
{
    // A separator is added in every case, so the path must come without one at its end.
    return QDir::toNativeSeparators(path) + QDir::separator();
}

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    // An empty result can mean an empty file or an unreadable one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
