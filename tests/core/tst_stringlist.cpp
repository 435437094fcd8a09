/*
 * Checks how text becomes lines and how a TStringList keeps, looks up, sorts, loads and saves
 * them. SplitTextLines is tested by itself on raw bytes, then the list is taken through files: a
 * round trip, and failures that must throw EFileError with the path in the message and leave both
 * list and disk as they were. Lookup and sorting work in memory on lists built by listOf. Each
 * test that touches files has its own temporary folder, so the tests can run in any order.
 */
#include "platform/FileError.h"
#include "platform/StringList.h"
#include "platform/TextLines.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestStringList : public QObject
{
    Q_OBJECT

private:
    // Returns void because QVERIFY and QCOMPARE leave the function with a plain return. The count
    // is compared so that a short write is noticed.
    static void writeBytes(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }


    // Adds the lines one by one, so a line's index in the list is its index in `lines`.
    static TStringList listOf(const QStringList &lines)
    {
        TStringList list;
        for (const QString &line : lines)
            list.Add(line);
        return list;
    }

private slots:
    void splitLines_breaksAtCrLfAndCrLfPairs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QByteArray() << QStringList();
        QTest::newRow("one line without break") << QByteArray("abc") << QStringList { u"abc"_s };
        QTest::newRow("one line with CR LF") << QByteArray("abc\r\n") << QStringList { u"abc"_s };
        QTest::newRow("CR, LF and CR LF")
            << QByteArray("a\rb\nc\r\nd") << QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s };
        // The first CR is followed by another CR, not by LF, so it is a break of its own; the
        // second CR and the LF then make one pair. That gives "a", an empty line and "b".
        QTest::newRow("CR then CR LF") << QByteArray("a\r\r\nb") << QStringList { u"a"_s, u""_s, u"b"_s };
        QTest::newRow("LF then CR is two breaks") << QByteArray("a\n\rb") << QStringList { u"a"_s, u""_s, u"b"_s };
        // A break ends a line and does not open a new one: the four CR LF pairs here give four
        // lines, with no fifth empty one after the last.
        QTest::newRow("blank lines count")
            << QByteArray("\r\n\r\nx\r\n\r\n") << QStringList { u""_s, u""_s, u"x"_s, u""_s };
        QTest::newRow("only a break") << QByteArray("\n") << QStringList { u""_s };
        // The length is given because a QByteArray made from a bare literal would stop at the NUL
        // and the row would test nothing: 2 letters, the NUL, 2 letters, CR LF and 2 letters make
        // 9.
        QTest::newRow("NUL ends the text") << QByteArray("ab\0cd\r\nef", 9) << QStringList { u"ab"_s };
        QTest::newRow("NUL after a break") << QByteArray("ab\r\n\0cd", 7) << QStringList { u"ab"_s };
        QTest::newRow("NUL first") << QByteArray("\0abc", 4) << QStringList();
        // Encoded at run time, as the bytes for the umlauts depend on the system's local encoding.
        QTest::newRow("local 8-bit text")
            << QString::fromUtf8("Bücher=ä").toLocal8Bit() << QStringList { u"Bücher=ä"_s };
    }

    void splitLines_breaksAtCrLfAndCrLfPairs()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(SplitTextLines(bytes), lines);
    }

    void saveToFile_writesEveryLineWithCrLf_andLoadReadsItBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.txt"));
        const QStringList lines { QStringLiteral("a=1"), QString(), QString::fromUtf8("Ordner=/tmp/Bücher/") };
        listOf(lines).SaveToFile(path);
        // Bytes are compared, not lines, so that the CR LF after the empty line and after the last
        // line is really seen in the file.
        QCOMPARE(
            ReadBytes(path), QByteArray("a=1\r\n\r\n") + QString::fromUtf8("Ordner=/tmp/Bücher/\r\n").toLocal8Bit());

        TStringList loaded;
        // Must be gone after loading: LoadFromFile replaces the content and does not append to it.
        loaded.Add(QStringLiteral("replaced"));
        loaded.LoadFromFile(path);
        QCOMPARE(loaded.Lines(), lines);

        // The file still holds the lines saved above, so size 0 also shows that saving cuts off
        // the old content.
        TStringList().SaveToFile(path); // an empty list gives an empty file
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    void loadFromFile_unreadable_throwsCannotOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing file") << QStringLiteral("missing.txt");
        // Something exists under this name, yet it cannot be read as a file; the error must be the
        // same as for a missing one.
        QTest::newRow("a folder") << QStringLiteral("folder");
    }

    void loadFromFile_unreadable_throwsCannotOpen()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        const QString path = dir.filePath(name);
        TStringList list;
        list.Add(QStringLiteral("kept"));
        // QFAIL leaves the test with a return, not an exception, so the handler below cannot
        // swallow it.
        try {
            list.LoadFromFile(path);
            QFAIL("no error");
        } catch (const EFileError &error) {
            QCOMPARE(error.Message(), QStringLiteral("Cannot open file ") + path);
        }
        // A load that fails must not have emptied the list first.
        QCOMPARE(list.Lines(), QStringList { u"kept"_s });
    }

    void saveToFile_uncreatable_throwsCannotCreate_andLeavesWhatWasThere()
    {
        QTemporaryDir dir;
        // A folder in the file's place, with something inside that must survive.
        const QString path = dir.filePath(QStringLiteral("list.txt"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("list.txt")));
        writeBytes(path + QStringLiteral("/inner"), "inner");
        const QString noFolder = dir.filePath(QStringLiteral("no/such/folder/list.txt"));
        // Two ways for creation to fail: a folder already has the name, and the parent folders do
        // not exist.
        for (const QString &target : { path, noFolder }) {
            try {
                listOf({ u"x=1"_s }).SaveToFile(target);
                QFAIL("no error");
            } catch (const EFileError &error) {
                QCOMPARE(error.Message(), QStringLiteral("Cannot create file ") + target);
            }
        }
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(ReadBytes(path + QStringLiteral("/inner")), QByteArray("inner"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList { u"list.txt"_s });
    }

    void lookup_findsFirstNamedLineIgnoringCase_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("value");
        // Sections, comments and blank lines count towards the index: "path=" comes after four
        // other lines, so its index is 4, and it wins over the "Path=" at 5.
        const QStringList mixed { u"[Section]"_s, u"; a comment"_s, u""_s, u"Other=1"_s, u"path=/lower/"_s,
            u"Path=/second/"_s };
        QTest::newRow("name in another case") << mixed << u"Path"_s << 4 << u"/lower/"_s;
        QTest::newRow("first of duplicates") << QStringList { u"Key=a"_s, u"Key=b"_s } << u"KEY"_s << 0 << u"a"_s;
        QTest::newRow("value keeps further =") << QStringList { u"Key=a=b="_s } << u"Key"_s << 0 << u"a=b="_s;
        // Value gives an empty string here just as for a missing name; only the index, 0 against
        // -1, tells the two apart.
        QTest::newRow("empty value") << QStringList { u"Key="_s } << u"Key"_s << 0 << u""_s;
        QTest::newRow("blank before = belongs to the name") << QStringList { u"Key =x"_s } << u"Key"_s << -1 << u""_s;
        QTest::newRow("blank after = belongs to the value")
            << QStringList { u"Key= x "_s } << u"Key"_s << 0 << u" x "_s;
        QTest::newRow("line without = has no name") << QStringList { u"Key"_s, u"Keyx=1"_s } << u"Key"_s << -1 << u""_s;
        // The name ends at the first =, so this line is called "Key" and asking for "Key=x" finds
        // nothing.
        QTest::newRow("name is only the text before the first =")
            << QStringList { u"Key=x=y"_s } << u"Key=x"_s << -1 << u""_s;
        QTest::newRow("missing") << mixed << u"Missing"_s << -1 << u""_s;
        QTest::newRow("empty list") << QStringList() << u"Key"_s << -1 << u""_s;
        // Case is ignored beyond ASCII too, so comparing only A to Z without regard to case would
        // fail this row.
        QTest::newRow("non-ASCII name, case folded")
            << QStringList { u"ÄRGER=1"_s } << QString::fromUtf8("ärger") << 0 << u"1"_s;
    }

    void lookup_findsFirstNamedLineIgnoringCase()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(QString, value);
        const TStringList list = listOf(lines);
        QCOMPARE(list.IndexOfName(name), index);
        QCOMPARE(list.Value(name), value);
    }

    void sort_ordersWholeLinesIgnoringCase()
    {
        TStringList list
            = listOf({ u"quarVelPath=/c/"_s, u"Path=/p/"_s, u"FormWidth=603"_s, u"IncludeSubfolders=True"_s,
                u"FormTop=79"_s, u"formleft=161"_s, u"FormHeight=456"_s, u"b"_s, u"A"_s, u"C"_s });
        // Sorting by character code would put "b", "formleft" and "quarVelPath" after all the
        // capitals; here "formleft=161" has to land between "FormHeight" and "FormTop".
        list.Sort();
        QCOMPARE(list.Lines(),
            QStringList({ u"A"_s, u"b"_s, u"C"_s, u"FormHeight=456"_s, u"formleft=161"_s, u"FormTop=79"_s,
                u"FormWidth=603"_s, u"IncludeSubfolders=True"_s, u"Path=/p/"_s, u"quarVelPath=/c/"_s }));
    }
};

QTEST_GUILESS_MAIN(TestStringList)
#include "tst_stringlist.moc"
