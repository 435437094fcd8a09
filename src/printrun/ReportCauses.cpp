/*
 * Gathers the first error lines of the failed packages, has GroupByCause group them, and turns the
 * group members back into indexes of the report's packages. The JSON functions build on that list
 * and look each index up again, so both steps must see the same package list.
 */
#include "printrun/ReportCauses.h"

#include "logs/FailureCauses.h"

#include <QJsonDocument>
#include <QJsonObject>

QList<TReportCause> ReportCauses(const QList<TReportPackage> &packages)
{
    QStringList firstErrors;
    QList<qsizetype> failed;
    for (qsizetype i = 0; i < packages.size(); ++i) {
        if (packages.at(i).outcome != TReportOutcome::Failed)
            continue;
        // `failed` and `firstErrors` grow in step, so a group member, an index into `firstErrors`,
        // also finds its package: with packages 1 and 4 failed, member 1 stands for package 4.
        failed << i;
        firstErrors << packages.at(i).firstError.value_or(QString());
    }
    QList<TReportCause> causes;
    const QList<TCauseGroup> groups = GroupByCause(firstErrors);
    causes.reserve(groups.size());
    for (const TCauseGroup &group : groups) {
        TReportCause cause { group.cause, {} };
        cause.packages.reserve(group.members.size());
        for (const int member : group.members)
            cause.packages << failed.at(member);
        causes << cause;
    }
    return causes;
}

QJsonArray ReportCausesArray(const QList<TReportPackage> &packages)
{
    QJsonArray array;
    for (const TReportCause &cause : ReportCauses(packages)) {
        QJsonArray paths;
        for (const qsizetype index : cause.packages)
            paths.append(packages.at(index).path);
        array.append(QJsonObject { { QStringLiteral("cause"), cause.cause },
            { QStringLiteral("count"), static_cast<int>(cause.packages.size()) },
            { QStringLiteral("packages"), paths } });
    }
    return array;
}

QByteArray FailureCausesJson(const QList<TReportPackage> &packages)
{
    return QJsonDocument(ReportCausesArray(packages)).toJson(QJsonDocument::Compact);
}
