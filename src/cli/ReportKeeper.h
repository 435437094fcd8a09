#pragma once
#include "printrun/RunBaseline.h"
#include "printrun/RunReport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>

class TSortedListModel;

/// Keeps the report of a publish run: one record per package in the queue's order, brought up to date as packages
/// end, and written (the JSON report when --report was given, the JUnit report when --junit was) at the start,
/// every few seconds while anything changed, and at the end, each time as a whole new file: a killed run leaves
/// whole reports of what it had done.
class TReportKeeper : public QObject
{
    Q_OBJECT
public:
    /// `reportFile` and `junitFile` may be empty (not wanted). `report` holds the run's description; its packages
    /// are set by SetPackages. A failure's text in the JUnit report holds at most `junitTextLimit` bytes.
    TReportKeeper(
        QString reportFile, QString junitFile, TRunReport report, qsizetype junitTextLimit, QObject *parent = nullptr);

    /// The packages of the run, in the order of `queue` (all "not run" for now), after `carried`: the records of
    /// packages an earlier, killed run finished, which take their place in that order too. Each is named by
    /// `nameOf` (given its path) unless its carried record has a name.
    void SetPackages(const TSortedListModel &queue, const QList<TReportPackage> &carried = {},
        const std::function<QString(const QString &path)> &nameOf = {});
    /// Writes the report as it stands and starts writing it every few seconds. False, with `error` set, when it
    /// cannot be written (the run should not start then).
    bool Start(QString *error);
    /// The number of compilers the run has after all (one, when the compiler folder could not be mirrored).
    void SetJobs(int jobs)
    {
        m_report.jobs = jobs;
        m_dirty = true;
    }
    /// Compares the run with `baseline` in every report written from now on.
    void SetBaseline(const TRunBaseline &baseline)
    {
        m_baseline = baseline;
        m_dirty = true;
    }
    /// The exit status for the run's `failed` packages: 1 when there are any; with a baseline, only when a failure
    /// is new (as the report last written counts them).
    int FailureStatus(int failed) const;

    /// Replaces the record of `record.path` (which keeps its name when `record` has none).
    void Record(const TReportPackage &record);
    /// The run has ended (`complete`: it went through its whole queue): writes the report and the JUnit report.
    /// Returns what could not be written, one message each.
    QStringList Finish(bool complete);

    const TRunReport &Report() const { return m_report; }

private:
    /// Writes the reports wanted; returns what could not be written, one message each.
    QStringList write();

    QString m_reportFile;
    QString m_junitFile;
    qsizetype m_junitTextLimit;
    TRunReport m_report;
    std::optional<TRunBaseline> m_baseline;
    QHash<QString, qsizetype> m_rowOf;
    QTimer m_timer;
    bool m_dirty = false;
    bool m_failedOnce = false;
};
