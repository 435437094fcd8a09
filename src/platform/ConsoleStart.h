#pragma once
#include <QProcess>
#include <QString>

/// On Windows, gives the process started by `process` a console window of its own, shown normally or (with
/// `minimised`) minimised without taking the focus, with the console's own standard handles; a full path is
/// also named as the application, so that "C:\Program Files\..." cannot start "C:\Program.exe". Elsewhere console
/// programs get no window of their own, and nothing is changed.
void StartInOwnConsole(QProcess &process, const QString &program, bool minimised);
