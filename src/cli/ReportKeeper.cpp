#include "cli/ReportKeeper.h"

#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "platform/SortedListModel.h"
#include "printrun/JUnitReport.h"

#include <algorithm>

namespace {

// A killed run leaves a report at most this old; a large report is written less often, so that writing it never
// takes more than a tenth of the run's time.
constexpr int WriteEveryMs = 2000;

} // namespace

TReportKeeper::TReportKeeper(
    QString reportFile, QString junitFile, TRunReport report, qsizetype junitTextLimit, QObject *parent)
    : QObject(parent)
    , m_reportFile(std::move(reportFile))
    , m_junitFile(std::move(junitFile))
    , m_junitTextLimit(junitTextLimit)
    , m_report(std::move(report))
{
    m_timer.setInterval(WriteEveryMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_dirty)
            return;
        QElapsedTimer clock;
        clock.start();
        const QStringList problems = write();
        if (!problems.isEmpty() && !m_failedOnce) {
            // Said once; the run goes on, and the next write may succeed.
            m_failedOnce = true;
            for (const QString &problem : problems)
                PrintMessage(problem);
        }
        m_timer.setInterval(std::max<int>(WriteEveryMs, static_cast<int>(clock.elapsed() * 10)));
    });
}

void TReportKeeper::SetPackages(const TSortedListModel &queue, const QList<TReportPackage> &carried,
    const std::function<QString(const QString &path)> &nameOf)
{
    // One list of both, in the list's order: the carried records are merged into the queue's order.
    TSortedListModel order;
    QStringList paths;
    paths.reserve(queue.Count() + carried.size());
    for (int row = 0; row < queue.Count(); ++row)
        paths << queue.Item(row);
    QHash<QString, TReportPackage> carriedByPath;
    for (const TReportPackage &record : carried) {
        paths << record.path;
        carriedByPath.insert(record.path, record);
    }
    order.AddBatch(paths, true);
    m_report.packages.clear();
    m_report.packages.reserve(order.Count());
    m_rowOf.clear();
    for (int row = 0; row < order.Count(); ++row) {
        TReportPackage record = carriedByPath.value(order.Item(row));
        record.path = order.Item(row);
        // A carried record's status was against the earlier run's baseline: this run's is set as it is written.
        record.baseline.clear();
        if (record.name.isEmpty() && nameOf)
            record.name = nameOf(record.path);
        m_rowOf.insert(record.path, m_report.packages.size());
        m_report.packages.append(std::move(record));
    }
    m_dirty = true;
}

bool TReportKeeper::Start(QString *error)
{
    const QStringList problems = write();
    if (!problems.isEmpty()) {
        *error = problems.join(QStringLiteral("; "));
        return false;
    }
    if (!m_reportFile.isEmpty() || !m_junitFile.isEmpty())
        m_timer.start();
    return true;
}

void TReportKeeper::Record(const TReportPackage &record)
{
    const auto row = m_rowOf.constFind(record.path);
    if (row == m_rowOf.cend())
        return;
    TReportPackage &kept = m_report.packages[*row];
    const QString name = kept.name;
    kept = record;
    if (kept.name.isEmpty())
        kept.name = name;
    m_dirty = true;
}

QStringList TReportKeeper::Finish(bool complete)
{
    m_timer.stop();
    m_report.ended = QDateTime::currentDateTimeUtc();
    m_report.complete = complete;
    return write();
}

int TReportKeeper::FailureStatus(int failed) const
{
    if (m_report.baseline)
        return m_report.baseline->newFailures > 0 ? ExitStatus::SomeFailed : ExitStatus::AllPrinted;
    return failed > 0 ? ExitStatus::SomeFailed : ExitStatus::AllPrinted;
}

QStringList TReportKeeper::write()
{
    m_dirty = false;
    if (m_baseline)
        m_report.baseline = m_baseline->Apply(m_report.packages);
    QStringList problems;
    QString problem;
    if (!m_reportFile.isEmpty() && !WriteRunReport(m_reportFile, m_report, &problem))
        problems << QStringLiteral("--report: ") + problem;
    // Written with the JSON report, not only at the end: a job killed on a time-out leaves a whole JUnit file too.
    if (!m_junitFile.isEmpty() && !WriteJUnitReport(m_junitFile, m_report, &problem, m_junitTextLimit))
        problems << QStringLiteral("--junit: ") + problem;
    return problems;
}
