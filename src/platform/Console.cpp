/*
 * Asks the system whether a stream is a terminal and how wide it is, and fills closed standard
 * stream numbers at start-up, with one branch for Windows and one for POSIX.
 */
#include "platform/Console.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

bool IsTerminal(std::FILE *stream)
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

int TerminalColumns(std::FILE *stream, int fallback)
{
#ifdef Q_OS_WIN
    CONSOLE_SCREEN_BUFFER_INFO info;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    // Both window edges are inclusive, hence the 1 added: Left 0 and Right 79 make 80 columns.
    if (handle != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(handle, &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
#else
    struct winsize size = {};
    // A terminal may answer with 0 columns when its size was never set; that counts as unknown and
    // gives the fallback.
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    return fallback;
}

void ReserveStandardStreams()
{
#ifndef Q_OS_WIN
    for (int stream = 0; stream <= 2; ++stream) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() gives the lowest free number, which is this one: the lower ones are open by now.
        const int fd = ::open("/dev/null", stream == 0 ? O_WRONLY : O_RDONLY);
        if (fd >= 0 && fd != stream)
            ::close(fd);
    }
#endif
}
