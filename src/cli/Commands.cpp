/*
 * Turns the program's arguments into the run of one command and its exit status, and builds the
 * help from the same tables. RunCommandLine looks the first argument up in CommandSpecs, has the
 * rest parsed for that command's bit and calls its function. UsageText and CommandHelp walk the
 * command and option tables, so a command added to the list is both found and described. Help that
 * was asked for goes to PrintOut; usage shown because of a mistake goes to PrintErr.
 */
#include "cli/Commands.h"

#include "cli/ExitStatus.h"
#include "cli/Output.h"

#include <QCoreApplication>

namespace {

// The bit in each entry does two jobs: ParseOptions is given it along with the command's
// arguments, and CommandHelp lists the options whose mask contains it.
QList<TCommandSpec> makeCommands()
{
    return {
        { QStringLiteral("publish"), PublishCommand, QStringLiteral("[options] PATH..."),
            QStringLiteral("Compile the packages: each PATH is a package file (.opf) or a folder to search for them."),
            RunPublishCommand },
        { QStringLiteral("list"), ListCommand, QStringLiteral("[options] PATH..."),
            QStringLiteral("Print, one per line, the packages that publish would compile, in its order (a dry run)."),
            RunListCommand },
        { QStringLiteral("failed"), FailedCommand, QStringLiteral("[--logs DIR] [--by-cause] [--json]"),
            QStringLiteral("List the failed printings of a logs folder: entry, package, first error line; or grouped "
                           "by cause (--by-cause)."),
            RunFailedCommand },
        { QStringLiteral("merge"), MergeCommand, QStringLiteral("--into DIR [--map FROM=TO]... SOURCE..."),
            QStringLiteral("Bring the results of several runs (the shards of a catalogue) into the logs folder DIR, "
                           "as one run that the window lists: each SOURCE is a run's logs folder, whose error logs "
                           "and index lines are merged, or its report file (--report), whose packages go into DIR's "
                           "report (zembrix-report.json) and one JUnit file (zembrix-report.xml). Merging the same "
                           "source again adds nothing. Exit status 1 when the merged runs have failed printings; 3 "
                           "when DIR is in use or something could not be merged."),
            RunMergeCommand },
        { QStringLiteral("report"), ReportCommand, QStringLiteral("--html FILE [--baseline PREV] REPORT"),
            QStringLiteral("Write the report file REPORT of a run or a merge as one HTML page for people, which "
                           "needs nothing else to be shown (no network, no script): the counts with a chart, the "
                           "failures new and known against PREV (or as REPORT compared them), the failures by "
                           "cause with their books, each failure's first error line with a link to its error log, "
                           "the slowest books, the runs merged per shard."),
            RunReportCommand },
    };
}

const QString ExitStatusHelp = QStringLiteral(
    "Exit status:\n"
    "  0    every package printed (list, failed: the list was printed)\n"
    "  1    at least one failed printing\n"
    "  2    bad usage: an unknown option, a bad value, a path that is not there\n"
    "  3    the run could not start or go on: no compiler, Wine missing or refusing, a logs folder that\n"
    "       cannot be written or is in use by another run, a queue journal left by a run that did not finish\n"
    "  130  interrupted (Ctrl+C or SIGTERM)\n");

// Fills each line with as many words as fit. The indent is written only in front of continuation
// lines, so the caller must already have placed the first line at that column. Runs of blanks in
// the text shrink to one, and no line break is added at the end.
QString wrap(const QString &text, int indent, int width)
{
    QString out;
    QString line;
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        // With indent 26 and width 100, a line of 70 characters still takes a word of 3 (26 + 70 +
        // 1 + 3 = 100), while a word of 4 goes to the next line. An empty line takes a word of any
        // length, so an overlong word runs past the width and is not split.
        if (!line.isEmpty() && indent + line.size() + 1 + word.size() > width) {
            out += line + QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            line.clear();
        }
        line += line.isEmpty() ? word : QLatin1Char(' ') + word;
    }
    return out + line;
}

QString optionLine(const TOptionDef &def)
{
    // An option without a short name gets four blanks, the width of "-x, ", so that the long names
    // line up.
    QString names = def.shortName.isEmpty() ? QStringLiteral("    ") : QStringLiteral("-%1, ").arg(def.shortName);
    names += QStringLiteral("--") + def.name;
    if (!def.valueName.isEmpty())
        names += QLatin1Char(' ') + def.valueName;
    constexpr int column = 26;
    QString line = QStringLiteral("  ") + names;
    // For an option --json with no short name and no value, the line so far has 2 + 4 + 6 = 12
    // characters and is padded with 14 blanks. Names that reach column 26 or beyond stay on a line
    // of their own, and the help starts at the same column on the next one.
    line += line.size() < column ? QString(column - line.size(), QLatin1Char(' '))
                                 : QStringLiteral("\n") + QString(column, QLatin1Char(' '));
    return line + wrap(def.help, column, 100) + QLatin1Char('\n');
}

} // namespace

const QList<TCommandSpec> &CommandSpecs()
{
    // Built once, at the first call; the reference handed out stays good for as long as the
    // program runs.
    static const QList<TCommandSpec> commands = makeCommands();
    return commands;
}

QString UsageText()
{
    QString text = QStringLiteral("Usage: zembrix-cli COMMAND [options] [PATH...]\n\n"
                                  "Zembrix without a window: compiles ebook packages with quarVEL from scripts, "
                                  "build servers and CI.\n\nCommands:\n");
    // The indent of 6 given to wrap matches the six blanks before %3. The three texts are put in
    // by a single arg call, so a percent sign followed by a digit in a summary is not taken for a
    // place marker.
    for (const TCommandSpec &command : CommandSpecs())
        text
            += QStringLiteral("  %1 %2\n      %3\n").arg(command.name, command.synopsis, wrap(command.summary, 6, 100));
    text += QStringLiteral("\nzembrix-cli COMMAND --help describes a command's options; man zembrix-cli tells "
                           "more.\n\n");
    return text + ExitStatusHelp;
}

QString CommandHelp(const TCommandSpec &command)
{
    QString text = QStringLiteral("Usage: zembrix-cli %1 %2\n\n%3\n\nOptions:\n")
                       .arg(command.name, command.synopsis, wrap(command.summary, 0, 100));
    for (const TOptionDef &def : OptionDefs()) {
        // An option may belong to several commands: its mask then has several bits set, and one
        // bit in common is enough to list it.
        if (def.commands & command.bit)
            text += optionLine(def);
    }
    return text + QLatin1Char('\n') + ExitStatusHelp;
}

int RunCommandLine(const QStringList &arguments)
{
    // value(0) yields an empty string when there are no arguments, so the comparisons below need
    // no check of the length; that case is handled further down as bad usage.
    const QString first = arguments.value(0);
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        // A missing or unknown topic matches no command and falls through to the general help,
        // still with status 0.
        const QString topic = arguments.value(1);
        for (const TCommandSpec &command : CommandSpecs()) {
            if (command.name == topic) {
                PrintOut(CommandHelp(command));
                return ExitStatus::AllPrinted;
            }
        }
        PrintOut(UsageText());
        return ExitStatus::AllPrinted;
    }
    if (first == QLatin1String("--version")) {
        PrintOut(QStringLiteral("zembrix-cli %1\n").arg(QCoreApplication::applicationVersion()));
        return ExitStatus::AllPrinted;
    }
    if (first.isEmpty()) {
        PrintErr(UsageText());
        return ExitStatus::BadUsage;
    }
    for (const TCommandSpec &command : CommandSpecs()) {
        if (command.name != first)
            continue;
        TCliOptions options;
        // The command's own name is cut off, so ParseOptions sees only what follows it.
        const QString problem = ParseOptions(command.bit, command.name, arguments.mid(1), options);
        if (!problem.isEmpty()) {
            PrintMessage(problem);
            PrintErr(QStringLiteral("Try: zembrix-cli %1 --help\n").arg(command.name));
            return ExitStatus::BadUsage;
        }
        // Answered before the command runs, so its own checks, such as the one for a missing PATH,
        // do not get in the way of the help.
        if (options.help) {
            PrintOut(CommandHelp(command));
            return ExitStatus::AllPrinted;
        }
        return command.run(options);
    }
    PrintMessage(QStringLiteral("unknown command \"%1\"").arg(first));
    PrintErr(QStringLiteral("Try: zembrix-cli --help\n"));
    return ExitStatus::BadUsage;
}
