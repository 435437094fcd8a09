#pragma once
#include "cli/PackageSources.h"

#include <QSet>
#include <QString>
#include <QStringList>

/// The names the reports give packages: each package's path relative to the PATH it was found under, '/' between
/// folders ("Book One/OEBPS/content.opf"), as a shard places it; its file name when the PATH is the package file
/// itself. So a report names a package alike on every machine and in every workspace, wherever the catalogue lies.
/// A package that two PATHs yield is named by the first, the package files before the folders, as the shards take
/// it. A package under none of the PATHs (one a resumed run's journal holds, given other PATHs now) keeps its path.
class TReportNamer
{
public:
    explicit TReportNamer(const TPackageSources &sources);

    QString NameOf(const QString &packagePath) const;

private:
    QSet<QString> m_files; // the package files given, as compared (case-folded on Windows)
    QStringList m_folders;
};
