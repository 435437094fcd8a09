#include "logs/ErrorLogNames.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

namespace {

// The names are read again once they are this old, or this many times as old as reading them took, whichever is
// longer: a folder of very many error logs is not read more often than its size warrants. Measured against the
// program's own work, not the clock's: a print run spends some nine tenths of its time waiting for compilers, so
// reading 10,000 names every fifty times their cost added about a tenth to the program's own processor time per
// package; at five hundred times, about a hundredth.
constexpr qint64 RereadAfterMs = 2000;
constexpr qint64 RereadCostFactor = 500;
// A change of this program's own is taken into the names when it comes this soon after a look at the folder: the
// changes of one package (its error log, the index) come within milliseconds of the look that preceded them.
constexpr qint64 OwnChangeWithinMs = 1000;

QLatin1String extension()
{
    return QLatin1String(".err");
}

/// `name` with each character case-folded on its own, as a comparison ignoring letter case folds them.
QString folded(QStringView name)
{
    QString out(name.size(), Qt::Uninitialized);
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    qsizetype length = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        if (c < 0x80) {
            to[length++] = static_cast<char16_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), name[++i].unicode());
        // Folding keeps a character within its plane, so the folded name is never longer.
        c = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(c)) {
            to[length++] = QChar::highSurrogate(c);
            to[length++] = QChar::lowSurrogate(c);
        } else {
            to[length++] = static_cast<char16_t>(c);
        }
    }
    out.truncate(length);
    return out;
}

/// A file name as the system gives it, read as Qt reads file names.
QString nativeName(const std::filesystem::path &name)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(name.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(name.native()));
#endif
}

} // namespace

TErrorLogNames::TErrorLogNames(QString folder)
    : m_folder(std::move(folder))
{
}

TErrorLogWork TErrorLogWork::operator+(const TErrorLogWork &more) const
{
    return { FolderListings + more.FolderListings, AgedListings + more.AgedListings, IndexReads + more.IndexReads,
        FilesOpened + more.FilesOpened, Lookups + more.Lookups };
}

TErrorLogWork TErrorLogWork::operator-(const TErrorLogWork &earlier) const
{
    return { FolderListings - earlier.FolderListings, AgedListings - earlier.AgedListings,
        IndexReads - earlier.IndexReads, FilesOpened - earlier.FilesOpened, Lookups - earlier.Lookups };
}

qint64 TErrorLogNames::Listings() const
{
    return m_listings + m_agedListings;
}

TErrorLogWork TErrorLogNames::Work() const
{
    return { m_listings, m_agedListings, m_indexReads, m_filesOpened, m_lookups };
}

void TErrorLogNames::CountIndexRead()
{
    ++m_indexReads;
}

void TErrorLogNames::CountFileOpened()
{
    ++m_filesOpened;
}

std::filesystem::path TErrorLogNames::folderPath() const
{
    std::filesystem::path path((m_folder.isEmpty() ? QStringLiteral(".") : m_folder).toStdU16String());
    // Named without its final separator: on Windows the standard library reads a folder's time through the C
    // run-time, which finds no folder by a path that ends in one, and the names would be read at every look. A root
    // keeps its separator, which is what names it.
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    return path;
}

std::optional<TErrorLogNames::TStamp> TErrorLogNames::stamp() const
{
    std::error_code error;
    const auto time = std::filesystem::last_write_time(folderPath(), error);
    if (error)
        return std::nullopt;
    return std::chrono::duration_cast<TStamp>(time.time_since_epoch());
}

bool TErrorLogNames::current(bool &aged)
{
    const std::optional<TStamp> now = stamp();
    const qint64 maxAge = std::max(RereadAfterMs, RereadCostFactor * m_readFor / 1000000);
    const bool unchanged = now && m_stamp && *now == *m_stamp && m_read.isValid();
    aged = unchanged && m_read.elapsed() >= maxAge;
    m_checked = unchanged && !aged;
    m_checkedAt.start();
    return m_checked;
}

void TErrorLogNames::list(bool aged)
{
    QElapsedTimer timer;
    timer.start();
    const std::optional<TStamp> before = stamp();
    m_names.clear();
    // Read with the standard library rather than QDirIterator, which makes a file information object for every
    // entry: a folder of ten thousand error logs is read in a tenth of the time. Files of every kind count (also
    // hidden ones and special files), folders do not.
    std::error_code error;
    for (std::filesystem::directory_iterator it(folderPath(), error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->is_directory(typeError))
            continue;
        const QString name = nativeName(it->path().filename());
        if (name.endsWith(extension(), Qt::CaseInsensitive))
            m_names[folded(name)].append(name);
    }
    // A change while the folder was read may or may not be in what was read: such names stand for no time of the
    // folder, and are read again at the next look.
    const std::optional<TStamp> after = stamp();
    m_stamp = before && after && *before == *after ? before : std::nullopt;
    m_checked = m_stamp.has_value();
    m_checkedAt.start();
    m_read.start();
    m_readFor = timer.nsecsElapsed();
    ++(aged ? m_agedListings : m_listings);
}

QString TErrorLogNames::spelling(const QString &entry, const QString &fileName) const
{
    const auto found = m_names.constFind(folded(fileName));
    if (found == m_names.cend())
        return {};
    QStringList names = *found;
    std::sort(names.begin(), names.end());
    // The entry was made from the file's own name by dropping its extension, so a file whose name before the
    // extension is the entry exactly is the one it stands for (Book for Book.ERR even when book.err exists too);
    // failing that, any spelling will do.
    QString anyCase;
    for (const QString &name : std::as_const(names)) {
        if (name.size() != fileName.size())
            continue;
        if (QStringView(name).first(entry.size()) == entry)
            return name;
        if (anyCase.isEmpty() && name.compare(fileName, Qt::CaseInsensitive) == 0)
            anyCase = name;
    }
    return anyCase;
}

QString TErrorLogNames::PathOf(const QString &entry)
{
    const QMutexLocker lock(&m_mutex);
    ++m_lookups;
    const QString fileName = entry + extension();
    bool aged = false;
    const bool held = current(aged);
    if (QFileInfo::exists(m_folder + fileName))
        return m_folder + fileName;
    // Only on a file system that tells letter case apart.
    if (!held)
        list(aged);
    QString name = spelling(entry, fileName);
    if (held && !name.isEmpty() && !QFileInfo::exists(m_folder + name)) {
        // Removed within the resolution of the folder's time: read it again.
        list(false);
        name = spelling(entry, fileName);
    }
    return m_folder + (name.isEmpty() ? fileName : name);
}

void TErrorLogNames::Changed(const QString &fileName, bool exists)
{
    const QMutexLocker lock(&m_mutex);
    // Long after a look, or after one that found the names out of date, the folder may have changed since in
    // ways not known here: its time, moved on, has the names read again at the next look.
    if (!m_checked || m_checkedAt.elapsed() > OwnChangeWithinMs)
        return;
    if (fileName.endsWith(extension(), Qt::CaseInsensitive)) {
        const QString key = folded(fileName);
        QStringList &names = m_names[key];
        names.removeAll(fileName);
        if (exists)
            names.append(fileName);
        if (names.isEmpty())
            m_names.remove(key);
    }
    m_stamp = stamp();
    m_checked = m_stamp.has_value();
}

TErrorLogNames &ErrorLogNames(const QString &folder)
{
    static QMutex mutex;
    static std::map<QString, std::unique_ptr<TErrorLogNames>> names;
    const QMutexLocker lock(&mutex);
    std::unique_ptr<TErrorLogNames> &found = names[folder];
    if (!found)
        found = std::make_unique<TErrorLogNames>(folder);
    return *found;
}
