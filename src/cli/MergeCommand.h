#pragma once
#include <QString>

/// The name of the merged run report that zembrix-cli merge writes into the folder it merges into (unless --report
/// names another file), and takes along when that folder is merged again.
inline QString MergedReportName()
{
    return QStringLiteral("zembrix-report.json");
}
/// The name of the merged JUnit report in the folder merged into (unless --junit names another file).
inline QString MergedJUnitName()
{
    return QStringLiteral("zembrix-report.xml");
}
