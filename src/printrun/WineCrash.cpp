#include "printrun/WineCrash.h"

#include <QRegularExpression>

#include <optional>

namespace {

// The exception each of Wine's own descriptions stands for (the first words of the description).
struct TNamedException
{
    const char *words;
    quint32 code;
};
constexpr TNamedException NamedExceptions[] = {
    { "Unhandled page fault", 0xC0000005 },
    { "Unhandled division by zero", 0xC0000094 },
    { "Unhandled overflow", 0xC0000095 },
    { "Unhandled array bounds", 0xC000008C },
    { "Unhandled illegal instruction", 0xC000001D },
    { "Unhandled stack overflow", 0xC00000FD },
    { "Unhandled privileged instruction", 0xC0000096 },
    { "Unhandled alignment", 0x80000002 },
    { "Unhandled ^C", 0xC000013A },
    { "Critical section ", 0xC0000194 },
    { "Unimplemented function ", 0x80000100 },
};

std::optional<quint32> codeOf(const QString &description)
{
    static const QRegularExpression numbered(QStringLiteral("^Unhandled exception 0x([0-9A-Fa-f]{1,8})\\b"));
    const QRegularExpressionMatch match = numbered.match(description);
    if (match.hasMatch())
        return match.captured(1).toUInt(nullptr, 16);
    for (const TNamedException &named : NamedExceptions) {
        if (description.startsWith(QLatin1String(named.words)))
            return named.code;
    }
    return std::nullopt;
}

} // namespace

TCompilerEnd ReadWineEnd(const TCompilerEnd &end)
{
    if (end.kind != TCompilerEndKind::Exited || end.exitCode == 0)
        return end;
    static const QRegularExpression crashLine(
        QStringLiteral("^wine: (.+) \\(thread [0-9A-Fa-f]+\\), starting debugger\\.\\.\\.\\r?$"),
        QRegularExpression::MultilineOption);
    // The last such line: a program's children may have crashed before it, and it is its own end that counts.
    QRegularExpressionMatch last;
    QRegularExpressionMatchIterator it = crashLine.globalMatch(QString::fromLocal8Bit(end.output));
    while (it.hasNext())
        last = it.next();
    if (!last.hasMatch())
        return end;

    const QString description = last.captured(1);
    const std::optional<quint32> code = codeOf(description);
    // A code that does not end in the exit code that arrived is someone else's crash.
    if (code && (*code & 0xFF) != quint32(end.exitCode & 0xFF))
        return end;
    TCompilerEnd crashed = end;
    crashed.kind = TCompilerEndKind::Crashed;
    crashed.exitCode = 0;
    crashed.windowsException = true;
    crashed.crashCode = code.value_or(0);
    if (!code)
        crashed.crashDetail = description;
    return crashed;
}
