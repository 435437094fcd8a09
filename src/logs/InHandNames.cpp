#include "logs/InHandNames.h"

#include "logs/ErrorLogIndex.h"
#include "support/PackageName.h"

#include <QHash>

QStringList InHandNames(const QString &folder, const QStringList &packages)
{
    QStringList names = ErrorLogEntriesFor(folder, packages);
    // Packages of one name: each is named as it would be were it to fail after the others of its name, so that
    // each carries what tells it from them (the first of them alone would otherwise keep the bare name).
    QHash<QString, QList<qsizetype>> byName;
    for (qsizetype i = 0; i < packages.size(); ++i)
        byName[PackageName(packages.at(i)).toCaseFolded()] << i;
    for (const QList<qsizetype> &alike : std::as_const(byName)) {
        if (alike.size() < 2)
            continue;
        for (const qsizetype i : alike) {
            QStringList order;
            for (const qsizetype other : alike) {
                if (other != i)
                    order << packages.at(other);
            }
            order << packages.at(i);
            names[i] = ErrorLogEntriesFor(folder, order).constLast();
        }
    }
    return names;
}
