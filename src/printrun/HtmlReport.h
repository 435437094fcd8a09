#pragma once
#include "printrun/RunReport.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A run report as one HTML page for people: opened from a CI artifact or a shared folder, with nothing to fetch
// and no script to run. The run's counts with a bar chart (inline SVG), the failures against a baseline (new,
// known, fixed), the causes with their books, each failure's first error line with a link to its error log, the
// slowest books, and the runs a merged report was made of, per shard. Everything taken from the run (names,
// paths, error lines, hosts) is written as escaped text, never as markup, and the page forbids scripts and
// loading anything (Content-Security-Policy), so a book named "<script>..." shows as its name.

/// One of the runs a merged report was made of.
struct TMergedRun
{
    QString report; ///< its report file, as the merge read it
    QString host;
    QString shard; ///< "K/N", or empty
    QDateTime started; ///< invalid when unknown
    std::optional<QDateTime> ended;
    bool complete = false;
};

/// The runs the report's "run.merged" lists; none for a report of one run. Only the runs it lists itself, not the
/// runs those were merged from.
QList<TMergedRun> MergedRuns(const QJsonObject &root);

/// How many slow books the page lists.
inline constexpr int HtmlSlowestBooks = 20;

/// The page for `report` (its packages' baseline statuses as they stand), made of `merged` runs (may be empty).
/// Links to error logs are relative to `pageFolder`, where the page is written.
QByteArray HtmlReportPage(const TRunReport &report, const QList<TMergedRun> &merged, const QString &pageFolder);
