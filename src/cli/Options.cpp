/*
 * Turns a command's arguments into a TCliOptions by way of one table, built at its first use and
 * shared afterwards. ParseOptions gives the table's rows to QCommandLineParser, which splits the
 * arguments into options, values and paths. Whether an option belongs to the command, and whether
 * its value will do, is then decided from the same row, whose apply function fills the matching
 * member. Errors travel back as text, with an empty string for success, and the first one ends the
 * parse, so the options may by then be partly filled.
 */
#include "cli/Options.h"

#include "printrun/JUnitReport.h"

#include <QCommandLineParser>

namespace {

// Refuses an empty value because an empty member means "not given": `--report=` would otherwise
// pass without a word and the default would apply. `option` serves the message alone, so a row has
// to repeat its own name here.
QString takeText(QString &field, const QString &option, const QString &value)
{
    if (value.isEmpty())
        return QStringLiteral("--%1 needs a value").arg(option);
    field = value;
    return QString();
}

// A whole number from `minimum` to `maximum`.
QString takeNumber(std::optional<int> &field, const QString &option, const QString &value, int minimum, int maximum,
    const QString &meaning)
{
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    // The value must be the bare number: "4" passes, " 4" is refused although it converts once
    // trimmed, and "4x", an empty value or one too large for an int leaves `ok` false. The field
    // keeps its earlier content on failure.
    if (!ok || value.trimmed() != value || number < minimum || number > maximum)
        return QStringLiteral("--%1: \"%2\" is not %3").arg(option, value, meaning);
    field = number;
    return QString();
}

QList<TOptionDef> makeDefs()
{
    // Both commands that take package sources share this mask: 1 | 2 = 3.
    constexpr unsigned gather = PublishCommand | ListCommand;
    return {
        { QStringLiteral("from"), QString(), QStringLiteral("FILE"),
            QStringLiteral("Read package files and folders from FILE, one path per line (\"-\": standard input), "
                           "besides any PATH given."),
            gather, [](TCliOptions &o, const QString &v) { return takeText(o.fromFile, QStringLiteral("from"), v); } },
        { QStringLiteral("no-subfolders"), QString(), QString(),
            QStringLiteral("Search only the folders given, not their subfolders."), gather,
            [](TCliOptions &o, const QString &) {
                o.noSubfolders = true;
                return QString();
            } },
        { QStringLiteral("shard"), QString(), QStringLiteral("K/N"),
            QStringLiteral("Only the packages of shard K of N (counted from 1): split a catalogue among N machines, "
                           "each given the same PATHs in the same order. A package's shard follows from its path "
                           "below the PATH it is found under (its file name for a package file), so machines that "
                           "mount the catalogue at different places agree."),
            gather,
            [](TCliOptions &o, const QString &v) {
                QString error;
                // The result goes straight into the member, so a failed parse leaves the shard
                // unset; that is also the test for choosing between success and the error text.
                o.shard = ParseShard(v, error);
                return o.shard ? QString() : QStringLiteral("--shard: ") + error;
            } },
        { QStringLiteral("settings"), QString(), QStringLiteral("FILE"),
            QStringLiteral("Take the defaults from this settings file instead of the program's Zembrix.ini."),
            PublishCommand,
            [](TCliOptions &o, const QString &v) { return takeText(o.settingsFile, QStringLiteral("settings"), v); } },
        { QStringLiteral("compiler"), QString(), QStringLiteral("DIR"),
            QStringLiteral("The folder that holds quarVEL (default: quarVelPath of the settings)."), PublishCommand,
            [](TCliOptions &o, const QString &v) {
                return takeText(o.compilerFolder, QStringLiteral("compiler"), v);
            } },
        { QStringLiteral("logs"), QString(), QStringLiteral("DIR"),
            QStringLiteral("Where the error logs and their index are kept (default: the program folder, whose "
                           "failures the window lists)."),
            PublishCommand | FailedCommand,
            [](TCliOptions &o, const QString &v) { return takeText(o.logsFolder, QStringLiteral("logs"), v); } },
        { QStringLiteral("jobs"), QStringLiteral("j"), QStringLiteral("N"),
            QStringLiteral("Compile up to N packages at once; 0: one per logical processor (default: "
                           "SimultaneousCompilers of the settings, else 1)."),
            PublishCommand,
            [](TCliOptions &o, const QString &v) {
                // 0 is a valid answer and differs from an unset field: `--jobs 0` asks for one
                // compile per logical processor, while no --jobs at all leaves the choice to the
                // settings.
                return takeNumber(o.jobs, QStringLiteral("jobs"), v, 0, 1024,
                    QStringLiteral("a number of packages from 0 (one per logical processor) to 1024"));
            } },
        { QStringLiteral("time-limit"), QString(), QStringLiteral("S"),
            QStringLiteral("Stop a compile that takes longer than S seconds: a failed printing; 0: no limit "
                           "(default: CompilerTimeLimit of the settings, else none)."),
            PublishCommand,
            [](TCliOptions &o, const QString &v) {
                return takeNumber(o.timeLimit, QStringLiteral("time-limit"), v, 0, 2147483,
                    QStringLiteral("a number of seconds (0 for no limit)"));
            } },
        { QStringLiteral("wine"), QString(), QStringLiteral("CMD"),
            QStringLiteral("The Wine launcher for a Windows quarVEL: a path, or a name on the search path "
                           "(default: WineCommand of the settings, else wine)."),
            PublishCommand,
            [](TCliOptions &o, const QString &v) {
                // The member is an optional string, which takeText's plain QString reference
                // cannot bind to, so the check for an empty value is repeated here.
                if (v.isEmpty())
                    return QStringLiteral("--wine needs a value");
                o.wine = v;
                return QString();
            } },
        { QStringLiteral("report"), QString(), QStringLiteral("FILE"),
            QStringLiteral("Write a report for machines (JSON) to FILE, every few seconds and at the end "
                           "(merge: the merged report, written at the end)."),
            PublishCommand | MergeCommand,
            [](TCliOptions &o, const QString &v) { return takeText(o.reportFile, QStringLiteral("report"), v); } },
        { QStringLiteral("junit"), QString(), QStringLiteral("FILE"),
            QStringLiteral("Write a JUnit XML report to FILE, whenever the report is written: one test case per "
                           "package, named by its path below the PATH it was found under, its folder as its class."),
            PublishCommand | MergeCommand,
            [](TCliOptions &o, const QString &v) { return takeText(o.junitFile, QStringLiteral("junit"), v); } },
        { QStringLiteral("junit-max-text"), QString(), QStringLiteral("BYTES"),
            QStringLiteral("Keep at most BYTES of each failed package's error log in the JUnit report; a log cut "
                           "short says so and where the whole log is (default: %1).")
                .arg(JUnitDefaultTextLimit),
            PublishCommand | MergeCommand,
            [](TCliOptions &o, const QString &v) {
                // The limits in the message come from the same constants as the check, so the two
                // cannot drift apart.
                return takeNumber(o.junitMaxText, QStringLiteral("junit-max-text"), v, JUnitMinimumTextLimit,
                    JUnitMaximumTextLimit,
                    QStringLiteral("a number of bytes from %1 to %2")
                        .arg(JUnitMinimumTextLimit)
                        .arg(JUnitMaximumTextLimit));
            } },
        { QStringLiteral("baseline"), QString(), QStringLiteral("REPORT"),
            QStringLiteral("Compare with REPORT, an earlier run's report (last night's, merged or not): each failure "
                           "is new or known, each package that failed there and printed here fixed; the summary "
                           "and the reports count them, and the exit status is 1 only for new failures."),
            PublishCommand | MergeCommand | ReportCommand,
            [](TCliOptions &o, const QString &v) { return takeText(o.baselineFile, QStringLiteral("baseline"), v); } },
        { QStringLiteral("quiet"), QStringLiteral("q"), QString(),
            QStringLiteral("Print no progress: only messages and the last line."), PublishCommand,
            [](TCliOptions &o, const QString &) {
                o.quiet = true;
                return QString();
            } },
        { QStringLiteral("resume"), QString(), QString(),
            QStringLiteral("Go on with a run that was killed or interrupted: compile what it left in the queue "
                           "journal of the logs folder (without a journal, compile the PATHs afresh)."),
            PublishCommand,
            [](TCliOptions &o, const QString &) {
                o.resume = true;
                return QString();
            } },
        { QStringLiteral("into"), QString(), QStringLiteral("DIR"),
            QStringLiteral("The logs folder to merge into (made when missing); its report is DIR/zembrix-report.json "
                           "and its JUnit file DIR/zembrix-report.xml unless --report and --junit name others."),
            MergeCommand,
            [](TCliOptions &o, const QString &v) { return takeText(o.into, QStringLiteral("into"), v); } },
        { QStringLiteral("map"), QString(), QStringLiteral("FROM=TO"),
            QStringLiteral("Package paths that begin with the folder FROM (where a source's machine found the "
                           "catalogue) begin with TO in the merge; may be given again for more machines."),
            MergeCommand,
            [](TCliOptions &o, const QString &v) {
                QString error;
                // Parsed into a local first, so a bad mapping adds nothing; a good one is
                // appended, which lets repeated --map options add up in the order given.
                const std::optional<TPathMap> map = ParsePathMap(v, error);
                if (!map)
                    return QStringLiteral("--map: ") + error;
                o.maps << *map;
                return QString();
            } },
        { QStringLiteral("json"), QString(), QString(), QStringLiteral("List the failed printings as JSON."),
            FailedCommand,
            [](TCliOptions &o, const QString &) {
                o.json = true;
                return QString();
            } },
        { QStringLiteral("by-cause"), QString(), QString(),
            QStringLiteral("Group the failed printings by cause: their first error lines with what varies from book "
                           "to book (paths, file names, numbers, quoted names) masked, the largest group first, with "
                           "the entry and package of each."),
            FailedCommand,
            [](TCliOptions &o, const QString &) {
                o.byCause = true;
                return QString();
            } },
        { QStringLiteral("html"), QString(), QStringLiteral("FILE"),
            QStringLiteral("The HTML page to write (replaced whole, never half written); its links to the error "
                           "logs are relative to its folder."),
            ReportCommand,
            [](TCliOptions &o, const QString &v) { return takeText(o.htmlFile, QStringLiteral("html"), v); } },
        { QStringLiteral("help"), QStringLiteral("h"), QString(), QStringLiteral("Show this help."),
            PublishCommand | ListCommand | FailedCommand | MergeCommand | ReportCommand,
            [](TCliOptions &o, const QString &) {
                // Only recorded here; showing the help is left to the caller. As this is the last
                // row, an error in another option is returned before the flag is set.
                o.help = true;
                return QString();
            } },
    };
}

} // namespace

const QList<TOptionDef> &OptionDefs()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // and the rows behind it stay valid for callers.
    static const QList<TOptionDef> defs = makeDefs();
    return defs;
}

// Applies the options in the order of the table, not of the command line: `--jobs x --from=` for
// publish reports --from, whose row comes first. `options` is filled in place and not reset, so
// the caller should pass a fresh one.
QString ParseOptions(unsigned command, const QString &commandName, const QStringList &arguments, TCliOptions &options)
{
    QCommandLineParser parser;
    // "-j4" is -j with 4; "--jobs=4" and "--jobs 4" are the same.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // A PATH does not end the options, so a switch may also follow the paths.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    // Holds one entry per row in the table's order; the loop below relies on `known.at(i)` and
    // `defs.at(i)` being the same option.
    QList<QCommandLineOption> known;
    for (const TOptionDef &def : OptionDefs()) {
        QStringList names { def.name };
        if (!def.shortName.isEmpty())
            names.prepend(def.shortName);
        // An empty value name makes the option a switch for the parser too, which then refuses a
        // form such as `--quiet=1` itself.
        known.append(QCommandLineOption(names, def.help, def.valueName));
    }
    parser.addOptions(known);
    // The parser skips the first argument as the program's name, so one is put in front; without
    // it the first real argument would be lost. Unknown options and missing values end here, with
    // Qt's own message.
    if (!parser.parse(QStringList { QStringLiteral("zembrix-cli") } + arguments))
        return parser.errorText();

    const QList<TOptionDef> &defs = OptionDefs();
    for (qsizetype i = 0; i < defs.size(); ++i) {
        if (!parser.isSet(known.at(i)))
            continue;
        const TOptionDef &def = defs.at(i);
        // The parser knows the options of all commands, so one that belongs elsewhere gets this
        // message instead of being called unknown. For example, `--json` has bit 4 and list is 2:
        // 4 & 2 is 0, so it is refused.
        if ((def.commands & command) == 0)
            return QStringLiteral("--%1 is not an option of %2").arg(def.name, commandName);
        // A switch has no values, so a list of one empty string makes apply run once however often
        // the switch was given. An option with a value runs once for each, in the order given:
        // `--jobs 2 --jobs 4` ends with 4, but `--jobs x --jobs 4` still fails on the first.
        const QStringList values = def.valueName.isEmpty() ? QStringList { QString() } : parser.values(known.at(i));
        for (const QString &value : values) {
            const QString problem = def.apply(options, value);
            if (!problem.isEmpty())
                return problem;
        }
    }
    // Reached only when every option was accepted; after an error the paths are as the caller left
    // them.
    options.paths = parser.positionalArguments();
    return QString();
}
