// zembrix-cli report: a run's report (published or merged) as one HTML page for people.
#include "cli/CliConfig.h"
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "printrun/HtmlReport.h"
#include "printrun/RunBaseline.h"

#include <QFileInfo>
#include <QSaveFile>

// Turns one saved report, from a run or a merge, into an HTML page, with an optional baseline
// comparison. Bad arguments and unreadable inputs end it with BadUsage before the page is touched;
// a page that cannot be written gives CannotStart.
int RunReportCommand(const TCliOptions &options)
{
    if (options.htmlFile.isEmpty()) {
        PrintMessage(QStringLiteral("report needs --html FILE, the page to write"));
        return ExitStatus::BadUsage;
    }
    if (options.paths.size() != 1) {
        PrintMessage(QStringLiteral("report needs one REPORT, the report file of a run (--report) or of a merge"));
        return ExitStatus::BadUsage;
    }
    QString error;
    QJsonObject root;
    std::optional<TRunReport> report = ReadReportFrom(CommandLinePath(options.paths.first()), &error, &root);
    if (!report) {
        PrintMessage(error);
        return ExitStatus::BadUsage;
    }
    if (!options.baselineFile.isEmpty()) {
        const std::optional<TRunBaseline> baseline = TRunBaseline::Read(CommandLinePath(options.baselineFile), &error);
        if (!baseline) {
            PrintMessage(QStringLiteral("--baseline: ") + error);
            return ExitStatus::BadUsage;
        }
        // Must come before the page is built, which takes the comparison from this in-memory
        // report; the report file itself stays unchanged.
        report->baseline = baseline->Apply(report->packages);
    }

    const QString page = CommandLinePath(options.htmlFile);
    const QByteArray html = HtmlReportPage(*report, MergedRuns(root), QFileInfo(page).absolutePath());
    QSaveFile file(page);
    // Without the fallback, a folder that refuses the temporary file makes open() fail instead of
    // overwriting an existing page in place.
    file.setDirectWriteFallback(false);
    // The order matters: commit() replaces the old page only after every byte was accepted, so a
    // short write leaves it intact.
    if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size() || !file.commit()) {
        PrintMessage(QStringLiteral("--html: cannot write %1: %2").arg(page, file.errorString()));
        return ExitStatus::CannotStart;
    }
    const TReportCounts counts = report->Counts();
    PrintMessage(QStringLiteral("%1 written: %2 packages, %3 failed").arg(page).arg(counts.total).arg(counts.failed));
    // Returned even when counts.failed is above zero: the status tells that the page was written,
    // not how the run went.
    return ExitStatus::AllPrinted;
}
