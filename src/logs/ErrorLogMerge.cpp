#include "logs/ErrorLogMerge.h"

#include "logs/ErrorLogIndex.h"
#include "logs/ErrorLogs.h"
#include "platform/FileError.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"
#include "platform/PartFiles.h"
#include "platform/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMultiHash>

#include <algorithm>
#include <optional>

namespace {

constexpr qint64 copyChunk = qint64 { 256 } * 1024;

QString absoluteFolder(const QString &path)
{
    return IncludeTrailingPathDelimiter(
        QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(path))));
}

QString cannotOpenFolder(const QString &folder)
{
    return QStringLiteral("Cannot open folder %1").arg(folder);
}

/// Whether the two files hold the same bytes; false also when either cannot be read or is no regular file.
bool sameBytes(const QString &a, const QString &b)
{
    QFile fileA(a);
    QFile fileB(b);
    if (!OpenRegularFile(fileA, -1, false).isEmpty() || !OpenRegularFile(fileB, -1, false).isEmpty()
        || fileA.size() != fileB.size())
        return false;
    for (;;) {
        const QByteArray bytesA = fileA.read(copyChunk);
        const QByteArray bytesB = fileB.read(copyChunk);
        if (bytesA != bytesB)
            return false;
        if (bytesA.isEmpty())
            return fileA.error() == QFileDevice::NoError && fileB.error() == QFileDevice::NoError;
    }
}

/// Copies `source` over `target` whole, with `modified` as its modification time. The bytes go to a new temporary
/// file of an unpredictable name beside the target (OpenPartFile), which takes the target's place only when
/// complete, so a merge cut short never leaves half an error log and a link at the target is replaced, not written
/// through. Only a regular file is copied, a link not followed. Gives an empty string, or the problem.
QString copyLog(const QString &source, const QString &target, const QDateTime &modified)
{
    QFile in(source);
    const QString why = OpenRegularFile(in, -1, false);
    if (!why.isEmpty())
        return CannotOpenMessage(source, why);
    QFile out;
    if (!OpenPartFile(out, ExtractFilePath(target), QStringLiteral("merge")))
        return EFileError::CannotCreate(target).Message();
    QString problem;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser
        | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    for (;;) {
        const QByteArray bytes = in.read(copyChunk);
        if (bytes.isEmpty())
            break;
        if (out.write(bytes) != bytes.size()) {
            problem = EFileError::CannotCreate(target).Message();
            break;
        }
    }
    if (problem.isEmpty() && in.error() != QFileDevice::NoError)
        problem = EFileError::CannotOpen(source).Message();
    // The time is set last: any later write would move it again.
    if (problem.isEmpty() && (!out.flush() || !out.setFileTime(modified, QFileDevice::FileModificationTime)))
        problem = EFileError::CannotCreate(target).Message();
    // Closed before the rename: Windows renames no open file.
    out.close();
    if (problem.isEmpty() && out.error() != QFileDevice::NoError)
        problem = EFileError::CannotCreate(target).Message();
    if (problem.isEmpty() && !ReplaceFile(out.fileName(), target))
        problem = EFileError::CannotCreate(target).Message();
    if (!problem.isEmpty())
        out.remove();
    return problem;
}

/// The error logs of the folder merged into, known from one listing made at the start and kept up to date by the
/// merge: asking the file system for each of ten thousand entries, ignoring letter case, would list the folder
/// each time.
class TTargetLogs
{
public:
    explicit TTargetLogs(const QString &folder)
        : m_folder(folder)
    {
        // Listed without a mask: the extension counts in any letter case, as it does for the window.
        for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::NoSort)) {
            if (name.endsWith(QLatin1String(".err"), Qt::CaseInsensitive))
                m_names.insert(ErrorLogEntry(name).toCaseFolded(), name);
        }
    }

    bool Has(const QString &entry) const { return m_names.contains(entry.toCaseFolded()); }

    /// The file of `entry` as it is spelled on disk, or an empty string when there is none.
    QString PathOf(const QString &entry) const
    {
        const auto found = m_names.constFind(entry.toCaseFolded());
        return found == m_names.cend() ? QString() : m_folder + *found;
    }

    void Add(const QString &entry, const QString &fileName, bool unindexed, qint64 size)
    {
        const QString key = entry.toCaseFolded();
        if (m_unindexedBySize && unindexed && !m_names.contains(key))
            m_unindexedBySize->insert(size, entry);
        m_names.insert(key, fileName);
    }

    /// The entries of error logs without a line of `size` bytes (listed once, when first asked).
    QStringList UnindexedOfSize(qint64 size, const TErrorLogIndex &index)
    {
        if (!m_unindexedBySize) {
            m_unindexedBySize.emplace();
            for (auto it = m_names.cbegin(); it != m_names.cend(); ++it) {
                const QString entry = ErrorLogEntry(it.value());
                if (index.PackageOf(entry).isEmpty())
                    m_unindexedBySize->insert(QFileInfo(m_folder + it.value()).size(), entry);
            }
        }
        return m_unindexedBySize->values(size);
    }

private:
    QString m_folder;
    QHash<QString, QString> m_names; // the entry case-folded: the file's name
    std::optional<QMultiHash<qint64, QString>> m_unindexedBySize;
};

class TMerge
{
public:
    TMerge(const QString &target, const QList<TPathMap> &maps, TErrorLogMerge &result)
        : m_target(target)
        , m_maps(maps)
        , m_result(result)
        , m_logs(target)
    {
    }

    void Source(const QString &source)
    {
        const QString folder = absoluteFolder(source);
        const QFileInfo info(folder);
        if (!info.isDir() || !info.isReadable()) {
            m_result.problems.append(cannotOpenFolder(folder));
            return;
        }
        if (info.canonicalFilePath() == QFileInfo(m_target).canonicalFilePath()) {
            m_result.skipped.append(folder);
            return;
        }
        TErrorLogIndex index(folder);
        TErrorLogIndex *target = nullptr;
        try {
            index.Refresh();
            // Read again once per source, not once per log: within a merge the merge is the one that writes it.
            target = &ErrorLogIndex(m_target);
        } catch (const EFileError &error) {
            // Merged without their lines, these logs could not be queued again: the source waits for a fix.
            m_result.problems.append(error.Message());
            return;
        }
        QStringList names;
        // System entries too (pipes, devices, broken links): each one named like an error log is said.
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::System, QDir::NoSort)) {
            if (!name.endsWith(QLatin1String(".err"), Qt::CaseInsensitive))
                continue;
            // Only error logs that are files of this folder: a link could bring in any file of the machine (or
            // a pipe, or a device without end), so it is passed over and said, as is anything but a regular file.
            if (IsRegularFileItself(folder + name))
                names.append(name);
            else
                m_result.passedOver.append(folder + name);
        }
        // In order of name, so that a merge of the same sources always gives the same entries.
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            const int folded = a.compare(b, Qt::CaseInsensitive);
            return folded != 0 ? folded < 0 : a < b;
        });
        for (const QString &name : std::as_const(names))
            Log(folder, name, index, *target);
    }

private:
    void Log(const QString &folder, const QString &name, const TErrorLogIndex &sourceIndex, TErrorLogIndex &index)
    {
        const QString from = folder + name;
        const QFileInfo info(from);
        const QString entry = ErrorLogEntry(name);
        const QString package = sourceIndex.PackageOf(entry);
        try {
            if (package.isEmpty())
                Unindexed(from, info, entry, folder, index);
            else
                Indexed(from, info, entry, MapPackagePath(package, m_maps), index);
        } catch (const EFileError &error) {
            ++m_result.failed;
            m_result.problems.append(error.Message());
        }
    }

    void Indexed(
        const QString &from, const QFileInfo &info, const QString &entry, const QString &package, TErrorLogIndex &index)
    {
        for (const QString &own : index.EntriesOf(package)) {
            const QString there = m_logs.PathOf(own);
            if (!there.isEmpty() && sameBytes(from, there)) {
                ++m_result.unchanged;
                return;
            }
        }
        const QString chosen = index.EntryFor(package, [this](const QString &e) { return m_logs.Has(e); });
        // An entry that has a file already is this package's own: EntryFor gives no entry another package holds.
        QString there = m_logs.PathOf(chosen);
        const bool replacing = !there.isEmpty();
        if (replacing && QFileInfo(there).lastModified() >= info.lastModified()) {
            ++m_result.superseded;
            return;
        }
        if (!Copy(from, info, chosen, there, false))
            return;
        replacing ? ++m_result.replaced : ++m_result.added;
        if (chosen.compare(entry, Qt::CaseInsensitive) != 0)
            ++m_result.renamed;
        // After the file, as a print run records: a merge cut short in between leaves a log without a line.
        index.Record(chosen, package);
    }

    void Unindexed(
        const QString &from, const QFileInfo &info, const QString &entry, const QString &folder, TErrorLogIndex &index)
    {
        const QString distinguished = entry + QStringLiteral(" (");
        for (const QString &other : m_logs.UnindexedOfSize(info.size(), index)) {
            const bool sameEntry = other.compare(entry, Qt::CaseInsensitive) == 0
                || (other.startsWith(distinguished, Qt::CaseInsensitive) && other.endsWith(QLatin1Char(')')));
            if (sameEntry && sameBytes(from, m_logs.PathOf(other))) {
                ++m_result.unchanged;
                return;
            }
        }
        // Placed as a package of that name in the source folder would be, so that a clash is told apart by the
        // source folder's name ("content (shard-3)"). No line is recorded: the package is not known.
        const QString stand = folder + entry + QStringLiteral(".opf");
        const QString chosen = index.EntryFor(stand, [this](const QString &e) { return m_logs.Has(e); });
        // A line left for that entry names a package whose log is gone; it must not claim this one.
        index.Forget(chosen);
        QString there;
        if (!Copy(from, info, chosen, there, true))
            return;
        ++m_result.added;
        ++m_result.withoutPackage;
        if (chosen.compare(entry, Qt::CaseInsensitive) != 0)
            ++m_result.renamed;
    }

    /// Copies the error log at `from` to the file of `entry` (`there`, or a new one when empty).
    bool Copy(const QString &from, const QFileInfo &info, const QString &entry, QString &there, bool unindexed)
    {
        if (there.isEmpty())
            there = m_target + entry + QStringLiteral(".err");
        const QString problem = copyLog(from, there, info.lastModified());
        if (!problem.isEmpty()) {
            ++m_result.failed;
            m_result.problems.append(problem);
            return false;
        }
        m_logs.Add(entry, ExtractFileName(there), unindexed, info.size());
        return true;
    }

    QString m_target;
    const QList<TPathMap> &m_maps;
    TErrorLogMerge &m_result;
    TTargetLogs m_logs;
};

} // namespace

TErrorLogMerge MergeErrorLogs(const QString &into, const QStringList &sources, const QList<TPathMap> &maps)
{
    TErrorLogMerge result;
    const QString target = absoluteFolder(into);
    if (!QFileInfo(target).isDir() && !QDir().mkpath(target)) {
        result.problems.append(QStringLiteral("Cannot create folder %1").arg(target));
        return result;
    }
    try {
        ErrorLogIndex(target);
    } catch (const EFileError &error) {
        // Logs merged without their lines could not be queued again, and their entries could clash unseen.
        result.problems.append(error.Message());
        return result;
    }
    TMerge merge(target, maps, result);
    for (const QString &source : sources)
        merge.Source(source);
    return result;
}
