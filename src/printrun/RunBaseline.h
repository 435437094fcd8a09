#pragma once
#include "printrun/RunReport.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

// A run compared with a baseline: an earlier run's report (last night's, merged or not). With a catalogue of
// forty thousand books something is always broken; what a nightly job must catch is what broke since. A failure
// is "known" when the baseline has that package failed too, and "new" otherwise (a package the baseline did not
// hold, or did not get to, included); a package that failed there and printed here is "fixed".
//
// A package is found in the baseline by its path, else by its name (its path below the PATH it was found under),
// so that a baseline made on another runner or in another workspace serves.

/// The largest report file read as input from elsewhere (a baseline, a report to show): a report of a few hundred
/// thousand packages.
inline constexpr qint64 MaxBaselineBytes = 256 * 1024 * 1024;

/// Reads the report file at `path`, written by someone else: a regular file (a link is followed to one), at most
/// MaxBaselineBytes, a report this program reads. Nothing otherwise, with `error` naming the file and saying why.
/// `root`, when given, receives the whole document (for the keys TRunReport does not hold).
std::optional<TRunReport> ReadReportFrom(const QString &path, QString *error, QJsonObject *root = nullptr);

class TRunBaseline
{
public:
    /// Reads the report at `path` as a baseline, with ReadReportFrom.
    static std::optional<TRunBaseline> Read(const QString &path, QString *error);
    /// The baseline of `report`, read from `file`.
    static TRunBaseline FromReport(const TRunReport &report, const QString &file);

    /// Sets each package's baseline status ("new", "known", "fixed" or empty) and returns the counts.
    TBaselineCounts Apply(QList<TReportPackage> &packages) const;

private:
    /// Whether the baseline has the package failed.
    bool failedThere(const TReportPackage &package) const;

    QString m_file;
    QHash<QString, bool> m_byPath; // failed or not
    QHash<QString, bool> m_byName;
};
