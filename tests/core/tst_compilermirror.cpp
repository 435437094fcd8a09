#include "printrun/FileIdentity.h"
#include "printrun/CompilerMirror.h"
#include "support/Packages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// The folders several compilers run in: the compiler folder itself and mirrors of it, made once, hard-linked,
// without the logs, brought up to date when the compiler folder changes.
class TestCompilerMirror : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void oneCompiler_usesTheCompilerFolderAlone();
    void mirrors_holdTheTreeLinkedButNotTheLogs();
    void mirrors_areRebuiltOnlyWhenTheCompilerFolderChanges();
    void cacheThatCannotBeWritten_givesOneCompilerAndSaysWhy();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_compiler;
    QString m_cache;
};

void TestCompilerMirror::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_compiler = m_dir->filePath(u"compiler"_s) + u"/"_s;
    m_cache = m_dir->filePath(u"cache"_s);
    QVERIFY(WriteBytes(m_compiler + u"quarvel.exe"_s, "the compiler"));
    QVERIFY(WriteBytes(m_compiler + u"data/fonts/serif.ttf"_s, "a font"));
    QVERIFY(QDir().mkpath(m_compiler + u"empty"_s));
    QVERIFY(WriteBytes(m_compiler + u"quarVel.log"_s, "[ERROR_NONE]\r\n"));
    QVERIFY(WriteBytes(m_compiler + u"LOG.TXT"_s, "trace"));
}

void TestCompilerMirror::oneCompiler_usesTheCompilerFolderAlone()
{
    const TCompilerFolders folders = PrepareCompilerFolders(m_compiler, 1, m_cache);
    QCOMPARE(folders.folders, QStringList { m_compiler });
    QVERIFY(folders.problem.isEmpty());
    QVERIFY(!QFileInfo::exists(m_cache));
}

void TestCompilerMirror::mirrors_holdTheTreeLinkedButNotTheLogs()
{
    const QByteArray before = CompilerFolderListing(m_compiler);
    const TCompilerFolders folders = PrepareCompilerFolders(m_compiler, 3, m_cache);

    QVERIFY2(folders.problem.isEmpty(), qPrintable(folders.problem));
    QCOMPARE(folders.folders.size(), 3);
    QCOMPARE(folders.folders.first(), m_compiler);
    QCOMPARE(QSet<QString>(folders.folders.begin(), folders.folders.end()).size(), 3);
    for (const QString &mirror : folders.folders.mid(1)) {
        QVERIFY(mirror.endsWith(u'/') && mirror.startsWith(m_cache));
        QCOMPARE(CompilerFolderListing(mirror), before);
        QVERIFY(!QFileInfo::exists(mirror + u"quarVel.log"_s) && !QFileInfo::exists(mirror + u"LOG.TXT"_s));
        QVERIFY(QFileInfo(mirror + u"empty"_s).isDir());
        // The same file, not a copy, where the file system allows it.
        QCOMPARE(FileIdentityOf(mirror + u"quarvel.exe"_s).fileId, FileIdentityOf(m_compiler + u"quarvel.exe"_s).fileId);
    }
    // The compiler folder is left as it was.
    QCOMPARE(CompilerFolderListing(m_compiler), before);
    QVERIFY(QFileInfo::exists(m_compiler + u"quarVel.log"_s));
}

void TestCompilerMirror::mirrors_areRebuiltOnlyWhenTheCompilerFolderChanges()
{
    const QString mirror = PrepareCompilerFolders(m_compiler, 2, m_cache).folders.value(1);
    QVERIFY(!mirror.isEmpty());
    // What a compiler run leaves in its mirror stays while nothing changes...
    QVERIFY(WriteBytes(mirror + u"quarVel.log"_s, "a run's log"));
    QCOMPARE(PrepareCompilerFolders(m_compiler, 2, m_cache).folders.value(1), mirror);
    QVERIFY(QFileInfo::exists(mirror + u"quarVel.log"_s));
    // ...and a new log in the compiler folder is no change.
    QVERIFY(WriteBytes(m_compiler + u"quarVel.log"_s, "another log, of another size"));
    PrepareCompilerFolders(m_compiler, 2, m_cache);
    QVERIFY(QFileInfo::exists(mirror + u"quarVel.log"_s));

    // A new compiler (a new file in its place) brings the mirror up to date.
    QVERIFY(QFile::remove(m_compiler + u"quarvel.exe"_s));
    QVERIFY(WriteBytes(m_compiler + u"quarvel.exe"_s, "the compiler, version 2"));
    QVERIFY(WriteBytes(m_compiler + u"data/new.dat"_s, "new data"));
    const TCompilerFolders folders = PrepareCompilerFolders(m_compiler, 2, m_cache);
    QVERIFY(folders.problem.isEmpty());
    QCOMPARE(CompilerFolderListing(folders.folders.value(1)), CompilerFolderListing(m_compiler));
    QVERIFY(!QFileInfo::exists(mirror + u"quarVel.log"_s));
    QFile exe(mirror + u"quarvel.exe"_s);
    QVERIFY(exe.open(QIODevice::ReadOnly));
    QCOMPARE(exe.readAll(), "the compiler, version 2"_ba);
}

void TestCompilerMirror::cacheThatCannotBeWritten_givesOneCompilerAndSaysWhy()
{
    // A file where the cache folder should be: nothing can be made below it, whoever runs the test.
    QVERIFY(WriteBytes(m_cache, "not a folder"));
    const TCompilerFolders folders = PrepareCompilerFolders(m_compiler, 2, m_cache);
    QCOMPARE(folders.folders, QStringList { m_compiler });
    QVERIFY(folders.problem.startsWith(u"The compiler folder could not be copied to "_s));
}

QTEST_GUILESS_MAIN(TestCompilerMirror)
#include "tst_compilermirror.moc"
