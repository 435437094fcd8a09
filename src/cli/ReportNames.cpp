/*
 * Finds the name a report gives a package by trying the files given first, then the folders in
 * their given order.
 */
#include "cli/ReportNames.h"

#include "queue/PackageShard.h"

#include <QDir>

namespace {

// The file system's comparison of two paths of one spelling: Windows ignores letter case.
QString compared(const QString &path)
{
#ifdef Q_OS_WIN
    return QDir::fromNativeSeparators(path).toCaseFolded();
#else
    return path;
#endif
}

} // namespace

TReportNamer::TReportNamer(const TPackageSources &sources)
    : m_folders(sources.folders)
{
    for (const QString &file : sources.packages)
        m_files.insert(compared(file));
}

QString TReportNamer::NameOf(const QString &packagePath) const
{
    if (m_files.contains(compared(packagePath)))
        return ShardKey(QString(), packagePath);
    // The first folder that holds the package wins: with /a before /a/b, the package /a/b/c.opf is
    // named below /a.
    for (const QString &folder : m_folders) {
        if (LiesBelow(folder, packagePath))
            return ShardKey(folder, packagePath);
    }
    return QDir::fromNativeSeparators(packagePath);
}
