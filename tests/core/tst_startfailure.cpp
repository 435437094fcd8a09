/*
 * Pins down the words a user reads when the compiler cannot be started or is ended by the loader.
 * The checks go from the inside out: StartFailureText is fed error strings as QProcess words them,
 * CompilerEndDescription is fed a hand-built TCompilerEnd, and last a TCompilerProcess is started
 * on a file that is no program. The first two are driven by tables whose rows hold an input and
 * the text expected from it. Program files are written into one temporary folder that lives as
 * long as the test object, so initTestCase checks that folder before anything else uses it.
 */
#include "printrun/CompilerProcess.h"
#include "printrun/FailureLog.h"
#include "printrun/StartFailure.h"
#include "printrun/WindowsProgram.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Why a compiler could not start, in words: what QProcess reports becomes a sentence, a bare Windows error code
// never reaches the error log, and the loader's exit statuses for a missing library are told as such.
class TestStartFailure : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Creates the file, or empties and rewrites one already there, and returns its full path.
    // QVERIFY needs a function returning void, so a failure here ends the whole test program
    // through qFatal instead.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void startError_becomesASentence_data()
    {
        QTest::addColumn<QString>("errorString");
        QTest::addColumn<QString>("program"); // a file name in the test's folder, or empty
        QTest::addColumn<QString>("systemText"); // what the system says for any code
        QTest::addColumn<QString>("expected");
        // Text that must not be left in the sentence. No row may leave it empty, since every
        // string contains the empty string and the check would then fail.
        QTest::addColumn<QString>("absent");

        QTest::newRow("not a program at all")
            << u"Process failed to start: Unknown error 0x000000c1."_s << u"junk.exe"_s << QString()
            << u"it is not a Windows program that this machine can run"_s << u"0x"_s;
        // The error string is the same as in the row above, yet another sentence is expected: only
        // a look into the program file, here one made for PeMachineI386, can tell the two cases
        // apart.
        QTest::newRow("a program for another processor")
            << u"Process failed to start: Unknown error 0x000000c1."_s << u"tiny32.exe"_s << QString()
            << u"a Windows program for another kind of processor (32-bit)"_s << u"Unknown error"_s;
        QTest::newRow("machine type mismatch")
            << u"Process failed to start: Unknown error 0x000000d8."_s << u"junk.exe"_s << QString()
            << u"not a Windows program that this machine can run"_s << u"0x"_s;
        QTest::newRow("a library missing")
            << u"Process failed to start: Unknown error 0x0000007e."_s << QString() << QString()
            << u"a library (DLL) it needs is missing"_s << u"Unknown error"_s;
        QTest::newRow("side-by-side runtime")
            << u"Process failed to start: Unknown error 0x000036b1."_s << QString() << QString()
            << u"a runtime library it needs is missing or of the wrong version"_s << u"Unknown error"_s;
        // A plain sentence comes first; for other codes the system's own, looked for in any language it has.
        QTest::newRow("the system's own sentence")
            << u"Process failed to start: Unknown error 0x00000020."_s << QString()
            << u"The process cannot access the file because it is being used by another process.\r\n"_s
            << u"The process cannot access the file because it is being used by another process."_s
            << u"Unknown error"_s;
        // With no text from the system either, the number itself is told in decimal and in hex:
        // 0x4d2 is 4*256 + 13*16 + 2 = 1234. This is why the row forbids only "Unknown error" and
        // not "0x".
        QTest::newRow("no sentence anywhere")
            << u"Process failed to start: Unknown error 0x000004d2."_s << QString() << QString()
            << u"the system refused with error 1234 (0x000004d2), which it has no description of here"_s
            << u"Unknown error"_s;
        // Windows leaves %1 in its message for the caller to fill in. No file quarvel.exe is
        // written by this test, so the row needs nothing but the path.
        QTest::newRow("Windows' sentence naming the program")
            << u"Process failed to start: %1 is not a valid Win32 application."_s << u"quarvel.exe"_s << QString()
            << u"quarvel.exe is not a valid Win32 application."_s << u"%1"_s;
        QTest::newRow("a sentence of another system, as it is")
            << u"Process failed to start: execve: Exec format error"_s << QString() << QString()
            << u"execve: Exec format error"_s << u"Process failed to start"_s;
        QTest::newRow("nothing said") << QString() << QString() << QString() << u"the system gave no reason"_s
                                      << u"Unknown"_s;
    }
    void startError_becomesASentence()
    {
        QFETCH(QString, errorString);
        QFETCH(QString, program);
        QFETCH(QString, systemText);
        QFETCH(QString, expected);
        QFETCH(QString, absent);
        // Both files are written anew for every row, whichever of them the row names, so no row
        // depends on one that ran before it.
        writeFile(u"junk.exe"_s, "MZ\x90 not a program here"_ba);
        writeFile(u"tiny32.exe"_s, TinyConsoleProgram(PeMachineI386, 0));
        // An empty name has to stay an empty path: filePath("") would give the temporary folder
        // itself.
        const QString path = program.isEmpty() ? QString() : m_dir.filePath(program);
        // The lambda takes the place of the system's own message lookup, so the result does not
        // hang on the language or version of the machine running the test.
        const QString text = StartFailureText(errorString, path, [&systemText](quint32) { return systemText; });
        // The full path is known only at run time, so the row's short name is swapped for it here,
        // with the separators of this system. Rows that do not mention quarvel.exe pass through
        // unchanged.
        QVERIFY2(text.contains(expected.replace(u"quarvel.exe"_s, QDir::toNativeSeparators(path))), qPrintable(text));
        QVERIFY2(!text.contains(absent), qPrintable(text));
    }

    // The loader's exit statuses: the program never ran, and the log says why in words.
    void loaderFailure_isToldAsAStartThatFailed_data()
    {
        QTest::addColumn<quint32>("status");
        QTest::addColumn<QString>("description");
        QTest::newRow("a library missing")
            << quint32(0xC0000135)
            << u"quarVEL could not start (exception code 0xC0000135: a library (DLL) it needs is missing) and left no "
               "log."_s;
        QTest::newRow("an entry point missing")
            << quint32(0xC0000139)
            << u"quarVEL could not start (exception code 0xC0000139: a library (DLL) it needs lacks a function it "
               "calls: the library is of another version than the program needs) and left no log."_s;
        QTest::newRow("32 and 64 bits mixed")
            << quint32(0xC000007B)
            << u"quarVEL could not start (exception code 0xC000007B: it or a library (DLL) it needs is not made for "
               "this machine (32-bit and 64-bit parts mixed)) and left no log."_s;
        // The counterpart to the rows above: this status does not come from a failed load, so the
        // program did run, and the wording has to remain "crashed" with the bare code.
        QTest::newRow("a crash stays a crash")
            << quint32(0xC0000005) << u"quarVEL crashed with exception code 0xC0000005 and left no log."_s;
    }
    void loaderFailure_isToldAsAStartThatFailed()
    {
        QFETCH(quint32, status);
        QFETCH(QString, description);
        // Built by hand in the shape of a program ended by a Windows exception, so the loader's
        // statuses can be checked on any system without a program that lacks a library.
        TCompilerEnd end;
        end.kind = TCompilerEndKind::Crashed;
        end.windowsException = true;
        end.crashCode = status;
        QCOMPARE(CompilerEndDescription(end, false), description);
    }

    // Through the real process: a file that cannot be run never gives QProcess's opening or a bare code.
    void compilerProcess_givesTheSentence()
    {
        const QString program = writeFile(u"notaprogram.exe"_s, "MZ\x90 not a program here"_ba);
        // The executable bit matters on Unix: without it the start would fail for lack of
        // permission, and the unusable content would never come into play.
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        TCompilerProcess process;
        // Connected before Start, since a start that fails may be reported while Start is still
        // running.
        QSignalSpy ended(&process, &TCompilerProcess::ended);
        process.Start(program, {});
        // wait() notices only a signal that arrives while it is waiting; the count covers one that
        // was emitted before.
        QVERIFY(ended.wait(10000) || ended.count() == 1);
        const auto end = ended.first().first().value<TCompilerEnd>();
        QCOMPARE(int(end.kind), int(TCompilerEndKind::FailedToStart));
        QVERIFY2(!end.startError.isEmpty(), qPrintable(end.startError));
        QVERIFY2(!end.startError.startsWith(u"Process failed to start"_s), qPrintable(end.startError));
        QVERIFY2(!end.startError.contains(u"Unknown error"_s), qPrintable(end.startError));
    }
};

// Supplies a main() with a core application but no GUI. The .moc file included below it holds the
// meta-object code of the Q_OBJECT class defined in this .cpp, without which the program would not
// link.
QTEST_GUILESS_MAIN(TestStartFailure)
#include "tst_startfailure.moc"
