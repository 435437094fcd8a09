#include "queue/PackageDrop.h"

#include "platform/FileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <vector>

namespace {

// What a path is, as far as the package list cares.
enum class TPathKind
{
    Missing, ///< nothing there (or a link that leads nowhere)
    Folder,
    File, ///< a regular file, or a link to one
    Special, ///< a pipe, socket or device
};

// From this many paths in one folder on, the folder is listed once instead of testing each path by itself: a file
// manager's selection of thousands of files comes from one folder, and one listing costs far less than a look-up
// per file.
constexpr qsizetype ListFolderFrom = 32;

bool isPackageName(const QString &path)
{
    return path.endsWith(QLatin1String(".opf"), Qt::CaseInsensitive);
}

TPathKind kindOf(const QFileInfo &info)
{
    if (info.isDir())
        return TPathKind::Folder;
    if (info.isFile())
        return TPathKind::File;
    return info.exists() ? TPathKind::Special : TPathKind::Missing;
}

QString localPath(const QUrl &url)
{
    return url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : QString();
}

/// The kind of every entry of `folder`, by name, from one listing.
QHash<QString, TPathKind> listFolder(const QString &folder)
{
    QHash<QString, TPathKind> kinds;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo info = entries.fileInfo();
        kinds.insert(info.fileName(), kindOf(info));
    }
    return kinds;
}

/// The kind of each of `paths` (empty ones are Missing), folders shared by many of them listed once.
std::vector<TPathKind> kindsOf(const std::vector<QString> &paths)
{
    QHash<QString, qsizetype> perFolder;
    for (const QString &path : paths) {
        if (!path.isEmpty())
            ++perFolder[ExtractFilePath(path)];
    }
    QHash<QString, QHash<QString, TPathKind>> listings;
    for (auto it = perFolder.cbegin(); it != perFolder.cend(); ++it) {
        if (it.value() >= ListFolderFrom && !it.key().isEmpty())
            listings.insert(it.key(), listFolder(it.key()));
    }
    std::vector<TPathKind> kinds;
    kinds.reserve(paths.size());
    for (const QString &path : paths) {
        if (path.isEmpty()) {
            kinds.push_back(TPathKind::Missing);
            continue;
        }
        // Not in a listing (a folder of few entries, a name spelled otherwise than listed, a folder URL that ends in
        // a separator): tested by itself.
        const auto listing = listings.constFind(ExtractFilePath(path));
        if (listing != listings.cend()) {
            if (const auto entry = listing->constFind(ExtractFileName(path)); entry != listing->cend()) {
                kinds.push_back(*entry);
                continue;
            }
        }
        kinds.push_back(kindOf(QFileInfo(path)));
    }
    return kinds;
}

} // namespace

TDroppedItems ClassifyDroppedUrls(const QList<QUrl> &urls)
{
    std::vector<QString> paths;
    paths.reserve(static_cast<size_t>(urls.size()));
    for (const QUrl &url : urls)
        paths.push_back(localPath(url));
    const std::vector<TPathKind> kinds = kindsOf(paths);

    TDroppedItems items;
    for (size_t i = 0; i < paths.size(); ++i) {
        const QString &path = paths[i];
        if (path.isEmpty())
            continue;
        // A regular file only: a socket, a device or a pipe named like a package is no package.
        if (kinds[i] == TPathKind::File && isPackageName(path)) {
            items.packages.append(path);
        } else if (kinds[i] == TPathKind::Folder) {
            // A folder URL may end in a separator already (file:///home/alex/Books/).
            items.folders.append(IncludeTrailingPathDelimiter(path));
        } else if (kinds[i] == TPathKind::Missing && path.contains(QChar::ReplacementCharacter)) {
            // A file manager hands a name that is no text here over as its bytes, which turn into replacement
            // characters and name nothing.
            ++items.unnamable;
        }
    }
    return items;
}

bool HasUsableDroppedItem(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        const QString path = localPath(url);
        if (path.isEmpty())
            continue;
        const TPathKind kind = kindOf(QFileInfo(path));
        if (kind == TPathKind::Folder || (kind == TPathKind::File && isPackageName(path)))
            return true;
    }
    return false;
}

QStringList PathsThatAreNoFiles(const QStringList &paths)
{
    const std::vector<TPathKind> kinds = kindsOf(std::vector<QString>(paths.cbegin(), paths.cend()));
    QStringList refused;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // A path that is gone is the compiler's to report.
        if (kinds[static_cast<size_t>(i)] == TPathKind::Folder || kinds[static_cast<size_t>(i)] == TPathKind::Special)
            refused << paths.at(i);
    }
    return refused;
}

QString NoFilesMessage(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names << QDir::toNativeSeparators(path);
    return (paths.size() == 1 ? QStringLiteral("This is not a package file but a folder, a pipe, a socket or a device, "
                                               "and was not queued:")
                              : QStringLiteral("These are not package files but folders, pipes, sockets or devices, "
                                               "and were not queued:"))
        + QStringLiteral("\r\n\r\n") + names.join(QStringLiteral("\r\n"));
}
