#include "printrun/CompilerMirror.h"

#include "platform/FileSystem.h"
#include "printrun/CompilerContract.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

const QString ListingFileName = QStringLiteral("listing");

bool isLog(const QString &relativePath)
{
    // Only the logs in the folder itself belong to the compiler's run; a file of that name deeper down is data.
    return !relativePath.contains(QLatin1Char('/'))
        && (relativePath.compare(CompilerLogName, Qt::CaseInsensitive) == 0
            || relativePath.compare(CompilerTextLogName, Qt::CaseInsensitive) == 0);
}

struct TEntry
{
    QString relative;
    bool folder = false;
    qint64 size = 0;
    qint64 modified = 0;
};

std::vector<TEntry> listTree(const QString &root)
{
    std::vector<TEntry> entries;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        TEntry entry;
        entry.relative = base.relativeFilePath(info.filePath());
        if (isLog(entry.relative))
            continue;
        entry.folder = info.isDir();
        if (!entry.folder) {
            entry.size = info.size();
            entry.modified = info.lastModified().toMSecsSinceEpoch();
        }
        entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(), [](const TEntry &a, const TEntry &b) { return a.relative < b.relative; });
    return entries;
}

QByteArray listingOf(const std::vector<TEntry> &entries)
{
    QByteArray listing;
    for (const TEntry &entry : entries) {
        listing += entry.relative.toUtf8();
        listing += entry.folder ? QByteArray("\t/\n")
                                : '\t' + QByteArray::number(entry.size) + '\t' + QByteArray::number(entry.modified) + '\n';
    }
    return listing;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes `mirror` hold the tree of `source`: folders made, files hard-linked or copied. False on any failure.
bool buildMirror(const QString &source, const QString &mirror, const std::vector<TEntry> &entries)
{
    QDir(mirror).removeRecursively();
    if (!QDir().mkpath(mirror))
        return false;
    for (const TEntry &entry : entries) {
        const QString from = source + entry.relative;
        const QString to = mirror + entry.relative;
        if (entry.folder) {
            if (!QDir().mkpath(to))
                return false;
            continue;
        }
        std::error_code error;
        std::filesystem::create_hard_link(
            std::filesystem::path(QFile::encodeName(from).toStdString()), std::filesystem::path(QFile::encodeName(to).toStdString()), error);
        if (error && !QFile::copy(from, to))
            return false;
    }
    return true;
}

} // namespace

QByteArray CompilerFolderListing(const QString &folder)
{
    return listingOf(listTree(IncludeTrailingPathDelimiter(folder)));
}

TCompilerFolders PrepareCompilerFolders(const QString &compilerFolder, int count, const QString &cacheFolder)
{
    TCompilerFolders result;
    result.folders << compilerFolder;
    if (count <= 1)
        return result;

    const QString source = IncludeTrailingPathDelimiter(QDir(compilerFolder).absolutePath());
    // One set of mirrors per compiler folder, so that switching between two compilers costs no rebuild.
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    const QString root = IncludeTrailingPathDelimiter(cacheFolder) + QStringLiteral("compilers/") + key + QLatin1Char('/');

    const std::vector<TEntry> entries = listTree(source);
    const QByteArray listing = listingOf(entries);
    const bool current = readAll(root + ListingFileName) == listing;

    QStringList mirrors;
    bool rebuilt = false;
    for (int i = 2; i <= count; ++i) {
        const QString mirror = root + QString::number(i) + QLatin1Char('/');
        if (!current || !QFileInfo(mirror).isDir()) {
            // The stamp goes first: a mirror half rebuilt is never taken for a current one.
            QFile::remove(root + ListingFileName);
            rebuilt = true;
            if (!buildMirror(source, mirror, entries)) {
                result.problem = QStringLiteral("The compiler folder could not be copied to %1.").arg(QDir::toNativeSeparators(mirror));
                return result;
            }
        }
        mirrors << QDir::toNativeSeparators(mirror);
    }
    if (rebuilt) {
        QSaveFile stamp(root + ListingFileName);
        if (!stamp.open(QIODevice::WriteOnly) || stamp.write(listing) != listing.size() || !stamp.commit()) {
            result.problem = QStringLiteral("The compiler folder could not be copied to %1.").arg(QDir::toNativeSeparators(root));
            return result;
        }
    }
    result.folders << mirrors;
    return result;
}
