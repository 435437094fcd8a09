/*
 * Runs the test compiler as a separate process on small packages and checks its exit code together
 * with the log it leaves. Before each test init() makes a fresh folder with the compiler and one
 * content file. The test then writes its package if it needs one, may set a QUARVEL_ variable to
 * switch on a special behaviour, and starts the compiler, mostly through Run(), which reads the
 * log back after the exit. The variable has to be set before the start. LogBytes() gives the same
 * log undecoded, for tests where exact bytes matter.
 */
#include "printrun/CompilerContract.h"
#include "support/Packages.h"
#include "support/ProcessRunner.h"
#include "support/ScopedEnv.h"
#include "support/Standin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// The stand-in compiler itself: its XML checking and its fault switches. Other tests rely on both.
class TestStandin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void wellFormedness_data();
    void wellFormedness();
    void wrongArgumentCount_isAUsageError_data();
    void wrongArgumentCount_isAUsageError();
    void noLog_leavesTheEarlierLogAsItWas();
    void emptyLog_isAFailureWithNoLines();
    void nulInLog_hidesWhatFollows();
    void hugeLog_keepsItsVerdictLine();
    void logFrom_writesThoseBytesExactly();
    void crashAfter_leavesAFreshLog();
    void fast_checksOnlyExistence();

private:
    quint32 Run(const QString &package, QStringList *lines = nullptr);
    QByteArray LogBytes() const;

    // Owns the folder of the current test. Destroying the object deletes the folder, so a log from
    // one test cannot be read by the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    QString m_compiler;
};

void TestStandin::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_folder = m_dir->path() + QLatin1Char('/');
    m_compiler = InstallStandin(m_folder);
    // A failed check in init() keeps Qt Test from running the test function, so no test starts
    // without a compiler.
    QVERIFY2(!m_compiler.isEmpty(), "ZEMBRIX_STANDIN is not set");
    // The manifests in the wellFormedness() table refer to this file by the name "c.xhtml".
    QVERIFY(WriteBytes(m_folder + QStringLiteral("c.xhtml"), "<html/>"));
}

void TestStandin::cleanup()
{
    m_dir.reset();
}

// Returns the exit code and, when lines is given, fills it from the log once the process has
// ended. The result of reading the log is not passed on, so a test that needs the log to exist has
// to check that itself.
quint32 TestStandin::Run(const QString &package, QStringList *lines)
{
    const quint32 code = RunAndWait(m_compiler, { package }, false);
    if (lines)
        ReadCompilerLog(CompilerLogPath(m_folder), *lines);
    return code;
}

QByteArray TestStandin::LogBytes() const
{
    QFile file(CompilerLogPath(m_folder));
    // A log that cannot be opened gives the same empty array as an empty one.
    // emptyLog_isAFailureWithNoLines() therefore checks that the file exists as well.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestStandin::wellFormedness_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("error"); // empty: the package passes
    const QByteArray body
        = "<manifest><item id=\"c\" href=\"c.xhtml\"/></manifest><spine><itemref idref=\"c\"/></spine>";
    const QByteArray valid = "<package><metadata/>" + body + "</package>";
    QTest::newRow("minimal") << valid << QString();
    // Everything here is legal XML and must pass: the entity "pub" is declared in the DOCTYPE
    // before its use, the markup inside CDATA is plain text, and elements are recognised behind
    // the "opf" prefix. The href carries a fragment, "#top", which is not part of the file name.
    QTest::newRow("declaration, DOCTYPE, comments, references, CDATA, prefixes, BOM")
        << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE package [<!ENTITY pub \"Pub\">]>\n<!-- c -->"
                      "<?pi x?>\n<opf:package xmlns:opf=\"u\"><opf:metadata a='1' b=\"&lt;&amp;&#65;&#x42;\">&pub; "
                      "<![CDATA[<not a tag> & ]]></opf:metadata><opf:manifest><opf:item id=\"c\" href=\"c.xhtml#top\"/>"
                      "</opf:manifest><opf:spine><opf:itemref idref=\"c\"/></opf:spine></opf:package>\n<!-- end -->\n")
        << QString();
    // A million open elements at once, about 7 MB of tags. A parser that called itself for each
    // level could run out of stack here.
    const QByteArray deep = QByteArray("<a>").repeated(1000000) + QByteArray("</a>").repeated(1000000);
    QTest::newRow("deep nesting") << "<package><metadata>" + deep + "</metadata>" + body + "</package>" << QString();
    // The position is line and column, counted from 1. "<package>" takes 9 characters and
    // "<metadata>" 10, so the wrong end tag begins at column 20.
    const QString mismatch
        = QStringLiteral("(1,20): The package document is not well-formed XML. The end tag </package> does not match");
    QTest::newRow("mismatched end tag") << QByteArray("<package><metadata></package>") << mismatch;
    QTest::newRow("unclosed") << "<package><metadata/>" + body << QStringLiteral("ends before <package>");
    QTest::newRow("unquoted attribute") << QByteArray("<package a=1/>") << QStringLiteral("must be in quotes");
    QTest::newRow("duplicate attribute") << QByteArray("<package a='1' a='2'/>") << QStringLiteral("appears twice");
    QTest::newRow("no space between attributes")
        << QByteArray("<package a='1'b='2'/>") << QStringLiteral("Expected whitespace");
    QTest::newRow("bare ampersand") << QByteArray("<package>A & B</package>") << QStringLiteral("entity reference");
    QTest::newRow("undefined entity") << QByteArray("<package>&nbsp;</package>") << QStringLiteral("not declared");
    // XML forbids the character NUL even when written as a reference, so correct syntax is not
    // enough here.
    QTest::newRow("invalid character reference")
        << QByteArray("<package>&#0;</package>") << QStringLiteral("does not allow");
    QTest::newRow("'<' in an attribute") << QByteArray("<package a='<'/>") << QStringLiteral("must not contain '<'");
    QTest::newRow("two roots") << valid + "<package/>" << QStringLiteral("after the root element");
    QTest::newRow("text before the root") << "junk" + valid << QStringLiteral("before the root element");
    QTest::newRow("'--' in a comment") << "<!-- a -- b -->" + valid << QStringLiteral("\"--\" is not allowed");
    QTest::newRow("late declaration") << " <?xml version='1.0'?>" + valid << QStringLiteral("only at the very start");
    // The length is given because the constructor would otherwise stop at the NUL: 9 bytes, the
    // NUL and 10 bytes make 20.
    QTest::newRow("NUL byte") << QByteArray("<package>\0</package>", 20) << QStringLiteral("Invalid character 0x00");
    // The bytes FF FE are the little-endian UTF-16 byte order mark. The expected error names the
    // encoding instead of complaining about the NUL bytes that follow.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE<\0p\0", 6) << QStringLiteral("UTF-16");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("no root element");
}

void TestStandin::wellFormedness()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, error);
    const QString package = m_folder + QStringLiteral("book.opf");
    QVERIFY(WriteBytes(package, document));
    QStringList lines;
    const quint32 code = Run(package, &lines);
    const QString log = lines.join(QLatin1Char('\n'));
    // An empty error column stands for a package that passes. Otherwise the exit code, the file
    // name in the error line and the message are checked one by one, with the whole log printed if
    // a text is not found.
    if (error.isEmpty()) {
        QVERIFY2(LogReportsSuccess(lines), qPrintable(log));
        QCOMPARE(code, 0u);
    } else {
        QCOMPARE(code, 1u);
        QVERIFY2(log.contains(QStringLiteral("ERROR: book.opf(")), qPrintable(log));
        QVERIFY2(log.contains(error), qPrintable(log));
    }
}

void TestStandin::wrongArgumentCount_isAUsageError_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList();
    QTest::newRow("two") << QStringList { QStringLiteral("a.opf"), QStringLiteral("b.opf") };
}

void TestStandin::wrongArgumentCount_isAUsageError()
{
    QFETCH(QStringList, arguments);
    // A wrong call gives 2, apart from the 1 of a rejected package. The log is written all the
    // same, with the number of arguments received: 0 or 2 in these rows.
    QCOMPARE(RunAndWait(m_compiler, arguments, false), 2u);
    QStringList lines;
    QVERIFY(ReadCompilerLog(CompilerLogPath(m_folder), lines));
    QVERIFY(!LogReportsSuccess(lines));
    QVERIFY(lines.contains(
        QStringLiteral("ERROR: Expected exactly one argument, the package file, but got %1.").arg(arguments.size())));
}

void TestStandin::noLog_leavesTheEarlierLogAsItWas()
{
    QVERIFY(WriteBytes(m_folder + QStringLiteral("quarVel.log"), "earlier\r\n"));
    // Held in a named variable so that it lives until the test returns. An unnamed temporary would
    // be destroyed at the end of this statement, before the compiler starts.
    const TScopedEnv noLog("QUARVEL_NO_LOG", QByteArray("1"));
    QVERIFY(WriteValidPackage(m_folder + QStringLiteral("book.opf")));
    QCOMPARE(Run(m_folder + QStringLiteral("book.opf")), 0u);
    QCOMPARE(LogBytes(), QByteArray("earlier\r\n"));
    QVERIFY(!QFileInfo::exists(m_folder + QStringLiteral("log.txt")));
}

void TestStandin::emptyLog_isAFailureWithNoLines()
{
    const TScopedEnv empty("QUARVEL_EMPTY_LOG", QByteArray("1"));
    QVERIFY(WriteValidPackage(m_folder + QStringLiteral("book.opf")));
    // Filled beforehand to show that reading an empty log clears the list, so lines of an earlier
    // run cannot pass for new ones.
    QStringList lines { QStringLiteral("left over") };
    Run(m_folder + QStringLiteral("book.opf"), &lines);
    QVERIFY(QFileInfo::exists(CompilerLogPath(m_folder)));
    QCOMPARE(LogBytes(), QByteArray());
    QVERIFY(lines.isEmpty());
    QVERIFY(!LogReportsSuccess(lines));
}

void TestStandin::nulInLog_hidesWhatFollows()
{
    const TScopedEnv nul("QUARVEL_NUL_IN_LOG", QByteArray("1"));
    QVERIFY(WriteValidPackage(m_folder + QStringLiteral("book.opf")));
    QStringList lines;
    Run(m_folder + QStringLiteral("book.opf"), &lines);
    // The raw bytes hold a NUL, yet the last line read is the verdict: reading into lines ends at
    // the NUL and what follows it does not appear.
    QVERIFY(LogBytes().contains('\0'));
    QVERIFY(LogReportsSuccess(lines));
    QCOMPARE(lines.last(), QStringLiteral("Compiled without errors."));
}

void TestStandin::hugeLog_keepsItsVerdictLine()
{
    const TScopedEnv huge("QUARVEL_HUGE_LOG", QByteArray("3000000"));
    // A package without a spine is rejected, so the failure has to come through a log of at least
    // 3,000,000 bytes. The last line is a TRACE line, so code that looked only at the end of the
    // log would not find a verdict there.
    QVERIFY(WriteBrokenPackage(m_folder + QStringLiteral("book.opf"), TPackageFault::NoSpine));
    QStringList lines;
    QCOMPARE(Run(m_folder + QStringLiteral("book.opf"), &lines), 1u);
    QVERIFY(QFileInfo(CompilerLogPath(m_folder)).size() >= 3000000);
    QVERIFY(!LogReportsSuccess(lines));
    QVERIFY(lines.size() > 30000);
    QVERIFY(lines.last().startsWith(QStringLiteral("TRACE: ")));
}

void TestStandin::logFrom_writesThoseBytesExactly()
{
    // Mixes a lone CR, a lone LF and a NUL, which a copy in text mode or by C string would change
    // or cut. The length 26 counts the NUL and the 5 letters after it.
    const QByteArray bytes("[error_none]\rsecond\n\0third", 26);
    QVERIFY(WriteBytes(m_folder + QStringLiteral("given.log"), bytes));
    const TScopedEnv from("QUARVEL_LOG_FROM", QFile::encodeName(m_folder + QStringLiteral("given.log")));
    QVERIFY(WriteValidPackage(m_folder + QStringLiteral("book.opf")));
    QCOMPARE(Run(m_folder + QStringLiteral("book.opf")), 0u); // the verdict still comes from the check
    QCOMPARE(LogBytes(), bytes);
}

void TestStandin::crashAfter_leavesAFreshLog()
{
    // With "after" the log is complete before the process dies. A success in the log therefore
    // does not imply a good exit code, and callers have to look at both.
    const TScopedEnv crash("QUARVEL_CRASH", QByteArray("after"));
    QVERIFY(WriteValidPackage(m_folder + QStringLiteral("book.opf")));
    QStringList lines;
    const quint32 code = Run(m_folder + QStringLiteral("book.opf"), &lines);
#ifdef Q_OS_WIN
    QVERIFY(code != 0);
#else
    // An end by signal is reported as 128 plus the signal number, as shells do: 134 where SIGABRT
    // is 6.
    QCOMPARE(code, 128u + SIGABRT);
#endif
    QVERIFY(LogReportsSuccess(lines));
}

void TestStandin::fast_checksOnlyExistence()
{
    const TScopedEnv fast("QUARVEL_FAST", QByteArray("1"));
    // Malformed XML passes in this mode, because the content is not parsed. A package that does
    // not exist still fails with 1, and the second run must replace the success left in lines by
    // the first.
    QVERIFY(WriteBrokenPackage(m_folder + QStringLiteral("book.opf"), TPackageFault::MalformedXml));
    QStringList lines;
    QCOMPARE(Run(m_folder + QStringLiteral("book.opf"), &lines), 0u);
    QVERIFY(LogReportsSuccess(lines));
    QCOMPARE(Run(m_folder + QStringLiteral("missing.opf"), &lines), 1u);
    QVERIFY(!LogReportsSuccess(lines));
}

QTEST_GUILESS_MAIN(TestStandin)
#include "tst_standin.moc"
