#include "queue/PackageDrop.h"

#include "platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>

namespace {

enum class TDroppedKind
{
    Unusable,
    Package,
    Folder,
};

TDroppedKind kindOf(const QUrl &url, QString &path)
{
    if (!url.isLocalFile())
        return TDroppedKind::Unusable;
    path = QDir::toNativeSeparators(url.toLocalFile());
    if (path.isEmpty())
        return TDroppedKind::Unusable;
    const QFileInfo info(path);
    if (info.isDir())
        return TDroppedKind::Folder;
    // A regular file only: a socket, a device or a pipe named like a package is no package.
    if (info.isFile() && path.endsWith(QLatin1String(".opf"), Qt::CaseInsensitive))
        return TDroppedKind::Package;
    return TDroppedKind::Unusable;
}

} // namespace

TDroppedItems ClassifyDroppedUrls(const QList<QUrl> &urls)
{
    TDroppedItems items;
    QString path;
    for (const QUrl &url : urls) {
        switch (kindOf(url, path)) {
        case TDroppedKind::Package:
            items.packages.append(path);
            break;
        case TDroppedKind::Folder:
            // A folder URL may end in a separator already (file:///home/alex/Books/).
            items.folders.append(IncludeTrailingPathDelimiter(path));
            break;
        case TDroppedKind::Unusable:
            break;
        }
    }
    return items;
}

bool HasUsableDroppedItem(const QList<QUrl> &urls)
{
    QString path;
    for (const QUrl &url : urls) {
        if (kindOf(url, path) != TDroppedKind::Unusable)
            return true;
    }
    return false;
}
