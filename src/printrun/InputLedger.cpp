/*
 * Remembers, in an append-only text file, what each package was compiled from, and uses that to
 * tell whether it must be compiled again. Opening replays the lines in order into a map; later
 * changes go to the file first and then to the map, and a file with too many superseded lines is
 * rewritten from the map. A check of a package compares file stamps first and reads contents only
 * when the stamps cannot settle it. The ledger must be opened before anything is recorded or
 * forgotten, since opening sets the path that the writes use.
 */
#include "printrun/InputLedger.h"

#include "printrun/CompilerMirror.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

const QByteArray Header = QByteArrayLiteral("Zembrix input ledger 1\n");
// 4 GiB. The cast stands on the first factor because the product does not fit an int.
constexpr qint64 MaxLedgerBytes = qint64(4) * 1024 * 1024 * 1024;

// Keeps TAB and line ends out of a field, as they separate fields and lines. "%" has to be escaped
// too: a path that really holds "%09" is written "%2509" and comes back as "%09", not as a TAB.
QByteArray escaped(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '%':
            out += "%25";
            break;
        case '\t':
            out += "%09";
            break;
        case '\n':
            out += "%0A";
            break;
        case '\r':
            out += "%0D";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray unescaped(const QByteArray &text)
{
    return text.contains('%') ? QByteArray::fromPercentEncoding(text) : text;
}

// The check covers the operation, the space and the fields, but not the check itself or the
// closing LF. Hex digits come without leading zeros, so they are padded: a hash of 0xab becomes
// fourteen zeros and "ab". load() relies on the space being at index 16.
QByteArray line(char op, const QByteArray &fields)
{
    QByteArray body;
    body += op;
    body += ' ';
    body += fields;
    const QByteArray check = QByteArray::number(HashLine(body.constData(), body.size()), 16).rightJustified(16, '0');
    return check + ' ' + body + '\n';
}

bool kindOf(const QByteArray &text, TEntryKind &kind)
{
    if (text.size() != 1)
        return false;
    switch (text.at(0)) {
    case 'f':
    case 'd':
    case 'l':
    case 'm':
    case 'o':
        // The enumerators have these letters as their values, so the cast is the whole
        // translation; RecordLine writes a kind by the opposite cast. A letter added here needs an
        // enumerator of the same value.
        kind = static_cast<TEntryKind>(text.at(0));
        return true;
    default:
        return false;
    }
}

// Reads the fields in the order in which RecordLine writes them; the two must change together. On
// false, `package` and `record` may be partly filled and must not be used.
bool parseRecord(const QByteArray &fields, QString &package, TLedgerRecord &record)
{
    const QList<QByteArray> parts = fields.split('\t');
    if (parts.size() < 5)
        return false;
    bool ok = true;
    // Both number readers clear the shared `ok` on a bad field and never set it again, so a run of
    // fields can be read first and tested once.
    const auto number = [&ok](const QByteArray &text) {
        bool good = false;
        const qint64 value = text.toLongLong(&good);
        ok = ok && good;
        return value;
    };
    const auto unsignedNumber = [&ok](const QByteArray &text) {
        bool good = false;
        const quint64 value = text.toULongLong(&good);
        ok = ok && good;
        return value;
    };
    package = QString::fromUtf8(unescaped(parts.at(0)));
    record.capturedNs = number(parts.at(1));
    ok = ok && THash128::FromHex(parts.at(2), record.compiler);
    record.wine = unescaped(parts.at(3));
    const qint64 count = number(parts.at(4));
    // The count has to agree with the number of fields before it is used to reserve room and to
    // index: two inputs need exactly 5 + 2 * 8 = 21 fields.
    if (!ok || count < 0 || parts.size() != 5 + count * 8)
        return false;
    record.entries.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        const qsizetype at = 5 + i * 8;
        TInputEntry entry;
        entry.path = unescaped(parts.at(at));
        ok = ok && kindOf(parts.at(at + 1), entry.stat.kind);
        entry.stat.size = number(parts.at(at + 2));
        entry.stat.modifiedNs = number(parts.at(at + 3));
        entry.stat.changedNs = number(parts.at(at + 4));
        // Device and inode use the full unsigned 64-bit range; a value above the signed maximum
        // would be refused by number().
        entry.stat.device = unsignedNumber(parts.at(at + 5));
        entry.stat.fileId = unsignedNumber(parts.at(at + 6));
        ok = ok && THash128::FromHex(parts.at(at + 7), entry.hash);
        record.entries << entry;
    }
    return ok && !package.isEmpty();
}

} // namespace

QString TInputLedger::FileName()
{
    return QStringLiteral("Zembrix.ledger");
}

TInputLedger::TInputLedger() = default;
TInputLedger::~TInputLedger() = default;

QByteArray TInputLedger::RecordLine(const QString &package, const TLedgerRecord &record)
{
    QByteArray fields = escaped(package.toUtf8());
    fields += '\t' + QByteArray::number(record.capturedNs);
    fields += '\t' + record.compiler.Hex();
    fields += '\t' + escaped(record.wine);
    fields += '\t' + QByteArray::number(record.entries.size());
    for (const TInputEntry &entry : record.entries) {
        fields += '\t' + escaped(entry.path);
        fields += '\t';
        // The cast writes the kind's letter, which kindOf() expects as a single character.
        fields += static_cast<char>(entry.stat.kind);
        fields += '\t' + QByteArray::number(entry.stat.size);
        fields += '\t' + QByteArray::number(entry.stat.modifiedNs);
        fields += '\t' + QByteArray::number(entry.stat.changedNs);
        fields += '\t' + QByteArray::number(entry.stat.device);
        fields += '\t' + QByteArray::number(entry.stat.fileId);
        fields += '\t' + entry.hash.Hex();
    }
    return line('+', fields);
}

// Replays the lines in file order, so the last line about a package decides. m_deadLines counts
// lines that no longer carry a live record, which Open uses to decide on a rewrite. Empty input is
// a valid, empty ledger.
bool TInputLedger::load(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return true;
    // Header includes its LF, so a file cut off within its first line is refused here as well.
    if (!bytes.startsWith(Header)) {
        m_damage = QStringLiteral("it is no input ledger");
        return false;
    }
    qsizetype at = Header.size();
    qint64 bad = 0;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0) {
            // Torn by a kill while it was written: the last record alone, and it is lost.
            m_tornTail = true;
            break;
        }
        const QByteArray text = bytes.mid(at, end - at);
        at = end + 1;
        const qsizetype space = text.indexOf(' ');
        // The shortest line accepted is 16 digits, a space and one character of operation: 18
        // bytes.
        bool ok = space == 16 && text.size() >= 18;
        if (ok) {
            const QByteArray body = text.mid(17);
            ok = text.left(16)
                == QByteArray::number(HashLine(body.constData(), body.size()), 16).rightJustified(16, '0');
            if (ok && body.startsWith("+ ")) {
                QString package;
                TLedgerRecord record;
                ok = parseRecord(body.mid(2), package, record);
                if (ok) {
                    // insert() replaces the earlier record of the package, which leaves that
                    // record's line dead.
                    if (m_records.contains(package))
                        ++m_deadLines;
                    m_records.insert(package, std::move(record));
                }
            } else if (ok && body.startsWith("- ")) {
                m_records.remove(QString::fromUtf8(unescaped(body.mid(2))));
                ++m_deadLines;
            } else if (ok && body.startsWith('*')) {
                // Each record held stands for one live line, and the "*" line itself carries none:
                // with 3 records held, 4 lines are added. The sum must be taken before the map is
                // cleared.
                m_deadLines += m_records.size() + 1;
                m_records.clear();
            } else {
                ok = false;
            }
        }
        // Reading goes on after a bad line so that the message can give the full number of them.
        if (!ok)
            ++bad;
    }
    // One bad line discards every record. It may have been a "-", and passing over it would keep a
    // record that had been forgotten.
    if (bad > 0) {
        m_damage = QStringLiteral("%1 of its lines do not check").arg(bad);
        m_records.clear();
        return false;
    }
    return true;
}

bool TInputLedger::Open(const QString &path, QString *error)
{
    m_path = path;
    m_records.clear();
    m_damage.clear();
    m_keptAs.clear();
    m_deadLines = 0;
    m_tornTail = false;
    QByteArray bytes;
    const TEntryStat stat = StatEntry(NativeBytes(path));
    if (stat.kind != TEntryKind::Missing) {
        QFile file(path);
        // The order matters: the kind and size are tested first, so that something other than a
        // plain file, or one over the limit, is never opened.
        const bool readable
            = stat.kind == TEntryKind::File && stat.size <= MaxLedgerBytes && file.open(QIODevice::ReadOnly);
        if (readable)
            bytes = file.readAll();
        if (!readable || file.error() != QFileDevice::NoError) {
            // A plain file of allowed size that does not open is an error, and it is left where it
            // is. Anything else, such as a folder at this path, an oversized file or a read that
            // fails midway, is treated as damage below.
            if (stat.kind == TEntryKind::File && !readable && stat.size <= MaxLedgerBytes) {
                if (error)
                    *error = QStringLiteral("the input ledger %1 cannot be read").arg(path);
                return false;
            }
            m_damage = QStringLiteral("it is no plain file of a readable size");
        }
    }
    // load() runs only if no damage was found above. It sets m_damage itself when it fails.
    if (!m_damage.isEmpty() || !load(bytes)) {
        // Kept for a look, out of the way; the ledger starts empty, so everything is compiled again.
        m_keptAs = path + QStringLiteral(".damaged-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmss"));
        // QFile::rename does not overwrite, so if the name with this second's time is already
        // taken, Open fails rather than replacing what was kept earlier.
        if (!QFile::rename(path, m_keptAs)) {
            if (error)
                *error = QStringLiteral("the input ledger %1 is damaged (%2) and cannot be moved aside")
                             .arg(path, m_damage);
            return false;
        }
        m_records.clear();
    }
    // A torn tail has to go before anything is appended: the next record would be joined to the
    // fragment, the combined line would fail its check, and the next load would discard
    // everything. The 1000 keeps small ledgers from being rewritten often: with 200 live records,
    // it takes 1201 dead lines.
    if ((m_tornTail || m_deadLines > m_records.size() + 1000) && !rewrite(error))
        return false;
    return true;
}

// The pointer leads into the map, so it holds only until the next call that changes the records.
// Null when the package has no record.
const TLedgerRecord *TInputLedger::Find(const QString &package) const
{
    const auto it = m_records.constFind(package);
    return it == m_records.cend() ? nullptr : &*it;
}

bool TInputLedger::append(const QByteArray &lines, QString *error)
{
    if (!m_file) {
        m_file = std::make_unique<QFile>(m_path);
        // Unbuffered, so the bytes have been handed to the system when write() returns. Forget
        // depends on that: its "-" must not wait in this process while the compiler is already
        // running.
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            m_file.reset();
            if (error)
                *error = QStringLiteral("the input ledger %1 cannot be written").arg(m_path);
            return false;
        }
        // A ledger just created, or one that was empty, gets its header before the first record;
        // load() would refuse it otherwise.
        if (m_file->size() == 0 && m_file->write(Header) != Header.size()) {
            m_file.reset();
            if (error)
                *error = QStringLiteral("the input ledger %1 cannot be written").arg(m_path);
            return false;
        }
    }
    // One write of whole lines: a kill tears at most the last of them.
    if (m_file->write(lines) != lines.size()) {
        if (error)
            *error = QStringLiteral("the input ledger %1 cannot be written").arg(m_path);
        return false;
    }
    return true;
}

bool TInputLedger::rewrite(QString *error)
{
    // The append handle is closed first. After the commit the path names a new file, and a handle
    // kept open would go on writing to the replaced one. The next append opens the new file.
    m_file.reset();
    QByteArray bytes = Header;
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
        bytes += RecordLine(it.key(), it.value());
    // A new file of a name of its own, put in the old one's place in one step.
    QSaveFile file(m_path);
    // Until commit() succeeds the old ledger stays as it was, so a failure at any of the three
    // steps loses no records.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("the input ledger %1 cannot be written").arg(m_path);
        return false;
    }
    m_deadLines = 0;
    m_tornTail = false;
    return true;
}

bool TInputLedger::Record(const QString &package, const TLedgerRecord &record, QString *error)
{
    // Asked before the insert below, while the map still shows whether an earlier line is being
    // superseded.
    if (m_records.contains(package))
        ++m_deadLines;
    // The file comes first: if the write fails, the map keeps what it held for this package.
    if (!append(RecordLine(package, record), error))
        return false;
    m_records.insert(package, record);
    return true;
}

bool TInputLedger::Forget(const QStringList &packages, QString *error)
{
    QByteArray lines;
    QStringList known;
    for (const QString &package : packages) {
        if (!m_records.contains(package))
            continue;
        lines += line('-', escaped(package.toUtf8()));
        known << package;
    }
    if (lines.isEmpty())
        return true;
    // Written before the records go from memory: a failed write leaves nothing believed that the file contradicts.
    if (!append(lines, error))
        return false;
    for (const QString &package : std::as_const(known))
        m_records.remove(package);
    // Two lines die for each package, its "+" and the "-" just written: forgetting three adds 6.
    m_deadLines += known.size() * 2;
    return true;
}

bool TInputLedger::ForgetAll(QString *error)
{
    if (m_records.isEmpty())
        return true;
    // The "*" line has no fields, so its body is just "* "; load() therefore looks at the first
    // character alone.
    if (!append(line('*', QByteArray()), error))
        return false;
    m_deadLines += m_records.size() + 1;
    m_records.clear();
    return true;
}

// Walks both lists side by side, which requires each to be sorted by path in byte order. With a, c
// before and a, b, c now, the walk reaches c against b, finds b the smaller and reports that b was
// added. On unsorted lists, an entry present in both could be reported as removed or added.
QString FirstInputChange(const QList<TInputEntry> &before, const QList<TInputEntry> &now)
{
    // Files before folders: a file added is named as such rather than as its folder's new listing.
    for (const bool folders : { false, true }) {
        qsizetype i = 0;
        qsizetype j = 0;
        // Moves past the entries that belong to the other pass. Links and missing inputs go with
        // the files. A path that turned from a file into a folder is thus seen only in `before`
        // during the first pass, and is reported as removed.
        const auto skip = [folders](const QList<TInputEntry> &list, qsizetype &at) {
            while (at < list.size() && (list.at(at).stat.kind == TEntryKind::Folder) != folders)
                ++at;
        };
        for (;;) {
            skip(before, i);
            skip(now, j);
            if (i >= before.size() && j >= now.size())
                break;
            if (j >= now.size() || (i < before.size() && before.at(i).path < now.at(j).path)) {
                // An input recorded as missing and no longer listed at all is no difference, so it
                // is passed over; the same holds for `now` below.
                if (before.at(i).stat.kind != TEntryKind::Missing)
                    return QStringLiteral("%1 was removed").arg(PathText(before.at(i).path));
                ++i;
                continue;
            }
            if (i >= before.size() || now.at(j).path < before.at(i).path) {
                if (now.at(j).stat.kind != TEntryKind::Missing)
                    return QStringLiteral("%1 was added").arg(PathText(now.at(j).path));
                ++j;
                continue;
            }
            const TInputEntry &a = before.at(i);
            const TInputEntry &b = now.at(j);
            if (!a.SameContent(b)) {
                if (a.stat.kind == TEntryKind::Missing)
                    return QStringLiteral("%1 was added").arg(PathText(b.path));
                if (b.stat.kind == TEntryKind::Missing)
                    return QStringLiteral("%1 was removed").arg(PathText(a.path));
                if (folders)
                    return QStringLiteral("the names in %1 changed").arg(PathText(b.path));
                return QStringLiteral("%1 changed").arg(PathText(b.path));
            }
            ++i;
            ++j;
        }
    }
    return QString();
}

bool TChangeCheck::stampsUnchanged(const TLedgerRecord &record) const
{
    // Recorded at 10 s, the limit is 7 s: an input modified at 8 s, or at exactly 7 s, makes the
    // stamps inconclusive even if they still match.
    const qint64 trusted = record.capturedNs - TInputLedger::RacyMarginNs;
    for (const TInputEntry &entry : record.entries) {
        // Stamps as new as the recording may hide a change made in the same tick.
        if (entry.stat.kind != TEntryKind::Missing
            && (entry.stat.modifiedNs >= trusted || entry.stat.changedNs >= trusted))
            return false;
        if (!(m_finder.Stat(entry.path) == entry.stat))
            return false;
    }
    // A record without inputs proves nothing by its stamps, so it is left to the full capture.
    return !record.entries.isEmpty();
}

TChangeVerdict TChangeCheck::Judge(const QString &package)
{
    TChangeVerdict verdict;
    // Has to come before any comparison: a null hash stands for a folder that could not be read,
    // not for a particular compiler, and so cannot match a record. No capture is handed out here.
    if (m_compiler.IsNull()) {
        verdict.reason = QStringLiteral("always compiled: the compiler folder cannot be read in full");
        return verdict;
    }
    const TLedgerRecord *record = m_ledger.Find(package);
    // The cheap comparisons come first; stampsUnchanged asks the file system about the inputs one
    // by one.
    if (record && record->compiler == m_compiler && record->wine == m_wine && stampsUnchanged(*record)) {
        verdict.unchanged = true;
        return verdict;
    }
    verdict.hashed = true;
    // The first reason that applies is given. `alwaysCompile` stands ahead of the rest so that
    // such a package is compiled even when everything matches its record, and FirstInputChange
    // comes last because it needs a record.
    TPackageCapture capture = m_finder.Capture(package);
    if (!capture.alwaysCompile.isEmpty())
        verdict.reason = QStringLiteral("always compiled: %1").arg(capture.alwaysCompile);
    else if (!record)
        verdict.reason = QStringLiteral("no earlier print in this logs folder");
    else if (record->compiler != m_compiler)
        verdict.reason = QStringLiteral("the compiler changed");
    else if (record->wine != m_wine)
        verdict.reason = QStringLiteral("the Wine command changed");
    else
        verdict.reason = FirstInputChange(record->entries, capture.entries);
    if (verdict.reason.isEmpty()) {
        // Touched, not changed: the new stamps are recorded, so the next check needs no reading.
        verdict.unchanged = true;
        // This replaces the entry that `record` points to, so `record` must not be used
        // afterwards. The verdict does not depend on the write: if it fails, the old record stays
        // in the map.
        m_ledger.Record(package, RecordOf(capture));
        return verdict;
    }
    verdict.capture = std::move(capture);
    return verdict;
}

// Walks the tree with a stack of pending folders instead of recursion. Names enter the hash
// relative to the top folder. Whatever cannot be listed or read makes the result null, which Judge
// answers by compiling, rather than a hash of only part of the folder.
THash128 CompilerFolderHash(const QString &folder)
{
    const QByteArray top = CleanPath(NativeBytes(QDir::fromNativeSeparators(folder)));
    const QList<QByteArray> skipped { NativeBytes(CompilerFolderLockName), QByteArrayLiteral("quarVel.log"),
        QByteArrayLiteral("log.txt") };
    TContentHasher hasher;
    QList<QByteArray> pending { QByteArray() };
    qsizetype seen = 0;
    while (!pending.isEmpty()) {
        const QByteArray relative = pending.takeLast();
        const QByteArray current = relative.isEmpty() ? top : top + '/' + relative;
        QList<QByteArray> names;
        if (!ListFolder(current, names))
            return THash128();
        // The order in which a folder is listed is not fixed, and the hash depends on order;
        // without sorting, the same folder could give different hashes.
        std::sort(names.begin(), names.end());
        for (const QByteArray &name : std::as_const(names)) {
            // Counts names over the whole tree, the skipped ones included. Exactly MaxEntries is
            // still accepted.
            if (++seen > TInputFinder::MaxEntries)
                return THash128();
            // Left out at the top level only: a "log.txt" in a subfolder is hashed like any other
            // file.
            if (relative.isEmpty() && skipped.contains(name))
                continue;
            const QByteArray path = current + '/' + name;
            const QByteArray inside = relative.isEmpty() ? name : relative + '/' + name;
            hasher.AddField(inside);
            TEntryStat stat = StatEntry(path);
            if (stat.kind == TEntryKind::Folder) {
                // The marker makes a folder count by itself, so adding or removing an empty one
                // changes the hash.
                hasher.AddField(QByteArrayLiteral("d"));
                pending << inside;
                continue;
            }
            if (stat.kind == TEntryKind::Link) {
                // The compiler runs whatever the link leads to: its content counts, wherever it is.
                const QByteArray real = RealPath(path);
                // From here on `stat` describes the target, as the read below needs. A link that
                // leads to a folder or to nothing ends the walk with a null hash.
                stat = StatEntry(real);
                if (stat.kind != TEntryKind::File)
                    return THash128();
                // The link's own text counts beside the content, so pointing it at another file
                // with equal bytes still changes the hash.
                hasher.AddField(LinkTarget(path));
                TContentHasher content;
                if (!ReadPlainFile(
                        real, [&content](const char *d, qsizetype n) { content.Add(d, n); }, stat))
                    return THash128();
                hasher.AddField(content.Result().Hex());
                continue;
            }
            if (stat.kind != TEntryKind::File)
                return THash128();
            TContentHasher content;
            if (!ReadPlainFile(
                    path, [&content](const char *d, qsizetype n) { content.Add(d, n); }, stat))
                return THash128();
            hasher.AddField(content.Result().Hex());
        }
    }
    return hasher.Result();
}
