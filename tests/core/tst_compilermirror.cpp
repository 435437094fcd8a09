#include "printrun/CompilerMirror.h"
#include "printrun/FileIdentity.h"
#include "support/Packages.h"
#include "support/ReadOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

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
    void heldFolders_areNeverHandedOutTwice();
    void lockOfAnotherProcess_holdsUntilThatProcessIsKilled();
    void heldCompilerFolderAndNoMirror_givesNoFolderAndSaysWhy();
    void compilerFolderThatCannotBeLocked_givesAMirror();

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
        // Named as the system spells paths, as a user may see them in an error log.
        QVERIFY2(mirror.endsWith(QDir::separator()) && mirror.startsWith(QDir::toNativeSeparators(m_cache)),
            qPrintable(mirror));
        QCOMPARE(CompilerFolderListing(mirror), before);
        QVERIFY(!QFileInfo::exists(mirror + u"quarVel.log"_s) && !QFileInfo::exists(mirror + u"LOG.TXT"_s));
        QVERIFY(QFileInfo(mirror + u"empty"_s).isDir());
        // The same file, not a copy, where the file system allows it.
        QCOMPARE(
            FileIdentityOf(mirror + u"quarvel.exe"_s).fileId, FileIdentityOf(m_compiler + u"quarvel.exe"_s).fileId);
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

// Two runs at once (two program folders naming one compiler folder, or two copies of the program): what one
// holds, the other gets a mirror in place of, and the lock itself is no part of any listing or mirror.
void TestCompilerMirror::heldFolders_areNeverHandedOutTwice()
{
    const QByteArray before = CompilerFolderListing(m_compiler);
    std::optional<TCompilerFolders> first = PrepareCompilerFolders(m_compiler, 2, m_cache);
    QCOMPARE(first->folders.size(), 2);
    QCOMPARE(first->folders.first(), m_compiler);

    const TCompilerFolders second = PrepareCompilerFolders(m_compiler, 2, m_cache);
    QVERIFY2(second.problem.isEmpty(), qPrintable(second.problem));
    QCOMPARE(second.folders.size(), 2);
    QStringList all = first->folders + second.folders;
    all.removeDuplicates();
    QCOMPARE(all.size(), 4);
    for (const QString &folder : all)
        QCOMPARE(CompilerFolderListing(folder), before);
    QVERIFY(QDir(m_compiler).entryList(QDir::Files).contains(u"Zembrix.lock"_s));

    // Let go of, the compiler folder is first again.
    first.reset();
    QCOMPARE(PrepareCompilerFolders(m_compiler, 1, m_cache).folders, QStringList { m_compiler });
}

void TestCompilerMirror::lockOfAnotherProcess_holdsUntilThatProcessIsKilled()
{
#ifndef Q_OS_LINUX
    QSKIP("uses flock(1)");
#else
    QVERIFY(WriteBytes(m_compiler + u"Zembrix.lock"_s, QByteArray()));
    // Another process holds the compiler folder's lock (flock(1) takes the same kind of lock), then is killed.
    QProcess holder;
    holder.start(u"flock"_s, { u"-o"_s, m_compiler + u"Zembrix.lock"_s, u"cat"_s });
    QVERIFY(holder.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        !PrepareCompilerFolders(m_compiler, 1, m_cache).folders.value(0).startsWith(m_compiler), 5000);
    const TCompilerFolders meanwhile = PrepareCompilerFolders(m_compiler, 1, m_cache);
    QCOMPARE(meanwhile.folders.size(), 1);
    QVERIFY(meanwhile.folders.first().startsWith(m_cache));

    holder.kill();
    holder.closeWriteChannel(); // its child reads the end of its input and ends too
    QVERIFY(holder.waitForFinished(5000));
    QCOMPARE(PrepareCompilerFolders(m_compiler, 1, m_cache).folders, QStringList { m_compiler });
#endif
}

void TestCompilerMirror::heldCompilerFolderAndNoMirror_givesNoFolderAndSaysWhy()
{
    const TCompilerFolders first = PrepareCompilerFolders(m_compiler, 1, m_cache);
    QCOMPARE(first.folders, QStringList { m_compiler });
    QVERIFY(WriteBytes(m_cache, "not a folder"));
    const TCompilerFolders second = PrepareCompilerFolders(m_compiler, 1, m_cache);
    QVERIFY(second.folders.isEmpty());
    QVERIFY2(second.problem.contains(u"in use by another print run"_s), qPrintable(second.problem));
}

void TestCompilerMirror::compilerFolderThatCannotBeLocked_givesAMirror()
{
    // A compiler folder that takes no new file: a mirror stands in for it, as for a held one. The cache beside it
    // stays open to whoever the test runs as.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::Permissions(0x7777)));
    const TReadOnlyFolder readOnly(m_compiler);
    VERIFY_READ_ONLY_FOLDER(readOnly);
    const TCompilerFolders folders = PrepareCompilerFolders(m_compiler, 1, m_cache);
    QVERIFY2(folders.problem.isEmpty(), qPrintable(folders.problem));
    QCOMPARE(folders.folders.size(), 1);
    QVERIFY(folders.folders.first().startsWith(m_cache));
}

QTEST_GUILESS_MAIN(TestCompilerMirror)
#include "tst_compilermirror.moc"
