#pragma once
#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextDocument>

/// What a text document shows in red bold: the error log viewer's highlight as the box holds it.
struct TDocumentHighlight
{
    int start = -1; ///< first highlighted place in the document, -1 for none
    QString text; ///< the highlighted characters, a break as '\n'
    bool contiguous = true;
    bool onlyRedBold = true; ///< every character is either plain or red and bold, nothing in between
};

/// Reads the formats back character by character. A block's break has the format that the next block reports as
/// its own character format.
inline TDocumentHighlight DocumentHighlightOf(const QTextDocument *document)
{
    TDocumentHighlight result;
    int position = 0;
    int lastHighlighted = -2;
    const auto take = [&](const QTextCharFormat &format, const QString &characters) {
        const bool red = format.foreground().color() == QColor(255, 0, 0) && format.foreground().style() != Qt::NoBrush;
        const bool bold = format.fontWeight() == QFont::Bold;
        if (red != bold || (!red && format.hasProperty(QTextFormat::ForegroundBrush)))
            result.onlyRedBold = false;
        for (const QChar c : characters) {
            if (red && bold) {
                if (result.start < 0)
                    result.start = position;
                else if (lastHighlighted != position - 1)
                    result.contiguous = false;
                result.text += c;
                lastHighlighted = position;
            }
            ++position;
        }
    };
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            take(it.fragment().charFormat(), it.fragment().text());
        if (block.next().isValid())
            take(block.next().charFormat(), QStringLiteral("\n"));
    }
    return result;
}
