/*
 * Builds a run report's HTML page by appending one section after another to a string, which
 * becomes UTF-8 at the end. The helpers in the unnamed namespace return finished pieces of markup,
 * and text from the run is escaped where it enters such a piece, so the pieces are joined without
 * further escaping. HtmlReportPage leaves out a section that has nothing to show. MergedRuns reads
 * the list of merged runs from the report's JSON, and that list, handed to HtmlReportPage, becomes
 * the last table.
 */
#include "printrun/HtmlReport.h"

#include "printrun/ReportCauses.h"
#include "queue/PackageShard.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QMap>
#include <QUrl>

#include <algorithm>

namespace {

// The chart's colours, used nowhere else on the page.
const QString PrintedColour = QStringLiteral("#2e7d32");
const QString FailedColour = QStringLiteral("#c62828");
const QString LeftColour = QStringLiteral("#9e9e9e");
const QString NewColour = QStringLiteral("#6a1b9a");
const QString KnownColour = QStringLiteral("#ef6c00");

// Stands inside the page because its policy allows inline styles and no style sheet from
// elsewhere. The class status-new must match the name failureRow forms from the baseline word
// "new".
const QString Style = QStringLiteral(R"(
body { font-family: sans-serif; margin: 24px auto; max-width: 1100px; padding: 0 16px; color: #212121; }
h1 { font-size: 1.6em; margin-bottom: 4px; }
h2 { font-size: 1.25em; margin-top: 32px; border-bottom: 1px solid #ddd; padding-bottom: 4px; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 4px 8px; border-bottom: 1px solid #eee; vertical-align: top; }
th { background: #f5f5f5; }
td.number, th.number { text-align: right; white-space: nowrap; }
.facts { color: #555; }
.chart { display: block; width: 100%; height: 36px; margin: 8px 0; }
.legend span { margin-right: 16px; white-space: nowrap; }
.cause { font-family: monospace; white-space: pre-wrap; word-break: break-all; }
.line { font-family: monospace; white-space: pre-wrap; word-break: break-all; }
.name { word-break: break-all; }
.status-new { font-weight: bold; }
details { margin: 6px 0; }
summary { cursor: pointer; }
ul.books { margin: 4px 0 8px 0; }
)");

// Text from the run as text of the page: escaped, and characters that HTML does not hold as text (controls other
// than tab and line breaks) shown as U+FFFD.
QString text(const QString &raw)
{
    QString clean = raw;
    // An escape character (0x1B) in a coloured error line, for example, becomes U+FFFD, while tabs
    // and line breaks stay and are kept visible by the pre-wrap styles.
    for (QChar &c : clean) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0x7F)
            c = QChar(QChar::ReplacementCharacter);
    }
    // Double quotes are escaped as well as the angle brackets and the ampersand, so the result
    // also fits inside a double-quoted attribute.
    return clean.toHtmlEscaped();
}

QString number(qint64 value)
{
    // Free of the locale: 12345 is written without a group separator on every machine.
    return QString::number(value);
}

QString timeText(const QDateTime &time)
{
    // UTC lets the start times of runs from hosts in different time zones be compared in one
    // table.
    return time.isValid() ? time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" UTC")
                          : QStringLiteral("unknown");
}

QString durationText(const QDateTime &started, const std::optional<QDateTime> &ended)
{
    if (!started.isValid() || !ended || !ended->isValid())
        return QStringLiteral("unknown");
    // A clock set back during the run would give a negative span, which shows as 00:00:00.
    const qint64 seconds = std::max<qint64>(0, started.secsTo(*ended));
    // Hours are not wrapped at a day: 90061 seconds give 25:01:01.
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A link to the error log at `path`, relative to the page's folder, each part of the path percent-encoded: a name
// can neither leave the attribute nor become a scheme ("javascript:").
QString logLink(const QString &path, const QDir &pageFolder)
{
    // A package without a log gets an empty cell, not a dead link.
    if (path.isEmpty())
        return QString();
    // Being relative, the link still works when the page and its logs are moved together: a page
    // in /out with the log /out/logs/a b.log links to logs/a%20b.log.
    const QString relative = pageFolder.relativeFilePath(QDir::fromNativeSeparators(path));
    QStringList parts;
    // Encoded part by part, because encoding the whole path would turn its slashes into %2F. A
    // ".." part passes unchanged.
    for (const QString &part : relative.split(QLatin1Char('/')))
        parts << QString::fromLatin1(QUrl::toPercentEncoding(part));
    return QStringLiteral("<a href=\"%1\">error log</a>").arg(parts.join(QLatin1Char('/')).toHtmlEscaped());
}

QString bookName(const TReportPackage &package)
{
    // Merged runs are counted per shard by name, but for display a package without a name still
    // has its path.
    return package.name.isEmpty() ? package.path : package.name;
}

// One bar of the chart: its parts side by side, each as wide as its share.
struct TBarPart
{
    // Plain text: bar() escapes it for the tooltip and the legend.
    QString label;
    int count;
    // Put into the fill attribute without escaping, so it has to be one of the constants above,
    // never text from the run.
    QString colour;
};

QString bar(const QList<TBarPart> &parts)
{
    // The total is needed before the first part can be drawn, hence a pass of its own. Counts of
    // 3, 1 and 0 give widths of 750 and 250 and no third rectangle.
    int total = 0;
    for (const TBarPart &part : parts)
        total += part.count;
    // The drawing is 1000 units wide whatever the page's width; preserveAspectRatio="none" lets it
    // stretch sideways while the style sheet fixes its height.
    QString svg = QStringLiteral("<svg class=\"chart\" viewBox=\"0 0 1000 36\" preserveAspectRatio=\"none\" "
                                 "role=\"img\" xmlns=\"http://www.w3.org/2000/svg\">");
    double x = 0;
    for (const TBarPart &part : parts) {
        if (part.count == 0 || total == 0)
            continue;
        const double width = 1000.0 * part.count / total;
        // arg() with %1 formats numbers without the locale, so the decimal point stays a dot, as
        // SVG requires.
        svg += QStringLiteral("<rect x=\"%1\" y=\"0\" width=\"%2\" height=\"36\" fill=\"%3\"><title>%4: %5</title>"
                              "</rect>")
                   .arg(x, 0, 'f', 2)
                   .arg(width, 0, 'f', 2)
                   .arg(part.colour, part.label.toHtmlEscaped(), number(part.count));
        // The unrounded width is added up, so rounding to two decimals does not build up from part
        // to part.
        x += width;
    }
    // With nothing to count, a light grey bar fills the chart's place.
    if (total == 0)
        svg += QStringLiteral("<rect x=\"0\" y=\"0\" width=\"1000\" height=\"36\" fill=\"#eeeeee\"></rect>");
    svg += QStringLiteral("</svg>\n<p class=\"legend\">");
    // Parts with a count of zero have no rectangle but are still named in the legend.
    for (const TBarPart &part : parts)
        svg += QStringLiteral("<span>%1: %2</span>").arg(part.label.toHtmlEscaped(), number(part.count));
    return svg + QStringLiteral("</p>\n");
}

QString failureRow(const TReportPackage &package, const QDir &pageFolder)
{
    // Four cells, so the tables that use this row need four header cells. The texts are filled in
    // by one arg() call: an error line that holds "%3" is shown as it is, where chained calls
    // would replace it.
    return QStringLiteral("<tr><td class=\"name\">%1</td><td class=\"line\">%2</td><td>%3</td><td>%4</td></tr>\n")
        .arg(text(bookName(package)), text(package.firstError.value_or(QString())),
            package.baseline.isEmpty()
                ? QString()
                : QStringLiteral("<span class=\"status-%1\">%1</span>").arg(text(package.baseline)),
            logLink(package.errorLog, pageFolder));
}

// The shard of each package, when every merged run names its shard of one count: a package's shard follows from
// its name (its path below the PATH it was found under), as it did when the shards were made.
std::optional<int> shardCount(const QList<TMergedRun> &merged)
{
    std::optional<int> count;
    for (const TMergedRun &run : merged) {
        QString error;
        const std::optional<TShard> shard = ParseShard(run.shard, error);
        // "1/4" and "3/4" give 4. "1/4" with "1/2", or a run whose shard cannot be parsed, gives
        // no count, and the table then goes without its count columns.
        if (!shard || (count && *count != shard->count))
            return std::nullopt;
        count = shard->count;
    }
    return count;
}

// Works in two passes: the packages are tallied by shard first, then each merged run gets a row
// that looks up its shard's tally.
QString shardsSection(const TRunReport &report, const QList<TMergedRun> &merged)
{
    QString html = QStringLiteral("<h2 id=\"shards\">Runs merged</h2>\n");
    const std::optional<int> count = shardCount(merged);
    struct TShardCounts
    {
        int printed = 0;
        int failed = 0;
        // Takes the packages that neither printed nor failed.
        int left = 0;
    };
    QMap<int, TShardCounts> perShard;
    if (count) {
        for (const TReportPackage &package : report.packages) {
            // Without a name the shard cannot be worked out, so such a package appears in no row
            // and the rows may add up to less than the page's total.
            if (package.name.isEmpty())
                continue;
            // The first package of a shard creates its entry with zeros. ShardOf has to number
            // shards the way ParseShard reads them, or the tallies land in the wrong rows.
            TShardCounts &counts = perShard[ShardOf(package.name, *count)];
            if (package.outcome == TReportOutcome::Printed)
                ++counts.printed;
            else if (package.outcome == TReportOutcome::Failed)
                ++counts.failed;
            else
                ++counts.left;
        }
    }
    html += QStringLiteral("<table><tr><th>Shard</th><th>Host</th><th>Started</th><th>Took</th><th>Complete</th>");
    // Under the same condition as the count cells below, so that header and rows keep the same
    // number of columns.
    if (count)
        html += QStringLiteral("<th class=\"number\">Printed</th><th class=\"number\">Failed</th>"
                               "<th class=\"number\">Left</th>");
    html += QStringLiteral("</tr>\n");
    for (const TMergedRun &run : merged) {
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td>")
                    .arg(text(run.shard.isEmpty() ? QStringLiteral("-") : run.shard), text(run.host),
                        timeText(run.started), durationText(run.started, run.ended),
                        run.complete ? QStringLiteral("yes") : QStringLiteral("no"));
        if (count) {
            QString error;
            // Dereferenced without a check because a count exists only when ParseShard accepted
            // the shard of every run. A shard with no packages gets zeros, and two runs of the
            // same shard show the same tally.
            const TShardCounts counts = perShard.value(ParseShard(run.shard, error)->number);
            html += QStringLiteral("<td class=\"number\">%1</td><td class=\"number\">%2</td>"
                                   "<td class=\"number\">%3</td>")
                        .arg(number(counts.printed), number(counts.failed), number(counts.left));
        }
        html += QStringLiteral("</tr>\n");
    }
    return html + QStringLiteral("</table>\n");
}

} // namespace

QList<TMergedRun> MergedRuns(const QJsonObject &root)
{
    QList<TMergedRun> runs;
    // Qt's JSON gives an empty object or array for a missing key or a wrong type, so a report
    // without this list falls through to an empty result and no error.
    const QJsonArray merged = root.value(QLatin1String("run")).toObject().value(QLatin1String("merged")).toArray();
    for (const QJsonValue &value : merged) {
        const QJsonObject source = value.toObject();
        // The source entry holds the report's file name itself, while host, shard and times sit in
        // its nested "run" object.
        const QJsonObject run = source.value(QLatin1String("run")).toObject();
        TMergedRun one;
        one.report = source.value(QLatin1String("report")).toString();
        one.host = run.value(QLatin1String("host")).toString();
        one.shard = run.value(QLatin1String("shard")).toString();
        one.started = QDateTime::fromString(run.value(QLatin1String("started")).toString(), Qt::ISODateWithMs);
        const QDateTime ended = QDateTime::fromString(run.value(QLatin1String("ended")).toString(), Qt::ISODateWithMs);
        // An end that is missing or unreadable stays unset, which durationText shows as "unknown".
        if (ended.isValid())
            one.ended = ended;
        one.complete = run.value(QLatin1String("complete")).toBool();
        runs << one;
    }
    return runs;
}

QByteArray HtmlReportPage(const TRunReport &report, const QList<TMergedRun> &merged, const QString &pageFolder)
{
    // The folder is used to work out the log links; nothing is written there.
    const QDir folder(QDir::fromNativeSeparators(pageFolder));
    const TReportCounts counts = report.Counts();
    QString html;
    // A first guess that saves some reallocations; the string grows beyond it when needed.
    html.reserve(4096 + report.packages.size() * 64);
    // The charset named here must agree with the toUtf8() at the end. The policy blocks everything
    // but inline styles, so an image, script or outside font added to the page would not load.
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                           "style-src 'unsafe-inline'\">\n"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                           "<title>Zembrix run report</title>\n<style>");
    html += Style;
    html += QStringLiteral("</style>\n</head>\n<body>\n<h1>Zembrix run report</h1>\n");

    // The run.
    html += QStringLiteral("<p class=\"facts\">Started %1, took %2%3. Host %4, %5 compilers at once%6.</p>\n")
                .arg(timeText(report.started), durationText(report.started, report.ended),
                    report.complete ? QString() : QStringLiteral(" (the run did not go through its whole queue)"),
                    text(report.host.isEmpty() ? QStringLiteral("unknown") : report.host), number(report.jobs),
                    report.shard.isEmpty() ? QString() : QStringLiteral(", shard ") + text(report.shard));

    // The counts.
    html += QStringLiteral("<h2 id=\"counts\">%1 packages</h2>\n").arg(counts.total);
    html += bar({ { QStringLiteral("printed"), counts.printed, PrintedColour },
        { QStringLiteral("failed"), counts.failed, FailedColour },
        { QStringLiteral("stopped or not run"), counts.stopped + counts.notRun, LeftColour } });

    // Against the baseline.
    QList<const TReportPackage *> fresh;
    // Like the list above, holds pointers into report.packages, which stays unchanged while the
    // page is built.
    QList<const TReportPackage *> fixed;
    int known = 0;
    // A package with another status, or with none, enters none of the three groups.
    for (const TReportPackage &package : report.packages) {
        if (package.baseline == QLatin1String("new"))
            fresh << &package;
        else if (package.baseline == QLatin1String("fixed"))
            fixed << &package;
        else if (package.baseline == QLatin1String("known"))
            ++known;
    }
    // Package statuses are enough to show the section, even when the report does not name its
    // baseline.
    if (report.baseline || !fresh.isEmpty() || !fixed.isEmpty() || known > 0) {
        html += QStringLiteral("<h2 id=\"baseline\">Against the baseline</h2>\n");
        if (report.baseline)
            html += QStringLiteral("<p class=\"facts\">Compared with %1.</p>\n").arg(text(report.baseline->report));
        // The bar divides the current failures, so fixed books are left to the sentence below it:
        // 2 new and 6 known give widths of 250 and 750. The cast is needed because braces do not
        // allow qsizetype to narrow to int.
        html += bar({ { QStringLiteral("new failures"), static_cast<int>(fresh.size()), NewColour },
            { QStringLiteral("known failures"), known, KnownColour } });
        html += QStringLiteral("<p>%1 fixed since the baseline.</p>\n").arg(fixed.size());
        if (!fresh.isEmpty()) {
            html += QStringLiteral("<h3>New failures</h3>\n<table><tr><th>Book</th><th>First error line</th>"
                                   "<th></th><th></th></tr>\n");
            // std::as_const keeps the loop from detaching the Qt list.
            for (const TReportPackage *package : std::as_const(fresh))
                html += failureRow(*package, folder);
            html += QStringLiteral("</table>\n");
        }
        if (!fixed.isEmpty()) {
            html += QStringLiteral("<h3>Fixed</h3>\n<ul class=\"books\">\n");
            for (const TReportPackage *package : std::as_const(fixed))
                html += QStringLiteral("<li class=\"name\">%1</li>\n").arg(text(bookName(*package)));
            html += QStringLiteral("</ul>\n");
        }
    }

    // The causes, largest first, each with its books.
    const QList<TReportCause> causes = ReportCauses(report.packages);
    if (!causes.isEmpty()) {
        html += QStringLiteral("<h2 id=\"causes\">Failures by cause</h2>\n");
        for (const TReportCause &cause : causes) {
            // A details element folds without a script, which the policy would block; the list of
            // books stays closed until its summary is clicked.
            html += QStringLiteral("<details><summary><b>%1 failed:</b> <span class=\"cause\">%2</span></summary>\n"
                                   "<ul class=\"books\">\n")
                        .arg(number(cause.packages.size()),
                            text(cause.cause.isEmpty() ? QStringLiteral("(no error line)") : cause.cause));
            // The causes hold positions, not packages, so they must be looked up in the same list
            // that ReportCauses was given.
            for (const qsizetype index : cause.packages) {
                const TReportPackage &package = report.packages.at(index);
                html += QStringLiteral("<li><span class=\"name\">%1</span> %2</li>\n")
                            .arg(text(bookName(package)), logLink(package.errorLog, folder));
            }
            html += QStringLiteral("</ul></details>\n");
        }
    }

    // Every failure.
    if (counts.failed > 0) {
        // The two headers without text stand above the baseline status and the log link.
        html += QStringLiteral("<h2 id=\"failures\">Failed packages</h2>\n<table><tr><th>Book</th>"
                               "<th>First error line</th><th></th><th></th></tr>\n");
        // In the report's own order; new failures listed in the baseline section appear here
        // again.
        for (const TReportPackage &package : report.packages) {
            if (package.outcome == TReportOutcome::Failed)
                html += failureRow(package, folder);
        }
        html += QStringLiteral("</table>\n");
    }

    // The slowest books.
    QList<const TReportPackage *> timed;
    // Packages without a time are left out, which also lets the comparison below dereference
    // `seconds` unchecked.
    for (const TReportPackage &package : report.packages) {
        if (package.seconds)
            timed << &package;
    }
    // Limits the sort to what exists, since its middle may not lie past the end: 25 timed books
    // give 20, 3 give 3.
    const qsizetype slowest = std::min<qsizetype>(HtmlSlowestBooks, timed.size());
    // Only the leading part is put in order, which is cheaper than sorting a large catalogue.
    // Books with equal times come in no fixed order.
    std::partial_sort(timed.begin(), timed.begin() + slowest, timed.end(),
        [](const TReportPackage *a, const TReportPackage *b) { return *a->seconds > *b->seconds; });
    if (slowest > 0) {
        html += QStringLiteral("<h2 id=\"slowest\">The slowest books</h2>\n<table><tr><th>Book</th>"
                               "<th class=\"number\">Seconds</th><th>Outcome</th></tr>\n");
        // Stops at `slowest`, because the entries after it are unsorted.
        for (qsizetype i = 0; i < slowest; ++i) {
            html += QStringLiteral("<tr><td class=\"name\">%1</td><td class=\"number\">%2</td><td>%3</td></tr>\n")
                        .arg(text(bookName(*timed.at(i))), QString::number(*timed.at(i)->seconds, 'f', 1),
                            ReportOutcomeName(timed.at(i)->outcome));
        }
        html += QStringLiteral("</table>\n");
    }

    // A report of a single run has no such list and ends with the section before.
    if (!merged.isEmpty())
        html += shardsSection(report, merged);
    html += QStringLiteral("</body>\n</html>\n");
    return html.toUtf8();
}
