#pragma once
#include <QString>

// Which part of an error log the viewer highlights: from the first error marker to the end of the paragraph
// after the marker's own.

/// A run of characters: `start` 0-based, `length` characters long.
struct TTextRange
{
    qsizetype start = 0;
    qsizetype length = 0;

    bool isEmpty() const { return length <= 0; }
    friend bool operator==(const TTextRange &, const TTextRange &) = default;
};

/// The text as the viewer's box holds it: every line followed by CR LF, lines split at CR LF, lone CR or lone LF,
/// a final break adding no empty line and a NUL ending the text. A text already in that form comes back as it is.
QString LogBoxText(const QString &text);

/// The block of `boxText` (a LogBoxText result) to highlight: from the first "ERROR: " (A-Z matched without regard
/// to case) through the CR that begins the CR LF CR LF found second after it, the searches running as in
/// SearchText, so that overlapping runs of empty lines count and a CR LF CR LF that ends the text is found twice.
/// When there is no second one to find, the block runs to the end of the text. Empty when there is no marker.
/// Counted in the characters of `boxText`.
TTextRange ErrorHighlightRange(const QString &boxText);

/// `range` of `boxText` moved onto a text document that holds each CR LF as a single break character. A range
/// that ends on the CR or the LF of a break takes the break character.
TTextRange ToDocumentRange(const QString &boxText, TTextRange range);
