/*
 * Sends text or bytes to the two standard streams through one helper, which flushes each write and
 * turns a failure into a false result.
 */
#include "cli/Output.h"

#include "cli/TerminalText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool writeAll(std::FILE *stream, const QByteArray &bytes, QString *error)
{
    // Cleared first so that a value left by an earlier call cannot name the wrong cause; if the
    // failed write sets none, EIO stands in.
    errno = 0;
    const size_t size = static_cast<size_t>(bytes.size());
    // Flushed each time: an error shows at the write that met it, and output interleaves with the other stream.
    const bool written = std::fwrite(bytes.constData(), 1, size, stream) == size && std::fflush(stream) == 0;
    if (!written) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO));
        // The stream's error flag would otherwise stay set after this write.
        std::clearerr(stream);
    }
    return written;
}

} // namespace

bool PrintOut(const QString &text, QString *error)
{
    return PrintOutBytes(text.toLocal8Bit(), error);
}

bool PrintOutBytes(const QByteArray &bytes, QString *error)
{
    return writeAll(stdout, bytes, error);
}

bool PrintErr(const QString &text)
{
    return writeAll(stderr, text.toLocal8Bit(), nullptr);
}

bool PrintMessage(const QString &text)
{
    return PrintErr(QStringLiteral("zembrix-cli: ") + PrintableText(text, true) + QLatin1Char('\n'));
}

QString OutputFailedMessage(const QString &why)
{
    return QStringLiteral("standard output could not be written: %1").arg(why);
}
