/*
 * Reports package files that cannot be compiled because of their names. The paths stay raw bytes
 * until EscapedName turns them into text, and that text then serves as the record's path and in
 * the messages. Each path given yields one failed record, whether or not its log could be kept.
 */
#include "cli/UnnamablePackages.h"

#include "logs/ErrorLogIndex.h"
#include "logs/FirstErrorLine.h"
#include "platform/FileError.h"
#include "platform/UndecodableNames.h"

#include <algorithm>

namespace {

QString reason()
{
    return QStringLiteral("ERROR: The name of this package file, or of a folder on its path, is not text in this "
                          "system's encoding, so Zembrix cannot hand it to quarVEL: it was not compiled.");
}

} // namespace

QList<QByteArray> SortedUnnamable(QList<QByteArray> paths)
{
    // std::unique drops only neighbours that are equal, so the sort must come first.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

QString UnnamableNotice(const QByteArray &path)
{
    return QStringLiteral("%1: the name is not text in this system's encoding, so it cannot be handed to quarVEL "
                          "(bytes that are not UTF-8 are shown as \\xHH); rename it")
        .arg(EscapedName(path));
}

QList<TReportPackage> KeepUnnamableFailures(const QList<QByteArray> &paths, const QString &logs, QStringList &problems)
{
    QList<TReportPackage> records;
    for (const QByteArray &path : paths) {
        TReportPackage record;
        record.path = EscapedName(path);
        record.outcome = TReportOutcome::Failed;
        // Set before the log is tried, so the record has an error text even when no log is kept.
        record.firstError = reason();
        const QStringList lines { reason(), QString(),
            QStringLiteral("The file, its bytes that are not UTF-8 shown as \\xHH:"), record.path, QString(),
            QStringLiteral("Rename it (or the folder) to a name in UTF-8, then publish it again.") };
        // When KeepErrorLog throws, errorLog and entry stay unset, and the loop goes on to the
        // next path.
        try {
            const TKeptErrorLog kept = KeepErrorLog(logs, record.path, lines);
            record.errorLog = kept.Path;
            record.entry = kept.Entry;
            // The text found in the kept log replaces the reason set above, which stays if none is
            // found.
            if (const std::optional<TFirstErrorLine> line = FirstErrorLine(kept.Path))
                record.firstError = line->text;
        } catch (const EFileError &error) {
            problems << error.Message();
        }
        records << record;
    }
    return records;
}
