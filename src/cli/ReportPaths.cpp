#include "cli/ReportPaths.h"

#include "logs/ErrorLogIndex.h"
#include "platform/SortedListModel.h"
#include "queue/QueueJournal.h"

#include <QDir>
#include <QFileInfo>

namespace {

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity FileNameCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity FileNameCase = Qt::CaseSensitive;
#endif

/// The file that `path` names, as the file system has it: the link's target for a link, the real folder for a
/// path through a link; a path that is not there yet keeps its name in its folder's real path.
QString realPath(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir::cleanPath((folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName());
}

bool sameFile(const QString &a, const QString &b)
{
    return realPath(a).compare(realPath(b), FileNameCase) == 0;
}

/// What Zembrix keeps under `name` in its logs folder (the program folder, by default), or an empty string when it
/// keeps nothing there.
QString keptFile(const QString &name)
{
    const QString journal = TQueueJournal::FileName();
    if (name.compare(ErrorLogIndexPath(QString()), FileNameCase) == 0)
        return QStringLiteral("its error log index");
    if (name.startsWith(journal, FileNameCase))
        return QStringLiteral("its queue journal");
    if (name.compare(QLatin1String("Zembrix.ini"), FileNameCase) == 0)
        return QStringLiteral("its settings file");
    if (name.endsWith(QLatin1String(".err"), Qt::CaseInsensitive))
        return QStringLiteral("an error log");
    return QString();
}

QString clashOf(const QString &option, const QString &path, const QString &logs, const TSortedListModel *queue)
{
    const QString real = realPath(path);
    const QFileInfo info(real);
    if (!logs.isEmpty() && sameFile(info.absolutePath(), logs)) {
        const QString kept = keptFile(info.fileName());
        if (!kept.isEmpty())
            return QStringLiteral("%1 %2: that is %3, which Zembrix keeps in the logs folder %4; give another file")
                .arg(option, path, kept, logs);
    }
    if (queue) {
        for (const QString &spelling : { path, QDir::toNativeSeparators(real) }) {
            const int row = queue->Find(spelling);
            if (row >= 0 && sameFile(queue->Item(row), path))
                return QStringLiteral("%1 %2: that is a package of this run; give another file").arg(option, path);
        }
    }
    return QString();
}

} // namespace

QString ReportPathClash(const QString &report, const QString &junit, const QString &logs, const TSortedListModel *queue)
{
    if (!report.isEmpty() && !junit.isEmpty() && sameFile(report, junit))
        return QStringLiteral("--report and --junit name the same file %1; give each report a file of its own")
            .arg(report);
    for (const auto &[option, path] :
        { std::pair { QStringLiteral("--report"), report }, std::pair { QStringLiteral("--junit"), junit } }) {
        if (path.isEmpty())
            continue;
        const QString clash = clashOf(option, path, logs, queue);
        if (!clash.isEmpty())
            return clash;
    }
    return QString();
}
