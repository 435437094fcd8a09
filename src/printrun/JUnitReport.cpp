#include "printrun/JUnitReport.h"

#include "platform/RegularFile.h"

#include <QDir>

#include <QFile>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// XML 1.0 holds tab, LF, CR and everything from U+0020 on, except lone surrogates and U+FFFE / U+FFFF.
QString xmlText(const QString &text)
{
    QString clean = text;
    const qsizetype size = clean.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = clean.at(i).unicode();
        const bool control = c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
        bool invalid = control || c == 0xFFFE || c == 0xFFFF;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < size && QChar::isLowSurrogate(clean.at(i + 1).unicode())) {
                ++i;
                continue;
            }
            invalid = true;
        } else if (QChar::isLowSurrogate(c)) {
            invalid = true;
        }
        if (invalid)
            clean[i] = QChar(QChar::ReplacementCharacter);
    }
    return clean;
}

QString secondsText(double seconds)
{
    return QString::number(seconds, 'f', 3);
}

double runSeconds(const TRunReport &report)
{
    if (!report.started.isValid())
        return 0;
    const QDateTime end = report.ended && report.ended->isValid() ? *report.ended : QDateTime::currentDateTimeUtc();
    return std::max<qint64>(0, report.started.msecsTo(end)) / 1000.0;
}

} // namespace

bool ErrorLogBelongsTo(const QString &errorLog, const QString &logsFolder)
{
    if (errorLog.isEmpty() || logsFolder.isEmpty() || !QDir::isAbsolutePath(errorLog))
        return false;
    const QString path = QDir::cleanPath(QDir::fromNativeSeparators(errorLog));
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(logsFolder));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity sameFolder = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity sameFolder = Qt::CaseSensitive;
#endif
    return slash > 0 && QStringView(path).first(slash).compare(folder, sameFolder) == 0 && name.size() > 4
        && name.endsWith(QLatin1String(".err"), Qt::CaseInsensitive);
}

QString ErrorLogExcerpt(const QString &path, qsizetype limit)
{
    QFile file(path);
    if (!OpenRegularFile(file, -1, false).isEmpty())
        return QString();
    const qint64 size = file.size();
    if (size <= limit)
        return QString::fromLocal8Bit(file.read(limit));
    const QString note = QStringLiteral("[Zembrix: this error log holds %1 bytes and was cut after its first %2 KB; "
                                        "the whole log is %3]")
                             .arg(size)
                             .arg(limit / 1024)
                             .arg(path);
    // Room for the kept lines and the note with its line break.
    const qsizetype noteSize = note.toLocal8Bit().size() + 2;
    QByteArray kept = file.read(std::max<qsizetype>(0, limit - noteSize));
    // Whole lines only: cut after the last line break that fits; a single line longer than that is cut where it must,
    // with a line break of its own.
    const qsizetype lineEnd = std::max(kept.lastIndexOf('\n'), kept.lastIndexOf('\r'));
    if (lineEnd >= 0) {
        kept.truncate(lineEnd + 1);
    } else {
        qsizetype end = std::max<qsizetype>(0, kept.size() - 2);
        while (end > 0 && (static_cast<uchar>(kept.at(end - 1)) & 0xC0) == 0x80)
            --end;
        if (end > 0 && static_cast<uchar>(kept.at(end - 1)) >= 0xC0)
            --end;
        kept.truncate(end);
        kept += "\r\n";
    }
    return QString::fromLocal8Bit(kept) + note + QStringLiteral("\r\n");
}

QByteArray JUnitReportXml(const TRunReport &report)
{
    const TReportCounts counts = report.Counts();
    const QString total = QString::number(counts.total);
    const QString failures = QString::number(counts.failed);
    const QString skipped = QString::number(counts.stopped + counts.notRun + counts.unchanged);
    const QString time = secondsText(runSeconds(report));

    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("testsuites"));
    writer.writeAttribute(QStringLiteral("name"), QStringLiteral("zembrix"));
    writer.writeAttribute(QStringLiteral("tests"), total);
    writer.writeAttribute(QStringLiteral("failures"), failures);
    writer.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    writer.writeAttribute(QStringLiteral("skipped"), skipped);
    writer.writeAttribute(QStringLiteral("time"), time);

    writer.writeStartElement(QStringLiteral("testsuite"));
    writer.writeAttribute(QStringLiteral("name"), QStringLiteral("zembrix publish"));
    writer.writeAttribute(QStringLiteral("tests"), total);
    writer.writeAttribute(QStringLiteral("failures"), failures);
    writer.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    writer.writeAttribute(QStringLiteral("skipped"), skipped);
    writer.writeAttribute(QStringLiteral("time"), time);
    writer.writeAttribute(QStringLiteral("hostname"), xmlText(report.host));
    // JUnit's time stamp has no zone: the run's start in UTC.
    writer.writeAttribute(
        QStringLiteral("timestamp"), report.started.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));

    for (const TReportPackage &package : report.packages) {
        writer.writeStartElement(QStringLiteral("testcase"));
        writer.writeAttribute(QStringLiteral("classname"), QStringLiteral("zembrix"));
        writer.writeAttribute(QStringLiteral("name"), xmlText(package.path));
        writer.writeAttribute(QStringLiteral("time"), secondsText(package.seconds.value_or(0)));
        switch (package.outcome) {
        case TReportOutcome::Printed:
            break;
        case TReportOutcome::Failed:
            writer.writeStartElement(QStringLiteral("failure"));
            writer.writeAttribute(QStringLiteral("message"), xmlText(package.firstError.value_or(QString())));
            writer.writeAttribute(QStringLiteral("type"), QStringLiteral("failed printing"));
            writer.writeCharacters(xmlText(
                ErrorLogBelongsTo(package.errorLog, report.logs) ? ErrorLogExcerpt(package.errorLog) : QString()));
            writer.writeEndElement();
            break;
        case TReportOutcome::Stopped:
        case TReportOutcome::NotRun:
        case TReportOutcome::Unchanged:
            writer.writeEmptyElement(QStringLiteral("skipped"));
            writer.writeAttribute(QStringLiteral("message"), ReportOutcomeName(package.outcome));
            break;
        }
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

bool WriteJUnitReport(const QString &path, const TRunReport &report, QString *error)
{
    return ReplaceFile(path, JUnitReportXml(report), error);
}
