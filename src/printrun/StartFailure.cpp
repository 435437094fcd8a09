/*
 * Words the reason why a program could not be started or was ended by the Windows loader.
 * StartFailureText finds an error number in the text it is given and replaces it with the first
 * sentence available: one from PlainStartError, then the system's own, then one that just states
 * the number. PlainLoaderFailure does the same lookup for loader statuses. An empty string from
 * either lookup means that it has no sentence for the code.
 */
#include "printrun/StartFailure.h"

#include "platform/SystemError.h"
#include "printrun/WindowsProgram.h"

#include <QDir>
#include <QRegularExpression>

namespace {

// With an empty path, or when no machine type can be had from the file, the answer is the general
// sentence; otherwise it names the processor.
QString notForThisMachine(const QString &program)
{
    const std::optional<quint16> machine = program.isEmpty() ? std::nullopt : WindowsProgramMachine(program);
    if (machine) {
        return QStringLiteral("it is a Windows program for another kind of processor (%1), which this machine cannot "
                              "run")
            .arg(PeMachineText(*machine));
    }
    return QStringLiteral("it is not a Windows program that this machine can run (a program for another system, or "
                          "no program at all)");
}

// Shared by start error 127 and two loader statuses, so that the same trouble reads the same from
// both lookups.
QString missingFunction()
{
    return QStringLiteral("a library (DLL) it needs lacks a function it calls: the library is of another version "
                          "than the program needs");
}

} // namespace

// The sentences have no capital and no full stop, because they are set into other text. The
// program path matters for codes 193 and 216 alone.
QString PlainStartError(quint32 code, const QString &program)
{
    switch (code) {
    case 2: // ERROR_FILE_NOT_FOUND
        return QStringLiteral("the program file was not found");
    case 3: // ERROR_PATH_NOT_FOUND
        return QStringLiteral("the folder of the program was not found");
    case 5: // ERROR_ACCESS_DENIED
        return QStringLiteral("access to the program was denied: this user may not run it");
    case 8: // ERROR_NOT_ENOUGH_MEMORY
    case 14: // ERROR_OUTOFMEMORY
        return QStringLiteral("there was not enough memory to start it");
    case 126: // ERROR_MOD_NOT_FOUND
        return QStringLiteral("a library (DLL) it needs is missing");
    case 127: // ERROR_PROC_NOT_FOUND
        return missingFunction();
    // The code does not say what the file is, so the file itself is looked at for the wording.
    case 193: // ERROR_BAD_EXE_FORMAT
    case 216: // ERROR_EXE_MACHINE_TYPE_MISMATCH
        return notForThisMachine(program);
    case 225: // ERROR_VIRUS_INFECTED
    case 226: // ERROR_VIRUS_DELETED
        return QStringLiteral("the virus scanner did not let it run");
    case 740: // ERROR_ELEVATION_REQUIRED
        return QStringLiteral("it asks to be run as administrator, and compilers are started as the user");
    case 1260: // ERROR_ACCESS_DISABLED_BY_POLICY
    case 4551: // ERROR_SYSTEM_INTEGRITY_POLICY_VIOLATION
        return QStringLiteral("a policy of this machine does not let it run");
    case 14001: // ERROR_SXS_CANT_GEN_ACTCTX
        return QStringLiteral("a runtime library it needs is missing or of the wrong version");
    // Empty on purpose: StartFailureText then goes on to the system's description.
    default:
        return QString();
    }
}

// These are NTSTATUS values, a different numbering from the codes above: a missing library is 126
// there and 0xC0000135 here.
QString PlainLoaderFailure(quint32 status)
{
    switch (status) {
    case 0xC0000135: // STATUS_DLL_NOT_FOUND
        return QStringLiteral("a library (DLL) it needs is missing");
    case 0xC0000138: // STATUS_ORDINAL_NOT_FOUND
    case 0xC0000139: // STATUS_ENTRYPOINT_NOT_FOUND
        return missingFunction();
    case 0xC000007B: // STATUS_INVALID_IMAGE_FORMAT
        return QStringLiteral("it or a library (DLL) it needs is not made for this machine (32-bit and 64-bit "
                              "parts mixed)");
    case 0xC0000142: // STATUS_DLL_INIT_FAILED
        return QStringLiteral("a library (DLL) it needs failed to start");
    default:
        return QString();
    }
}

QString StartFailureText(const QString &errorString, const QString &program, const TSystemErrorText &systemText)
{
    QString text = errorString;
    static const QString opening = QStringLiteral("Process failed to start: ");
    if (text.startsWith(opening))
        text.remove(0, opening.size());

    // At most eight hex digits, so the number fits 32 bits. The optional full stop belongs to the
    // match and goes away with it.
    static const QRegularExpression unknown(QStringLiteral("Unknown error 0x([0-9A-Fa-f]{1,8})\\.?"));
    const QRegularExpressionMatch match = unknown.match(text);
    if (match.hasMatch()) {
        // For "Unknown error 0x000002e4." the captured digits give 740, and the text becomes the
        // sentence about running as administrator.
        const quint32 code = match.captured(1).toUInt(nullptr, 16);
        QString sentence = PlainStartError(code, program);
        // The function may be unset, hence the test. Its text is trimmed because system messages
        // tend to end in a line break.
        if (sentence.isEmpty() && systemText)
            sentence = systemText(code).trimmed();
        if (sentence.isEmpty()) {
            // Gives the number both ways: 1234 appears as 1234 and as 0x000004d2, padded to eight
            // digits.
            sentence = QStringLiteral("the system refused with error %1 (0x%2), which it has no description of here")
                           .arg(code)
                           .arg(code, 8, 16, QLatin1Char('0'));
        }
        // The positions come from the match, so the text must not change between matching and this
        // line. What stands around the match is kept.
        text.replace(match.capturedStart(), match.capturedLength(), sentence);
    }
    // Windows' sentences about a program name it where this stands.
    if (text.contains(QLatin1String("%1")))
        text.replace(QLatin1String("%1"), QDir::toNativeSeparators(program));
    // Reached with an empty text when the given one was empty or held nothing after the opening
    // removed above.
    return text.isEmpty() ? QStringLiteral("the system gave no reason") : text;
}

// Uses the system's own lookup; the longer form lets a caller supply another or none.
QString StartFailureText(const QString &errorString, const QString &program)
{
    return StartFailureText(errorString, program, WindowsErrorText);
}
