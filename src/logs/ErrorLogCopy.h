#pragma once
#include "logs/ErrorLogIndex.h"

#include <QString>
#include <QThread>

// Keeping a compiler's log as an error log, a log of any size: the log is copied as an error log's text into a
// temporary file beside the error logs (memory stays the same whatever the size, and the cost is close to copying
// the file), then put in place in one step. The copy can run on any thread, since nothing else sees the temporary
// file; putting it in place chooses the entry and records it, and belongs to the thread that writes the error logs.

/// Copies the log at `logPath` into a new temporary file in `folder` as an error log's text: lines split at CR, LF
/// or CR LF, the text ending at its first NUL, each line followed by CR LF (TTextLineWriter), exactly the bytes
/// that reading the log into lines and writing them out gives. Returns the temporary file's path; its name does not
/// end in ".err", so nothing takes it for an error log. Throws EFileError::CannotOpen(logPath) when the log cannot
/// be read and EFileError::CannotCreate(`errorLogPath`) when the copy cannot be written (no file is left then).
QString CopyLogToTemporaryFile(const QString &logPath, const QString &folder, const QString &errorLogPath);

/// Puts the copy at `temporaryPath` (from CopyLogToTemporaryFile into `folder`) in place as the error log of the
/// package at `packagePath`: chooses its entry as KeepErrorLog does, replaces the entry's error log file with the
/// copy in one step, then records the entry's package. Throws EFileError::CannotCreate when the copy cannot be put
/// in place (an earlier error log stays whole, the copy is removed) and EFileError::CannotOpen for an index that
/// cannot be read.
TKeptErrorLog CommitErrorLogCopy(const QString &folder, const QString &packagePath, const QString &temporaryPath,
    const TListedSpelling &listed = {});

/// The error log file that a failure of the package at `packagePath` would be kept in now (for messages about a
/// copy still to be made).
QString PlannedErrorLogPath(const QString &folder, const QString &packagePath, const TListedSpelling &listed = {});

/// Both steps on the calling thread: keeps the compiler's log at `logPath` as the error log of the package at
/// `packagePath`. Throws as the two do.
TKeptErrorLog KeepCompilerLog(
    const QString &folder, const QString &packagePath, const QString &logPath, const TListedSpelling &listed = {});

/// CopyLogToTemporaryFile on a thread of its own, so that a log of gigabytes holds nothing up. QThread's finished()
/// tells the end; TemporaryPath() then names the copy, or Error() says why there is none. A job destroyed before
/// its copy was taken waits for the copy and removes it.
class TErrorLogCopyJob : public QThread
{
    Q_OBJECT
public:
    TErrorLogCopyJob(
        const QString &logPath, const QString &folder, const QString &errorLogPath, QObject *parent = nullptr);
    ~TErrorLogCopyJob() override;

    /// The copy, once finished without error; taking it makes the caller responsible for the file.
    QString TakeTemporaryPath();
    /// The error report's text when the copy failed, else empty.
    QString Error() const { return m_error; }

protected:
    void run() override;

private:
    const QString m_logPath;
    const QString m_folder;
    const QString m_errorLogPath;
    QString m_temporaryPath;
    QString m_error;
};
