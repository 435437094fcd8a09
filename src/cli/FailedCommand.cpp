// zembrix-cli failed: the failed printings of a logs folder, as the window lists them under Failed Printings.
#include "cli/CliConfig.h"
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "logs/ErrorLogIndex.h"
#include "logs/ErrorLogs.h"
#include "logs/FailureCauses.h"
#include "logs/FirstErrorLine.h"
#include "platform/FileSystem.h"
#include "platform/ProgramLocation.h"
#include "platform/SortedListModel.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A field of a tab-separated line: a tab or a line break inside it would split the line.
QString field(QString text)
{
    // The text is a copy, so the caller's string keeps its tabs and breaks. Each such character
    // becomes one blank: "a", tab, "b" turns into "a b", and a carriage return with a line feed
    // into two blanks.
    for (QChar &c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return text;
}

} // namespace

// Gathers the failures first, then prints them in one form: tab-separated lines, groups by cause,
// or JSON, which can hold the groups as well. The status is AllPrinted even when failures are
// listed, because it tells whether the list was printed.
int RunFailedCommand(const TCliOptions &options)
{
    if (!options.paths.isEmpty()) {
        PrintMessage(QStringLiteral("failed takes no PATH (the logs folder is given with --logs DIR)"));
        return ExitStatus::BadUsage;
    }
    const QString logs = options.logsFolder.isEmpty() ? IncludeTrailingPathDelimiter(LocateProgramFolder())
                                                      : CommandLineFolder(options.logsFolder);
    if (!DirectoryExists(logs)) {
        PrintMessage(QStringLiteral("--logs: no such folder: %1").arg(options.logsFolder));
        return ExitStatus::BadUsage;
    }
    // In the order of the window's list of failed printings.
    const QString here = QDir::currentPath();
    TSortedListModel entries;
    entries.AddBatch(FindErrorLogs(logs), false);
    // Puts the current directory back to what it was before the search, so that relative paths
    // keep their meaning.
    QDir::setCurrent(here);

    QJsonArray records;
    QString text;
    // These three lists run in parallel: index i is the failure in row i of entries. GroupByCause
    // is given only the error lines and its members are used as indexes into the other two, so
    // each row must add to all three.
    QStringList entryList;
    QStringList packages;
    QStringList firstErrors;
    for (int row = 0; row < entries.Count(); ++row) {
        const QString entry = entries.Item(row);
        const QString errorLog = ErrorLogPath(logs, entry);
        const QString package = ErrorLogPackage(logs, entry);
        const std::optional<TFirstErrorLine> firstError = FirstErrorLine(errorLog);
        entryList << entry;
        packages << package;
        // A log without an error line adds an empty string, not nothing; otherwise the later rows
        // would move up by one and be shown with the wrong entry.
        firstErrors << (firstError ? firstError->text : QString());
        if (options.json) {
            QJsonObject record;
            record.insert(QStringLiteral("entry"), entry);
            record.insert(QStringLiteral("errorLog"), errorLog);
            // An unknown package is written as null, so a reader of the JSON can tell it from a
            // path. The first error line below is treated the same way.
            record.insert(QStringLiteral("package"), package.isEmpty() ? QJsonValue() : QJsonValue(package));
            record.insert(QStringLiteral("firstError"), firstError ? QJsonValue(firstError->text) : QJsonValue());
            records.append(record);
        } else if (!options.byCause) {
            // An empty package or error line leaves its column empty but keeps both tabs, so the
            // columns can be cut by position. With --by-cause these lines are not built, because
            // the groups fill the text later.
            text += field(entry) + QLatin1Char('\t') + field(package) + QLatin1Char('\t') + field(firstErrors.last())
                + QLatin1Char('\n');
        }
    }
    // Without --by-cause the list is empty, so the loop that writes groups does nothing and the
    // plain lines are printed as they are.
    const QList<TCauseGroup> causes = options.byCause ? GroupByCause(firstErrors) : QList<TCauseGroup>();
    if (options.json) {
        QJsonObject document;
        document.insert(QStringLiteral("format"), QStringLiteral("zembrix-failed"));
        document.insert(QStringLiteral("version"), 1);
        document.insert(QStringLiteral("logs"), logs);
        document.insert(QStringLiteral("failed"), records);
        if (options.byCause) {
            QJsonArray groups;
            for (const TCauseGroup &cause : causes) {
                QJsonArray members;
                // A group names its failures by entry only; their packages and error lines are
                // found under the same entry in "failed".
                for (const int member : cause.members)
                    members.append(entryList.at(member));
                groups.append(QJsonObject { { QStringLiteral("cause"), cause.cause },
                    { QStringLiteral("count"), static_cast<int>(cause.members.size()) },
                    { QStringLiteral("entries"), members } });
            }
            document.insert(QStringLiteral("causes"), groups);
        }
        // toJson already gives UTF-8 bytes, so they are written as they are, with no conversion
        // from a QString.
        PrintOutBytes(QJsonDocument(document).toJson(QJsonDocument::Indented));
        return ExitStatus::AllPrinted;
    }
    // By cause: the cause with its count, then an indented line per failure (entry, tab, package), a blank line
    // between causes.
    for (const TCauseGroup &cause : causes) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        // The cause is filled in last, so a "%1" or "%2" inside an error line is printed as it
        // stands. An empty cause gets a readable label here, while the JSON keeps it empty.
        text += QStringLiteral("%1 failed: %2\n")
                    .arg(cause.members.size())
                    .arg(field(cause.cause.isEmpty() ? QStringLiteral("(no error line)") : cause.cause));
        for (const int member : cause.members)
            text += QStringLiteral("    ") + field(entryList.at(member)) + QLatin1Char('\t')
                + field(packages.at(member)) + QLatin1Char('\n');
    }
    PrintOut(text);
    return ExitStatus::AllPrinted;
}
