#include "queue/PackageDrop.h"

#include "platform/FileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <optional>
#include <vector>

namespace {

enum class TDroppedKind
{
    Unusable,
    Package,
    Folder,
};

// From this many dropped entries of one folder on, the folder is listed once instead of testing each entry by
// itself: a file manager's selection of thousands of files comes from one folder, and one listing costs far less
// than a look-up per file.
constexpr qsizetype ListFolderFrom = 32;

bool isPackageName(const QString &path)
{
    return path.endsWith(QLatin1String(".opf"), Qt::CaseInsensitive);
}

TDroppedKind kindOf(const QFileInfo &info, const QString &path)
{
    if (info.isDir())
        return TDroppedKind::Folder;
    // A regular file only: a socket, a device or a pipe named like a package is no package.
    if (info.isFile() && isPackageName(path))
        return TDroppedKind::Package;
    return TDroppedKind::Unusable;
}

QString localPath(const QUrl &url)
{
    return url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : QString();
}

/// The kind of every entry of `folder` that is a folder or a regular file, by name, from one listing.
QHash<QString, TDroppedKind> listFolder(const QString &folder)
{
    QHash<QString, TDroppedKind> kinds;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo info = entries.fileInfo();
        if (info.isDir())
            kinds.insert(info.fileName(), TDroppedKind::Folder);
        else if (info.isFile())
            kinds.insert(info.fileName(), TDroppedKind::Package); // still subject to the name test
    }
    return kinds;
}

} // namespace

TDroppedItems ClassifyDroppedUrls(const QList<QUrl> &urls)
{
    std::vector<QString> paths;
    paths.reserve(static_cast<size_t>(urls.size()));
    QHash<QString, qsizetype> perFolder;
    for (const QUrl &url : urls) {
        paths.push_back(localPath(url));
        if (!paths.back().isEmpty())
            ++perFolder[ExtractFilePath(paths.back())];
    }
    QHash<QString, QHash<QString, TDroppedKind>> listings;
    for (auto it = perFolder.cbegin(); it != perFolder.cend(); ++it) {
        if (it.value() >= ListFolderFrom && !it.key().isEmpty())
            listings.insert(it.key(), listFolder(it.key()));
    }

    // The kind of a path as its folder's listing gives it, if that folder was listed and the name is in it.
    const auto listedKind = [&listings](const QString &path) -> std::optional<TDroppedKind> {
        const auto listing = listings.constFind(ExtractFilePath(path));
        if (listing == listings.cend())
            return std::nullopt;
        const auto entry = listing->constFind(ExtractFileName(path));
        if (entry == listing->cend())
            return std::nullopt;
        return *entry == TDroppedKind::Package && !isPackageName(path) ? TDroppedKind::Unusable : *entry;
    };

    TDroppedItems items;
    for (const QString &path : paths) {
        if (path.isEmpty())
            continue;
        // Not in a listing (a folder of few entries, a name spelled otherwise than listed, a folder URL that ends in
        // a separator): tested by itself.
        const std::optional<TDroppedKind> listed = listedKind(path);
        const TDroppedKind kind = listed ? *listed : kindOf(QFileInfo(path), path);
        // A file manager hands a name that is no text here over as its bytes, which turn into replacement
        // characters and name nothing.
        if (kind == TDroppedKind::Unusable && path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path)) {
            ++items.unnamable;
            continue;
        }
        if (kind == TDroppedKind::Package)
            items.packages.append(path);
        else if (kind == TDroppedKind::Folder)
            // A folder URL may end in a separator already (file:///home/alex/Books/).
            items.folders.append(IncludeTrailingPathDelimiter(path));
    }
    return items;
}

bool HasUsableDroppedItem(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        const QString path = localPath(url);
        if (!path.isEmpty() && kindOf(QFileInfo(path), path) != TDroppedKind::Unusable)
            return true;
    }
    return false;
}
