/*
 * Merges the reports of several runs into one JSON document. Each file is read and checked first,
 * and one that fails adds a problem message without stopping the rest. The package records then
 * meet in a hash keyed by their mapped path, where the better result, or else the later run, wins.
 * The survivors are sorted, counted and put together with a combined run object. Records stay JSON
 * objects throughout, so keys this code does not know pass through with them.
 */
#include "printrun/RunReportMerge.h"

#include "logs/ErrorLogIndex.h"
#include "logs/ErrorLogs.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/RegularFile.h"
#include "platform/SortedListModel.h"
#include "printrun/RunReport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <optional>

namespace {

// A record with a result outranks one without; an unchanged package's result is its last print.
int rank(const QString &outcome)
{
    if (outcome == QLatin1String("printed") || outcome == QLatin1String("failed")
        || outcome == QLatin1String("unchanged"))
        return 2;
    // A stopped package was at least started, so it beats one that was not run, even when the
    // latter comes from a later run.
    return outcome == QLatin1String("stopped") ? 1 : 0;
}

// Holds the parts of one accepted report as raw JSON; the start time is parsed once here because
// each duplicate package compares it.
struct TReport
{
    QString file;
    QJsonObject run;
    QDateTime started; // invalid when unknown: such a run counts as the earliest
    QJsonArray packages;
};

// Sets the problem text when it returns nothing and leaves it alone otherwise. Each message names
// the file, since the caller collects them in one list.
std::optional<TReport> readReport(const QString &path, QString &problem)
{
    QByteArray bytes;
    // Returns an empty text on success and otherwise the end of a sentence, which is why the
    // message puts "it" before it.
    const QString unread = ReadRegularFile(path, RunReportSizeLimit, bytes);
    if (!unread.isEmpty()) {
        problem = QStringLiteral("%1: it %2").arg(EFileError::CannotOpen(path).Message(), unread);
        return std::nullopt;
    }
    QString why;
    const std::optional<QJsonObject> root = CheckRunReportDocument(bytes, &why);
    if (!root) {
        problem = QStringLiteral("%1 is not a report that can be merged: %2").arg(path, why);
        return std::nullopt;
    }
    TReport report { path, root->value(QLatin1String("run")).toObject(), {},
        root->value(QLatin1String("packages")).toArray() };
    // A null or missing start gives an empty text and so an invalid time, which the report is
    // still accepted with.
    report.started
        = QDateTime::fromString(report.run.value(QLatin1String("started")).toString(), Qt::ISODateWithMs).toUTC();
    return report;
}

// The value every run agrees on, or null.
QJsonValue agreed(const QList<TReport> &reports, const QString &key)
{
    // The list must not be empty; MergeRunReports returns before this when no report could be
    // read.
    const QJsonValue first = reports.first().run.value(key);
    for (const TReport &report : reports) {
        if (report.run.value(key) != first)
            return QJsonValue::Null;
    }
    // A key that no run has compares equal everywhere as undefined. Inserting undefined into a
    // QJsonObject would drop the key, so it becomes null.
    return first.isUndefined() ? QJsonValue(QJsonValue::Null) : first;
}

QString utcText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Start times that are unknown are passed over, but one unknown end makes the merged end null:
// with runs ended at 10:00 and 12:00 and a third still going, there is no end to give yet.
QJsonObject mergedRun(const QList<TReport> &reports, const QString &mergedLogs)
{
    std::optional<QDateTime> started;
    std::optional<QDateTime> ended;
    bool allEnded = true;
    bool complete = true;
    QJsonArray merged;
    for (const TReport &report : reports) {
        if (report.started.isValid() && (!started || report.started < *started))
            started = report.started;
        const QDateTime end
            = QDateTime::fromString(report.run.value(QLatin1String("ended")).toString(), Qt::ISODateWithMs);
        if (!end.isValid())
            allEnded = false;
        else if (!ended || end > *ended)
            ended = end;
        // A run without this key counts as not complete, and one such run is enough to make the
        // merged run incomplete.
        complete = complete && report.run.value(QLatin1String("complete")).toBool();
        // Keeps each source's own run object whole, so that the host, shard and logs folder that
        // the merged run replaces or sets to null can still be found.
        merged.append(QJsonObject { { QStringLiteral("report"), report.file }, { QStringLiteral("run"), report.run } });
    }
    QJsonObject run;
    run.insert(QStringLiteral("started"), started ? QJsonValue(utcText(*started)) : QJsonValue(QJsonValue::Null));
    run.insert(QStringLiteral("ended"), allEnded && ended ? QJsonValue(utcText(*ended)) : QJsonValue(QJsonValue::Null));
    run.insert(QStringLiteral("complete"), complete);
    for (const char *key : { "compiler", "jobs", "host" })
        run.insert(QLatin1String(key), agreed(reports, QLatin1String(key)));
    run.insert(QStringLiteral("logs"), mergedLogs);
    run.insert(QStringLiteral("shard"), QJsonValue::Null);
    run.insert(QStringLiteral("merged"), merged);
    return run;
}

// Points a failed package's record at its error log in the merged folder, when that folder has one.
void pointAtMergedLog(QJsonObject &record, const QString &package, const QString &mergedLogs)
{
    if (record.value(QLatin1String("outcome")).toString() != QLatin1String("failed") || mergedLogs.isEmpty())
        return;
    // The package may have several entries in the index. The first whose log file exists is used,
    // as the index can name a log that is not there. With none found the record keeps its earlier
    // log and entry.
    try {
        const TErrorLogIndex &index = ErrorLogIndex(mergedLogs);
        for (const QString &entry : index.EntriesOf(package)) {
            const QString path = ErrorLogPath(mergedLogs, entry);
            if (QFileInfo(path).isFile()) {
                record.insert(QStringLiteral("errorLog"), path);
                record.insert(QStringLiteral("entry"), entry);
                return;
            }
        }
    } catch (const EFileError &) {
        // An index that cannot be read: the record keeps the log it named.
    }
}

} // namespace

// The order of the given files matters in one case: between records of equal rank whose runs
// started together, or both at unknown times, the one read first stays.
TRunReportMerge MergeRunReports(const QStringList &reports, const QString &mergedLogs, const QList<TPathMap> &maps)
{
    TRunReportMerge result;
    QList<TReport> read;
    for (const QString &path : reports) {
        QString problem;
        std::optional<TReport> report = readReport(path, problem);
        if (report)
            read.append(std::move(*report));
        else
            result.problems.append(problem);
    }
    result.reports = static_cast<int>(read.size());
    // Leaves the JSON empty, which tells the caller that nothing was merged; the problems say why.
    if (read.isEmpty())
        return result;
    // An empty folder has to stay empty: made absolute, it would turn into the current folder, and
    // pointAtMergedLog would search there for logs.
    const QString logs = mergedLogs.isEmpty() ? QString()
                                              : IncludeTrailingPathDelimiter(QDir::toNativeSeparators(
                                                  QDir::cleanPath(QDir::current().absoluteFilePath(mergedLogs))));

    // The start of the run travels with the record, since a later duplicate is compared with the
    // run that the kept one came from.
    struct TKept
    {
        QJsonObject record;
        QDateTime started;
    };
    // The queue takes two paths that differ only in letter case for one package.
    QHash<QString, TKept> kept;
    for (const TReport &report : std::as_const(read)) {
        for (const auto &value : report.packages) {
            QJsonObject record = value.toObject();
            // Mapped before the key is made, so that one package found under different folders on
            // two machines ends up under one key.
            const QString path = MapPackagePath(record.value(QLatin1String("path")).toString(), maps);
            record.insert(QStringLiteral("path"), path);
            const QString key = path.toCaseFolded();
            const auto found = kept.find(key);
            if (found != kept.end()) {
                // Counts each meeting, whichever record loses: a package found in three reports
                // adds 2.
                ++result.duplicates;
                const int before = rank(found->record.value(QLatin1String("outcome")).toString());
                const int now = rank(record.value(QLatin1String("outcome")).toString());
                // An unknown start loses to a known one and does not beat another unknown one.
                const bool later
                    = report.started.isValid() && (!found->started.isValid() || report.started > found->started);
                // Rank decides before time. A package printed in the 08:00 run stays when the
                // 10:00 run stopped it, as 1 is below 2; had the 10:00 run failed it, both would
                // rank 2 and the later failure would replace the print.
                if (now < before || (now == before && !later))
                    continue;
            }
            pointAtMergedLog(record, path, logs);
            // Replaces the whole record under this key; fields of the two are not mixed.
            kept.insert(key, TKept { record, report.started });
        }
    }

    QList<QJsonObject> records;
    records.reserve(kept.size());
    for (const TKept &one : std::as_const(kept))
        records.append(one.record);
    // The hash gives its records in no particular order, so this sort alone makes the order of the
    // output dependable.
    const TSortedListModel order;
    std::sort(records.begin(), records.end(), [&order](const QJsonObject &a, const QJsonObject &b) {
        return order.Compare(a.value(QLatin1String("path")).toString(), b.value(QLatin1String("path")).toString()) < 0;
    });
    QJsonArray packages;
    QHash<QString, int> counts;
    for (const QJsonObject &record : std::as_const(records)) {
        ++counts[record.value(QLatin1String("outcome")).toString()];
        packages.append(record);
    }
    // An outcome that did not occur is not in the hash and reads as 0, so these five keys are
    // present in each merged report.
    QJsonObject countsObject { { QStringLiteral("total"), static_cast<int>(records.size()) },
        { QStringLiteral("printed"), counts.value(QStringLiteral("printed")) },
        { QStringLiteral("failed"), counts.value(QStringLiteral("failed")) },
        { QStringLiteral("stopped"), counts.value(QStringLiteral("stopped")) },
        { QStringLiteral("notRun"), counts.value(QStringLiteral("not run")) } };
    if (counts.value(QStringLiteral("unchanged")) > 0)
        countsObject.insert(QStringLiteral("unchanged"), counts.value(QStringLiteral("unchanged")));
    // QJsonObject sorts its keys by name, so the text has another key order than RunReportJson
    // produces. Readers must go by key, as ParseRunReport does.
    const QJsonObject root { { QStringLiteral("format"), RunReportFormat },
        { QStringLiteral("version"), RunReportVersion }, { QStringLiteral("run"), mergedRun(read, logs) },
        { QStringLiteral("packages"), packages }, { QStringLiteral("counts"), countsObject } };
    result.json = QJsonDocument(root).toJson(QJsonDocument::Indented);
    return result;
}
