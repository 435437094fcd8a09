#pragma once
#include "printrun/RunReport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

class TSortedListModel;

/// Keeps the report of a publish run: one record per package in the queue's order, brought up to date as packages
/// end, and written (when --report was given) at the start, every few seconds while anything changed, and at the
/// end, each time as a whole new file; the JUnit report (when --junit was given) at the end.
class TReportKeeper : public QObject
{
    Q_OBJECT
public:
    /// `reportFile` and `junitFile` may be empty (not wanted). `report` holds the run's description; its packages
    /// are set by SetPackages.
    TReportKeeper(QString reportFile, QString junitFile, TRunReport report, QObject *parent = nullptr);

    /// The packages of the run, in the order of `queue` (all "not run" for now), after `carried`: the records of
    /// packages an earlier, killed run finished, which take their place in that order too.
    void SetPackages(const TSortedListModel &queue, const QList<TReportPackage> &carried = {});
    /// Writes the report as it stands and starts writing it every few seconds. False, with `error` set, when it
    /// cannot be written (the run should not start then).
    bool Start(QString *error);
    /// The number of compilers the run has after all (one, when the compiler folder could not be mirrored).
    void SetJobs(int jobs)
    {
        m_report.jobs = jobs;
        m_dirty = true;
    }
    /// Replaces the record of `record.path`.
    void Record(const TReportPackage &record);
    /// The run has ended (`complete`: it went through its whole queue): writes the report and the JUnit report.
    /// Returns what could not be written, one message each.
    QStringList Finish(bool complete);

    const TRunReport &Report() const { return m_report; }

private:
    bool write(QString *error);

    QString m_reportFile;
    QString m_junitFile;
    TRunReport m_report;
    QHash<QString, qsizetype> m_rowOf;
    QTimer m_timer;
    bool m_dirty = false;
    bool m_failedOnce = false;
};
