#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The machine report of a batch run: a versioned JSON document with the run (start, end, compiler, jobs, ...) and
// one record per package in the order the queue compiles them. Written while the run goes on and at its end, each
// time as a whole new file renamed over the old one, so a reader never finds half a report; read back to resume a
// run and to merge the reports of several runs.
//
//   {"format": "zembrix-run-report", "version": 1,
//    "run": {"started", "ended" (null while running), "complete", "compiler", "jobs", "logs", "host", "shard"},
//    "packages": [{"path", "name", "outcome", "seconds", "exitCode", "signal", "errorLog", "entry", "firstError"},
//                 ...],
//    "counts": {"total", "printed", "failed", "stopped", "notRun"},
//    "baseline": {"report", "new", "known", "fixed"} or null,
//    "causes": [{"cause", "count", "packages": [path, ...]}, ...]}
//
// Each package record also holds "baseline": "new", "known" or "fixed" against the baseline, else null. The
// causes group the failed packages by their first error line with what varies from book to book (paths, numbers,
// quoted names) masked, the largest group first. A package's "name" is its path relative to the PATH it was found
// under, '/' between folders: the same on every machine and in every workspace, where "path" is where this run found
// it. Times are UTC in ISO 8601 with milliseconds; an unknown value is null. Readers ignore keys they do not know.

/// The report's "format" value.
inline const QString RunReportFormat = QStringLiteral("zembrix-run-report");
/// The newest version this program writes and reads.
inline constexpr int RunReportVersion = 1;

/// What became of one package in a run.
enum class TReportOutcome
{
    Printed,
    Failed,
    Stopped, ///< its compiler was stopped before it finished: nothing was judged
    NotRun, ///< it was never started (the run was cancelled or ended before it)
};

/// The outcome as the report spells it: "printed", "failed", "stopped", "not run".
QString ReportOutcomeName(TReportOutcome outcome);

/// One package's record.
struct TReportPackage
{
    QString path;
    QString name; ///< the path relative to the PATH it was found under ('/' between folders); empty: unknown
    TReportOutcome outcome = TReportOutcome::NotRun;
    std::optional<double> seconds; ///< from the compiler's start to its end
    std::optional<qint64> exitCode; ///< unknown when not run, ended by a signal, or not started
    std::optional<int> signal; ///< the signal that ended the compiler
    QString errorLog; ///< the error log's full path (failed only; empty: none)
    QString entry; ///< the entry the failure is listed under (failed only; empty: none)
    std::optional<QString> firstError; ///< the error log's first error line (failed only)
    /// Against a baseline (an earlier run's report): "new" or "known" for a failure, "fixed" for a package that
    /// failed there and printed here; empty otherwise, or without a baseline.
    QString baseline;

    friend bool operator==(const TReportPackage &, const TReportPackage &) = default;
};

/// How many packages had each outcome; they add up to `total`.
struct TReportCounts
{
    int total = 0;
    int printed = 0;
    int failed = 0;
    int stopped = 0;
    int notRun = 0;

    friend bool operator==(const TReportCounts &, const TReportCounts &) = default;
};

/// A run compared with a baseline, an earlier run's report.
struct TBaselineCounts
{
    QString report; ///< the baseline's file
    int newFailures = 0; ///< failed here, not there
    int known = 0; ///< failed there and here
    int fixed = 0; ///< failed there, printed here

    friend bool operator==(const TBaselineCounts &, const TBaselineCounts &) = default;
};

/// A whole report.
struct TRunReport
{
    QDateTime started; ///< UTC
    std::optional<QDateTime> ended; ///< UTC; none while the run goes on
    bool complete = false; ///< the run went through its whole queue and ended by itself
    QString compiler; ///< the compiler folder
    int jobs = 1;
    QString logs; ///< the logs folder
    QString host;
    QString shard; ///< "K/N", or empty when the run was not sharded
    QList<TReportPackage> packages;
    std::optional<TBaselineCounts> baseline; ///< none when the run was not compared with a baseline

    TReportCounts Counts() const;
};

/// The report as JSON text (UTF-8), keys in the documented order.
QByteArray RunReportJson(const TRunReport &report);

/// The root object of a report document whose "format", "version" and package records (a path and a known
/// outcome each) this program reads. Nothing otherwise, with `error` saying why, phrased to follow "the report:"
/// ("it is of version 2, ..."). Keys it does not know are left as they are, for readers that keep them.
std::optional<QJsonObject> CheckRunReportDocument(const QByteArray &json, QString *error = nullptr);

/// Reads a report from JSON. Nothing, with `error` set, for text that is no report, a "format" this program does
/// not know or a "version" newer than it knows.
std::optional<TRunReport> ParseRunReport(const QByteArray &json, QString *error = nullptr);

/// Reads the report file at `path`; as ParseRunReport, and nothing when the file cannot be read.
std::optional<TRunReport> ReadRunReport(const QString &path, QString *error = nullptr);

/// Replaces the file at `path` with `bytes` in one step: written to `path`.tmp-<process id> first, then renamed over
/// it, so a reader (or a kill) finds either the old file or the new one, never half of one. False, with `error` set,
/// when it cannot; the old file then stays as it was.
bool ReplaceFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

/// Writes the report to `path` with ReplaceFile.
bool WriteRunReport(const QString &path, const TRunReport &report, QString *error = nullptr);
