/*
 * Drives BrowseForFolder() through the record BrowseForFolderDialog, with TTestDialogs answering
 * in place of a real picker. Each test queues one reply, fills the record, calls, and then
 * compares what the picker was asked or what the record holds afterwards. The record is global and
 * outlives a test row, so each test sets Folder before the call. native() gives the tables the
 * platform's separator, so the same rows hold on Windows and elsewhere.
 */
#include "dialogs/ShellDialogs.h"
#include "support/TestDialogs.h"

#include <QDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}
} // namespace

// The folder picker's record on the way in (trim, separator, title) and on the way out (cancel, the chosen
// folder with exactly one separator), through the dialog seam.
class TestShellDialogs : public QObject
{
    Q_OBJECT
private slots:
    void preselection_isTrimmedAndEndsInOneSeparator_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("sent");
        QTest::newRow("plain") << native(u"/books/new"_s) << native(u"/books/new/"_s);
        QTest::newRow("already ends in a separator") << native(u"/books/new/"_s) << native(u"/books/new/"_s);
        QTest::newRow("blanks around") << native(u"  /books/new  "_s) << native(u"/books/new/"_s);
        // Control characters are trimmed along with blanks, down to U+0001, and the separator
        // already there is not doubled.
        QTest::newRow("control characters around")
            << u"\t\r\n"_s + native(u"/books/new/"_s) + u"\r\n\x01"_s << native(u"/books/new/"_s);
        QTest::newRow("inner blanks kept") << native(u" /my books/a b "_s) << native(u"/my books/a b/"_s);
        // QString::trimmed() would strip U+00A0 as a space. The cut here goes by code, 32 and
        // below, and 160 lies above it.
        QTest::newRow("character above 32 kept") << native(u"\u00a0/x"_s) << native(u"\u00a0/x/"_s);
        QTest::newRow("root") << native(u"/"_s) << native(u"/"_s);
        QTest::newRow("empty means no preselection") << QString() << QString();
        QTest::newRow("blank means no preselection") << u" \t "_s << QString();
    }
    void preselection_isTrimmedAndEndsInOneSeparator()
    {
        QFETCH(QString, folder);
        QFETCH(QString, sent);
        TTestDialogs dialogs;
        dialogs.browseReplies << std::nullopt;
        BrowseForFolderDialog.Title = u"Please select a folder to add."_s;
        BrowseForFolderDialog.Folder = folder;
        BrowseForFolder();
        QCOMPARE(dialogs.browseAsked.size(), 1);
        QCOMPARE(dialogs.browseAsked.at(0).first, u"Please select a folder to add."_s);
        QCOMPARE(dialogs.browseAsked.at(0).second, sent);
    }

    void cancel_returnsFalse_andEmptiesFolder()
    {
        TTestDialogs dialogs;
        dialogs.browseReplies << std::nullopt;
        BrowseForFolderDialog.Title = u"Please select the quarVEL Folder."_s;
        // Not empty beforehand, so that an empty Folder afterwards shows that the cancel cleared
        // it.
        BrowseForFolderDialog.Folder = native(u"/tools/compiler/"_s);
        QVERIFY(!BrowseForFolder());
        QVERIFY(BrowseForFolderDialog.Folder.isEmpty());
        QCOMPARE(BrowseForFolderDialog.Title, u"Please select the quarVEL Folder."_s);
    }

    void confirm_givesFolderWithExactlyOneSeparator_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("folder");
        QTest::newRow("without separator") << u"/books/new"_s << native(u"/books/new/"_s);
        QTest::newRow("with separator") << u"/books/new/"_s << native(u"/books/new/"_s);
        QTest::newRow("doubled separator") << u"/books/new//"_s << native(u"/books/new/"_s);
        QTest::newRow("root") << u"/"_s << native(u"/"_s);
        // Cutting doubled separators must stop at one even when nothing else is left: "//" gives
        // the root, not an empty text.
        QTest::newRow("root doubled") << u"//"_s << native(u"/"_s);
        QTest::newRow("blanks in the name are the name's") << u"/books/new "_s << native(u"/books/new /"_s);
#ifdef Q_OS_WIN
        // A drive root has to keep its separator, since "D:" alone means the current folder on
        // that drive.
        QTest::newRow("drive root") << u"D:/"_s << u"D:\\"_s;
        QTest::newRow("forward separators") << u"D:/Books"_s << u"D:\\Books\\"_s;
#endif
    }
    void confirm_givesFolderWithExactlyOneSeparator()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, folder);
        TTestDialogs dialogs;
        dialogs.browseReplies << std::optional<QString>(chosen);
        BrowseForFolderDialog.Folder = QString();
        QVERIFY(BrowseForFolder());
        QCOMPARE(BrowseForFolderDialog.Folder, folder);
    }

    void confirmWithoutPath_leavesFolderEmpty()
    {
        TTestDialogs dialogs;
        // An optional holding an empty string is a confirmation without a path, distinct from the
        // std::nullopt of a cancel. No separator may be added to it, as that would turn an empty
        // answer into the root.
        dialogs.browseReplies << std::optional<QString>(QString());
        BrowseForFolderDialog.Folder = native(u"/books/"_s);
        BrowseForFolder();
        QVERIFY(BrowseForFolderDialog.Folder.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestShellDialogs)
#include "tst_shelldialogs.moc"
