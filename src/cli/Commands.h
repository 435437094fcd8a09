#pragma once
#include "cli/Options.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

/// One command of the batch command: its name, what it takes, what it does and the function that does it.
struct TCommandSpec
{
    QString name;
    unsigned bit = 0; ///< its TCommandBit
    QString synopsis; ///< what follows the name in the usage line
    QString summary; ///< one sentence for --help
    std::function<int(const TCliOptions &options)> run; ///< does it; returns the exit status
};

/// Every command, in the order --help lists them.
const QList<TCommandSpec> &CommandSpecs();

/// Runs the command line `arguments` (the program's own name left out): picks the command, parses its options and
/// runs it. Returns the exit status.
int RunCommandLine(const QStringList &arguments);

/// The general help: usage, commands, exit statuses.
QString UsageText();
/// The help of one command: its usage line, what it does, its options and the exit statuses.
QString CommandHelp(const TCommandSpec &command);

// The commands (each in a file of its own).
int RunListCommand(const TCliOptions &options);
int RunFailedCommand(const TCliOptions &options);
int RunPublishCommand(const TCliOptions &options);
int RunMergeCommand(const TCliOptions &options);
int RunReportCommand(const TCliOptions &options);
