#pragma once
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The batch command run as a user runs it: the real zembrix-cli, its exit status and what it printed.

/// The built zembrix-cli's path, from the environment variable ZEMBRIX_CLI (empty when unset).
QString CliPath();

/// How one run of the batch command went.
struct TCliRun
{
    int exitCode = -1; ///< -1 when it crashed or did not end in time
    QByteArray out; ///< standard output
    QByteArray err; ///< standard error

    /// Standard error split into lines (without their line breaks).
    QStringList ErrLines() const;
    /// Standard output split into lines.
    QStringList OutLines() const;
};

/// The environment a test runs the batch command in: this process's own, with the stand-in's fault switches and
/// the display variables taken out and a cache folder of the test's own (`cache`), so that nothing of the test
/// leaks in.
QProcessEnvironment CliEnvironment(const QString &cache);

/// Runs `program` (zembrix-cli, or a copy of it) with `arguments` in `folder` and `environment`, with `input` on
/// standard input, and waits up to `timeoutMs` for it to end (killing it after that).
TCliRun RunCli(const QString &program, const QStringList &arguments, const QString &folder,
    const QProcessEnvironment &environment, const QByteArray &input = QByteArray(), int timeoutMs = 120000);
