/*
 * Decides which queued packages a --changed run may leave out, and keeps the input ledger in step
 * with what prints. The calls build on one another: Open readies the ledger, TakeUnchanged judges
 * the queue and parks the inputs of the packages left in it in m_pending, ForgetQueued drops the
 * old records of what remains, and Ended writes a parked record once its package has printed.
 * ForgetQueued must come after TakeUnchanged, which needs the old records to judge by.
 */
#include "cli/ChangedPackages.h"

#include "cli/Output.h"
#include "logs/ErrorLogIndex.h"
#include "platform/FileError.h"
#include "platform/FileStat.h"
#include "platform/SortedListModel.h"

TChangedPackages::TChangedPackages(const TCliOptions &options, const TEngineConfig &config)
    : m_changed(options.changed)
    , m_explain(options.explain)
    , m_all(options.all)
    , m_config(config)
{
}

QString TChangedPackages::Open(const QString &logs)
{
    const QString path = logs + TInputLedger::FileName();
    // m_open stays false on this return, so ForgetQueued has nothing to do later and Ended finds
    // no pending record.
    if (!m_changed && StatEntry(NativeBytes(path)).kind == TEntryKind::Missing)
        return QString();
    QString error;
    if (!m_ledger.Open(path, &error))
        return error;
    m_open = true;
    if (!m_ledger.Damage().isEmpty())
        PrintMessage(QStringLiteral("the input ledger %1 was damaged (%2); it was kept as %3, and every package is "
                                    "compiled")
                         .arg(path, m_ledger.Damage(), m_ledger.KeptAs()));
    return QString();
}

QList<TReportPackage> TChangedPackages::TakeUnchanged(TSortedListModel &queue, const QString &logs)
{
    QList<TReportPackage> unchanged;
    if (!m_changed || !m_open)
        return unchanged;
    m_compiler = CompilerFolderHash(m_config.compilerFolder);
    TChangeCheck check(m_ledger, m_finder, m_compiler, NativeBytes(m_config.wineCommand));
    // Rows are gathered here and deleted after the loop. If row 1 were deleted at once, the old
    // row 2 would become row 1 and the loop, going on with row 2, would step over it.
    QList<int> rows;
    for (int row = 0; row < queue.Count(); ++row) {
        const QString package = queue.Item(row);
        QString reason;
        if (m_all) {
            reason = QStringLiteral("--all");
        } else {
            // A failure listed here (by the window, say, which keeps no ledger) outranks any record.
            try {
                if (!ErrorLogIndex(logs).EntriesOf(package).isEmpty())
                    reason = QStringLiteral("it failed the last time");
            } catch (const EFileError &) {
                reason = QStringLiteral("the error log index cannot be read");
            }
        }
        TChangeVerdict verdict;
        if (reason.isEmpty())
            verdict = check.Judge(package);
        else
            verdict.reason = reason;
        if (verdict.unchanged) {
            rows << row;
            TReportPackage record;
            record.path = package;
            record.outcome = TReportOutcome::Unchanged;
            unchanged << record;
            continue;
        }
        // The inputs are captured before the compile, even for a package that was not judged. A
        // source edited while the compiler runs then differs from the record.
        if (!verdict.capture)
            verdict.capture = m_finder.Capture(package);
        // A package that cannot be judged by its inputs is compiled and not recorded: it is compiled every time.
        if (verdict.capture->alwaysCompile.isEmpty() && !m_compiler.IsNull())
            m_pending.insert(package, check.RecordOf(*verdict.capture));
        if (m_explain)
            PrintMessage(QStringLiteral("compiling %1: %2").arg(package, verdict.reason));
    }
    queue.DeleteRows(rows);
    return unchanged;
}

QString TChangedPackages::ForgetQueued(const TSortedListModel &queue)
{
    if (!m_open)
        return QString();
    QStringList packages;
    packages.reserve(queue.Count());
    for (int row = 0; row < queue.Count(); ++row)
        packages << queue.Item(row);
    QString error;
    if (!m_ledger.Forget(packages, &error))
        return error;
    return QString();
}

void TChangedPackages::Ended(const QString &package, bool printed)
{
    // Nothing is pending for a run without --changed, for a package that has to be compiled every
    // time, or when the compiler folder gave a null hash.
    const auto it = m_pending.constFind(package);
    if (it == m_pending.cend())
        return;
    if (printed && !m_writeFailed) {
        QString error;
        if (!m_ledger.Record(package, *it, &error)) {
            // Said once: the run goes on, and the packages it could not record are compiled next time.
            m_writeFailed = true;
            PrintMessage(error + QStringLiteral("; the packages printed from here on are compiled again next time"));
        }
    }
    // Erased last, because Record reads the inputs through this iterator, and erased for a failed
    // package too, which leaves no new record.
    m_pending.erase(it);
}
