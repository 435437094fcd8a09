#include "platform/TextLines.h"

QStringList SplitTextLines(const QByteArray &bytes)
{
    // Everything after a NUL is ignored: text files from other programs may carry padding there.
    const qsizetype nul = bytes.indexOf('\0');
    const QString text = QString::fromLocal8Bit(nul < 0 ? bytes : bytes.left(nul));

    QStringList lines;
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}
