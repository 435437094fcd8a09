#include "logs/ErrorLogCopy.h"

#include "logs/ErrorLogNames.h"
#include "logs/ErrorLogs.h"
#include "platform/FileError.h"
#include "platform/FileReplace.h"
#include "platform/TextLineWriter.h"

#include "support/PackageName.h"

#include <QFile>
#include <QRandomGenerator>

QString CopyLogToTemporaryFile(const QString &logPath, const QString &folder, const QString &errorLogPath)
{
    TErrorLogNames &names = ErrorLogNames(folder);
    names.CountFileOpened();
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EFileError::CannotOpen(logPath);
    // Unbuffered: the copy gathers its pieces into large writes itself. Made new, with the permissions any new file
    // gets (as an error log written whole gets them), under a hidden name that no search for "*.err" finds, should
    // the program end before the copy is put in place.
    QFile out;
    for (int attempt = 0; !out.isOpen(); ++attempt) {
        out.setFileName(folder
            + QStringLiteral(".Zembrix-copy-%1.tmp")
                  .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        names.CountFileOpened();
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)
            && (attempt == 16 || !out.exists()))
            throw EFileError::CannotCreate(errorLogPath);
    }
    // The new file moves the folder's time on: the names hear of it, or they would read the whole folder again at
    // the next look, once for every failure.
    const QString copyName = out.fileName().mid(folder.size());
    names.Changed(copyName, true);
    const auto fail = [&out, &names, &copyName](const EFileError &error) {
        out.close();
        out.remove();
        names.Changed(copyName, false);
        return error;
    };
    switch (CopyTextLines(log, out)) {
    case TTextCopyResult::Copied:
        break;
    case TTextCopyResult::ReadFailed:
        throw fail(EFileError::CannotOpen(logPath));
    case TTextCopyResult::WriteFailed:
        throw fail(EFileError::CannotCreate(errorLogPath));
    }
    out.close();
    if (out.error() != QFileDevice::NoError)
        throw fail(EFileError::CannotCreate(errorLogPath));
    return out.fileName();
}

namespace {

QString entryFor(TErrorLogIndex &index, const QString &packagePath, const TListedSpelling &listed)
{
    const QString entry = index.EntryFor(packagePath);
    return listed ? listed(entry) : entry;
}

} // namespace

QString PlannedErrorLogPath(const QString &folder, const QString &packagePath, const TListedSpelling &listed)
{
    try {
        return ErrorLogPath(folder, entryFor(ErrorLogIndex(folder), packagePath, listed));
    } catch (const EFileError &) {
        // Only a name for a message: the index's own failure is reported when the copy is put in place.
        const QString name = PackageName(packagePath);
        return ErrorLogPath(folder, listed ? listed(name) : name);
    }
}

TKeptErrorLog CommitErrorLogCopy(
    const QString &folder, const QString &packagePath, const QString &temporaryPath, const TListedSpelling &listed)
{
    TKeptErrorLog kept;
    try {
        TErrorLogIndex &index = ErrorLogIndex(folder);
        kept.Entry = entryFor(index, packagePath, listed);
        // The entry's own file, whatever the letter case of its name on disk (as KeepErrorLog does).
        kept.Path = ErrorLogPath(folder, kept.Entry);
        if (!ReplaceFile(temporaryPath, kept.Path))
            throw EFileError::CannotCreate(kept.Path);
        // The copy's name gone and the error log's there, in one change of the folder that the names take in.
        ErrorLogNames(folder).Changed(kept.Path.mid(folder.size()), true);
        // After the file: a crash in between leaves a log without a known package, never a line without its log.
        index.Record(kept.Entry, packagePath);
    } catch (const EFileError &) {
        if (QFile::remove(temporaryPath))
            ErrorLogNames(folder).Changed(temporaryPath.mid(folder.size()), false);
        throw;
    }
    return kept;
}

TKeptErrorLog KeepCompilerLog(
    const QString &folder, const QString &packagePath, const QString &logPath, const TListedSpelling &listed)
{
    const QString copy = CopyLogToTemporaryFile(logPath, folder, PlannedErrorLogPath(folder, packagePath, listed));
    return CommitErrorLogCopy(folder, packagePath, copy, listed);
}

TErrorLogCopyJob::TErrorLogCopyJob(
    const QString &logPath, const QString &folder, const QString &errorLogPath, QObject *parent)
    : QThread(parent)
    , m_logPath(logPath)
    , m_folder(folder)
    , m_errorLogPath(errorLogPath)
{
}

TErrorLogCopyJob::~TErrorLogCopyJob()
{
    wait();
    if (!m_temporaryPath.isEmpty())
        QFile::remove(m_temporaryPath);
}

QString TErrorLogCopyJob::TakeTemporaryPath()
{
    return std::exchange(m_temporaryPath, QString());
}

void TErrorLogCopyJob::run()
{
    try {
        m_temporaryPath = CopyLogToTemporaryFile(m_logPath, m_folder, m_errorLogPath);
    } catch (const EFileError &error) {
        m_error = error.Message();
    }
}
