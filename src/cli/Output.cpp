#include "cli/Output.h"

#include <cstdio>

void PrintOut(const QString &text)
{
    PrintOutBytes(text.toLocal8Bit());
}

void PrintOutBytes(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void PrintErr(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void PrintMessage(const QString &text)
{
    PrintErr(QStringLiteral("zembrix-cli: ") + text + QLatin1Char('\n'));
}
