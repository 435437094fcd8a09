#include "printrun/ElapsedTime.h"

#include <QLocale>

QChar TimeSeparator()
{
    // Qt has no call for the separator itself; the locale's short time format holds it right after the hours
    // ("HH:mm", "H.mm", "h:mm AP").
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    qsizetype i = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    if (i < 0)
        return QLatin1Char(':');
    while (i < format.size() && (format.at(i) == QLatin1Char('h') || format.at(i) == QLatin1Char('H')))
        ++i;
    if (i < format.size()) {
        const QChar c = format.at(i);
        if (!c.isLetterOrNumber() && !c.isSpace() && c != QLatin1Char('\''))
            return c;
    }
    return QLatin1Char(':');
}

QString FormatElapsed(qint64 msecs, QChar separator)
{
    const qint64 seconds = msecs > 0 ? msecs / 1000 : 0;
    const auto twoDigits = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return twoDigits(seconds / 3600 % 24) + separator + twoDigits(seconds / 60 % 60) + separator
        + twoDigits(seconds % 60);
}
