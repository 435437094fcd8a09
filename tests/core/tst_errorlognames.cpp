#include "logs/ErrorLogIndex.h"
#include "logs/ErrorLogNames.h"
#include "platform/SortedListModel.h"
#include "printrun/PrintRun.h"
#include "support/Packages.h"
#include "support/ScopedEnv.h"
#include "support/Standin.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

#ifdef Q_OS_WIN
// The standard library sets times through the C run-time there, which cannot open a folder to do so: Windows' own
// calls can. Times are in Windows' ticks of 100 ns.
using TFolderClock = qint64;

HANDLE openFolder(const QString &folder, DWORD access)
{
    return CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(folder).utf16()), access,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
        nullptr);
}

TFolderClock folderTime(const QString &folder)
{
    const HANDLE handle = openFolder(folder, FILE_READ_ATTRIBUTES);
    FILETIME time {};
    const bool read = handle != INVALID_HANDLE_VALUE && GetFileTime(handle, nullptr, nullptr, &time);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    if (!read)
        throw std::runtime_error("the folder's time cannot be read");
    return static_cast<TFolderClock>((quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

void setFolderTime(const QString &folder, TFolderClock ticks)
{
    FILETIME time { static_cast<DWORD>(quint64(ticks)), static_cast<DWORD>(quint64(ticks) >> 32) };
    const HANDLE handle = openFolder(folder, FILE_WRITE_ATTRIBUTES);
    const bool set = handle != INVALID_HANDLE_VALUE && SetFileTime(handle, nullptr, nullptr, &time);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    if (!set)
        throw std::runtime_error("the folder's time cannot be set");
}

TFolderClock timeAgo(std::chrono::seconds ago)
{
    FILETIME now {};
    GetSystemTimeAsFileTime(&now);
    return static_cast<TFolderClock>((quint64(now.dwHighDateTime) << 32) | now.dwLowDateTime) - ago.count() * 10000000;
}
#else
using TFolderClock = std::filesystem::file_time_type;

TFolderClock folderTime(const QString &folder)
{
    return std::filesystem::last_write_time(std::filesystem::path(folder.toStdU16String()));
}

void setFolderTime(const QString &folder, TFolderClock time)
{
    std::filesystem::last_write_time(std::filesystem::path(folder.toStdU16String()), time);
}

TFolderClock timeAgo(std::chrono::seconds ago)
{
    return std::filesystem::file_time_type::clock::now() - ago;
}
#endif

/// Sets the folder's modification time `ago` into the past: a change made afterwards moves it on for certain,
/// however coarse the file system's clock.
void ageFolder(const QString &folder, std::chrono::seconds ago = 3600s)
{
    setFolderTime(folder, timeAgo(ago));
}

/// Puts the folder's modification time back to what it was: a change that the folder's time does not show, as
/// when two fall within one tick of the file system's clock.
class TFolderTime
{
public:
    explicit TFolderTime(const QString &folder)
        : m_folder(folder)
        , m_time(folderTime(folder))
    {
    }
    void Restore() const { setFolderTime(m_folder, m_time); }

private:
    QString m_folder;
    TFolderClock m_time;
};

} // namespace

// The names of a folder's error logs, kept between looks: read once for a whole run of failures, and right again
// when another program changes the folder meanwhile.
class TestErrorLogNames : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;

    void write(const QString &name) { QVERIFY(WriteBytes(m_folder + name, "log\r\n")); }

    /// Runs a print run of `packages` with the stand-in in `compiler`, its error logs going to `folder`; `work` gets
    /// what the error log code did meanwhile.
    void printRun(const QString &compiler, const QString &folder, const QStringList &packages, TErrorLogWork &work)
    {
        TSortedListModel queue;
        TSortedListModel logs;
        queue.AddBatch(packages, false);
        TPrintRun run(&queue, &logs);
        QSignalSpy ended(&run, &TPrintRun::ended);
        TPrintRunConfig config;
        config.compilerFolders = { compiler };
        config.programFolder = folder;
        const TErrorLogWork before = ErrorLogNames(folder).Work();
        run.Start(config);
        QVERIFY(ended.wait(120000));
        QCOMPARE(ended.first().first().toBool(), true);
        QCOMPARE(logs.Count(), packages.size());
        work = ErrorLogNames(folder).Work() - before;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_folder = m_dir->path() + u"/"_s;
    }

    // A run whose every package fails under a new name, in a folder of many error logs: the folder is read once,
    // not once for every failure, and each failure still finds the spelling of an earlier log of its name.
    void runOfNewFailures_readsTheFolderOnce()
    {
        for (int i = 0; i < 500; ++i)
            write(u"Earlier %1.err"_s.arg(i));
        write(u"TITLE 7.ERR"_s);
        const qint64 before = ErrorLogNames(m_folder).Listings();
        for (int i = 0; i < 50; ++i) {
            const TKeptErrorLog kept
                = KeepErrorLog(m_folder, m_dir->filePath(u"books/Title %1.opf"_s.arg(i)), { u"failed"_s });
            COMPARE_FILE_PATH(kept.Path, m_folder + (i == 7 ? u"TITLE 7.ERR"_s : u"Title %1.err"_s.arg(i)));
        }
        QCOMPARE(ErrorLogNames(m_folder).Listings() - before, 1);
        QCOMPARE(QDir(m_folder).entryList({ u"*.err"_s, u"*.ERR"_s }, QDir::Files).size(),
            550); // "Title 7" wrote into "TITLE 7.ERR"
    }

    // A print run of failures beside ten thousand error logs does for each package what it does beside none: it
    // reads neither the folder nor the index again, and opens as many files. Counted, not timed: the packages all
    // share one name, so each failure after the first needs an entry of its own.
    void printRun_besideManyErrorLogs_workPerPackageStaysFlat()
    {
        const QString compiler = m_dir->filePath(u"compiler/"_s);
        QVERIFY(QDir().mkpath(compiler));
        QVERIFY2(!InstallStandin(compiler).isEmpty(), "ZEMBRIX_STANDIN is not set");
        // Every package fails: the stand-in finds no such file and says so in its log, which is kept.
        const TScopedEnv fast("QUARVEL_FAST", "1");
        const QString full = m_dir->filePath(u"full/"_s);
        const QString empty = m_dir->filePath(u"empty/"_s);
        QVERIFY(QDir().mkpath(full));
        QVERIFY(QDir().mkpath(empty));
        QByteArray lines;
        for (int i = 0; i < 10000; ++i) {
            const QString entry = u"Earlier %1"_s.arg(i);
            QFile log(full + entry + u".err"_s);
            QVERIFY(log.open(QIODevice::WriteOnly));
            lines += entry.toUtf8() + "\t/earlier/" + entry.toUtf8() + ".opf\r\n";
        }
        QVERIFY(WriteBytes(ErrorLogIndexPath(full), lines));
        const auto packages = [this](int first, int count) {
            QStringList paths;
            for (int i = first; i < first + count; ++i)
                paths << m_dir->filePath(u"books/Book %1/OEBPS/content.opf"_s.arg(i));
            return paths;
        };

        // A first run finds each folder as it is (reads the folder and the index once); the second is measured.
        constexpr int measured = 40;
        for (const QString &folder : { full, empty }) {
            TErrorLogWork ignored;
            printRun(compiler, folder, packages(0, 5), ignored);
            if (QTest::currentTestFailed())
                return;
        }
        TErrorLogWork besideMany;
        TErrorLogWork besideNone;
        printRun(compiler, full, packages(5, measured), besideMany);
        if (QTest::currentTestFailed())
            return;
        printRun(compiler, empty, packages(5, measured), besideNone);
        if (QTest::currentTestFailed())
            return;
        // A stall of a second between a look at the folder and a change that follows it has the folder read once
        // more: a few at most, never one for each package.
        QVERIFY2(besideMany.FolderListings <= measured / 10,
            qPrintable(u"the folder was read %1 times for %2 packages"_s.arg(besideMany.FolderListings).arg(measured)));
        QCOMPARE(besideMany.IndexReads, 0);
        QCOMPARE(besideMany.FilesOpened, besideNone.FilesOpened);
        QCOMPARE(besideMany.Lookups, besideNone.Lookups);
    }

    // What another program does to the folder between two looks is seen at the second.
    void changeByAnotherProgram_isSeen_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("path"); // of the entry "Book"
        QTest::newRow("removed") << QStringList { u"BOOK.ERR"_s } << QString() << u"BOOK.ERR"_s << u"Book.err"_s;
#ifndef Q_OS_WIN // Windows finds a file under any spelling of its name: there a new spelling is no change.
        QTest::newRow("added in other case") << QStringList {} << u"BOOK.ERR"_s << QString() << u"BOOK.ERR"_s;
        QTest::newRow("renamed") << QStringList { u"BOOK.ERR"_s } << u"book.Err"_s << u"BOOK.ERR"_s << u"book.Err"_s;
#endif
    }
    void changeByAnotherProgram_isSeen()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, added);
        QFETCH(QString, removed);
        QFETCH(QString, path);
        for (const QString &name : before)
            write(name);
        ageFolder(m_folder);
        TErrorLogNames names(m_folder);
        names.PathOf(u"Other"_s); // the names are read
        if (!added.isEmpty())
            write(added);
        if (!removed.isEmpty())
            QVERIFY(QFile::remove(m_folder + removed));
        QCOMPARE(names.PathOf(u"Book"_s), m_folder + path);
        QCOMPARE(names.Listings(), 2);
    }

    // This program's own changes are noted as they are made: the names stay right without a second reading.
    void ownChanges_needNoSecondReading()
    {
        write(u"BOOK.ERR"_s);
        TErrorLogNames names(m_folder);
        COMPARE_FILE_PATH(names.PathOf(u"Book"_s), m_folder + u"BOOK.ERR"_s);
        QVERIFY(QFile::remove(m_folder + u"BOOK.ERR"_s));
        names.Changed(u"BOOK.ERR"_s, false);
        QCOMPARE(names.PathOf(u"Other"_s), m_folder + u"Other.err"_s);
        write(u"OTHER.err"_s);
        names.Changed(u"OTHER.err"_s, true);
        COMPARE_FILE_PATH(names.PathOf(u"Other"_s), m_folder + u"OTHER.err"_s);
        QCOMPARE(names.PathOf(u"Book"_s), m_folder + u"Book.err"_s);
        QCOMPARE(names.Listings(), 1);
    }

    // A change within one tick of the folder's clock leaves its time as it was: a spelling gone meanwhile is
    // never handed out, and one added is seen once the names are a few seconds old.
    void changeTheFolderTimeMisses_isBounded_data()
    {
        QTest::addColumn<bool>("removal");
        QTest::newRow("removed") << true;
        QTest::newRow("added") << false;
    }
    void changeTheFolderTimeMisses_isBounded()
    {
        QFETCH(bool, removal);
        write(u"BOOK.ERR"_s);
        ageFolder(m_folder);
        TErrorLogNames names(m_folder);
        COMPARE_FILE_PATH(names.PathOf(u"Book"_s), m_folder + u"BOOK.ERR"_s);
        const TFolderTime time(m_folder);
        if (removal) {
            QVERIFY(QFile::remove(m_folder + u"BOOK.ERR"_s));
            time.Restore();
            QCOMPARE(names.PathOf(u"Book"_s), m_folder + u"Book.err"_s);
        } else {
            write(u"OTHER.ERR"_s);
            time.Restore();
#ifdef Q_OS_WIN // found under any spelling, without the names
            COMPARE_FILE_PATH(names.PathOf(u"Other"_s), m_folder + u"OTHER.ERR"_s);
#else
            QTRY_COMPARE_WITH_TIMEOUT(names.PathOf(u"Other"_s), m_folder + u"OTHER.ERR"_s, 5000);
#endif
        }
    }
};

QTEST_GUILESS_MAIN(TestErrorLogNames)
#include "tst_errorlognames.moc"
