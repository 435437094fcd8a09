#include "platform/ProgramLocation.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

bool canCreateFileIn(const QString &folder)
{
    QTemporaryFile probe(folder + u"/probe-XXXXXX"_s);
    return probe.open();
}

} // namespace

// Where the program keeps Zembrix.ini and its error logs: beside the executable for a copy in a folder of its own,
// in the user's data folder for an installed program or one in a shared folder it cannot write.
class TestProgramLocation : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_userData = m_dir->filePath(u"home/.local/share/Zembrix"_s);
    }
    void cleanup()
    {
        // A folder made read-only by a test must be writable again to be removed.
        QFile::setPermissions(m_dir->filePath(u"shared"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_dir.reset();
    }

    void ownWritableFolder_keepsEverythingBesideTheExecutable_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::newRow("first start: no settings yet") << QStringList { u"bin/zembrix"_s };
        QTest::newRow("settings already there") << QStringList { u"bin/zembrix"_s, u"bin/Zembrix.ini"_s };
        // A data folder under the program's own folder, but not the install's metainfo: still a copy of its own.
        QTest::newRow("a share folder without the install's files")
            << QStringList { u"bin/zembrix"_s, u"share/metainfo/other.metainfo.xml"_s, u"share/applications/"_s };
    }
    void ownWritableFolder_keepsEverythingBesideTheExecutable()
    {
        QFETCH(QStringList, files);
        MakeTree(m_dir->path(), files);
        const QString bin = m_dir->filePath(u"bin"_s);
        QCOMPARE(ProgramFolderFor(bin, m_userData), NativeFolder(bin));
        QVERIFY(!QFileInfo::exists(m_userData));
        // Finding out whether the folder can be written leaves nothing behind.
        QCOMPARE(QDir(bin).entryList(QDir::Files | QDir::Hidden).size(), files.filter(u"bin/"_s).size());
    }

    void installedTree_usesTheUserDataFolder_data()
    {
        QTest::addColumn<bool>("settingsBesideExecutable");
        QTest::newRow("bin holds no settings") << false;
        // Even a Zembrix.ini in bin/ (a writable prefix, or the administrator's run) does not make bin/ the home.
        QTest::newRow("bin holds settings") << true;
    }
    void installedTree_usesTheUserDataFolder()
    {
        QFETCH(bool, settingsBesideExecutable);
        QStringList tree { u"usr/bin/zembrix"_s, QDir::cleanPath(u"usr/bin/"_s + InstalledTreeMarker()) };
        if (settingsBesideExecutable)
            tree << u"usr/bin/Zembrix.ini"_s;
        MakeTree(m_dir->path(), tree);
        const QString bin = m_dir->filePath(u"usr/bin"_s);
        QVERIFY(RunsFromInstalledTree(bin));
        QVERIFY(RunsFromInstalledTree(bin + u"/"_s));

        const QString folder = ProgramFolderFor(bin, m_userData);
        QCOMPARE(folder, NativeFolder(m_userData));
        QVERIFY2(QFileInfo(m_userData).isDir(), "the user data folder is made");
    }

    void sharedFolderThatCannotBeWritten_data()
    {
        QTest::addColumn<bool>("settingsThere");
        QTest::addColumn<bool>("userDataChosen");
        QTest::newRow("no settings: the user data folder") << false << true;
        // Settings put there by whoever set the folder up are the ones to use, as they always were.
        QTest::newRow("settings there: beside the executable") << true << false;
    }
    void sharedFolderThatCannotBeWritten()
    {
        QFETCH(bool, settingsThere);
        QFETCH(bool, userDataChosen);
        const QString shared = m_dir->filePath(u"shared"_s);
        MakeTree(m_dir->path(), { u"shared/zembrix"_s });
        if (settingsThere)
            MakeTree(m_dir->path(), { u"shared/Zembrix.ini"_s });
        QVERIFY(QFile::setPermissions(shared, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        if (canCreateFileIn(shared))
            QSKIP("this user may write to a read-only folder (the administrator)");

        QCOMPARE(ProgramFolderFor(shared, m_userData), NativeFolder(userDataChosen ? m_userData : shared));
    }

#ifdef Q_OS_LINUX
    // A folder nobody can write to, the administrator included.
    void folderNobodyCanWrite_usesTheUserDataFolder()
    {
        QVERIFY(!canCreateFileIn(u"/proc"_s));
        QCOMPARE(ProgramFolderFor(u"/proc"_s, m_userData), NativeFolder(m_userData));
        QVERIFY(QFileInfo(m_userData).isDir());
    }
#endif

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_userData;
};

QTEST_GUILESS_MAIN(TestProgramLocation)
#include "tst_programlocation.moc"
