#include "support/FileSearch.h"

#include "platform/DialogSeam.h"
#include "platform/FileSystem.h"
#include "platform/UndecodableNames.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace {

QString notReadyMessage()
{
    return QStringLiteral("Drive is not ready or unavailable.");
}

// Matches names the way the file system matches a file mask: "*" any run of characters, "?" one character,
// letter case ignored, every other character (brackets included) standing for itself. The usual masks ("*.opf",
// "*.err") are a plain suffix test, which keeps a listing of many thousand files cheap.
class TMaskMatcher
{
public:
    explicit TMaskMatcher(const QString &mask)
    {
        const QStringView rest = QStringView(mask).mid(1);
        const bool restIsLiteral = !rest.contains(QLatin1Char('*')) && !rest.contains(QLatin1Char('?'));
        if (mask == QLatin1String("*") || mask == QLatin1String("*.*")) {
            // "*.*" takes every name, also one without a dot, as it always has on the desktop file systems.
            m_kind = EKind::All;
        } else if (mask.startsWith(QLatin1Char('*')) && restIsLiteral) {
            m_kind = EKind::Suffix;
            m_text = rest.toString();
        } else if (!mask.contains(QLatin1Char('*')) && !mask.contains(QLatin1Char('?'))) {
            m_kind = EKind::Exact;
            m_text = mask;
        } else {
            m_kind = EKind::Pattern;
            QString pattern;
            qsizetype literalStart = 0;
            for (qsizetype i = 0; i <= mask.size(); ++i) {
                const bool wildcard
                    = i < mask.size() && (mask.at(i) == QLatin1Char('*') || mask.at(i) == QLatin1Char('?'));
                if (i < mask.size() && !wildcard)
                    continue;
                pattern += QRegularExpression::escape(QStringView(mask).mid(literalStart, i - literalStart));
                if (wildcard)
                    pattern += mask.at(i) == QLatin1Char('*') ? QStringLiteral(".*") : QStringLiteral(".");
                literalStart = i + 1;
            }
            m_pattern = QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
            m_pattern.optimize();
        }
    }

    bool Matches(const QString &name) const
    {
        switch (m_kind) {
        case EKind::All:
            return true;
        case EKind::Suffix:
            return name.endsWith(m_text, Qt::CaseInsensitive);
        case EKind::Exact:
            return name.compare(m_text, Qt::CaseInsensitive) == 0;
        case EKind::Pattern:
            return m_pattern.match(name).hasMatch();
        }
        return false;
    }

private:
    enum class EKind
    {
        All,
        Suffix,
        Exact,
        Pattern
    };
    EKind m_kind = EKind::All;
    QString m_text;
    QRegularExpression m_pattern;
};

struct TEntry
{
    QString key; // the name case-folded, for ordering
    QString name;
    bool link = false; // a symbolic link or junction: the one kind of folder that may lead elsewhere
};

struct TListing
{
    QList<TEntry> files; // plain files whose names match the mask
    QList<TEntry> folders; // subfolders, without "." and ".."
    qsizetype unnamable = 0; // matching files and subfolders whose names are no text here (see listFolder)
    QList<QByteArray> unnamableFiles; // the paths of the matching files among them and below such subfolders
};

#ifdef Q_OS_WIN
// The listing leaves out hidden entries by itself but has no word for the system attribute.
bool isSystemEntry(const QFileInfo &info)
{
    const DWORD attributes = GetFileAttributesW(qUtf16Printable(QDir::toNativeSeparators(info.filePath())));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_SYSTEM) != 0;
}
#else
// Here the system entries are the special files (fifos, sockets, devices), which the listing already leaves out.
bool isSystemEntry(const QFileInfo &)
{
    return false;
}
#endif

// Listing order on most file systems here is arbitrary (hash order), so each folder's entries are put in order of
// name, ignoring case as the desktop file systems do, with exact spelling breaking ties so the order is stable.
// The folded names are made once per entry rather than inside every comparison, and the entries carry no file
// information, so sorting a folder of many thousand files moves little.
bool byName(const TEntry &a, const TEntry &b)
{
    return a.key != b.key ? a.key < b.key : a.name < b.name;
}

// One pass over the folder's entries. Leaving out QDir::Hidden drops hidden entries; leaving out QDir::System drops
// fifos, sockets, devices and dangling links. The entry types come with the listing, so only a link costs a
// look at its target here; the size and time of a matching file are read when its record is made.
TListing listFolder(const QString &here, const TMaskMatcher &mask, bool withFolders, bool countUnnamable)
{
    TListing listing;
    // Entries whose names are no text in the local encoding are not listed at all: no name reaches them, and none
    // could be passed to anyone. Counted on request, so that the caller can say what was left out.
    if (countUnnamable) {
        TUndecodableEntries unnamable = FindUndecodableEntries(
            here, [&mask](const QString &name) { return mask.Matches(name); }, withFolders);
        listing.unnamable = unnamable.count;
        listing.unnamableFiles = std::move(unnamable.files);
    }
    const QDir::Filters filters = withFolders ? QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot : QDir::Files;
    QDirIterator it(here, filters);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        QString name = info.fileName();
        if (info.isDir()) {
            if (withFolders && !isSystemEntry(info))
                listing.folders.append(
                    { name.toCaseFolded(), std::move(name), info.isSymbolicLink() || info.isJunction() });
        } else if (info.isFile() && mask.Matches(name) && !isSystemEntry(info)) {
            listing.files.append({ name.toCaseFolded(), std::move(name), false });
        }
    }
    std::sort(listing.files.begin(), listing.files.end(), byName);
    std::sort(listing.folders.begin(), listing.folders.end(), byName);
    return listing;
}

// Days since 1899-12-30 with the time of day as the fraction, from a moment in milliseconds since 1970 local time.
// Packed file times hold even seconds only, so the seconds are rounded down to even. Before 1899-12-30 the whole
// days count backwards while the time of day still counts forward from midnight, as date-times of this kind do.
double timeStampOf(qint64 localMSecs)
{
    constexpr qint64 msecsPerDay = 86400000;
    constexpr qint64 daysFrom1899To1970 = 25569;
    qint64 days = localMSecs / msecsPerDay;
    qint64 msecsOfDay = localMSecs % msecsPerDay;
    if (msecsOfDay < 0) {
        --days;
        msecsOfDay += msecsPerDay;
    }
    days += daysFrom1899To1970;
    qint64 seconds = msecsOfDay / 1000;
    seconds -= seconds % 2;
    const double fraction = static_cast<double>(seconds) / 86400.0;
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

// Appends the records of one folder's files.
void appendRecords(const QList<TEntry> &files, const QString &here, const QTimeZone &zone, QList<TFoundFile> &result)
{
    for (const TEntry &file : files) {
        TFoundFile record;
        record.FileName = file.name;
        record.Folder = here;
        // One status read gives both size and time: QFile reads it for the size and keeps the times from that read
        // (asking for the time first would read twice). The time goes to local time through a zone fetched once per
        // search, since QFileInfo's local times look the zone setting up again for every file, which costs about a
        // third of a search of many thousand files.
        QFile reader(here + file.name);
        // Only the low 32 bits of the size are kept: a 4 GiB + 5 bytes file holds 5, as the listing's low word does.
        record.Size = static_cast<qint32>(static_cast<quint32>(static_cast<quint64>(reader.size()) & 0xFFFFFFFFu));
        const QDateTime written = reader.fileTime(QFileDevice::FileModificationTime);
        if (written.isValid()) {
            const qint64 offsetMSecs = static_cast<qint64>(zone.isValid() ? zone.offsetFromUtc(written) : 0) * 1000;
            record.TimeStamp = timeStampOf(written.toMSecsSinceEpoch() + offsetMSecs);
        }
        result.append(std::move(record));
    }
}

// The folder as the records will name it: native separators, made absolute (the search moves the current
// directory, so a relative folder would name another place once it has), ending in one separator.
QString searchFolder(const QString &folder)
{
    if (folder.isEmpty())
        return folder;
    QString native = QDir::toNativeSeparators(folder);
    if (QDir::isRelativePath(native))
        native = QDir::toNativeSeparators(QDir::current().absoluteFilePath(native));
    return IncludeTrailingPathDelimiter(native);
}

bool enterFolder(const QString &here)
{
    if (!here.isEmpty() && QDir::setCurrent(here))
        return true;
    Dialogs().Information(notReadyMessage());
    return false;
}

// Folders already walked are known by their real path, so a link leading back into the tree is not followed
// round and round, and a folder reached twice is listed once. On Windows the names ignore case.
QString visitKey(const QString &realPath)
{
#ifdef Q_OS_WIN
    return realPath.toCaseFolded();
#else
    return realPath;
#endif
}

QString realPathOf(const QString &path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? QDir::fromNativeSeparators(path) : real;
}

// Hands one folder's matching files on: as records appended to a result list, or as names to a caller's sink.
using TDeliver = std::function<void(const QString &here, const QList<TEntry> &files)>;

struct TScan
{
    const TMaskMatcher &mask;
    bool countUnnamable;
    const TDeliver &deliver;
    const std::function<void(const QString &)> &status;
    const bool &stop;
    qsizetype found = 0; // files delivered so far, with any records the result list held before the search
    qsizetype unnamable = 0; // entries left out for names that are no text
    QList<QByteArray> unnamableFiles;
    QSet<QString> visited;
};

// Walks one folder of the tree. The walk goes by full paths and never moves the current directory: a command run
// from the event processing below may move it (another folder import does), and that must not send this walk
// elsewhere. A subfolder that cannot be read (removed meanwhile, no access) simply lists nothing.
void ScanFolderTree(TScan &scan, const QString &here, const QString &realHere)
{
    const TListing listing = listFolder(here, scan.mask, true, scan.countUnnamable);
    scan.unnamable += listing.unnamable;
    scan.unnamableFiles << listing.unnamableFiles;
    if (!scan.stop && !listing.files.isEmpty()) {
        scan.deliver(here, listing.files);
        scan.found += listing.files.size();
    }
    for (const TEntry &sub : listing.folders) {
        // The flag is set by a command run from the event processing, here or deeper in the tree; once it is,
        // no further subfolder is approached.
        if (scan.stop)
            return;
        if (scan.status) {
            scan.status(here + QStringLiteral("\r\n\r\nFiles scanned: ") + QString::number(scan.found));
        }
        // Keeps the window painted and lets other commands (and a stop request) run during a long walk.
        QCoreApplication::processEvents();
        if (scan.stop)
            return;
        // Only a link can lead somewhere else; any other subfolder's real path follows from its parent's.
        QString realSub;
        const QString path = here + sub.name + PathDelimiter();
        if (sub.link) {
            realSub = QFileInfo(path).canonicalFilePath();
            if (realSub.isEmpty())
                continue;
        } else {
            realSub
                = realHere.endsWith(QLatin1Char('/')) ? realHere + sub.name : realHere + QLatin1Char('/') + sub.name;
        }
        const QString key = visitKey(realSub);
        if (scan.visited.contains(key))
            continue;
        scan.visited.insert(key);
        ScanFolderTree(scan, path, realSub);
    }
}

// The search of both entry points, FindFiles (not `recursive`) and FindFilesRecursive.
/// Returns the number of matching files and subfolders left out because their names are no text.
qsizetype search(const QString &folder, const QString &mask, bool recursive, const TDeliver &deliver, qsizetype before,
    const std::function<void(const QString &)> &status, const bool &stop, bool countUnnamable,
    QList<QByteArray> *unnamableFiles = nullptr)
{
    const QString here = searchFolder(folder);
    if (!recursive) {
        // A folder that cannot be entered is still listed by its full path: the listing does not depend on the
        // current directory, and finds nothing when the folder is gone.
        enterFolder(here);
        if (here.isEmpty())
            return 0;
        const TListing listing = listFolder(here, TMaskMatcher(mask), false, countUnnamable);
        if (!listing.files.isEmpty())
            deliver(here, listing.files);
        if (unnamableFiles)
            *unnamableFiles << listing.unnamableFiles;
        return listing.unnamable;
    }
    if (!enterFolder(here))
        return 0;
    const TMaskMatcher matcher(mask);
    TScan scan { matcher, countUnnamable, deliver, status, stop, before, 0, {}, {} };
    const QString realHere = realPathOf(here);
    scan.visited.insert(visitKey(realHere));
    ScanFolderTree(scan, here, realHere);
    // The program expects to stand in the searched folder afterwards (the compiler is started there), whatever a
    // command run during the walk did to the current directory.
    QDir::setCurrent(here);
    if (unnamableFiles)
        *unnamableFiles << scan.unnamableFiles;
    return scan.unnamable;
}

TDeliver recordsInto(QList<TFoundFile> &result)
{
    return [&result, zone = QTimeZone::systemTimeZone()](
               const QString &here, const QList<TEntry> &files) { appendRecords(files, here, zone, result); };
}

} // namespace

void FindFiles(const QString &folder, const QString &mask, QList<TFoundFile> &result)
{
    const bool stop = false;
    search(folder, mask, false, recordsInto(result), result.size(), {}, stop, false);
}

void FindFilesRecursive(const QString &folder, const QString &mask, QList<TFoundFile> &result,
    const std::function<void(const QString &)> &status, const bool &stop)
{
    search(folder, mask, true, recordsInto(result), result.size(), status, stop, false);
}

qsizetype FindFileNames(const QString &folder, const QString &mask, bool recursive, const TFolderFiles &found,
    const std::function<void(const QString &)> &status, const bool &stop, QList<QByteArray> *unnamableFiles)
{
    const TDeliver names = [&found](const QString &here, const QList<TEntry> &files) {
        QStringList fileNames;
        fileNames.reserve(files.size());
        for (const TEntry &file : files)
            fileNames.append(file.name);
        found(here, fileNames);
    };
    return search(folder, mask, recursive, names, 0, status, stop, true, unnamableFiles);
}
