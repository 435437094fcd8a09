/*
 * Checks how the program's settings travel between global variables and the text file Zembrix.ini
 * beside the program. A test fills the variables or the file, calls WriteSettingsFile or
 * ReadSettingsFile, and looks at the other side. Because the variables outlive each test, init()
 * sets them back and points ProgramFolder at a new temporary folder. Several tests also clear or
 * flip the variables between a write and a read, so that a value found afterwards must have come
 * from the file.
 */
#include "app/Settings.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "support/SettingsVars.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace Qt::StringLiterals;

class TestSettings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_books; // an existing folder, ending in a separator
    QString m_compiler; // another one

    // Built from ProgramFolder on each call, so it is right only after init() has set that
    // variable.
    QString path() const { return SettingsFilePath(); }

    // Replaces the whole file and writes the bytes as they are, without translating line breaks.
    // The file is closed when the function returns, so a read that follows sees everything. A
    // failed check leaves only this helper, not the test that called it.
    static void writeBytes(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // Test data names folders by placeholder, since the temporary folder is made per test.
    QString expand(QString text) const
    {
        // The text is passed by value, so the replacing works on a copy. m_books ends in one
        // separator, which chopped(1) takes off.
        return text.replace(QStringLiteral("{booksNoSeparator}"), m_books.chopped(1))
            .replace(QStringLiteral("{books}"), m_books)
            .replace(QStringLiteral("{compiler}"), m_compiler)
            .replace(QStringLiteral("{program}"), ProgramFolder);
    }

    // Gives the message of the file error that the action throws, or a null string if it throws
    // none. Comparing the result with a message therefore checks both that an error came and what
    // it says. Exceptions of other types pass through.
    static QString thrownBy(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const EFileError &error) {
            return error.Message();
        }
        return QString();
    }

private slots:
    void init()
    {
        // The new folder is made before the old one is deleted, and this happens for each data row
        // too, so no row sees another row's Zembrix.ini.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Everything below builds paths by appending to this, so it must end in a separator.
        ProgramFolder = IncludeTrailingPathDelimiter(m_dir->path());
        QDir(m_dir->path()).mkdir(QStringLiteral("books"));
        QDir(m_dir->path()).mkdir(QStringLiteral("compiler"));
        m_books = ProgramFolder + QStringLiteral("books") + PathDelimiter();
        m_compiler = ProgramFolder + QStringLiteral("compiler") + PathDelimiter();
        // From here on come the values that the tests take as their start: no folders, and each
        // optional setting at the default that keeps it out of the file.
        PackageFolder.clear();
        CompilerFolder.clear();
        IncludeSubfolders = true;
        CompilerTimeLimit = 0;
        WineCommand.clear();
        SimultaneousCompilers = 1;
    }

    void settingsFilePath_isBesideTheProgram()
    {
        QCOMPARE(SettingsFilePath(), ProgramFolder + QStringLiteral("Zembrix.ini"));
    }

    void firstStart_writesDefaults_andFoldersFallBackToProgramFolder()
    {
        QVERIFY(!FileExists(path()));
        WriteSettingsFile(path());
        // Unset folders are written as empty values, not left out, so these three lines are there
        // from the first write on.
        QCOMPARE(ReadBytes(path()), QByteArray("IncludeSubfolders=True\r\nPath=\r\nquarVelPath=\r\n"));
        ReadSettingsFile(path());
        // An empty folder in the file is read as the program's own folder.
        QCOMPARE(PackageFolder, ProgramFolder);
        QCOMPARE(CompilerFolder, ProgramFolder);
        QCOMPARE(IncludeSubfolders, true);
    }

    void write_replacesTheWholeFile_andReadGivesTheValuesBack()
    {
        // Leftovers that the write must not carry over: an unknown key, a section and a Path that
        // would compete with the new one.
        writeBytes(path(), "FormHeight=456\r\n[Section]\r\nZebra=1\r\nPath=/old/\r\n");
        PackageFolder = m_books;
        CompilerFolder = m_compiler;
        IncludeSubfolders = false;
        WriteSettingsFile(path());
        QCOMPARE(ReadBytes(path()),
            QByteArray("IncludeSubfolders=False\r\nPath=") + m_books.toLocal8Bit()
                + "\r\nquarVelPath=" + m_compiler.toLocal8Bit() + "\r\n");

        // Each variable gets a value other than the one written, so a read that did nothing would
        // fail the checks.
        PackageFolder.clear();
        CompilerFolder.clear();
        IncludeSubfolders = true;
        ReadSettingsFile(path());
        QCOMPARE(PackageFolder, m_books);
        QCOMPARE(CompilerFolder, m_compiler);
        QCOMPARE(IncludeSubfolders, false);
    }

    void optionalKeys_areWrittenOnlyWhenSet_andReadBackInTheirSortedPlace()
    {
        // At their defaults, 0, no command and 1, the three optional settings leave no line.
        WriteSettingsFile(path());
        QCOMPARE(ReadBytes(path()), QByteArray("IncludeSubfolders=True\r\nPath=\r\nquarVelPath=\r\n"));

        CompilerTimeLimit = 90;
        WineCommand = QStringLiteral("/opt/wine/bin/wine");
        SimultaneousCompilers = 2;
        WriteSettingsFile(path());
        // The lines are sorted by name with letter case ignored. A case-sensitive order would put
        // SimultaneousCompilers before quarVelPath.
        QCOMPARE(ReadBytes(path()),
            QByteArray("CompilerTimeLimit=90\r\nIncludeSubfolders=True\r\nPath=\r\nquarVelPath=\r\n"
                       "SimultaneousCompilers=2\r\nWineCommand=/opt/wine/bin/wine\r\n"));
        // Back to the defaults, so that the values checked below can only come from the file.
        CompilerTimeLimit = 0;
        WineCommand.clear();
        SimultaneousCompilers = 1;
        ReadSettingsFile(path());
        QCOMPARE(CompilerTimeLimit, 90);
        QCOMPARE(WineCommand, QStringLiteral("/opt/wine/bin/wine"));
        QCOMPARE(SimultaneousCompilers, 2);
    }

    void optionalKeys_unreadableValues_giveTheDefaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("absent") << QByteArray("Path=\r\n");
        QTest::newRow("text") << QByteArray("CompilerTimeLimit=soon\r\nSimultaneousCompilers=many\r\n");
        QTest::newRow("negative") << QByteArray("CompilerTimeLimit=-5\r\nSimultaneousCompilers=-2\r\n");
        // The two zeros differ: for the time limit 0 is itself the default, while for the
        // compilers it is not a usable number and gives 1.
        QTest::newRow("zero") << QByteArray("CompilerTimeLimit=0\r\nSimultaneousCompilers=0\r\n");
    }

    void optionalKeys_unreadableValues_giveTheDefaults()
    {
        QFETCH(QByteArray, content);
        // Neither value is a default. The read has to set the defaults itself, even where the file
        // has no such line, and not just leave the variables alone.
        CompilerTimeLimit = 7;
        SimultaneousCompilers = 3;
        writeBytes(path(), content);
        ReadSettingsFile(path());
        QCOMPARE(CompilerTimeLimit, 0);
        QCOMPARE(SimultaneousCompilers, 1);
        QVERIFY(WineCommand.isEmpty());
    }

    // A line of ours whose value cannot be read gives the default, but stays in the file as the user wrote it until
    // the setting is set; readable values, the designed keys and unknown lines keep their rules.
    void optionalKeys_unreadableLines_stayAsWritten_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("setCompilers"); // set before the write, as the Options dialog does; 0 for not
        QTest::addColumn<QByteArray>("written");
        // The lines written in each case while the folders are unset. A kept line goes before or
        // after them by its name.
        const QByteArray designed = "IncludeSubfolders=True\r\nPath=\r\nquarVelPath=\r\n";
        // The lines stand in the opposite order in the file, so this also shows that kept lines
        // are sorted in among the others.
        QTest::newRow("negative and text") << QByteArray("SimultaneousCompilers=abc\r\nCompilerTimeLimit=-5\r\n") << 0
                                           << "CompilerTimeLimit=-5\r\n" + designed + "SimultaneousCompilers=abc\r\n";
        // Both the spelling of the name and the blanks in the value survive, while the place is
        // still found with letter case ignored. Zero compilers counts as unreadable, so that line
        // is kept.
        QTest::newRow("as spelt, blanks and all")
            << QByteArray("compilertimelimit= 5 s\r\nsimultaneousCOMPILERS=0\r\n") << 0
            << "compilertimelimit= 5 s\r\n" + designed + "simultaneousCOMPILERS=0\r\n";
        // Once the variable holds a value of its own, the old line must go, or the file would have
        // two lines for one setting.
        QTest::newRow("set since: the new value replaces it")
            << QByteArray("SimultaneousCompilers=abc\r\n") << 2 << designed + "SimultaneousCompilers=2\r\n";
        // Zero is a readable time limit and equals the default, so the line is dropped like that
        // of any other default.
        QTest::newRow("zero: no limit, as without the line") << QByteArray("CompilerTimeLimit=0\r\n") << 0 << designed;
        // The value "no" is read as true and written back as True. The unknown keys disappear.
        QTest::newRow("unknown and designed keys: their rules")
            << QByteArray("Zebra=abc\r\nFormLeft=abc\r\nIncludeSubfolders=no\r\n") << 0 << designed;
    }
    void optionalKeys_unreadableLines_stayAsWritten()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, setCompilers);
        QFETCH(QByteArray, written);
        writeBytes(path(), content);
        // The list returned holds notices for the user. Unreadable numbers give none.
        QVERIFY(ReadSettingsFile(path()).isEmpty());
        QCOMPARE(CompilerTimeLimit, 0);
        QCOMPARE(SimultaneousCompilers, 1);
        // The read has set both folders to the program's folder. They are cleared because the
        // expected bytes have them empty.
        PackageFolder.clear();
        CompilerFolder.clear();
        // Leaving the variable alone at 0 matters, as setting it is what makes the kept line give
        // way.
        if (setCompilers > 0)
            SimultaneousCompilers = setCompilers;
        WriteSettingsFile(path());
        QCOMPARE(ReadBytes(path()), written);
        // And again at the next start and exit.
        ReadSettingsFile(path());
        // The second read filled the folders again, so they are cleared once more before the bytes
        // are compared.
        PackageFolder.clear();
        CompilerFolder.clear();
        WriteSettingsFile(path());
        QCOMPARE(ReadBytes(path()), written);
    }

    // A Wine command whose bytes are no text here can neither be used nor written back as it was: the user is told
    // once, the default applies, and the next write leaves the line out. Text of any script is kept.
    void wineCommand_withBytesThatAreNoText_isToldOf()
    {
#ifdef Q_OS_WIN
        // In Windows' ANSI code page (1252 where the tests run) every byte is a character: the line is text.
        writeBytes(path(), "WineCommand=/opt/w\xe9ine/bin/wine\r\n");
        // In code page 1252 the byte E9 is é, so the command is usable and there is nothing to
        // tell.
        QVERIFY(ReadSettingsFile(path()).isEmpty());
        QCOMPARE(WineCommand, u"/opt/w\u00e9ine/bin/wine"_s);
#else
        // In UTF-8 the byte E9 opens a sequence of three bytes, but the letter i cannot continue
        // one, so the line cannot be decoded.
        writeBytes(path(), "WineCommand=/opt/w\xe9ine/bin/wine\r\n");
        const QStringList notices = ReadSettingsFile(path());
        QCOMPARE(notices,
            QStringList { u"The line WineCommand in %1 holds bytes that are not text in this system's encoding, so "
                          "Zembrix cannot use it: quarVEL is run through wine from the search path. The line is left "
                          "out when Zembrix next saves its settings; write it again with the path of the Wine "
                          "command to use."_s.arg(QDir::toNativeSeparators(path())) });
        QVERIFY(WineCommand.isEmpty());
        // The write drops the line for good, which is why the read after it has nothing left to
        // report and the user is told once.
        WriteSettingsFile(path());
        QVERIFY(!ReadBytes(path()).contains("WineCommand"));
        QVERIFY(ReadSettingsFile(path()).isEmpty());
#endif

        // The file is in the system's 8-bit encoding: UTF-8 on Linux, the ANSI code page on Windows.
        const QString text = u"/opt/w\u00e9ine/\u00c5/wine"_s;
        // The same letters in the right encoding. They must come through a read and a write with
        // the same bytes.
        writeBytes(path(), "WineCommand=" + text.toLocal8Bit() + "\r\n");
        QVERIFY(ReadSettingsFile(path()).isEmpty());
        QCOMPARE(WineCommand, text);
        WriteSettingsFile(path());
        QVERIFY(ReadBytes(path()).contains("WineCommand=" + text.toLocal8Bit() + "\r\n"));
    }

    void read_oddFiles_keepWhatTheyCanAndFallBackElse_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("packageFolder");
        QTest::addColumn<QString>("compilerFolder");
        QTest::addColumn<bool>("subfolders");
        QTest::newRow("empty file") << QByteArray() << u"{program}"_s << u"{program}"_s << true;
        // Names match in any letter case, and the last line needs no line break.
        QTest::newRow("name in lower case")
            << QByteArray("path={books}\r\nQUARVELPATH={compiler}") << u"{books}"_s << u"{compiler}"_s << true;
        // The blank becomes part of the name, and "Path " is not a known key.
        QTest::newRow("blank before =") << QByteArray("Path ={books}\r\n") << u"{program}"_s << u"{program}"_s << true;
        // Here the blank becomes part of the value, which then names no existing folder.
        QTest::newRow("blank after =") << QByteArray("Path= {books}\r\n") << u"{program}"_s << u"{program}"_s << true;
        // The folder exists, so its value is taken as it stands and no separator is added.
        QTest::newRow("folder without trailing separator kept as stored")
            << QByteArray("Path={booksNoSeparator}\r\n") << u"{booksNoSeparator}"_s << u"{program}"_s << true;
        // The path exists, since it is the settings file itself, but only a folder is accepted.
        QTest::newRow("a file, not a folder")
            << QByteArray("Path={program}Zembrix.ini\r\n") << u"{program}"_s << u"{program}"_s << true;
        QTest::newRow("missing folder") << QByteArray("quarVelPath={program}gone/\r\n") << u"{program}"_s
                                        << u"{program}"_s << true;
        // The first line wins for the folder and for the flag alike. The second IncludeSubfolders
        // would have given true.
        QTest::newRow("duplicate keys: first wins")
            << QByteArray("Path={books}\r\nPath={compiler}\r\nIncludeSubfolders=False\r\nIncludeSubfolders=True")
            << u"{books}"_s << u"{program}"_s << false;
        QTest::newRow("hand-edited with section, comments, blank lines")
            << QByteArray("[Settings]\r\n; comment\r\n\r\nUnknown=5\r\nPath={books}\r\n\r\nquarVelPath={compiler}\n")
            << u"{books}"_s << u"{compiler}"_s << true;
        // A single CR or a single LF ends a line just as the pair does.
        QTest::newRow("lone CR and LF breaks")
            << QByteArray("Path={books}\rquarVelPath={compiler}\nIncludeSubfolders=False") << u"{books}"_s
            << u"{compiler}"_s << false;
        // The length, 14 + 26 + 24 = 64 bytes, is given so that the literal does not end at its
        // NUL. The reading does end there: the flag's value is "Fa", which is not False, and the
        // compiler line is not seen.
        QTest::newRow("NUL in the middle ends the text")
            << QByteArray("Path={books}\r\nIncludeSubfolders=Fa\0lse\r\nquarVelPath={compiler}\r\n", 64) << u"{books}"_s
            << u"{program}"_s << true;
    }

    void read_oddFiles_keepWhatTheyCanAndFallBackElse()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, packageFolder);
        QFETCH(QString, compilerFolder);
        QFETCH(bool, subfolders);
        // The placeholders stand in the bytes; expand them without losing what follows a NUL.
        QByteArray bytes = content;
        // Replaced as bytes in the file's own encoding. The size of a QByteArray does not depend
        // on a NUL, so the tail stays.
        bytes.replace("{booksNoSeparator}", m_books.chopped(1).toLocal8Bit());
        bytes.replace("{books}", m_books.toLocal8Bit());
        bytes.replace("{compiler}", m_compiler.toLocal8Bit());
        bytes.replace("{program}", ProgramFolder.toLocal8Bit());
        writeBytes(path(), bytes);

        ReadSettingsFile(path());
        QCOMPARE(PackageFolder, expand(packageFolder));
        QCOMPARE(CompilerFolder, expand(compilerFolder));
        QCOMPARE(IncludeSubfolders, subfolders);
    }

    void read_subfolderFlag_isFalseOnlyForExactlyFalse_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("subfolders");
        QTest::newRow("False") << QByteArray("IncludeSubfolders=False") << false;
        // Letter case is ignored in the name but counts in the value, as the rows with "false" and
        // "FALSE" show.
        QTest::newRow("name in capitals") << QByteArray("INCLUDESUBFOLDERS=False") << false;
        QTest::newRow("True") << QByteArray("IncludeSubfolders=True") << true;
        QTest::newRow("lower case") << QByteArray("IncludeSubfolders=false") << true;
        QTest::newRow("capitals") << QByteArray("IncludeSubfolders=FALSE") << true;
        QTest::newRow("blank after") << QByteArray("IncludeSubfolders=False ") << true;
        QTest::newRow("blank before") << QByteArray("IncludeSubfolders= False") << true;
        QTest::newRow("zero") << QByteArray("IncludeSubfolders=0") << true;
        QTest::newRow("empty") << QByteArray("IncludeSubfolders=") << true;
        QTest::newRow("missing key") << QByteArray("Path=") << true;
        QTest::newRow("blank before =") << QByteArray("IncludeSubfolders =False") << true;
    }

    void read_subfolderFlag_isFalseOnlyForExactlyFalse()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, subfolders);
        writeBytes(path(), line + "\r\n");
        // Starts from the opposite of the expected value. In the row without the key this proves
        // that the read sets true and does not keep the old false.
        IncludeSubfolders = !subfolders;
        ReadSettingsFile(path());
        QCOMPARE(IncludeSubfolders, subfolders);
    }

    void read_binaryAndLargeFiles_doNotLoseTheSettings()
    {
        // Random bytes without NUL or line breaks, then real lines: the junk is one long nameless line
        // or lines whose names match nothing.
        QByteArray junk(10 * 1024 * 1024, Qt::Uninitialized);
        auto *random = QRandomGenerator::global();
        for (char &c : junk) {
            // The upper bound is excluded, so the values run from 1 to 255. A NUL would end the
            // text and hide the real lines that follow.
            c = static_cast<char>(random->bounded(1, 256));
        }
        // The break in front ends whatever line the random bytes were in, so that
        // IncludeSubfolders starts a line of its own.
        writeBytes(path(), junk + "\r\nIncludeSubfolders=False\r\nquarVelPath=" + m_compiler.toLocal8Bit());
        ReadSettingsFile(path());
        QCOMPARE(CompilerFolder, m_compiler);
        QCOMPARE(PackageFolder, ProgramFolder);
        QCOMPARE(IncludeSubfolders, false);

        // Many short lines.
        QByteArray lines;
        // The size ends the loop, and i only keeps the names apart.
        for (int i = 0; lines.size() < 10 * 1024 * 1024; ++i)
            lines += "Key" + QByteArray::number(i) + "=value\r\n";
        // The one known key comes last, so it is found only if the whole 10 MiB are gone through.
        writeBytes(path(), lines + "Path=" + m_books.toLocal8Bit() + "\r\n");
        ReadSettingsFile(path());
        QCOMPARE(PackageFolder, m_books);

        // The next save leaves only the settings lines.
        WriteSettingsFile(path());
        QCOMPARE(ReadBytes(path()).count("\r\n"), 3);
    }

    void read_unreadable_throwsCannotOpen_andLeavesTheVariables()
    {
        // A folder under the file's name exists but cannot be read as a file. It must give the
        // same message as a file that is missing.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Zembrix.ini")));
        for (const QString &target : { path(), ProgramFolder + QStringLiteral("missing.ini") }) {
            QCOMPARE(thrownBy([&] { ReadSettingsFile(target); }), QStringLiteral("Cannot open file ") + target);
            // These are the values from init(). A failed read must not even apply the fallback to
            // the program's folder.
            QCOMPARE(PackageFolder, QString());
            QCOMPARE(CompilerFolder, QString());
            QCOMPARE(IncludeSubfolders, true);
        }
    }

    void write_folderInThePlaceOfTheFile_throwsCannotCreate()
    {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Zembrix.ini")));
        // The file inside makes it possible to see that the folder was neither replaced nor
        // emptied.
        writeBytes(path() + QStringLiteral("/keep"), "kept");
        QCOMPARE(thrownBy([&] { WriteSettingsFile(path()); }), QStringLiteral("Cannot create file ") + path());
        QVERIFY(QFileInfo(path()).isDir());
        QCOMPARE(ReadBytes(path() + QStringLiteral("/keep")), QByteArray("kept"));
    }

    void write_failingPartWay_keepsTheOldFileWhole()
    {
#ifdef Q_OS_UNIX
        // A file-size limit makes the write fail after the first bytes; the old file must stay whole and
        // no temporary file may be left behind.
        const QByteArray old = "IncludeSubfolders=False\r\nPath=/old/\r\nquarVelPath=/old/\r\n";
        writeBytes(path(), old);
        // At 200 KiB this value alone exceeds the limit of 64 KiB set below, so the write begins
        // normally and fails later.
        PackageFolder = QString(200 * 1024, QLatin1Char('p'));
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write
        // returns an error that WriteSettingsFile can handle.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit limited = previous;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again without special rights.
        limited.rlim_cur = 64 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const QString message = thrownBy([&] { WriteSettingsFile(path()); });
        // The limit and the handler are restored before the first check, because a failing
        // QCOMPARE returns at once and would leave both in force for the tests that follow.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(message, QStringLiteral("Cannot create file ") + path());
        QCOMPARE(ReadBytes(path()), old);
        // The folders books and compiler are not listed, as only files are asked for. A temporary
        // file left behind would show up as a second name.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList { u"Zembrix.ini"_s });
#else
        QSKIP("needs a file-size limit");
#endif
    }

    void write_folderWithLineBreak_cannotInjectSettings()
    {
        // A folder name may hold a line break (the package folder comes from whatever folder the user
        // picked files in); written raw, its tail would become a line of its own.
        PackageFolder = ProgramFolder + QStringLiteral("x\nquarVelPath=") + ProgramFolder + QStringLiteral("books/");
        CompilerFolder = m_compiler;
        WriteSettingsFile(path());
        QCOMPARE(ReadBytes(path()).count("\r\n"), 3);
        // As many LFs as CR LF pairs means that no single LF got into the file.
        QCOMPARE(ReadBytes(path()).count('\n'), 3);
        ReadSettingsFile(path());
        QCOMPARE(CompilerFolder, m_compiler);
        // What was stored for the folder names no existing one, so the fallback applies.
        QCOMPARE(PackageFolder, ProgramFolder);

        PackageFolder = m_books + QChar(u'\0') + QStringLiteral("x");
        WriteSettingsFile(path());
        QVERIFY(!ReadBytes(path()).contains('\0'));
        ReadSettingsFile(path());
        QCOMPARE(CompilerFolder, m_compiler); // a NUL would have cut off the lines after it
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
