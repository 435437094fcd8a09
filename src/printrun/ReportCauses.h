#pragma once
#include "printrun/RunReport.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>

/// One cause of failure in a report and the failed packages that have it.
struct TReportCause
{
    QString cause; ///< the first error line with what varies masked (MaskedCause)
    QList<qsizetype> packages; ///< indexes into the report's packages, in its order
};

/// The failed packages of `packages` grouped by cause (GroupByCause of their first error lines; a package
/// without one has the cause ""), the largest group first.
QList<TReportCause> ReportCauses(const QList<TReportPackage> &packages);

/// The report's "causes": [{"cause", "count", "packages": [path, ...]}, ...].
QJsonArray ReportCausesArray(const QList<TReportPackage> &packages);
/// The same as compact JSON text (UTF-8).
QByteArray FailureCausesJson(const QList<TReportPackage> &packages);
