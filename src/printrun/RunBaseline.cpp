/*
 * Reads an earlier run's report under a size limit and boils it down to two tables of failed
 * flags, one by path and one by name. Apply then looks each package of another list up in them and
 * writes its status into the package itself. The tables are filled in FromReport alone and Apply
 * is const, so one baseline can serve several lists.
 */
#include "printrun/RunBaseline.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

std::optional<TRunReport> ReadReportFrom(const QString &path, QString *error, QJsonObject *root)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString tooLarge = QStringLiteral("%1 holds more than %2 MB: not a report of this program")
                                 .arg(path)
                                 .arg(MaxBaselineBytes / (1024 * 1024));
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("no such file: %1").arg(path));
    // Checked before it is opened: opening a pipe would wait for a writer, a device would never end.
    if (!info.isFile())
        return fail(QStringLiteral("%1 is not a regular file").arg(path));
    if (info.size() > MaxBaselineBytes)
        return fail(tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // Bounded again while read: the file may have grown since it was looked at.
    const QByteArray bytes = file.read(MaxBaselineBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // The read asks for one byte more than the limit, so a file of exactly MaxBaselineBytes passes
    // while a longer one is told apart without being read whole.
    if (bytes.size() > MaxBaselineBytes)
        return fail(tooLarge);
    QString why;
    std::optional<TRunReport> report = ParseRunReport(bytes, &why);
    if (!report)
        return fail(QStringLiteral("%1 is not a run report: %2").arg(path, why));
    // Set only on success: after a failure the caller's object still holds what it held before.
    if (root)
        *root = QJsonDocument::fromJson(bytes).object();
    return report;
}

std::optional<TRunBaseline> TRunBaseline::Read(const QString &path, QString *error)
{
    const std::optional<TRunReport> report = ReadReportFrom(path, error);
    if (!report)
        return std::nullopt;
    return FromReport(*report, path);
}

TRunBaseline TRunBaseline::FromReport(const TRunReport &report, const QString &file)
{
    TRunBaseline baseline;
    baseline.m_file = file;
    baseline.m_byPath.reserve(report.packages.size());
    for (const TReportPackage &package : report.packages) {
        const bool failed = package.outcome == TReportOutcome::Failed;
        // A package the baseline holds twice (a hand-made report) counts as failed when any of its records is.
        baseline.m_byPath[package.path] |= failed;
        // Packages at different paths may share a name, which then counts as failed when any of
        // them did. Nameless ones are left out, or they would all share one entry.
        if (!package.name.isEmpty())
            baseline.m_byName[package.name] |= failed;
    }
    return baseline;
}

bool TRunBaseline::failedThere(const TReportPackage &package) const
{
    // A path that is found decides alone, even against the name: with /a/x printed and /b/x
    // failed, both named x, /a/x gives false.
    const auto byPath = m_byPath.constFind(package.path);
    if (byPath != m_byPath.cend())
        return *byPath;
    return !package.name.isEmpty() && m_byName.value(package.name, false);
}

TBaselineCounts TRunBaseline::Apply(QList<TReportPackage> &packages) const
{
    TBaselineCounts counts;
    counts.report = m_file;
    for (TReportPackage &package : packages) {
        package.baseline.clear();
        if (package.outcome == TReportOutcome::Failed) {
            const bool known = failedThere(package);
            package.baseline = known ? QStringLiteral("known") : QStringLiteral("new");
            // The conditional yields the chosen counter itself, not a copy, so the increment lands
            // in `counts`.
            ++(known ? counts.known : counts.newFailures);
        } else if (package.outcome == TReportOutcome::Printed && failedThere(package)) {
            package.baseline = QStringLiteral("fixed");
            ++counts.fixed;
        }
    }
    return counts;
}
