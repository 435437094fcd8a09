// zembrix-cli failed: the failed printings of a logs folder, as the window lists them under Failed Printings.
#include "cli/CliConfig.h"
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "cli/TerminalText.h"
#include "logs/ErrorLogIndex.h"
#include "logs/ErrorLogs.h"
#include "logs/FirstErrorLine.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/ProgramLocation.h"
#include "platform/SortedListModel.h"
#include "platform/UndecodableNames.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A field of a tab-separated line: a tab or a line break inside it would split the line, and other control
// characters would reach the terminal.
QString field(QString text)
{
    for (QChar &c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return PrintableText(text);
}

} // namespace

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
    QDir::setCurrent(here);

    // An index that cannot be read (a pipe or a device in its place, say) leaves every package unknown: said, and
    // not a success, though the failures are still listed.
    QString indexProblem;
    try {
        ErrorLogIndex(logs);
    } catch (const EFileError &error) {
        indexProblem = error.Message();
    }

    QJsonArray records;
    QString text;
    for (int row = 0; row < entries.Count(); ++row) {
        const QString entry = entries.Item(row);
        const QString errorLog = ErrorLogPath(logs, entry);
        const QString package = ErrorLogPackage(logs, entry);
        // Read only when a regular file: a pipe under an error log's name would hold the command up.
        const std::optional<TFirstErrorLine> firstError
            = QFileInfo(errorLog).isFile() ? FirstErrorLine(errorLog) : std::nullopt;
        if (options.json) {
            QJsonObject record;
            record.insert(QStringLiteral("entry"), entry);
            record.insert(QStringLiteral("errorLog"), errorLog);
            record.insert(QStringLiteral("package"), package.isEmpty() ? QJsonValue() : QJsonValue(package));
            record.insert(QStringLiteral("firstError"), firstError ? QJsonValue(firstError->text) : QJsonValue());
            records.append(record);
        } else {
            // Names quoted as list quotes them; the error line is text, its control characters shown as "?".
            text += QuotedName(entry) + QLatin1Char('\t') + QuotedName(package) + QLatin1Char('\t')
                + field(firstError ? firstError->text : QString()) + QLatin1Char('\n');
        }
    }
    // Error logs whose names are no text are left out of every listing that Qt makes: listed here by their bytes
    // (those that are not UTF-8 as \xHH), and said, since no command can open them by such a name.
    const TUndecodableEntries unnamable = FindUndecodableEntries(
        logs, [](const QString &name) { return name.endsWith(QLatin1String(".err"), Qt::CaseInsensitive); }, false);
    for (const QByteArray &path : unnamable.files) {
        const QString errorLog = EscapedName(path);
        const QString entry = ErrorLogEntry(EscapedName(path.mid(path.lastIndexOf('/') + 1)));
        PrintMessage(QStringLiteral("%1: an error log whose name is not text in this system's encoding (bytes that "
                                    "are not UTF-8 are shown as \\xHH); rename it to read it")
                         .arg(errorLog));
        if (options.json) {
            QJsonObject record;
            record.insert(QStringLiteral("entry"), entry);
            record.insert(QStringLiteral("errorLog"), errorLog);
            record.insert(QStringLiteral("package"), QJsonValue());
            record.insert(QStringLiteral("firstError"), QJsonValue());
            records.append(record);
        } else {
            text += field(entry) + QStringLiteral("\t\t\n");
        }
    }
    QJsonObject document;
    if (options.json) {
        document.insert(QStringLiteral("format"), QStringLiteral("zembrix-failed"));
        document.insert(QStringLiteral("version"), 1);
        document.insert(QStringLiteral("logs"), logs);
        document.insert(QStringLiteral("failed"), records);
    }
    QString error;
    const bool written = options.json ? PrintOutBytes(QJsonDocument(document).toJson(QJsonDocument::Indented), &error)
                                      : PrintOut(text, &error);
    if (!written) {
        PrintMessage(OutputFailedMessage(error));
        return ExitStatus::CannotStart;
    }
    if (!indexProblem.isEmpty()) {
        PrintMessage(indexProblem + QStringLiteral("; the packages of the failed printings are not known"));
        return ExitStatus::CannotStart;
    }
    return ExitStatus::AllPrinted;
}
