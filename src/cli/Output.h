#pragma once
#include <QByteArray>
#include <QString>

// What the batch command prints: results to standard output, progress and messages to standard error, in the
// system's local encoding, as every other file Zembrix writes. Each write says whether it reached its output: a
// full disk, a closed pipe or a closed output is an error the command reports, never a silent success.

/// Writes `text` to standard output as it is (no line break added). False when it could not be written, with
/// `error` (when given) saying why.
bool PrintOut(const QString &text, QString *error = nullptr);
/// Writes bytes to standard output; as PrintOut.
bool PrintOutBytes(const QByteArray &bytes, QString *error = nullptr);
/// Writes `text` to standard error as it is. False when it could not be written.
bool PrintErr(const QString &text);
/// A message of the command's own to standard error: "zembrix-cli: " + `text` + a line break. Characters that
/// would drive a terminal (escape and other control characters from a file name) are written as "?". False when
/// it could not be written.
bool PrintMessage(const QString &text);
/// The message for a command whose results could not be written to standard output for `why`.
QString OutputFailedMessage(const QString &why);
