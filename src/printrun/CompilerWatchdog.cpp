#include "printrun/CompilerWatchdog.h"

#ifdef Q_OS_WIN

void WatchdogHold(qint64 group)
{
    Q_UNUSED(group)
}

void WatchdogRelease(qint64 group)
{
    Q_UNUSED(group)
}

#else

#include <QByteArray>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Lines "+<group>" and "-<group>" add and remove a group (a group added twice is held once). At the end of its
// input the watchdog asks every group still held to end, and kills what is left of them a second later; with no
// group held it just ends. `kill` is the shell's own, `sleep` the system's.
const char WatchdogScript[] = R"(trap '' HUP INT QUIT TERM
held=' '
while IFS= read -r line; do
    group=${line#?}
    case $line in
    +*) case $held in *" $group "*) ;; *) held="$held$group " ;; esac ;;
    -*) case $held in *" $group "*) held="${held%% $group *} ${held#* $group }" ;; esac ;;
    esac
done
alive=
for group in $held; do kill -s TERM -- "-$group" 2>/dev/null && alive=1; done
[ -n "$alive" ] || exit 0
sleep 1
for group in $held; do kill -s KILL -- "-$group" 2>/dev/null; done
exit 0
)";

class TWatchdog
{
public:
    void Hold(qint64 group)
    {
        const QMutexLocker locker(&m_mutex);
        m_held.insert(group);
        tell('+', group);
    }

    void Release(qint64 group)
    {
        const QMutexLocker locker(&m_mutex);
        if (m_held.remove(group))
            tell('-', group);
    }

private:
    void tell(char change, qint64 group)
    {
        if (m_socket >= 0 && write(change + QByteArray::number(group) + '\n'))
            return;
        // Not started yet, or gone (ended by someone on its own): a new one is told every group held.
        if (!start())
            return;
        QByteArray all;
        for (const qint64 held : std::as_const(m_held))
            all += '+' + QByteArray::number(held) + '\n';
        write(all);
    }

    bool write(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            // No SIGPIPE when the watchdog has gone: the failure is handled here.
            const ssize_t written
                = ::send(m_socket, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += written;
        }
        return true;
    }

    bool start()
    {
        if (m_socket >= 0) {
            ::close(m_socket);
            m_socket = -1;
        }
        if (m_pid > 0) {
            ::waitpid(m_pid, nullptr, WNOHANG);
            m_pid = 0;
        }
        // Close-on-exec on both ends: no compiler or other child may hold the watchdog's input open, or the
        // watchdog would not see Zembrix end while that child lives.
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return false;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // Nothing else of Zembrix's stays open in it (a lock, a compiler's output).
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        // A group of its own: a signal to Zembrix's group (a terminal's Ctrl+C, a stop of a whole job) does not
        // reach it.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        char *arguments[] = { const_cast<char *>("/bin/sh"), const_cast<char *>("-c"),
            const_cast<char *>(WatchdogScript), const_cast<char *>("zembrix-watchdog"), nullptr };
        char *environment[] = { const_cast<char *>("PATH=/usr/bin:/bin"), nullptr };
        pid_t pid = 0;
        const int error = ::posix_spawn(&pid, "/bin/sh", &actions, &attributes, arguments, environment);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        if (error != 0) {
            ::close(ends[0]);
            return false;
        }
        m_socket = ends[0];
        m_pid = pid;
        return true;
    }

    QMutex m_mutex;
    int m_socket = -1; // our end; the system closes it when this process ends, and that is the watchdog's signal
    pid_t m_pid = 0;
    QSet<qint64> m_held;
};

TWatchdog &watchdog()
{
    // Never destroyed: the socket must stay open until the process itself is gone.
    static TWatchdog *const instance = new TWatchdog;
    return *instance;
}

} // namespace

void WatchdogHold(qint64 group)
{
    if (group > 0)
        watchdog().Hold(group);
}

void WatchdogRelease(qint64 group)
{
    if (group > 0)
        watchdog().Release(group);
}

#endif
