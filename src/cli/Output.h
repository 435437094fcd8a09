#pragma once
#include <QByteArray>
#include <QString>

// What the batch command prints: results to standard output, progress and messages to standard error, in the
// system's local encoding, as every other file Zembrix writes.

/// Writes `text` to standard output as it is (no line break added).
void PrintOut(const QString &text);
/// Writes bytes to standard output.
void PrintOutBytes(const QByteArray &bytes);
/// Writes `text` to standard error as it is.
void PrintErr(const QString &text);
/// A message of the command's own to standard error: "zembrix-cli: " + `text` + a line break.
void PrintMessage(const QString &text);
