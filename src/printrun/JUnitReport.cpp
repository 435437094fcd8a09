#include "printrun/JUnitReport.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>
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

// A failure's message is one line: the first error line, which the reader of an error log keeps to a kilobyte
// too; a report from elsewhere may hold longer ones.
constexpr qsizetype JUnitMessageLimit = 1024;

// The bytes of UTF-8 that the character at `i` of `text` takes, and how many UTF-16 units it is (`units`): a
// surrogate pair is four bytes, a lone surrogate becomes U+FFFD (three).
qsizetype utf8Bytes(QStringView text, qsizetype i, qsizetype &units)
{
    const char16_t c = text.at(i).unicode();
    units = 1;
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
        units = 2;
        return 4;
    }
    return 3;
}

qsizetype utf8Size(QStringView text)
{
    qsizetype size = 0;
    qsizetype units = 1;
    for (qsizetype i = 0; i < text.size(); i += units)
        size += utf8Bytes(text, i, units);
    return size;
}

// How many UTF-16 units of `text`'s beginning take at most `limit` bytes of UTF-8, never ending inside a surrogate
// pair.
qsizetype charsWithin(QStringView text, qsizetype limit)
{
    qsizetype size = 0;
    qsizetype i = 0;
    qsizetype units = 1;
    while (i < text.size()) {
        const qsizetype bytes = utf8Bytes(text, i, units);
        if (size + bytes > limit)
            break;
        size += bytes;
        i += units;
    }
    return i;
}

struct TCaseName
{
    QString className;
    QString name;
};

// The names given so far in one file, and for each name given more than once the next number to try.
struct TTakenNames
{
    QSet<QString> names;
    QHash<QString, int> next;
};

// The test case of a package: named by its name in the report, in the class of that name's folder; a name taken
// already in this file gets a number, as CI systems keep only one of equal names.
TCaseName caseName(const TReportPackage &package, TTakenNames &taken)
{
    TCaseName name { QStringLiteral("zembrix"), package.name.isEmpty() ? package.path : package.name };
    const qsizetype slash = package.name.lastIndexOf(u'/');
    if (slash > 0)
        name.className = package.name.left(slash);
    if (taken.names.contains(name.name)) {
        const QString base = name.name;
        int &number = taken.next[base];
        number = std::max(number, 2);
        do
            name.name = QStringLiteral("%1 (%2)").arg(base).arg(number++);
        while (taken.names.contains(name.name));
    }
    taken.names.insert(name.name);
    return name;
}

double runSeconds(const TRunReport &report)
{
    if (!report.started.isValid())
        return 0;
    const QDateTime end = report.ended && report.ended->isValid() ? *report.ended : QDateTime::currentDateTimeUtc();
    return std::max<qint64>(0, report.started.msecsTo(end)) / 1000.0;
}

} // namespace

QString CutToUtf8Bytes(const QString &text, qsizetype limit)
{
    if (utf8Size(text) <= limit)
        return text;
    const QString ellipsis = QStringLiteral("...");
    return text.left(charsWithin(text, std::max<qsizetype>(0, limit - ellipsis.size()))) + ellipsis;
}

QString ErrorLogExcerpt(const QString &path, qsizetype limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const qint64 size = file.size();
    // A byte of the log is at least one byte of UTF-8 (a character of the local encoding that is not ASCII takes
    // two or three): what fits is among the first `limit` bytes.
    const QString head = QString::fromLocal8Bit(file.read(limit));
    if (size <= limit && utf8Size(head) <= limit)
        return head;

    const QString lineBreak = QStringLiteral("\r\n");
    const auto noteFor = [&](qsizetype kept) {
        return QStringLiteral("[Zembrix: this error log holds %1 bytes and was cut to its first %2 bytes here; the "
                              "whole log is %3]")
            .arg(size)
            .arg(kept)
            .arg(path);
    };
    // Room for the kept text and the note; the note's own length is taken with the largest number it may show.
    QString note = noteFor(limit);
    qsizetype budget = limit - utf8Size(note) - lineBreak.size();
    if (budget < 0) {
        // Only a limit smaller than a long path leaves no room: the note alone, cut.
        return CutToUtf8Bytes(note, limit - lineBreak.size()) + lineBreak;
    }
    qsizetype end = charsWithin(head, budget);
    // Whole lines only: cut after the last line break that fits; a single line longer than that is cut between two
    // characters, with a line break of its own.
    const qsizetype lineEnd = std::max(head.lastIndexOf(u'\n', end - 1), head.lastIndexOf(u'\r', end - 1));
    QString kept;
    if (end > 0 && lineEnd >= 0) {
        kept = head.left(lineEnd + 1);
    } else {
        end = charsWithin(head, std::max<qsizetype>(0, budget - lineBreak.size()));
        kept = head.left(end) + lineBreak;
    }
    return kept + noteFor(utf8Size(kept)) + lineBreak;
}

QByteArray JUnitReportXml(const TRunReport &report, qsizetype textLimit)
{
    const TReportCounts counts = report.Counts();
    const QString total = QString::number(counts.total);
    const QString failures = QString::number(counts.failed);
    const QString skipped = QString::number(counts.stopped + counts.notRun);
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

    TTakenNames taken;
    taken.names.reserve(report.packages.size());
    for (const TReportPackage &package : report.packages) {
        const TCaseName name = caseName(package, taken);
        writer.writeStartElement(QStringLiteral("testcase"));
        writer.writeAttribute(QStringLiteral("classname"), xmlText(name.className));
        writer.writeAttribute(QStringLiteral("name"), xmlText(name.name));
        writer.writeAttribute(QStringLiteral("time"), secondsText(package.seconds.value_or(0)));
        switch (package.outcome) {
        case TReportOutcome::Printed:
            break;
        case TReportOutcome::Failed:
            writer.writeStartElement(QStringLiteral("failure"));
            writer.writeAttribute(QStringLiteral("message"),
                xmlText(CutToUtf8Bytes(package.firstError.value_or(QString()), JUnitMessageLimit)));
            writer.writeAttribute(QStringLiteral("type"), QStringLiteral("failed printing"));
            writer.writeCharacters(
                xmlText(package.errorLog.isEmpty() ? QString() : ErrorLogExcerpt(package.errorLog, textLimit)));
            writer.writeEndElement();
            break;
        case TReportOutcome::Stopped:
        case TReportOutcome::NotRun:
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

bool WriteJUnitReport(const QString &path, const TRunReport &report, QString *error, qsizetype textLimit)
{
    const QByteArray xml = JUnitReportXml(report, textLimit);
    QSaveFile file(path);
    // Never written in place: a file half written is worse than the old one.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
