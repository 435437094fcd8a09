/*
 * Installs a modifier that QProcess applies to its CreateProcess arguments, so this has to be
 * called before the process is started.
 */
#include "platform/ConsoleStart.h"

#ifdef Q_OS_WIN
#include <QDir>
#include <qt_windows.h>

#include <string>
#endif

void StartInOwnConsole(QProcess &process, const QString &program, bool minimised)
{
#ifdef Q_OS_WIN
    const std::wstring application
        = QDir::isAbsolutePath(program) ? QDir::toNativeSeparators(program).toStdWString() : std::wstring();
    // The modifier runs only at the start, after this function has returned, so it holds copies:
    // applicationName points into the lambda's own string, not into a local.
    process.setCreateProcessArgumentsModifier([minimised, application](QProcess::CreateProcessArguments *args) {
        if (!application.empty())
            args->applicationName = application.c_str();
        args->flags &= ~static_cast<DWORD>(CREATE_NO_WINDOW);
        args->flags |= CREATE_NEW_CONSOLE;
        args->startupInfo->dwFlags &= ~static_cast<DWORD>(STARTF_USESTDHANDLES);
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = static_cast<WORD>(minimised ? SW_SHOWMINNOACTIVE : SW_SHOWNORMAL);
    });
#else
    Q_UNUSED(process)
    Q_UNUSED(program)
    Q_UNUSED(minimised)
#endif
}
