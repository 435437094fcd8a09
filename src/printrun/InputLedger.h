#pragma once
#include "printrun/PackageInputs.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The input ledger of a logs folder ("Zembrix.ledger", beside the queue journal): for each package whose last
// compile there printed, the inputs it was compiled from (see PackageInputs.h) with their stamps and content
// hashes, and the compiler and Wine command it was compiled with. A package whose inputs, compiler and Wine command
// are all as recorded need not be compiled again. The stamps decide alone where they can: an input whose stamps are
// as recorded, and were already old when they were recorded, is taken as unchanged without being read. Stamps that
// were not older than the recording by a margin (RacyMarginNs, above the two seconds of the coarsest file systems)
// may hide a later change within the same tick, so such an input is hashed again.
//
// Format: 8-bit text, one record per line, each line ending in LF.
//   line 1      "Zembrix input ledger 1"
//   every other <check> <op> <fields>
//       check   16 lower-case hex digits: XXH3-64 of the bytes "<op> <fields>"
//       op      "+" the package printed from these inputs (replaces an earlier record of it), "-" it is forgotten,
//               "*" every package is forgotten
//       fields  for "+", separated by TAB: package, recording time (ns), compiler hash, Wine command, count of
//               inputs, then for each input its path, kind (f file, d folder, l link, m missing, o other), size,
//               modification and change times (ns), device, inode, content hash (32 hex digits); for "-" the package
// Package paths are UTF-8 and input paths the system's bytes, with "%" written "%25", TAB "%09", LF "%0A", CR "%0D".
//
// Records are appended, one write each. Before a package is handed to the compiler its record is forgotten, and
// that "-" has reached the file before the compiler starts: a run killed in the middle of a package leaves no
// record saying it printed. A record is written only after the package printed. A line torn by a kill is passed
// over (it can only be the last, and it lost at most a record, so a package is compiled again); any other line that
// does not check, or a file that is no ledger, is damage: the file is kept aside and everything is compiled again.
// Whenever forgotten records outnumber the live ones, or a torn line was found, the ledger is rewritten with just
// the live records, as a new file put in place of the old one in one step.
//
// The shape is one record per package keyed by its path with every input's hash: a later watch mode can compile a
// package once per content version by the same records.

/// What a package printed from.
struct TLedgerRecord
{
    qint64 capturedNs = 0;
    THash128 compiler;
    QByteArray wine;
    QList<TInputEntry> entries;
};

class TInputLedger
{
public:
    /// Stamps not older than the recording by this much are checked by content again.
    static constexpr qint64 RacyMarginNs = 3'000'000'000;
    /// The ledger's file name in a logs folder.
    static QString FileName();

    TInputLedger();
    ~TInputLedger();

    /// Opens (and loads) the ledger at `path`; a missing file is an empty ledger, made on the first write. A damaged
    /// one is moved aside (`KeptAs`) and the ledger starts empty. False, with `error` set, when it cannot be read,
    /// or damaged and cannot be moved aside.
    bool Open(const QString &path, QString *error);
    QString Path() const { return m_path; }
    /// After Open: the damage found ("3 lines do not check"), or empty.
    QString Damage() const { return m_damage; }
    /// Where the damaged ledger was kept.
    QString KeptAs() const { return m_keptAs; }

    const TLedgerRecord *Find(const QString &package) const;
    qsizetype Count() const { return m_records.size(); }

    /// Records that `package` printed from `record`.
    bool Record(const QString &package, const TLedgerRecord &record, QString *error = nullptr);
    /// Forgets the packages, in one write (nothing is written for packages it holds no record of).
    bool Forget(const QStringList &packages, QString *error = nullptr);
    /// Forgets every package.
    bool ForgetAll(QString *error = nullptr);

    /// The records as lines (without the header): for tests and the rewrite.
    static QByteArray RecordLine(const QString &package, const TLedgerRecord &record);

private:
    bool append(const QByteArray &lines, QString *error);
    bool rewrite(QString *error);
    bool load(const QByteArray &bytes);

    QString m_path;
    QHash<QString, TLedgerRecord> m_records;
    std::unique_ptr<QFile> m_file;
    qint64 m_deadLines = 0;
    bool m_tornTail = false;
    QString m_damage;
    QString m_keptAs;
};

/// What to do with one package.
struct TChangeVerdict
{
    bool unchanged = false;
    /// Why it is compiled ("no earlier print", "Text/ch1.xhtml changed", ...); empty when unchanged.
    QString reason;
    /// The inputs as found now, when they were looked at in full: recorded once the package printed. Empty when
    /// the stamps alone said unchanged.
    std::optional<TPackageCapture> capture;
    /// True when the inputs were read to decide (the stamps alone could not).
    bool hashed = false;
};

/// Judges packages against a ledger for one compiler and one Wine command.
class TChangeCheck
{
public:
    TChangeCheck(TInputLedger &ledger, TInputFinder &finder, const THash128 &compiler, QByteArray wine)
        : m_ledger(ledger)
        , m_finder(finder)
        , m_compiler(compiler)
        , m_wine(std::move(wine))
    {
    }

    /// Unchanged when the ledger holds a print of `package` from inputs, compiler and Wine command as they are now.
    /// An unchanged package whose inputs had to be read gets its record's stamps brought up to date, so the next
    /// check decides by stamps alone.
    TChangeVerdict Judge(const QString &package);
    /// The record of a package that printed from `capture`.
    TLedgerRecord RecordOf(const TPackageCapture &capture) const
    {
        return TLedgerRecord { capture.capturedNs, m_compiler, m_wine, capture.entries };
    }

private:
    bool stampsUnchanged(const TLedgerRecord &record) const;

    TInputLedger &m_ledger;
    TInputFinder &m_finder;
    THash128 m_compiler;
    QByteArray m_wine;
};

/// Why the inputs `now` differ from `before` ("X changed", "X added", "X removed"), naming the first such file;
/// empty when their contents are the same.
QString FirstInputChange(const QList<TInputEntry> &before, const QList<TInputEntry> &now);

/// The hash of a compiler folder: every file below it by name and content, the compiler's logs and the run lock
/// left out. Null when the folder cannot be read in full.
THash128 CompilerFolderHash(const QString &folder);
