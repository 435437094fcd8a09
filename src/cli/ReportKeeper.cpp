#include "cli/ReportKeeper.h"

#include "cli/Output.h"
#include "platform/SortedListModel.h"
#include "printrun/JUnitReport.h"
#include "queue/PackageQueue.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>

namespace {

// A killed run leaves a report at most this old; a large report is written less often, so that writing it never
// takes more than a tenth of the run's time.
constexpr int WriteEveryMs = 2000;

} // namespace

TReportKeeper::TReportKeeper(QString reportFile, QString junitFile, TRunReport report, QObject *parent)
    : QObject(parent)
    , m_reportFile(std::move(reportFile))
    , m_junitFile(std::move(junitFile))
    , m_report(std::move(report))
{
    m_timer.setInterval(WriteEveryMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_dirty)
            return;
        QElapsedTimer clock;
        clock.start();
        QString error;
        if (!write(&error) && !m_failedOnce) {
            // Said once; the run goes on, and the next write may succeed.
            m_failedOnce = true;
            PrintMessage(QStringLiteral("--report: %1").arg(error));
        }
        m_timer.setInterval(std::max<int>(WriteEveryMs, static_cast<int>(clock.elapsed() * 10)));
    });
}

void TReportKeeper::SetPackages(const TSortedListModel &queue, const QList<TReportPackage> &carried)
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
    // Two files are two records, whatever their spellings, as they are two packages of the queue.
    UsePackageIdentity(order);
    order.AddBatch(paths, true);
    m_report.packages.clear();
    m_report.packages.reserve(order.Count());
    m_rowOf.clear();
    for (int row = 0; row < order.Count(); ++row) {
        TReportPackage record = carriedByPath.value(order.Item(row));
        record.path = order.Item(row);
        m_rowOf.insert(record.path, m_report.packages.size());
        m_report.packages.append(std::move(record));
    }
    m_dirty = true;
}

bool TReportKeeper::Start(QString *error)
{
    if (!m_junitFile.isEmpty()) {
        // The JUnit report is written only at the end: a folder it cannot be written to is found now, not then.
        QTemporaryFile probe(QFileInfo(m_junitFile).absolutePath() + QStringLiteral("/.zembrix-junit-XXXXXX"));
        if (!probe.open()) {
            *error = QStringLiteral("--junit: cannot write in the folder of %1").arg(m_junitFile);
            return false;
        }
    }
    if (!write(error)) {
        *error = QStringLiteral("--report: ") + *error;
        return false;
    }
    if (!m_reportFile.isEmpty())
        m_timer.start();
    return true;
}

void TReportKeeper::Record(const TReportPackage &record)
{
    const auto row = m_rowOf.constFind(record.path);
    if (row == m_rowOf.cend())
        return;
    m_report.packages[*row] = record;
    m_dirty = true;
}

QStringList TReportKeeper::Finish(bool complete)
{
    m_timer.stop();
    m_report.ended = QDateTime::currentDateTimeUtc();
    m_report.complete = complete;
    QStringList problems;
    QString error;
    if (!write(&error))
        problems << QStringLiteral("--report: ") + error;
    if (!m_junitFile.isEmpty() && !WriteJUnitReport(m_junitFile, m_report, &error))
        problems << QStringLiteral("--junit: ") + error;
    return problems;
}

bool TReportKeeper::write(QString *error)
{
    m_dirty = false;
    if (m_reportFile.isEmpty())
        return true;
    return WriteRunReport(m_reportFile, m_report, error);
}
