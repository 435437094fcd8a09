#include "logs/ErrorLogIndex.h"

#include "logs/ErrorLogNames.h"
#include "logs/ErrorLogs.h"
#include "platform/FileError.h"
#include "platform/RegularFile.h"
#include "platform/StringList.h"
#include "support/PackageName.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <map>
#include <memory>

namespace {

// A file that has gathered this many more lines than it has records is written anew when it is next read.
constexpr qint64 deadLinesBeforeCompaction = 1000;

// The largest index read: a line is a few hundred bytes, so this holds millions of error logs.
constexpr qint64 IndexSizeLimit = qint64 { 1 } << 30;

QString entryKey(const QString &entry)
{
    return entry.toCaseFolded();
}

QString pathKey(const QString &path)
{
#ifdef Q_OS_WIN
    // The same file, whatever the letter case or the separators it is spelled with.
    return QDir::fromNativeSeparators(path).toCaseFolded();
#else
    return path;
#endif
}

bool sameText(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray escaped(const QString &field)
{
    QByteArray bytes = field.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : std::as_const(bytes)) {
        switch (c) {
        case '%':
            out += "%25";
            break;
        case '\t':
            out += "%09";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString unescaped(QByteArrayView field)
{
    // Every "%" in the file starts an escape of our own, so the general decoding is the exact inverse.
    if (!field.contains('%'))
        return QString::fromUtf8(field);
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field.toByteArray()));
}

QByteArray recordLine(const QString &entry, const QString &path)
{
    return escaped(entry) + '\t' + escaped(path) + "\r\n";
}

/// The names of the folders of `path`, the nearest first.
QStringList folderNames(const QString &path)
{
    QStringList parts = QDir::fromNativeSeparators(path).split(QLatin1Char('/'));
    parts.removeLast();
    std::reverse(parts.begin(), parts.end());
    return parts;
}

/// Whether `name` can stand inside an error log's file name on any system the program runs on.
bool usableInFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    return std::none_of(
        name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x20 || forbidden.contains(c); });
}

/// Whether `entry` is `name` with a distinguishing part in brackets, as EntryFor makes them.
bool isDistinguished(const QString &entry, const QString &name)
{
    return entry.size() > name.size() + 3 && entry.startsWith(name, Qt::CaseInsensitive)
        && QStringView(entry).mid(name.size(), 2) == u" (" && entry.endsWith(QLatin1Char(')'));
}

// An error log's name must fit the file system: at most 255 bytes here (UTF-8), 255 UTF-16 units on Windows, which a
// name of 255 UTF-8 bytes never exceeds. An entry longer than that keeps its beginning and ends in "~" and eight
// hexadecimal digits of a hash of the whole entry, so that entries alike in their first 240 bytes stay apart.
constexpr qsizetype longestEntryBytes = 255 - 4; // room for ".err"
constexpr qsizetype hashPartLength = 9; // "~" and eight digits

QString fitted(const QString &entry)
{
    const QByteArray bytes = entry.toUtf8();
    if (bytes.size() <= longestEntryBytes)
        return entry;
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(8));
    const qsizetype room = longestEntryBytes - hashPartLength;
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < entry.size()) {
        const bool pair
            = entry.at(end).isHighSurrogate() && end + 1 < entry.size() && entry.at(end + 1).isLowSurrogate();
        const char16_t c = entry.at(end).unicode();
        const qsizetype length = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (used + length > room)
            break;
        used += length;
        end += pair ? 2 : 1;
    }
    QString head = entry.left(end);
    // Windows drops dots and blanks that end a name.
    while (head.endsWith(QLatin1Char(' ')) || head.endsWith(QLatin1Char('.')))
        head.chop(1);
    return head + QLatin1Char('~') + hash;
}

/// Whether `entry` is an entry that `fitted` shortened from one beginning with `name`.
bool isShortened(const QString &entry, const QString &name)
{
    if (entry.size() <= hashPartLength || entry.at(entry.size() - hashPartLength) != QLatin1Char('~'))
        return false;
    const QStringView head = QStringView(entry).first(entry.size() - hashPartLength);
    return QStringView(name).startsWith(head, Qt::CaseInsensitive) || head.startsWith(name, Qt::CaseInsensitive);
}

bool errorLogExists(const QString &folder, const QString &entry)
{
    return QFileInfo::exists(ErrorLogPath(folder, entry));
}

} // namespace

QString ErrorLogIndexPath(const QString &folder)
{
    return folder + QStringLiteral("Zembrix.index");
}

TErrorLogIndex::TErrorLogIndex(const QString &folder)
    : m_folder(folder)
    , m_file(ErrorLogIndexPath(folder))
{
}

void TErrorLogIndex::carryOver()
{
    // Earlier versions kept the index as "Zembrix.errors". On Windows its short name is ZEMBRI~1.ERR, which a
    // "del *.err" typed in the program folder matches; the new name's short name ends in .IND. An index under the
    // old name becomes the index under the new one, once: renamed, or copied when it cannot be renamed (open in
    // another program). A folder that allows neither keeps it as it is; the index then starts empty.
    const QString old = m_folder + QStringLiteral("Zembrix.errors");
    if (QFileInfo::exists(m_file) || !QFileInfo::exists(old))
        return;
    if (!QFile::rename(old, m_file) && QFile::copy(old, m_file))
        QFile::remove(old);
}

void TErrorLogIndex::Refresh()
{
    if (!m_carriedOver) {
        m_carriedOver = true;
        carryOver();
    }
    const QFileInfo info(m_file);
    if (!info.exists()) {
        if (m_size != 0) {
            m_byEntry.clear();
            m_byPath.clear();
            m_size = 0;
            m_modified = {};
            m_validEnd = 0;
            m_lines = 0;
        }
        return;
    }
    if (info.size() == m_size && info.lastModified() == m_modified)
        return;
    load();
}

void TErrorLogIndex::load()
{
    TErrorLogNames &names = ErrorLogNames(m_folder);
    names.CountIndexRead();
    names.CountFileOpened();
    // Read whole and closed before a compaction puts a new file in its place: Windows refuses to replace a file that
    // is open. Only a regular file, of a sane size: a pipe or a device put in its place must not hang or fill memory.
    QByteArray bytes;
    const QString why = ReadRegularFile(m_file, IndexSizeLimit, bytes);
    if (!why.isEmpty())
        throw EFileError(CannotOpenMessage(m_file, why));
    const QFileInfo info(m_file);

    m_byEntry.clear();
    m_byPath.clear();
    m_lines = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf('\n', start);
        // A last line without its line break was cut short by a crash: not a record.
        if (end < 0)
            break;
        QByteArrayView line = QByteArrayView(bytes).sliced(start, end - start);
        start = end + 1;
        ++m_lines;
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype tab = line.indexOf('\t');
        if (tab <= 0)
            continue;
        const QString entry = unescaped(line.first(tab));
        const QString path = unescaped(line.sliced(tab + 1));
        if (path.isEmpty())
            drop(entryKey(entry));
        else
            remember(entry, path);
    }
    m_validEnd = start;
    m_size = bytes.size();
    m_modified = info.lastModified();
    if (m_lines - Count() >= deadLinesBeforeCompaction)
        compact();
}

void TErrorLogIndex::compact()
{
    QList<const TLine *> lines;
    lines.reserve(m_byEntry.size());
    for (const TLine &line : std::as_const(m_byEntry))
        lines.append(&line);
    std::sort(lines.begin(), lines.end(), [](const TLine *a, const TLine *b) { return a->entry < b->entry; });
    QByteArray bytes;
    for (const TLine *line : std::as_const(lines))
        bytes += recordLine(line->entry, line->path);
    // Written whole beside the old file and put in its place only when complete. Should that fail, the old file
    // serves as it is: it is only longer.
    TErrorLogNames &names = ErrorLogNames(m_folder);
    names.CountFileOpened();
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return;
    names.Changed(m_file.mid(m_folder.size()), true);
    const QFileInfo info(m_file);
    m_size = bytes.size();
    m_modified = info.lastModified();
    m_validEnd = m_size;
    m_lines = Count();
}

void TErrorLogIndex::append(const QByteArray &line)
{
    TErrorLogNames &names = ErrorLogNames(m_folder);
    names.CountFileOpened();
    QFile file(m_file);
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered))
        throw EFileError::CannotCreate(m_file);
    // A line cut short by a crash goes before the next one is added, so the two never run together.
    if (m_size > m_validEnd && !file.resize(m_validEnd))
        throw EFileError::CannotCreate(m_file);
    // One write: a crash either adds the whole line or leaves a line without its line break, which is ignored.
    if (file.write(line) != line.size()) {
        file.resize(m_validEnd);
        throw EFileError::CannotCreate(m_file);
    }
    file.close();
    // The first line makes the file: the folder's names hear of it, so that they need not be read again.
    names.Changed(m_file.mid(m_folder.size()), true);
    m_validEnd += line.size();
    m_size = m_validEnd;
    m_modified = QFileInfo(m_file).lastModified();
    ++m_lines;
}

void TErrorLogIndex::remember(const QString &entry, const QString &path)
{
    const QString key = entryKey(entry);
    drop(key);
    m_byEntry.insert(key, TLine { entry, path });
    m_byPath[pathKey(path)].append(key);
}

void TErrorLogIndex::drop(const QString &key)
{
    const auto found = m_byEntry.constFind(key);
    if (found == m_byEntry.cend())
        return;
    const QString path = pathKey(found->path);
    m_byEntry.erase(found);
    auto entries = m_byPath.find(path);
    if (entries != m_byPath.end()) {
        entries->removeOne(key);
        if (entries->isEmpty())
            m_byPath.erase(entries);
    }
}

QString TErrorLogIndex::PackageOf(const QString &entry) const
{
    const auto found = m_byEntry.constFind(entryKey(entry));
    return found == m_byEntry.cend() ? QString() : found->path;
}

QString TErrorLogIndex::EntryCalled(const QString &entry) const
{
    return m_byEntry.value(entryKey(entry)).entry;
}

QStringList TErrorLogIndex::EntriesOf(const QString &packagePath) const
{
    QStringList entries;
    for (const QString &key : m_byPath.value(pathKey(packagePath)))
        entries.append(m_byEntry.value(key).entry);
    return entries;
}

std::optional<QString> TErrorLogIndex::heldAgainst(const QString &entry, const QString &packagePath,
    const std::function<bool(const QString &entry)> &unindexedLog, const TAssumedEntries &assumed) const
{
    if (const auto taken = assumed.constFind(entryKey(entry));
        taken != assumed.cend() && pathKey(*taken) != pathKey(packagePath))
        return *taken;
    const auto found = m_byEntry.constFind(entryKey(entry));
    if (found == m_byEntry.cend()) {
        if (unindexedLog && unindexedLog(entry))
            return QString();
        return std::nullopt;
    }
    if (pathKey(found->path) == pathKey(packagePath))
        return std::nullopt;
    // A line whose error log is gone (deleted by hand, or a crash between deleting it and forgetting the line)
    // holds nothing: the file system is the store, and the line is replaced by the next record.
    if (!errorLogExists(m_folder, found->entry))
        return std::nullopt;
    return found->path;
}

QString TErrorLogIndex::EntryFor(
    const QString &packagePath, const std::function<bool(const QString &entry)> &unindexedLog) const
{
    return entryFor(packagePath, unindexedLog, {});
}

QStringList TErrorLogIndex::EntriesFor(const QStringList &packagePaths) const
{
    QStringList entries;
    TAssumedEntries assumed;
    for (const QString &path : packagePaths) {
        entries << entryFor(path, {}, assumed);
        assumed.insert(entryKey(entries.constLast()), path);
    }
    return entries;
}

QString TErrorLogIndex::entryFor(const QString &packagePath,
    const std::function<bool(const QString &entry)> &unindexedLog, const TAssumedEntries &assumed) const
{
    const QString name = PackageName(packagePath);
    // The package's own entry, so that each failure replaces its previous log instead of adding a second one.
    for (const QString &own : EntriesOf(packagePath)) {
        if (sameText(own, name) || isDistinguished(own, name) || isShortened(own, name))
            return own;
    }
    const std::optional<QString> held = heldAgainst(fitted(name), packagePath, unindexedLog, assumed);
    if (!held)
        return fitted(name);
    const QString &holder = *held;

    // The nearest folder that tells the two packages apart: for ".../Book Two/OEBPS/content.opf" against
    // ".../Book One/OEBPS/content.opf" that is "Book Two", not the "OEBPS" they share.
    const QStringList folders = folderNames(packagePath);
    const QStringList holderFolders = folderNames(holder);
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const QString &folder = folders.at(i);
        if (!usableInFileName(folder) || (i < holderFolders.size() && sameText(folder, holderFolders.at(i))))
            continue;
        const QString entry = fitted(name + QStringLiteral(" (") + folder + QLatin1Char(')'));
        if (!heldAgainst(entry, packagePath, unindexedLog, assumed))
            return entry;
    }
    // Paths that differ only in letter case, or names that are the same in one folder ("book.opf", "book").
    for (int number = 2;; ++number) {
        const QString entry = fitted(name + QStringLiteral(" (%1)").arg(number));
        if (!heldAgainst(entry, packagePath, unindexedLog, assumed))
            return entry;
    }
}

void TErrorLogIndex::Record(const QString &entry, const QString &packagePath)
{
    const auto found = m_byEntry.constFind(entryKey(entry));
    if (found != m_byEntry.cend() && found->entry == entry && found->path == packagePath)
        return;
    append(recordLine(entry, packagePath));
    remember(entry, packagePath);
}

void TErrorLogIndex::Forget(const QString &entry)
{
    const QString key = entryKey(entry);
    const auto found = m_byEntry.constFind(key);
    if (found == m_byEntry.cend())
        return;
    append(escaped(found->entry) + "\t\r\n");
    drop(key);
}

TErrorLogIndex &ErrorLogIndex(const QString &folder)
{
    static std::map<QString, std::unique_ptr<TErrorLogIndex>> indexes;
    std::unique_ptr<TErrorLogIndex> &index = indexes[folder];
    if (!index)
        index = std::make_unique<TErrorLogIndex>(folder);
    index->Refresh();
    return *index;
}

TKeptErrorLog KeepErrorLog(
    const QString &folder, const QString &packagePath, QStringList lines, const TListedSpelling &listed)
{
    TErrorLogIndex &index = ErrorLogIndex(folder);
    TKeptErrorLog kept;
    kept.Entry = index.EntryFor(packagePath);
    if (listed)
        kept.Entry = listed(kept.Entry);
    // The entry's own file, whatever the letter case of its name on disk, so that a failure differing from an
    // earlier one only in case replaces that log instead of leaving a second file beside it.
    kept.Path = ErrorLogPath(folder, kept.Entry);
    ErrorLogNames(folder).CountFileOpened();
    TStringList(std::move(lines)).SaveToFile(kept.Path);
    ErrorLogNames(folder).Changed(kept.Path.mid(folder.size()), true);
    // After the file: a crash in between leaves a log without a known package, never a line without its log.
    index.Record(kept.Entry, packagePath);
    return kept;
}

QStringList ClearErrorLogsOf(const QString &folder, const QString &packagePath)
{
    QStringList cleared;
    try {
        TErrorLogIndex &index = ErrorLogIndex(folder);
        for (const QString &entry : index.EntriesOf(packagePath)) {
            // The line goes first: a crash in between leaves a log without a known package, which is listed and
            // kept as any such log is, never a line whose log is gone.
            index.Forget(entry);
            const QString path = ErrorLogPath(folder, entry);
            if (QFile::remove(path)) {
                ErrorLogNames(folder).Changed(path.mid(folder.size()), false);
            } else if (QFileInfo::exists(path)) {
                index.Record(entry, packagePath);
                continue;
            }
            cleared.append(entry);
        }
    } catch (const EFileError &) {
        // A compile that succeeded is not turned into a fault over the cleaning up: the logs not yet cleared stay,
        // as they would without the index.
    }
    return cleared;
}

QStringList ErrorLogEntriesFor(const QString &folder, const QStringList &packagePaths)
{
    try {
        return ErrorLogIndex(folder).EntriesFor(packagePaths);
    } catch (const EFileError &) {
        QStringList names;
        for (const QString &path : packagePaths)
            names << PackageName(path);
        return names;
    }
}

QString ErrorLogPackage(const QString &folder, const QString &entry)
{
    try {
        return ErrorLogIndex(folder).PackageOf(entry);
    } catch (const EFileError &) {
        return {};
    }
}

void ForgetDeletedErrorLog(const QString &folder, const QString &entry)
{
    try {
        TErrorLogIndex &index = ErrorLogIndex(folder);
        // Checked under the spellings the list and the index know, not by a search of the folder ignoring case:
        // deleting thousands of logs must not read the folder once for each. Should the file live on under yet
        // another spelling, it is simply a log without a line from now on.
        const QString recorded = index.EntryCalled(entry);
        if (recorded.isEmpty() || QFileInfo::exists(folder + entry + QLatin1String(".err"))
            || QFileInfo::exists(folder + recorded + QLatin1String(".err")))
            return;
        index.Forget(entry);
    } catch (const EFileError &) {
        // The line stays; with its log gone it holds the entry against nobody.
    }
}
