#pragma once
#include "logs/PackagePathMap.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One machine report made of the reports of several runs (the shards of a catalogue compiled on many machines).
// The reports are the batch command's JSON documents ("format": "zembrix-run-report", "version": 1):
//
//   {"format", "version", "run": {"started", "ended", "complete", "compiler", "jobs", "logs", "host", "shard"},
//    "packages": [{"path", "outcome", "seconds", "exitCode", "signal", "errorLog", "entry", "firstError"}, ...],
//    "counts": {"total", "printed", "failed", "stopped", "notRun"}}
//
// The merged report has the same form. Its run starts with the earliest start and ends with the latest end (null
// when any run has not ended), is complete when every run is; its compiler, jobs and host are those of the runs
// when they all agree and null when they differ; its logs folder is the merged one and its shard null. A key
// "merged" lists each report read with its own run. Its packages are every package of the reports once, in the
// queue's order, and its counts add up.

/// What a merge of reports gave.
struct TRunReportMerge
{
    QByteArray json; ///< the merged report (UTF-8), empty when no report could be read
    int reports = 0; ///< reports read
    int duplicates = 0; ///< package records left out because another report had the same package
    QStringList problems; ///< one message per report that could not be read, naming its file
};

/// Merges the report files `reports`. Each package path is rewritten by `maps`, as the error logs' packages are
/// when merged. A package in several reports (a shard run twice, a report merged again) keeps one record: one with
/// a result (printed or failed) before one without (stopped, not run); among those alike, the one of the run that
/// started last; among runs that started together, the first given. A failed package whose error log is in
/// `mergedLogs` (by the index there) has its errorLog and entry rewritten to that log; otherwise they stay as
/// they were. A report that cannot be read (no file, not JSON, another "format", a "version" newer than 1, a package
/// record without path or with an unknown outcome) is left out whole, with a problem.
TRunReportMerge MergeRunReports(
    const QStringList &reports, const QString &mergedLogs, const QList<TPathMap> &maps = {});
