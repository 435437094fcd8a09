/*
 * Answers questions about other processes from signals and the /proc file system. The search by
 * command line uses the check for a living process as its last filter, so a zombie or a process
 * that ended during the scan is not listed.
 */
#include "support/Processes.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#endif

bool ProcessGone(qint64 pid)
{
#ifdef Q_OS_UNIX
    // Signal 0 delivers nothing and only tests whether the process can be reached. EPERM means it
    // exists under another user, so only ESRCH counts as gone.
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return errno == ESRCH;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // The state letter follows the command name, which stands in parentheses and may itself hold a
    // ')', hence the search from the end. In "12 (a) b) Z" the last ')' is at 8, and the letter at
    // 10 is Z, a zombie.
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
#else
    Q_UNUSED(pid)
    return true;
#endif
}

QList<qint64> ProcessesNaming(const QString &text)
{
    QList<qint64> found;
#ifdef Q_OS_LINUX
    const QByteArray wanted = text.toLocal8Bit();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        // The kernel separates the arguments in cmdline with NUL bytes, so the wanted text must
        // lie within one argument to be found.
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(wanted) && !ProcessGone(pid))
            found << pid;
    }
#else
    Q_UNUSED(text)
#endif
    return found;
}
