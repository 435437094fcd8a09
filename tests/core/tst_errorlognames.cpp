#include "logs/ErrorLogIndex.h"
#include "logs/ErrorLogNames.h"
#include "support/Packages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

/// Sets the folder's modification time `ago` into the past: a change made afterwards moves it on for certain,
/// however coarse the file system's clock.
void ageFolder(const QString &folder, std::chrono::seconds ago = 3600s)
{
    std::filesystem::last_write_time(nativePath(folder), std::filesystem::file_time_type::clock::now() - ago);
}

/// Puts the folder's modification time back to what it was: a change that the folder's time does not show, as
/// when two fall within one tick of the file system's clock.
class TFolderTime
{
public:
    explicit TFolderTime(const QString &folder)
        : m_path(nativePath(folder))
        , m_time(std::filesystem::last_write_time(m_path))
    {
    }
    void Restore() const { std::filesystem::last_write_time(m_path, m_time); }

private:
    std::filesystem::path m_path;
    std::filesystem::file_time_type m_time;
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
            QCOMPARE(kept.Path, m_folder + (i == 7 ? u"TITLE 7.ERR"_s : u"Title %1.err"_s.arg(i)));
        }
        QCOMPARE(ErrorLogNames(m_folder).Listings() - before, 1);
        QCOMPARE(QDir(m_folder).entryList({ u"*.err"_s, u"*.ERR"_s }, QDir::Files).size(),
            550); // "Title 7" wrote into "TITLE 7.ERR"
    }

    // What another program does to the folder between two looks is seen at the second.
    void changeByAnotherProgram_isSeen_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("path"); // of the entry "Book"
        QTest::newRow("added in other case") << QStringList {} << u"BOOK.ERR"_s << QString() << u"BOOK.ERR"_s;
        QTest::newRow("removed") << QStringList { u"BOOK.ERR"_s } << QString() << u"BOOK.ERR"_s << u"Book.err"_s;
        QTest::newRow("renamed") << QStringList { u"BOOK.ERR"_s } << u"book.Err"_s << u"BOOK.ERR"_s << u"book.Err"_s;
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
        QCOMPARE(names.PathOf(u"Book"_s), m_folder + u"BOOK.ERR"_s);
        QVERIFY(QFile::remove(m_folder + u"BOOK.ERR"_s));
        names.Changed(u"BOOK.ERR"_s, false);
        QCOMPARE(names.PathOf(u"Other"_s), m_folder + u"Other.err"_s);
        write(u"OTHER.err"_s);
        names.Changed(u"OTHER.err"_s, true);
        QCOMPARE(names.PathOf(u"Other"_s), m_folder + u"OTHER.err"_s);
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
        QCOMPARE(names.PathOf(u"Book"_s), m_folder + u"BOOK.ERR"_s);
        const TFolderTime time(m_folder);
        if (removal) {
            QVERIFY(QFile::remove(m_folder + u"BOOK.ERR"_s));
            time.Restore();
            QCOMPARE(names.PathOf(u"Book"_s), m_folder + u"Book.err"_s);
        } else {
            write(u"OTHER.ERR"_s);
            time.Restore();
            QTRY_COMPARE_WITH_TIMEOUT(names.PathOf(u"Other"_s), m_folder + u"OTHER.ERR"_s, 5000);
        }
    }
};

QTEST_GUILESS_MAIN(TestErrorLogNames)
#include "tst_errorlognames.moc"
