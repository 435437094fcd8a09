#pragma once
#include <QString>

#include <memory>

/// An exclusive lock on one file, kept by the system: held until the object goes or the process ends, however
/// it ends (a kill included), so a lock is never left behind by a process that is gone, and no process id or
/// host name has to be judged. The file itself stays; only the lock comes and goes. Another process, or another
/// TFileLock of this process, cannot take it meanwhile. Child processes do not inherit it.
class TFileLock
{
public:
    enum class TOutcome
    {
        Taken, ///< the lock is ours
        Held, ///< someone else holds it
        Failed, ///< the file cannot be opened or locked (`error` says why)
    };

    /// Takes the lock on `path`, creating the file when it is missing (an existing file that cannot be written
    /// is locked all the same). Never waits for another holder.
    static std::unique_ptr<TFileLock> TryTake(const QString &path, TOutcome &outcome, QString *error = nullptr);

    ~TFileLock();
    TFileLock(const TFileLock &) = delete;
    TFileLock &operator=(const TFileLock &) = delete;

    const QString &Path() const { return m_path; }

private:
    TFileLock(QString path, qintptr handle);

    QString m_path;
    qintptr m_handle;
};
