/*
 * Tests a path's ending first, then the file system.
 */
#include "queue/PackageAdmission.h"

#include <QFileInfo>

bool IsPackageFile(const QString &path)
{
    // A link to a regular file passes too.
    return path.endsWith(QLatin1String(".opf"), Qt::CaseInsensitive) && QFileInfo(path).isFile();
}
