#pragma once
#include "cli/Options.h"
#include "printrun/EngineConfig.h"
#include "printrun/InputLedger.h"
#include "printrun/RunReport.h"

#include <QHash>
#include <QList>
#include <QString>

class TSortedListModel;

/// The input ledger's part in a publish run. With --changed: the packages that are unchanged since they last
/// printed are taken out of the queue (and reported "unchanged"), and each package that prints is recorded. Every
/// run on a logs folder that has a ledger, with --changed or not, forgets the packages it is about to compile
/// before the first compiler starts, so the ledger never vouches for a package whose last compile did not print.
class TChangedPackages
{
public:
    TChangedPackages(const TCliOptions &options, const TEngineConfig &config);

    /// Opens the ledger of `logs` (whose queue journal the run holds). Without --changed a ledger is opened only when
    /// there is one. Returns what is wrong, or an empty string; a damaged ledger kept aside is said, not wrong.
    QString Open(const QString &logs);

    /// With --changed (and not --all): takes the unchanged packages out of `queue` and returns their records. A
    /// package with a failed printing listed in `logs` is always compiled. With --explain, says why each package left
    /// in the queue is compiled.
    QList<TReportPackage> TakeUnchanged(TSortedListModel &queue, const QString &logs);

    /// Forgets every package in `queue` in the ledger, in one write, before any of them is compiled. Returns what is
    /// wrong, or an empty string (the run must not start then).
    QString ForgetQueued(const TSortedListModel &queue);

    /// A package of the run has ended; a printed one is recorded with the inputs found before it was compiled.
    void Ended(const QString &package, bool printed);

private:
    bool m_changed;
    bool m_explain;
    bool m_all;
    TEngineConfig m_config;
    bool m_open = false;
    TInputLedger m_ledger;
    TInputFinder m_finder;
    THash128 m_compiler;
    QHash<QString, TLedgerRecord> m_pending; // the inputs of the packages to compile, as found before the run
    bool m_writeFailed = false;
};
