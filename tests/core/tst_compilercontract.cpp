#include "platform/FileError.h"
#include "printrun/CompilerContract.h"
#include "support/Packages.h"
#include "support/ProcessRunner.h"
#include "support/Standin.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

// The compiler contract: finding the compiler and its logs, the command, reading and judging the
// log, and the stand-in compiler judging real packages through it.
class TestCompilerContract : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() before each data row and cleanup() after it, even when the row failed,
    // so no row sees the files of another.
    void init();
    void cleanup();

    void compilerExists_data();
    void compilerExists();
    void command_namesTheExistingCompilerByFullPath_data();
    void command_namesTheExistingCompilerByFullPath();
    void command_passesThePathAsOneUnchangedArgument_data();
    void command_passesThePathAsOneUnchangedArgument();
    void command_reachesTheCompilerUnchanged_data();
    void command_reachesTheCompilerUnchanged();
    void logPaths_useTheExistingSpelling();
    void readLog_splitsLines_data();
    void readLog_splitsLines();
    void readLog_withoutLog_returnsFalseAndNoLines();
    void readLog_unreadable_throwsCannotOpen();
    void logReportsSuccess_onlyForExactFirstLine_data();
    void logReportsSuccess_onlyForExactFirstLine();
    void deleteTextLog_removesItAndIgnoresFailure();
    void standin_judgesPackagesForReal_data();
    void standin_judgesPackagesForReal();

private:
    // Works only between init() and cleanup(). Qt Test calls a _data function before init(), while
    // m_dir is still null, so the rows hold relative paths and the tests complete them.
    QString Path(const QString &relative) const { return m_dir->filePath(relative); }
    // `folder` must end in '/', since entry names are appended to it directly: "compiler/" and
    // "log.txt" give "compiler/log.txt". Returns false at the first entry that cannot be made.
    bool MakeEntries(const QString &folder, const QStringList &entries);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Current directory before the test, put back by cleanup() so that later rows don't start in a
    // deleted folder.
    QString m_savedCurrent;
};

void TestCompilerContract::init()
{
    m_savedCurrent = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCompilerContract::cleanup()
{
    // Leave the temporary folder before deleting it: Windows does not remove a folder that is a
    // process's current directory.
    QDir::setCurrent(m_savedCurrent);
    m_dir.reset();
}

// Creates files in `folder`; a name ending in '/' is a folder.
bool TestCompilerContract::MakeEntries(const QString &folder, const QStringList &entries)
{
    // mkpath() also succeeds for a folder that exists, so a test may call this again to add
    // entries to the same folder.
    if (!QDir().mkpath(folder))
        return false;
    for (const QString &entry : entries) {
        const bool ok
            = entry.endsWith(QLatin1Char('/')) ? QDir().mkpath(folder + entry) : WriteBytes(folder + entry, "x");
        if (!ok)
            return false;
    }
    return true;
}

void TestCompilerContract::compilerExists_data()
{
    QTest::addColumn<bool>("makeFolder");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("expected");
    // The first three rows differ only in case. On a case-sensitive file system they pass only if
    // the folder is searched without regard to case; testing for one fixed name would not do.
    QTest::newRow("as checked") << true << QStringList { QStringLiteral("quarvel.exe") } << true;
    QTest::newRow("as on the command line") << true << QStringList { QStringLiteral("quarVel.exe") } << true;
    QTest::newRow("upper case") << true << QStringList { QStringLiteral("QUARVEL.EXE") } << true;
    QTest::newRow("empty folder") << true << QStringList() << false;
    QTest::newRow("similar name only") << true << QStringList { QStringLiteral("quarvel.exe.bak") } << false;
    // The final '/' makes MakeEntries create a folder, so a matching name is not enough: the entry
    // has to be a file.
    QTest::newRow("a folder of that name") << true << QStringList { QStringLiteral("quarvel.exe/") } << false;
    QTest::newRow("no such folder") << false << QStringList() << false;
}

void TestCompilerContract::compilerExists()
{
    QFETCH(bool, makeFolder);
    QFETCH(QStringList, entries);
    QFETCH(bool, expected);
    const QString folder = Path(QStringLiteral("compiler/"));
    // Without makeFolder the path does not exist at all, which must give false just as an empty
    // folder does.
    if (makeFolder)
        QVERIFY(MakeEntries(folder, entries));
    QCOMPARE(CompilerExists(folder), expected);
}

void TestCompilerContract::command_namesTheExistingCompilerByFullPath_data()
{
    QTest::addColumn<QString>("folder"); // as the settings hold it, relative to the temporary folder
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("expected"); // relative to the temporary folder
    // The mark "<abs>" stands for the temporary folder, whose path is not known yet when the rows
    // are made. A row without it passes its folder to the command as a relative one.
    QTest::newRow("as spelled") << QStringLiteral("<abs>compiler/") << QStringList { QStringLiteral("quarVel.exe") }
                                << QStringLiteral("compiler/quarVel.exe");
    QTest::newRow("other case") << QStringLiteral("<abs>compiler/") << QStringList { QStringLiteral("QuarVel.EXE") }
                                << QStringLiteral("compiler/QuarVel.EXE");
    // With no compiler there, the command still gets a full path, with the default spelling
    // "quarVel.exe" as the name.
    QTest::newRow("missing") << QStringLiteral("<abs>compiler/") << QStringList()
                             << QStringLiteral("compiler/quarVel.exe");
    QTest::newRow("folder with blanks") << QStringLiteral("<abs>Program Files/quar vel/")
                                        << QStringList { QStringLiteral("quarvel.exe") }
                                        << QStringLiteral("Program Files/quar vel/quarvel.exe");
    QTest::newRow("relative folder") << QStringLiteral("compiler/") << QStringList { QStringLiteral("quarvel.exe") }
                                     << QStringLiteral("compiler/quarvel.exe");
    // No folder at all must not let the search path pick some other program of that name.
    QTest::newRow("empty folder") << QString() << QStringList { QStringLiteral("quarVel.exe") }
                                  << QStringLiteral("quarVel.exe");
}

void TestCompilerContract::command_namesTheExistingCompilerByFullPath()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, entries);
    QFETCH(QString, expected);
    // Relative and empty folders are resolved against the current directory, so it has to be the
    // temporary folder before the command is built. "compiler/" then leads to the compiler folder
    // inside it.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // mid(5) drops the five characters of "<abs>": "<abs>compiler/" becomes the temporary folder's
    // path, '/' and "compiler/".
    if (folder.startsWith(QStringLiteral("<abs>")))
        folder = m_dir->path() + QLatin1Char('/') + folder.mid(5);
    // Where the entries really go. filePath() returns an absolute folder unchanged and completes a
    // relative one; the empty folder is handled apart to get the final '/' that MakeEntries needs.
    const QString real = folder.isEmpty() ? m_dir->path() + QLatin1Char('/') : QDir(m_dir->path()).filePath(folder);
    QVERIFY(MakeEntries(real, entries));
    const QString package = Path(QStringLiteral("book.opf"));

    const TCompilerCommand command = BuildCompilerCommand(folder, package);

    // The program is a full path in native separators, with the file name as found on disk, even
    // where the folder was given as relative.
    COMPARE_FILE_PATH(command.program, QDir::toNativeSeparators(Path(expected)));
    QCOMPARE(command.arguments, QStringList { package });
    // The displayed line differs from what is run: it keeps the folder as given and the default
    // spelling. With "QuarVel.EXE" on disk it still shows "quarVel.exe".
    QCOMPARE(command.displayLine, folder + QStringLiteral("quarVel.exe \"") + package + QLatin1Char('"'));
}

void TestCompilerContract::command_passesThePathAsOneUnchangedArgument_data()
{
    QTest::addColumn<QString>("package");
    QTest::newRow("plain") << QStringLiteral("/books/book.opf");
    QTest::newRow("blanks") << QStringLiteral("/my books/the book.opf");
    QTest::newRow("quotes") << QStringLiteral("/books/a \"quoted\" name.opf");
    // Here the argument itself begins with a dash, and it must not be changed, for example by
    // putting "./" before it.
    QTest::newRow("leading dash") << QStringLiteral("-rf.opf");
    QTest::newRow("non-ASCII") << QStringLiteral("/Bücher/Ελληνικά 日本語.opf");
    // 1 + 600 + 4 = 605 characters, so a path cut at 512 would show up in the comparison.
    QTest::newRow("longer than 512") << QStringLiteral("/") + QString(600, QLatin1Char('b')) + QStringLiteral(".opf");
}

void TestCompilerContract::command_passesThePathAsOneUnchangedArgument()
{
    QFETCH(QString, package);
    const QString folder = Path(QStringLiteral("compiler/"));
    // The compiler folder is not created here: building a command needs neither the compiler nor
    // the package to exist.
    const TCompilerCommand command = BuildCompilerCommand(folder, package);
    QCOMPARE(command.arguments, QStringList { package });
    // Quotes inside the path are shown as they are, without escaping. The path reaches the process
    // through the argument list, not through this line.
    QCOMPARE(command.displayLine, folder + QStringLiteral("quarVel.exe \"") + package + QStringLiteral("\""));
}

void TestCompilerContract::command_reachesTheCompilerUnchanged_data()
{
    QTest::addColumn<QString>("compilerFolder");
    QTest::addColumn<QString>("package");
    QTest::newRow("blanks") << QStringLiteral("quar vel/") << QStringLiteral("my books/the book.opf");
    QTest::newRow("leading dash") << QStringLiteral("compiler/") << QStringLiteral("-leading dash.opf");
#ifndef Q_OS_WIN // Windows allows no double quotes in file names
    QTest::newRow("quotes") << QStringLiteral("compiler/") << QStringLiteral("a \"quoted\" 'name'.opf");
#endif
    // If a shell ever saw this name, "$(touch pwned)" would create a file "pwned" in the current
    // directory. The test looks for that file at its end.
    QTest::newRow("shell characters") << QStringLiteral("compiler/") << QStringLiteral("$(touch pwned);`id`&x.opf");
    QTest::newRow("non-ASCII") << QStringLiteral("Übersetzer/") << QStringLiteral("Bücher/Ελληνικά 日本語.opf");
    // Six folder names of 99 letters and a '/' give 600 characters, 608 with "book.opf", before
    // the temporary folder's path is added. The length is spread over several names because file
    // systems commonly limit a single name to 255.
    QString deep;
    for (const char letter : { 'a', 'b', 'c', 'd', 'e', 'f' })
        deep += QString(99, QLatin1Char(letter)) + QLatin1Char('/');
    QTest::newRow("path over 600 characters") << QStringLiteral("compiler/") << deep + QStringLiteral("book.opf");
}

// The stand-in finds and checks the package only when its path arrived exactly as given.
void TestCompilerContract::command_reachesTheCompilerUnchanged()
{
    QFETCH(QString, compilerFolder);
    QFETCH(QString, package);
    // Both paths become absolute, so in the "leading dash" row the dash begins the file name and
    // not the argument.
    compilerFolder = Path(compilerFolder);
    package = Path(package);
    QVERIFY(QDir().mkpath(compilerFolder));
    QVERIFY(!InstallStandin(compilerFolder).isEmpty());
    QVERIFY(WriteValidPackage(package));
    // Set before the run, so that a file made by a shell would land where the last check looks for
    // it.
    QVERIFY(QDir::setCurrent(m_dir->path()));

    const TCompilerCommand command = BuildCompilerCommand(compilerFolder, package);
    QCOMPARE(RunAndWait(command.program, command.arguments, false), 0u);

    QStringList lines;
    QVERIFY(ReadCompilerLog(CompilerLogPath(compilerFolder), lines));
    QVERIFY2(LogReportsSuccess(lines), qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(lines.contains(QStringLiteral("Package: ") + StandinLogText(package)));
    QVERIFY(!QFileInfo::exists(Path(QStringLiteral("pwned"))));
}

void TestCompilerContract::logPaths_useTheExistingSpelling()
{
    const QString folder = Path(QStringLiteral("compiler/"));
    QVERIFY(QDir().mkpath(folder));
    // With no logs yet, the default names are returned, so a caller has a path to look at before
    // the first run. These two checks must come before the files are made.
    QCOMPARE(CompilerLogPath(folder), folder + QStringLiteral("quarVel.log"));
    QCOMPARE(CompilerTextLogPath(folder), folder + QStringLiteral("log.txt"));
    QVERIFY(MakeEntries(folder, { QStringLiteral("QUARVEL.LOG"), QStringLiteral("Log.Txt") }));
    // Once a log exists in another spelling, its real name is returned; on a case-sensitive file
    // system the default name would not open it.
    COMPARE_FILE_PATH(CompilerLogPath(folder), folder + QStringLiteral("QUARVEL.LOG"));
    COMPARE_FILE_PATH(CompilerTextLogPath(folder), folder + QStringLiteral("Log.Txt"));
}

void TestCompilerContract::readLog_splitsLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c"), d = QStringLiteral("d");
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList { a, b };
    QTest::newRow("LF only") << QByteArray("a\nb\n") << QStringList { a, b };
    QTest::newRow("CR only") << QByteArray("a\rb\r") << QStringList { a, b };
    // All three kinds of break in one text: CR LF after a, LF after b, CR after c, and d is kept
    // although no break follows it.
    QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd") << QStringList { a, b, c, d };
    QTest::newRow("no final break") << QByteArray("a\r\nb") << QStringList { a, b };
    // After "a" come three breaks: the first ends "a", the other two each end an empty line, so
    // the result is a, "", "", b.
    QTest::newRow("empty lines kept") << QByteArray("a\r\n\r\n\r\nb") << QStringList { a, QString(), QString(), b };
    // Only CR followed by LF counts as one break. Here LF ends "a", then CR ends an empty line.
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList { a, QString(), b };
    // A break ends a line, so one alone gives one empty line, while an empty file in the next row
    // gives no line at all.
    QTest::newRow("a break alone") << QByteArray("\r\n") << QStringList { QString() };
    QTest::newRow("nothing") << QByteArray() << QStringList();
    // The length is passed because QByteArray would otherwise stop at the NUL itself and the row
    // would test nothing. Reading stops there: "b" is kept as the last line and "c" and "d" are
    // dropped.
    QTest::newRow("NUL ends the text") << QByteArray("a\r\nb\0c\r\nd", 10) << QStringList { a, b };
    QTest::newRow("NUL first") << QByteArray("\0a\r\n", 4) << QStringList();
    QTest::newRow("blanks kept") << QByteArray("  a \t\r\n") << QStringList { QStringLiteral("  a \t") };
    // Logs are in the system's 8-bit encoding: UTF-8 on Linux, the ANSI code page on Windows.
    QTest::newRow("non-ASCII") << QStringLiteral("Bücher\r\n").toLocal8Bit()
                               << QStringList { QStringLiteral("Bücher") };
}

void TestCompilerContract::readLog_splitsLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    const QString path = Path(QStringLiteral("quarVel.log"));
    QVERIFY(WriteBytes(path, bytes));
    // The list starts with an entry to show that reading replaces its content and does not append
    // to it.
    QStringList lines { QStringLiteral("left over") };
    QVERIFY(ReadCompilerLog(path, lines));
    QCOMPARE(lines, expected);
}

void TestCompilerContract::readLog_withoutLog_returnsFalseAndNoLines()
{
    QStringList lines { QStringLiteral("left over") };
    // A missing log is an ordinary result, reported by false with the list emptied. A log that
    // exists but cannot be opened throws instead, as the next test shows.
    QVERIFY(!ReadCompilerLog(Path(QStringLiteral("quarVel.log")), lines));
    QVERIFY(lines.isEmpty());
}

void TestCompilerContract::readLog_unreadable_throwsCannotOpen()
{
    // A folder in the log's place cannot be opened as a file by any user, so this case works even
    // where permissions have no effect.
    const QString folderInPlace = Path(QStringLiteral("folder/quarVel.log"));
    QVERIFY(QDir().mkpath(folderInPlace));
    const QString locked = Path(QStringLiteral("locked/quarVel.log"));
    QVERIFY(WriteBytes(locked, "[ERROR_NONE]\r\n"));
#ifdef Q_OS_WIN
    // No permission keeps a file's owner from reading it on Windows; another program holding it unshared does.
    const HANDLE holder = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(locked).utf16()),
        GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(holder != INVALID_HANDLE_VALUE);
    // Closes the handle also when a check leaves the function early, and so before cleanup()
    // deletes the folder: the file cannot be deleted while it is held like this.
    const auto release = qScopeGuard([holder] { CloseHandle(holder); });
    const bool lockedIsReadable = false;
#else
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    // Tries the file rather than asking who the user is. If it opens in spite of having no
    // permissions, the locked case is left out below, since no error could be expected.
    const bool lockedIsReadable = QFile(locked).open(QIODevice::ReadOnly); // an administrator reads anything
#endif

    for (const QString &path :
        lockedIsReadable ? QStringList { folderInPlace } : QStringList { folderInPlace, locked }) {
        QStringList lines;
        try {
            ReadCompilerLog(path, lines);
            // Reached only if nothing was thrown: returning false for an unreadable log would
            // wrongly say that there is none.
            QFAIL(qPrintable(QStringLiteral("no error for ") + path));
        } catch (const EFileError &error) {
            // The message names the path as the caller passed it.
            QCOMPARE(error.Message(), QStringLiteral("Cannot open file ") + path);
        }
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestCompilerContract::logReportsSuccess_onlyForExactFirstLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("success");
    // Success means that the first line equals "[ERROR_NONE]" exactly, with case and blanks
    // counting. Later lines have no influence.
    QTest::newRow("exact") << QByteArray("[ERROR_NONE]\r\n") << true;
    QTest::newRow("exact, no break") << QByteArray("[ERROR_NONE]") << true;
    QTest::newRow("whatever follows") << QByteArray("[ERROR_NONE]\r\n\r\nERROR: x\r\n") << true;
    QTest::newRow("CR only") << QByteArray("[ERROR_NONE]\rmore") << true;
    QTest::newRow("LF only") << QByteArray("[ERROR_NONE]\nmore") << true;
    // 12 characters, the NUL and "junk" make 17. The text ends at the NUL, so the first line is
    // still exact.
    QTest::newRow("NUL after it") << QByteArray("[ERROR_NONE]\0junk", 17) << true;
    QTest::newRow("lower case") << QByteArray("[error_none]\r\n") << false;
    QTest::newRow("mixed case") << QByteArray("[Error_None]\r\n") << false;
    QTest::newRow("blank before") << QByteArray(" [ERROR_NONE]\r\n") << false;
    QTest::newRow("blank after") << QByteArray("[ERROR_NONE] \r\n") << false;
    QTest::newRow("tab after") << QByteArray("[ERROR_NONE]\t\r\n") << false;
    QTest::newRow("more on the line") << QByteArray("[ERROR_NONE]x\r\n") << false;
    // The empty line is the first line; the search does not go on to the next one.
    QTest::newRow("empty first line") << QByteArray("\r\n[ERROR_NONE]\r\n") << false;
    QTest::newRow("a break alone") << QByteArray("\r\n") << false;
    // An empty log gives an empty list, so the judging function must not take a first line for
    // granted. The row with the NUL first leads to the same empty list.
    QTest::newRow("empty log") << QByteArray() << false;
    QTest::newRow("NUL first") << QByteArray("\0[ERROR_NONE]\r\n", 15) << false;
    QTest::newRow("an error") << QByteArray("ERROR: no spine\r\n") << false;
}

void TestCompilerContract::logReportsSuccess_onlyForExactFirstLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, success);
    const QString path = Path(QStringLiteral("quarVel.log"));
    QVERIFY(WriteBytes(path, bytes));
    QStringList lines;
    // The bytes go through the real reader, so its rules for breaks and NUL are part of what is
    // judged. Even an empty file returns true here, because the log exists.
    QVERIFY(ReadCompilerLog(path, lines));
    QCOMPARE(LogReportsSuccess(lines), success);
}

void TestCompilerContract::deleteTextLog_removesItAndIgnoresFailure()
{
    const QString folder = Path(QStringLiteral("compiler/"));
    QVERIFY(MakeEntries(folder, { QStringLiteral("LOG.TXT"), QStringLiteral("quarVel.log") }));
    DeleteCompilerTextLog(folder);
    // The log was removed although its name is spelled differently from "log.txt", and the other
    // log next to it was left alone.
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("LOG.TXT")));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("quarVel.log")));
    DeleteCompilerTextLog(folder); // missing: nothing happens

    // A folder named like the log makes the deletion fail. The earlier calls have removed LOG.TXT,
    // which on a file system that ignores case would be in the way of this folder.
    QVERIFY(MakeEntries(folder, { QStringLiteral("log.txt/") }));
    DeleteCompilerTextLog(folder); // cannot be deleted: ignored
    QVERIFY(QFileInfo(folder + QStringLiteral("log.txt")).isDir());
}

void TestCompilerContract::standin_judgesPackagesForReal_data()
{
    QTest::addColumn<int>("fault"); // -1 valid, -2 no package file, else a TPackageFault
    QTest::addColumn<QString>("problem");
    QTest::newRow("valid") << -1 << QString();
    QTest::newRow("no package file") << -2 << QStringLiteral("was not found");
    QTest::newRow("malformed XML") << int(TPackageFault::MalformedXml)
                                   << QStringLiteral("not well-formed XML. The end tag </manifest> does not match");
    QTest::newRow("wrong root") << int(TPackageFault::WrongRoot) << QStringLiteral("The root element is <book>");
    QTest::newRow("no metadata") << int(TPackageFault::NoMetadata) << QStringLiteral("has no <metadata>");
    QTest::newRow("no manifest") << int(TPackageFault::NoManifest) << QStringLiteral("has no <manifest>");
    QTest::newRow("missing manifest item") << int(TPackageFault::MissingManifestItem)
                                           << QStringLiteral("\"Text/chapter3-missing.xhtml\", which was not found");
    QTest::newRow("no spine") << int(TPackageFault::NoSpine) << QStringLiteral("has no <spine>");
}

void TestCompilerContract::standin_judgesPackagesForReal()
{
    QFETCH(int, fault);
    QFETCH(QString, problem);
    const QString compilerFolder = Path(QStringLiteral("compiler/"));
    QVERIFY(QDir().mkpath(compilerFolder));
    QVERIFY(!InstallStandin(compilerFolder).isEmpty());
    const QString package = Path(QStringLiteral("books/book.opf"));
    // With -2 neither branch runs, so the package is missing and so is its folder "books". That is
    // why setCurrent() may fail for that row below.
    if (fault == -1)
        QVERIFY(WriteValidPackage(package));
    else if (fault >= 0)
        QVERIFY(WriteBrokenPackage(package, static_cast<TPackageFault>(fault)));
    // The logs land beside the compiler, wherever the current directory is.
    QVERIFY(QDir::setCurrent(Path(QStringLiteral("books"))) || fault == -2);

    const TCompilerCommand command = BuildCompilerCommand(compilerFolder, package);
    const quint32 exitCode = RunAndWait(command.program, command.arguments, false);

    QStringList lines;
    // A log is expected in every row, also when the package was not found: a failure has to be
    // readable from the log as well as from the exit code.
    QVERIFY(ReadCompilerLog(CompilerLogPath(compilerFolder), lines));
    const QString log = lines.join(QLatin1Char('\n'));
    QVERIFY(QFileInfo::exists(CompilerTextLogPath(compilerFolder)));
    // Checks that the log followed the compiler's folder. In the rows with a package the current
    // directory is "books", where a log written by bare name would have landed.
    QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("quarVel.log"))));
    // An empty problem text marks the valid row, the one where success and exit code 0 are
    // expected. The other rows go on to the error checks.
    if (problem.isEmpty()) {
        QVERIFY2(LogReportsSuccess(lines), qPrintable(log));
        QCOMPARE(exitCode, 0u);
        return;
    }
    QVERIFY2(!LogReportsSuccess(lines), qPrintable(log));
    QCOMPARE(exitCode, 1u);
    // Paragraphs separated by empty lines, each problem one starting "ERROR: ".
    int errors = 0;
    bool named = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines.at(i).startsWith(QStringLiteral("ERROR: ")))
            continue;
        ++errors;
        QVERIFY2(i > 0 && lines.at(i - 1).isEmpty(), qPrintable(log));
        // Stays true once a matching problem is found. It looks for a fragment, so the rest of the
        // message may change without breaking the test.
        named = named || lines.at(i).contains(problem);
    }
    // One fault must give exactly one problem, not a series of follow-up errors. It also proves
    // that the list is not empty, which first() and last() below depend on.
    QCOMPARE(errors, 1);
    QVERIFY2(named, qPrintable(log));
    QVERIFY(!lines.first().isEmpty());
    QVERIFY(lines.last().startsWith(QStringLiteral("Compilation failed")));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestCompilerContract)
#include "tst_compilercontract.moc"
