/*
 * Turns a run report into JSON text and back, and puts that text on disk. A report to be saved
 * goes from RunReportJson to ReplaceFile as one finished block of bytes. Reading runs the other
 * way: ReadRunReport loads the bytes, CheckRunReportDocument decides whether they are acceptable,
 * and ParseRunReport fills the structures from what passed. One table of outcome names serves
 * writing, checking and parsing, so the three agree on the spelling. Failures come back as an
 * empty optional or false, with a message for the caller.
 */
#include "printrun/RunReport.h"

#include "printrun/ReportCauses.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace {

struct TOutcomeName
{
    TReportOutcome outcome;
    const char *name;
};

// An enumerator without a row here gets an empty name from ReportOutcomeName, and
// CheckRunReportDocument refuses a record with such an outcome, so a new outcome needs its row
// before reports that contain it can be read back.
constexpr TOutcomeName OutcomeNames[] = {
    { TReportOutcome::Printed, "printed" },
    { TReportOutcome::Failed, "failed" },
    { TReportOutcome::Stopped, "stopped" },
    { TReportOutcome::NotRun, "not run" },
};

// Works on the UTF-8 bytes rather than on characters. In UTF-8 the bytes of a non-ASCII character
// are all 0x80 or above, so none can be mistaken for a quote, a backslash or a control character,
// and they are copied as they are.
void appendString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray bytes = text.toUtf8();
    for (const char c : bytes) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<uchar>(c) < 0x20) {
                static const char digits[] = "0123456789abcdef";
                out += "\\u00";
                out += digits[(c >> 4) & 0xF];
                out += digits[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// An empty text and an unknown one are the same thing for these fields: both become null, and
// ParseRunReport turns null back into an empty string.
void appendStringOrNull(QByteArray &out, const QString &text)
{
    if (text.isEmpty())
        out += "null";
    else
        appendString(out, text);
}

// A time that is set but invalid is written as null too, just like a missing one. The conversion
// to UTC gives every time the suffix Z, whatever zone it came in.
void appendTime(QByteArray &out, const std::optional<QDateTime> &time)
{
    if (time && time->isValid())
        appendString(out, time->toUTC().toString(Qt::ISODateWithMs));
    else
        out += "null";
}

// Serves the integer fields; a set 0 is written as 0 and stays distinct from null. The seconds are
// formatted separately because they need a fixed number of decimals.
template <typename T> void appendNumberOrNull(QByteArray &out, const std::optional<T> &value)
{
    if (value)
        out += QByteArray::number(*value);
    else
        out += "null";
}

// The key is copied without escaping, so it must be plain text with no quote, backslash or control
// character in it.
void appendKey(QByteArray &out, const char *key)
{
    out += '"';
    out += key;
    out += "\": ";
}

// Holds the null check in one place, so that functions with an optional error pointer can pass it
// on untested.
QString fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return message;
}

// An empty string in the JSON still gives a set value; null, a missing key or another type gives
// none. That keeps an empty first error line apart from no error line.
std::optional<QString> optionalString(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

// Text that does not parse counts as unknown instead of failing the report. A time with an offset
// is normalised: 12:00+02:00 becomes 10:00 UTC.
std::optional<QDateTime> optionalTime(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time.toUTC();
}

// The path must name the same file that QFile opened. Windows takes the wide string; elsewhere the
// bytes come from QFile::encodeName, the encoding QFile itself uses for names.
std::filesystem::path fileSystemPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

} // namespace

QString ReportOutcomeName(TReportOutcome outcome)
{
    for (const TOutcomeName &known : OutcomeNames) {
        if (known.outcome == outcome)
            return QString::fromLatin1(known.name);
    }
    return QString();
}

// Counted afresh from the records on each call, so the numbers cannot drift from the list. The
// total comes from the list's size: an outcome without a case here would be in the total but in
// none of the parts, and they would no longer add up.
TReportCounts TRunReport::Counts() const
{
    TReportCounts counts;
    counts.total = static_cast<int>(packages.size());
    for (const TReportPackage &package : packages) {
        switch (package.outcome) {
        case TReportOutcome::Printed:
            ++counts.printed;
            break;
        case TReportOutcome::Failed:
            ++counts.failed;
            break;
        case TReportOutcome::Stopped:
            ++counts.stopped;
            break;
        case TReportOutcome::NotRun:
            ++counts.notRun;
            break;
        }
    }
    return counts;
}

QByteArray RunReportJson(const TRunReport &report)
{
    // Written by hand rather than through a JSON object: the keys stay in the documented order, and a report of a
    // hundred thousand packages, rewritten every few seconds, is made in one pass without a tree of values.
    QByteArray out;
    // A rough size to avoid repeated growth: 1000 packages reserve 200,512 bytes. It is no limit,
    // as the array grows when long paths or error lines need more.
    out.reserve(512 + report.packages.size() * 200);
    out += "{\n  ";
    appendKey(out, "format");
    appendString(out, RunReportFormat);
    out += ",\n  ";
    appendKey(out, "version");
    out += QByteArray::number(RunReportVersion);
    out += ",\n  ";
    appendKey(out, "run");
    out += '{';
    appendKey(out, "started");
    appendTime(out, report.started);
    out += ", ";
    appendKey(out, "ended");
    appendTime(out, report.ended);
    out += ", ";
    appendKey(out, "complete");
    out += report.complete ? "true" : "false";
    out += ", ";
    appendKey(out, "compiler");
    appendString(out, report.compiler);
    out += ", ";
    appendKey(out, "jobs");
    out += QByteArray::number(report.jobs);
    out += ", ";
    appendKey(out, "logs");
    appendString(out, report.logs);
    out += ", ";
    appendKey(out, "host");
    appendString(out, report.host);
    out += ", ";
    appendKey(out, "shard");
    appendStringOrNull(out, report.shard);
    out += "},\n  ";
    appendKey(out, "packages");
    out += '[';
    bool first = true;
    for (const TReportPackage &package : report.packages) {
        // The comma goes before each record but the first, so the last one leaves no trailing
        // comma, which JSON forbids. Each record takes one line.
        out += first ? "\n    {" : ",\n    {";
        first = false;
        appendKey(out, "path");
        appendString(out, package.path);
        out += ", ";
        appendKey(out, "name");
        appendStringOrNull(out, package.name);
        out += ", ";
        appendKey(out, "outcome");
        appendString(out, ReportOutcomeName(package.outcome));
        out += ", ";
        appendKey(out, "seconds");
        // Fixed notation with three decimals keeps exponents out: 1.23456 is written as 1.235. A
        // report read back therefore holds seconds rounded to the millisecond.
        if (package.seconds)
            out += QByteArray::number(*package.seconds, 'f', 3);
        else
            out += "null";
        out += ", ";
        appendKey(out, "exitCode");
        appendNumberOrNull(out, package.exitCode);
        out += ", ";
        appendKey(out, "signal");
        appendNumberOrNull(out, package.signal);
        out += ", ";
        appendKey(out, "errorLog");
        appendStringOrNull(out, package.errorLog);
        out += ", ";
        appendKey(out, "entry");
        appendStringOrNull(out, package.entry);
        out += ", ";
        appendKey(out, "firstError");
        // Not appendStringOrNull: a first error line that is set but empty is written as "" and
        // one that is not set as null, and optionalString keeps the two apart on reading.
        if (package.firstError)
            appendString(out, *package.firstError);
        else
            out += "null";
        out += ", ";
        appendKey(out, "baseline");
        appendStringOrNull(out, package.baseline);
        out += '}';
    }
    // The flag is still true when there were no packages, and the list then closes on the same
    // line as [].
    out += first ? "],\n  " : "\n  ],\n  ";
    const TReportCounts counts = report.Counts();
    appendKey(out, "counts");
    out += '{';
    appendKey(out, "total");
    out += QByteArray::number(counts.total);
    out += ", ";
    appendKey(out, "printed");
    out += QByteArray::number(counts.printed);
    out += ", ";
    appendKey(out, "failed");
    out += QByteArray::number(counts.failed);
    out += ", ";
    appendKey(out, "stopped");
    out += QByteArray::number(counts.stopped);
    out += ", ";
    appendKey(out, "notRun");
    out += QByteArray::number(counts.notRun);
    out += "},\n  ";
    appendKey(out, "baseline");
    if (report.baseline) {
        out += '{';
        appendKey(out, "report");
        appendString(out, report.baseline->report);
        out += ", ";
        appendKey(out, "new");
        out += QByteArray::number(report.baseline->newFailures);
        out += ", ";
        appendKey(out, "known");
        out += QByteArray::number(report.baseline->known);
        out += ", ";
        appendKey(out, "fixed");
        out += QByteArray::number(report.baseline->fixed);
        out += '}';
    } else {
        out += "null";
    }
    out += ",\n  ";
    appendKey(out, "causes");
    // This text goes in as it is, without quotes or escaping, so it has to be one complete JSON
    // value.
    out += FailureCausesJson(report.packages);
    out += "\n}\n";
    return out;
}

// Stops at the first fault, and looks at format and version before the records, so that a foreign
// or newer document is refused for what it is and not for a record it spells differently. The run
// object is not checked; ParseRunReport falls back to defaults for what is missing there.
std::optional<QJsonObject> CheckRunReportDocument(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        fail(error, QStringLiteral("it is not a JSON document (%1)").arg(parseError.errorString()));
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    // A missing key and a value that is not a string both give an empty text here, which the
    // message below reports as having no format.
    const QString format = root.value(QLatin1String("format")).toString();
    if (format != RunReportFormat) {
        fail(error,
            format.isEmpty() ? QStringLiteral("it has no \"format\"")
                             : QStringLiteral("its format \"%1\" is unknown").arg(format));
        return std::nullopt;
    }
    const QJsonValue version = root.value(QLatin1String("version"));
    // toInt gives 0 for a number that is not whole, so version 1.5 is refused here along with 0,
    // negative numbers and text.
    if (!version.isDouble() || version.toInt() < 1) {
        fail(error, QStringLiteral("it has no valid \"version\""));
        return std::nullopt;
    }
    if (version.toInt() > RunReportVersion) {
        fail(error,
            QStringLiteral("it is of version %1, and this program reads versions up to %2")
                .arg(version.toInt())
                .arg(RunReportVersion));
        return std::nullopt;
    }
    const QJsonValue packages = root.value(QLatin1String("packages"));
    if (!packages.isArray()) {
        fail(error, QStringLiteral("it has no \"packages\" list"));
        return std::nullopt;
    }
    const QJsonArray list = packages.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // An element that is not an object becomes an empty one and then fails the path test
        // below.
        const QJsonObject record = list.at(i).toObject();
        const QString outcome = record.value(QLatin1String("outcome")).toString();
        // The comparison is exact, letter case included: "Printed" or a missing outcome makes the
        // whole report unacceptable, not just this record. The message counts records from 1.
        const bool known = std::any_of(std::begin(OutcomeNames), std::end(OutcomeNames),
            [&outcome](const TOutcomeName &name) { return outcome == QLatin1String(name.name); });
        if (record.value(QLatin1String("path")).toString().isEmpty() || !known) {
            fail(error, QStringLiteral("package record %1 has no path or an unknown outcome").arg(i + 1));
            return std::nullopt;
        }
    }
    return root;
}

// Relies on the check for a path and a known outcome in each record and is lenient with the rest:
// a missing or wrongly typed field takes its default. The counts and causes in the text are not
// read, since RunReportJson makes them again from the packages.
std::optional<TRunReport> ParseRunReport(const QByteArray &json, QString *error)
{
    const std::optional<QJsonObject> checked = CheckRunReportDocument(json, error);
    if (!checked)
        return std::nullopt;
    const QJsonObject &root = *checked;
    const QJsonObject run = root.value(QLatin1String("run")).toObject();
    TRunReport report;
    // An unknown start becomes an invalid QDateTime, which appendTime writes as null again.
    report.started = optionalTime(run.value(QLatin1String("started"))).value_or(QDateTime());
    report.ended = optionalTime(run.value(QLatin1String("ended")));
    report.complete = run.value(QLatin1String("complete")).toBool();
    report.compiler = run.value(QLatin1String("compiler")).toString();
    // Falls back to 1 when the number is missing or null; a merged report has null here when its
    // runs used different numbers of jobs.
    report.jobs = run.value(QLatin1String("jobs")).toInt(1);
    report.logs = run.value(QLatin1String("logs")).toString();
    report.host = run.value(QLatin1String("host")).toString();
    report.shard = run.value(QLatin1String("shard")).toString();

    const QJsonArray list = root.value(QLatin1String("packages")).toArray();
    report.packages.reserve(list.size());
    for (const QJsonValue &item : list) {
        const QJsonObject record = item.toObject();
        TReportPackage package;
        package.path = record.value(QLatin1String("path")).toString();
        package.name = record.value(QLatin1String("name")).toString();
        const QString outcome = record.value(QLatin1String("outcome")).toString();
        // One row is bound to match, because the check has refused other spellings; the default
        // outcome of the record does not stand in for an unknown one.
        for (const TOutcomeName &name : OutcomeNames) {
            if (outcome == QLatin1String(name.name))
                package.outcome = name.outcome;
        }
        const QJsonValue seconds = record.value(QLatin1String("seconds"));
        if (seconds.isDouble())
            package.seconds = seconds.toDouble();
        // Read as 64 bits: a Windows status such as 0xC0000135 is 3221225781 and does not fit a
        // 32-bit int.
        const QJsonValue exitCode = record.value(QLatin1String("exitCode"));
        if (exitCode.isDouble())
            package.exitCode = exitCode.toInteger();
        const QJsonValue signal = record.value(QLatin1String("signal"));
        if (signal.isDouble())
            package.signal = signal.toInt();
        package.errorLog = record.value(QLatin1String("errorLog")).toString();
        package.entry = record.value(QLatin1String("entry")).toString();
        package.firstError = optionalString(record.value(QLatin1String("firstError")));
        package.baseline = record.value(QLatin1String("baseline")).toString();
        report.packages.append(std::move(package));
    }
    const QJsonObject baseline = root.value(QLatin1String("baseline")).toObject();
    // A null or missing baseline becomes an empty object, and the optional then stays unset.
    if (!baseline.isEmpty()) {
        report.baseline = TBaselineCounts { baseline.value(QLatin1String("report")).toString(),
            baseline.value(QLatin1String("new")).toInt(), baseline.value(QLatin1String("known")).toInt(),
            baseline.value(QLatin1String("fixed")).toInt() };
    }
    return report;
}

// The message for a file that cannot be opened names the path, but those from the parser start
// with "it" and do not, so the caller has to say which file is meant.
std::optional<TRunReport> ReadRunReport(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    return ParseRunReport(file.readAll(), error);
}

bool ReplaceFile(const QString &path, const QByteArray &bytes, QString *error)
{
    // The temporary file lies beside the target so that the rename stays within one file system.
    // The process id keeps two programs apart, but calls for the same path within one process
    // share this name and must not overlap.
    const QString temporary = path + QStringLiteral(".tmp-") + QString::number(QCoreApplication::applicationPid());
    QFile file(temporary);
    // A short write counts as failure, and the flush hands Qt's buffer to the system now, so that
    // an error such as a full disk shows up before the old file is replaced.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        // The error text is taken before close, which resets it.
        fail(error, QStringLiteral("cannot write %1: %2").arg(temporary, file.errorString()));
        file.close();
        QFile::remove(temporary);
        return false;
    }
    // Closed before the rename, because Windows does not rename a file that is held open this way.
    file.close();
    // A rename within one folder replaces the old file in one step (QFile::rename would refuse an existing one).
    std::error_code renameError;
    // The overload with an error code reports failure without throwing, so the temporary file can
    // be removed below.
    std::filesystem::rename(fileSystemPath(temporary), fileSystemPath(path), renameError);
    if (renameError) {
        fail(error,
            QStringLiteral("cannot replace %1: %2").arg(path, QString::fromLocal8Bit(renameError.message().c_str())));
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// The whole text is built in memory before the file is touched.
bool WriteRunReport(const QString &path, const TRunReport &report, QString *error)
{
    return ReplaceFile(path, RunReportJson(report), error);
}
