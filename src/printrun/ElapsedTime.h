#pragma once
#include <QChar>
#include <QString>

/// The separator between hours, minutes and seconds in the user's time format (':' with the usual settings).
QChar TimeSeparator();

/// `msecs` as two-digit hours, minutes and seconds joined by `separator` ("01:02:03"). The hours field shows
/// whole hours modulo 24; a negative span (the clock was set back) shows as zero.
QString FormatElapsed(qint64 msecs, QChar separator = QLatin1Char(':'));
