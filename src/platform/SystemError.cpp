#include "platform/SystemError.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

QString WindowsErrorText(quint32 code)
{
#ifdef Q_OS_WIN
    // Language 0: the thread's, the user's, the system's language, then English, whichever the system has a text
    // in (QProcess asks for the neutral language only, and reports a bare code where that has none).
    wchar_t *buffer = nullptr;
    const DWORD length
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    QString text;
    if (length > 0 && buffer)
        text = QString::fromWCharArray(buffer, static_cast<qsizetype>(length)).trimmed();
    if (buffer)
        LocalFree(buffer);
    return text;
#else
    Q_UNUSED(code)
    return QString();
#endif
}
