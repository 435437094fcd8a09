// zembrix-cli as a program on a build server: what it is linked with, that it runs with no display, that --help and
// its manual page describe every option, what list and failed print, and where it finds its settings and keeps its
// error logs when no option says.
#include "platform/SortedListModel.h"
#include "support/CliProcess.h"
#include "support/Packages.h"
#include "support/Standin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestCliCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void linkedLibraries_areQtCoreAndTheSystemsOnly();
    void noDisplay_runsAsWithOne();
    void helpAndManualPage_describeEveryOption();
    void list_givesTheQueuesOrder_data();
    void list_givesTheQueuesOrder();
    void failed_listsEntryPackageAndFirstError();
    void programFolder_givesSettingsAndLogsFolder();

private:
    QString Path(const QString &relative) const { return m_dir->filePath(relative); }
    TCliRun Run(const QStringList &arguments, const QByteArray &input = QByteArray())
    {
        return RunCli(CliPath(), arguments, m_dir->path(), m_environment, input);
    }
    static QString Output(const QString &program, const QStringList &arguments);

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcessEnvironment m_environment;
};

void TestCliCommand::initTestCase()
{
    QVERIFY2(!CliPath().isEmpty(), "ZEMBRIX_CLI names the batch command");
    QVERIFY2(!StandinPath().isEmpty(), "ZEMBRIX_STANDIN names the stand-in compiler");
}

void TestCliCommand::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_environment = CliEnvironment(Path(u"cache"_s));
}

void TestCliCommand::cleanup()
{
    m_dir.reset();
}

QString TestCliCommand::Output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

void TestCliCommand::linkedLibraries_areQtCoreAndTheSystemsOnly()
{
#ifndef Q_OS_LINUX
    QSKIP("reads an ELF executable's dynamic section");
#endif
    // The libraries the executable names itself: Qt Core, the C and C++ runtimes (and a sanitizer's runtime).
    const QString dynamic = Output(u"readelf"_s, { u"--dynamic"_s, CliPath() });
    if (dynamic.isEmpty())
        QSKIP("readelf (binutils) is not installed");
    QStringList needed;
    const QRegularExpression entry(u"\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]"_s);
    for (auto match = entry.globalMatch(dynamic); match.hasNext();)
        needed << match.next().captured(1);
    QVERIFY2(needed.contains(u"libQt6Core.so.6"_s), qPrintable(needed.join(u' ')));
    const QRegularExpression allowed(
        u"^(libQt6Core|libstdc\\+\\+|libm|libgcc_s|libc|ld-linux.*|libasan|libubsan)\\.so"_s);
    for (const QString &library : std::as_const(needed))
        QVERIFY2(allowed.match(library).hasMatch(), qPrintable(u"linked with "_s + library));
    // Nor anything graphical further down, as the loader resolves them.
    const QString resolved = Output(u"ldd"_s, { CliPath() });
    QVERIFY(!resolved.isEmpty());
    const QRegularExpression graphical(
        u"libQt6(Gui|Widgets|DBus|XcbQpa|OpenGL)|libX11|libxcb|libwayland|libGL|libEGL"_s);
    QVERIFY2(!graphical.match(resolved).hasMatch(), qPrintable(resolved));
}

void TestCliCommand::noDisplay_runsAsWithOne()
{
    // No display at all: no DISPLAY, no WAYLAND_DISPLAY, no platform plugin chosen (CliEnvironment takes all out).
    QVERIFY(!m_environment.contains(u"DISPLAY"_s) && !m_environment.contains(u"WAYLAND_DISPLAY"_s)
        && !m_environment.contains(u"QT_QPA_PLATFORM"_s));
    QVERIFY(QDir().mkpath(Path(u"compiler"_s)));
    QVERIFY(!InstallStandin(Path(u"compiler"_s)).isEmpty());
    QVERIFY(WriteValidPackage(Path(u"books/one.opf"_s)));
    QVERIFY(WriteBrokenPackage(Path(u"books/two.opf"_s), TPackageFault::MalformedXml));
    const TCliRun run = Run({ u"publish"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s, u"logs"_s, u"books"_s });
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(!run.err.contains("qt.qpa") && !run.err.contains("display"), run.err.constData());
    QVERIFY(run.ErrLines().last().startsWith(u"2 packages: 1 printed, 1 failed, 0 left ("_s));
    QVERIFY(QFile::exists(Path(u"logs/two.err"_s)));
}

void TestCliCommand::helpAndManualPage_describeEveryOption()
{
    const QString manualPath = qEnvironmentVariable("ZEMBRIX_CLI_MANPAGE");
    QFile manualFile(manualPath);
    QVERIFY2(manualFile.open(QIODevice::ReadOnly), qPrintable(manualPath));
    // roff writes a minus sign in an option as "\-".
    const QString manual = QString::fromUtf8(manualFile.readAll()).replace(u"\\-"_s, u"-"_s);
    const TCliRun general = Run({ u"--help"_s });
    QCOMPARE(general.exitCode, 0);
    for (const QString &status : { u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"130"_s }) {
        QVERIFY2(QRegularExpression(u"\\n  %1 "_s.arg(status)).match(QString::fromLocal8Bit(general.out)).hasMatch(),
            qPrintable(status));
        QVERIFY2(
            manual.contains(u".B %1\n"_s.arg(status)), qPrintable(u"the manual page lacks exit status "_s + status));
    }
    int options = 0;
    for (const QString &command : { u"publish"_s, u"list"_s, u"failed"_s, u"merge"_s, u"report"_s }) {
        QVERIFY2(general.out.contains(command.toLatin1()), qPrintable(command));
        QVERIFY2(manual.contains(u".B "_s + command), qPrintable(u"the manual page lacks "_s + command));
        const TCliRun help = Run({ command, u"--help"_s });
        QCOMPARE(help.exitCode, 0);
        const QString text = QString::fromLocal8Bit(help.out);
        QVERIFY(text.contains(u"Exit status:"_s));
        const QRegularExpression option(u"^  (?:-\\w, )?\\s*(--[\\w-]+)"_s, QRegularExpression::MultilineOption);
        for (auto match = option.globalMatch(text); match.hasNext();) {
            const QString name = match.next().captured(1);
            ++options;
            QVERIFY2(manual.contains(name), qPrintable(u"the manual page lacks "_s + name));
            // Each option the help names is one the command takes.
            if (name != u"--help"_s) {
                const TCliRun unknownValue = Run({ command, name + u"="_s });
                QVERIFY2(!unknownValue.err.contains("Unknown option"), qPrintable(command + u" "_s + name));
            }
        }
    }
    QVERIFY(options >= 15);
}

void TestCliCommand::list_givesTheQueuesOrder_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input"); // standard input
    QTest::addColumn<QStringList>("expected"); // relative to the test's folder, in any order: sorted here
    const QStringList all { u"lib/b.opf"_s, u"lib/A.opf"_s, u"lib/c.OPF"_s, u"lib/sub/d.opf"_s,
        u"lib/old.opf/e.opf"_s };
    QTest::newRow("a folder with its subfolders") << QStringList { u"lib"_s } << QByteArray() << all;
    QTest::newRow("without subfolders") << QStringList { u"--no-subfolders"_s, u"lib"_s } << QByteArray()
                                        << QStringList { u"lib/b.opf"_s, u"lib/A.opf"_s, u"lib/c.OPF"_s };
    QTest::newRow("a package named twice and in its folder")
        << QStringList { u"lib/sub/d.opf"_s, u"./lib/sub/../sub/d.opf"_s, u"lib"_s } << QByteArray() << all;
    QTest::newRow("a list on standard input")
        << QStringList { u"--from"_s, u"-"_s } << QByteArray("lib/sub\n\nlib/b.opf\r\n")
        << QStringList { u"lib/sub/d.opf"_s, u"lib/b.opf"_s };
    QTest::newRow("a list file and a path") << QStringList { u"--from=list.txt"_s, u"lib/A.opf"_s } << QByteArray()
                                            << QStringList { u"lib/sub/d.opf"_s, u"lib/A.opf"_s };
}

void TestCliCommand::list_givesTheQueuesOrder()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, expected);
    for (const QString &file : { u"lib/b.opf"_s, u"lib/A.opf"_s, u"lib/c.OPF"_s, u"lib/sub/d.opf"_s,
             u"lib/old.opf/e.opf"_s, u"lib/.hidden/f.opf"_s, u"lib/.g.opf"_s })
        QVERIFY(WriteBytes(Path(file), "<package/>"));
    QVERIFY(WriteBytes(Path(u"list.txt"_s), "lib/sub/d.opf\n"));

    const TCliRun run = Run(QStringList { u"list"_s } + arguments, input);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    // The window's queue holds the same paths in the same order: one comparison, sorted and without duplicates.
    TSortedListModel queue;
    QStringList paths;
    for (const QString &file : std::as_const(expected))
        paths << QDir::toNativeSeparators(Path(file));
    queue.AddBatch(paths, true);
    QCOMPARE(run.OutLines(), queue.Items());
}

void TestCliCommand::failed_listsEntryPackageAndFirstError()
{
    QVERIFY(QDir().mkpath(Path(u"compiler"_s)));
    QVERIFY(!InstallStandin(Path(u"compiler"_s)).isEmpty());
    // Two books of one library whose package files share a name, both failing: two entries.
    QVERIFY(WriteBrokenPackage(Path(u"lib/Book One/content.opf"_s), TPackageFault::NoSpine));
    QVERIFY(WriteBrokenPackage(Path(u"lib/Book Two/content.opf"_s), TPackageFault::WrongRoot));
    QVERIFY(WriteValidPackage(Path(u"lib/Fine/fine.opf"_s)));
    QCOMPARE(Run({ u"publish"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s, u"logs"_s, u"lib"_s }).exitCode, 1);
    // An error log written by hand: no package known, and no marker (its first line stands for the error).
    QVERIFY(WriteBytes(Path(u"logs/by hand.err"_s), "Something went wrong\r\nat the end\r\n"));

    const TCliRun text = Run({ u"failed"_s, u"--logs"_s, u"logs"_s });
    QCOMPARE(text.exitCode, 0);
    const QStringList lines = text.OutLines();
    QCOMPARE(lines.size(), 3);
    const QString one = QDir::toNativeSeparators(Path(u"lib/Book One/content.opf"_s));
    const QString two = QDir::toNativeSeparators(Path(u"lib/Book Two/content.opf"_s));
    QCOMPARE(lines[0], u"by hand\t\tSomething went wrong"_s);
    QVERIFY2(lines[1].startsWith(u"content\t"_s + one + u"\tERROR: "_s), qPrintable(lines[1]));
    QVERIFY2(lines[1].contains(u"<spine>"_s), qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith(u"content (Book Two)\t"_s + two + u"\tERROR: "_s), qPrintable(lines[2]));

    const TCliRun json = Run({ u"failed"_s, u"--logs"_s, u"logs"_s, u"--json"_s });
    QCOMPARE(json.exitCode, 0);
    const QJsonObject document = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(document.value(u"format"_s).toString(), u"zembrix-failed"_s);
    const QJsonArray failed = document.value(u"failed"_s).toArray();
    QCOMPARE(failed.size(), 3);
    QVERIFY(failed.at(0).toObject().value(u"package"_s).isNull());
    QCOMPARE(failed.at(2).toObject().value(u"package"_s).toString(), two);
    QCOMPARE(failed.at(2).toObject().value(u"errorLog"_s).toString(),
        QDir::toNativeSeparators(Path(u"logs/content (Book Two).err"_s)));
    QCOMPARE(failed.at(2).toObject().value(u"firstError"_s).toString(), lines[2].section(u'\t', 2));
}

void TestCliCommand::programFolder_givesSettingsAndLogsFolder()
{
    // A copy in a folder of its own keeps everything beside itself, as the window does: its Zembrix.ini names the
    // compiler and the number of compilers, and the error logs go there.
    const QString program = Path(u"program/"_s);
    const QString copy = program + QFileInfo(CliPath()).fileName();
    QVERIFY(QDir().mkpath(program));
    QVERIFY(QFile::copy(CliPath(), copy));
    QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment environment = m_environment;
#ifdef Q_OS_WIN
    // The copy finds the libraries it was built with on the search path, as a copy made by hand would.
    environment.insert(
        u"PATH"_s, QDir::toNativeSeparators(QFileInfo(CliPath()).absolutePath()) + u';' + environment.value(u"PATH"_s));
#endif
    QVERIFY(QDir().mkpath(Path(u"compiler"_s)));
    QVERIFY(!InstallStandin(Path(u"compiler"_s)).isEmpty());
    QVERIFY(WriteBytes(program + u"Zembrix.ini"_s,
        u"IncludeSubfolders=True\r\nPath=\r\nquarVelPath=%1/\r\nSimultaneousCompilers=2\r\n"_s.arg(Path(u"compiler"_s))
            .toLocal8Bit()));
    QVERIFY(WriteBrokenPackage(Path(u"books/one.opf"_s), TPackageFault::NoMetadata));
    QVERIFY(WriteValidPackage(Path(u"books/two.opf"_s)));

    const TCliRun run
        = RunCli(copy, { u"publish"_s, u"--report"_s, u"run.json"_s, u"books"_s }, m_dir->path(), environment);
    QCOMPARE(run.exitCode, 1);
    QVERIFY(QFile::exists(program + u"one.err"_s));
    QVERIFY(QFile::exists(program + u"Zembrix.index"_s));
    QFile report(Path(u"run.json"_s));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QJsonObject about = QJsonDocument::fromJson(report.readAll()).object().value(u"run"_s).toObject();
    report.close(); // Windows replaces no file that is open, and the next run writes it again
    QCOMPARE(about.value(u"jobs"_s).toInt(), std::min(2, std::max(1, QThread::idealThreadCount())));
    QCOMPARE(about.value(u"logs"_s).toString(), QDir::toNativeSeparators(program));
    // The settings file is read, never written.
    QFile settings(program + u"Zembrix.ini"_s);
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(settings.readAll().endsWith("SimultaneousCompilers=2\r\n"));
    // An option given beats the setting.
    const TCliRun one = RunCli(copy,
        { u"publish"_s, u"--jobs"_s, u"1"_s, u"--logs"_s, u"elsewhere"_s, u"--report"_s, u"run.json"_s, u"books"_s },
        m_dir->path(), environment);
    QVERIFY2(one.exitCode == 1, one.err.constData());
    QVERIFY(QFile::exists(Path(u"elsewhere/one.err"_s)));
}

QTEST_GUILESS_MAIN(TestCliCommand)
#include "tst_clicommand.moc"
