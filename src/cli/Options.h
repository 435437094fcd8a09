#pragma once
#include "logs/PackagePathMap.h"
#include "queue/PackageShard.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The batch command's options. One table lists every option with the commands it belongs to, its help text and
// how its value is taken; the parser, --help and the tests all read that table, so a new option is one row (and
// a new command one bit).

/// The commands, one bit each.
enum TCommandBit : unsigned
{
    PublishCommand = 1u << 0,
    ListCommand = 1u << 1,
    FailedCommand = 1u << 2,
    MergeCommand = 1u << 3,
    ReportCommand = 1u << 4,
};

/// What the command line asked for. Empty or unset means "not given": the default applies.
struct TCliOptions
{
    QStringList paths; ///< the PATH arguments, as given
    QString fromFile; ///< --from: a file of paths, one per line; "-" is standard input
    bool noSubfolders = false;
    QString settingsFile; ///< --settings
    QString compilerFolder; ///< --compiler
    QString logsFolder; ///< --logs
    std::optional<int> jobs; ///< --jobs; 0 is one per logical processor
    std::optional<int> timeLimit; ///< --time-limit in seconds; 0 is none
    std::optional<QString> wine; ///< --wine
    QString reportFile; ///< --report
    QString junitFile; ///< --junit
    std::optional<int> junitMaxText; ///< --junit-max-text: bytes of a failure's text in the JUnit report
    QString baselineFile; ///< --baseline: an earlier run's report to compare with
    QString htmlFile; ///< report --html: the page to write
    bool quiet = false;
    bool resume = false;
    bool json = false;
    bool byCause = false; ///< failed --by-cause
    std::optional<TShard> shard; ///< --shard K/N: only the packages of that shard
    QString into; ///< --into: the folder merge brings the sources into
    QList<TPathMap> maps; ///< --map FROM=TO, in the order given
    bool help = false;
};

/// One option.
struct TOptionDef
{
    QString name; ///< the long name, without "--"
    QString shortName; ///< a one-letter name, or empty
    QString valueName; ///< the value's name in the help ("DIR"); empty for a switch
    QString help; ///< what it does, for --help
    unsigned commands = 0; ///< the TCommandBit of every command that takes it
    /// Takes the option's value (empty for a switch) into the options. Returns what is wrong with the value,
    /// naming the option, or an empty string.
    std::function<QString(TCliOptions &options, const QString &value)> apply;
};

/// Every option, in the order --help lists them.
const QList<TOptionDef> &OptionDefs();

/// Parses `arguments` (what follows the command's name) for `command`, a TCommandBit: its options, in either
/// "--name value" or "--name=value" form, and its PATH arguments ("--" ends the options). Returns what is wrong,
/// naming the option or value, or an empty string.
QString ParseOptions(unsigned command, const QString &commandName, const QStringList &arguments, TCliOptions &options);
