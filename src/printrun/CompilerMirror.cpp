#include "printrun/CompilerMirror.h"

#include "platform/FileLock.h"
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

// Further mirrors tried when others are held by other runs, beyond the ones this run asks for.
constexpr int SpareMirrors = 64;

// The logs in the folder itself belong to the compiler's run, and the lock to Zembrix's; a file of that name
// deeper down is data.
bool isRunFile(const QString &relativePath)
{
    return !relativePath.contains(QLatin1Char('/'))
        && (relativePath.compare(CompilerLogName, Qt::CaseInsensitive) == 0
            || relativePath.compare(CompilerTextLogName, Qt::CaseInsensitive) == 0
            || relativePath.compare(CompilerFolderLockName, Qt::CaseInsensitive) == 0);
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
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        TEntry entry;
        entry.relative = base.relativeFilePath(info.filePath());
        if (isRunFile(entry.relative))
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
        listing += entry.folder
            ? QByteArray("\t/\n")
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
        std::filesystem::create_hard_link(std::filesystem::path(QFile::encodeName(from).toStdString()),
            std::filesystem::path(QFile::encodeName(to).toStdString()), error);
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
    count = std::max(count, 1);
    TCompilerFolders result;
    auto locks = std::make_shared<std::vector<std::unique_ptr<TFileLock>>>();
    const auto done = [&result, &locks] {
        result.locks = std::move(locks);
        return std::move(result);
    };

    const QString source = IncludeTrailingPathDelimiter(QDir(compilerFolder).absolutePath());
    TFileLock::TOutcome outcome = TFileLock::TOutcome::Failed;
    if (auto lock = TFileLock::TryTake(source + CompilerFolderLockName, outcome)) {
        result.folders << compilerFolder;
        locks->push_back(std::move(lock));
    }
    const bool heldElsewhere = outcome == TFileLock::TOutcome::Held;
    if (result.folders.size() == count)
        return done();

    // One set of mirrors per compiler folder, so that switching between two compilers costs no rebuild.
    const QString key
        = QString::fromLatin1(QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    const QString root
        = IncludeTrailingPathDelimiter(cacheFolder) + QStringLiteral("compilers/") + key + QLatin1Char('/');
    const std::vector<TEntry> entries = listTree(source);
    const QByteArray listing = listingOf(entries);

    // Mirror n is the folder "n" with its lock "n.lock" and its stamp "n.listing" beside it: the folder can be
    // rebuilt whole while the lock is held, and each mirror is checked against the listing it was made from.
    const auto cannotCopyTo = [](const QString &folder) {
        return QStringLiteral("The compiler folder could not be copied to %1.").arg(QDir::toNativeSeparators(folder));
    };
    QString problem = QDir().mkpath(root) ? QString() : cannotCopyTo(root + QStringLiteral("2/"));
    const int last = count + 1 + SpareMirrors;
    for (int n = 2; problem.isEmpty() && n <= last && result.folders.size() < count; ++n) {
        const QString mirror = root + QString::number(n) + QLatin1Char('/');
        const QString stampPath = root + QString::number(n) + QStringLiteral(".listing");
        auto lock = TFileLock::TryTake(root + QString::number(n) + QStringLiteral(".lock"), outcome);
        if (outcome == TFileLock::TOutcome::Held)
            continue;
        if (!lock) {
            problem = cannotCopyTo(mirror);
            break;
        }
        if (readAll(stampPath) != listing || !QFileInfo(mirror).isDir()) {
            // The stamp goes first: a mirror half rebuilt is never taken for a current one.
            QFile::remove(stampPath);
            QSaveFile stamp(stampPath);
            if (!buildMirror(source, mirror, entries) || !stamp.open(QIODevice::WriteOnly)
                || stamp.write(listing) != listing.size() || !stamp.commit()) {
                problem = cannotCopyTo(mirror);
                break;
            }
        }
        result.folders << QDir::toNativeSeparators(mirror);
        locks->push_back(std::move(lock));
    }
    if (problem.isEmpty() && result.folders.size() < count)
        problem = QStringLiteral("The compiler folder could not be copied to %1: every copy there is in use.")
                      .arg(QDir::toNativeSeparators(root));
    if (problem.isEmpty())
        return done();

    if (result.folders.isEmpty()) {
        if (heldElsewhere) {
            result.problem = QStringLiteral("The compiler folder %1 is in use by another print run. %2 Start the run "
                                            "again when the other one has ended.")
                                 .arg(QDir::toNativeSeparators(compilerFolder), problem);
            return done();
        }
        // A compiler folder that cannot be locked (it takes no new file) is used as it is, as the only folder.
        result.folders << compilerFolder;
    }
    // Without all its mirrors the run has one compiler, in the first folder it holds.
    result.folders = result.folders.mid(0, 1);
    if (locks->size() > 1)
        locks->resize(1);
    if (count > 1)
        result.problem = problem;
    return done();
}
