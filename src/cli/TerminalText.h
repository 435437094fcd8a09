#pragma once
#include <QString>

// What the batch command prints for people is printable: a file name can hold any byte but "/" and NUL, and an
// escape character in one would drive the terminal that shows it. Names are quoted as a shell would take them
// back (as ls quotes them); other text has such characters replaced.

/// True when `c` is a character no terminal should be sent as it is: a control character (line breaks and tabs
/// included), a line or paragraph separator, or a character that turns the direction of text.
bool IsUnprintable(QChar c);

/// `name` as it is when every character is printable; otherwise quoted in the shell's $'...' form, each
/// unprintable character written as an escape ("\n", "\e", "\x01", "\u202e"), and "'" and "\" escaped.
QString QuotedName(const QString &name);

/// `text` with each unprintable character replaced by "?"; line feeds and tabs kept when `keepLayout`.
QString PrintableText(const QString &text, bool keepLayout = false);
