#include "cli/Progress.h"

#include "cli/Output.h"
#include "cli/TerminalText.h"
#include "platform/Console.h"
#include "support/PackageName.h"

#include <cstdio>

namespace {

// At most ten redraws a second: a terminal that is written faster flickers, and a slow one (a remote session)
// falls behind.
constexpr int RedrawMs = 100;

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString FormatDuration(qint64 msecs)
{
    const qint64 seconds = msecs > 0 ? msecs / 1000 : 0;
    return twoDigits(seconds / 3600) + QLatin1Char(':') + twoDigits(seconds / 60 % 60) + QLatin1Char(':')
        + twoDigits(seconds % 60);
}

TProgressPrinter::TProgressPrinter(TMode mode, int total, int printed, int failed, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
    , m_total(total)
    , m_printed(printed)
    , m_failed(failed)
    , m_doneBefore(printed + failed)
{
    m_redraw.setInterval(RedrawMs);
    connect(&m_redraw, &QTimer::timeout, this, &TProgressPrinter::redraw);
}

void TProgressPrinter::Start()
{
    m_clock.start();
    if (m_mode == TMode::Terminal) {
        m_redraw.start();
        redraw();
    }
}

void TProgressPrinter::SetInHand(const QStringList &packages)
{
    m_inHand = packages;
}

void TProgressPrinter::Printed(const QString &package, double seconds)
{
    ++m_printed;
    if (m_mode == TMode::Lines)
        printLine(QStringLiteral("ok %1 (%2 s)").arg(QuotedName(package), QString::number(seconds, 'f', 1)));
}

void TProgressPrinter::Failed(const QString &package, const QString &errorLog, const QString &firstError)
{
    ++m_failed;
    // On a terminal too, above the progress line: what failed is what the user watches for.
    if (m_mode != TMode::Quiet)
        printLine(errorLog.isEmpty()
                ? QStringLiteral("FAILED %1: %2").arg(QuotedName(package), PrintableText(firstError))
                : QStringLiteral("FAILED %1 -> %2: %3")
                      .arg(QuotedName(package), QuotedName(errorLog), PrintableText(firstError)));
}

void TProgressPrinter::Stopped(const QString &package)
{
    if (m_mode == TMode::Lines)
        printLine(QStringLiteral("stopped %1").arg(QuotedName(package)));
}

void TProgressPrinter::Notice(const QString &text)
{
    clearLine();
    written(PrintMessage(text));
}

void TProgressPrinter::Finish()
{
    m_redraw.stop();
    clearLine();
    const int left = m_total - m_printed - m_failed - m_unchanged;
    const QString unchanged = m_showUnchanged ? QStringLiteral(", %1 unchanged").arg(m_unchanged) : QString();
    printLine(QStringLiteral("%1 packages: %2 printed, %3 failed%4, %5 left (%6)")
                  .arg(m_total)
                  .arg(m_printed)
                  .arg(m_failed)
                  .arg(unchanged)
                  .arg(left)
                  .arg(FormatDuration(m_clock.isValid() ? m_clock.elapsed() : 0)));
}

QString TProgressPrinter::progressLine() const
{
    const int done = m_printed + m_failed + m_unchanged;
    const int percent = m_total > 0 ? static_cast<int>(qint64(done) * 100 / m_total) : 100;
    const qint64 elapsed = m_clock.elapsed();
    QString line = QStringLiteral("%1/%2 %3% | %4 printed, %5 failed | %6")
                       .arg(done)
                       .arg(m_total)
                       .arg(percent)
                       .arg(m_printed)
                       .arg(m_failed)
                       .arg(FormatDuration(elapsed));
    if (m_unchanged > 0)
        line.replace(QStringLiteral(" failed |"), QStringLiteral(" failed, %1 unchanged |").arg(m_unchanged));
    // The time left from this run's own pace; packages carried over from an earlier run took none of its time.
    const int doneHere = done - m_doneBefore;
    if (doneHere > 0 && done < m_total)
        line += QStringLiteral(", %1 left").arg(FormatDuration(elapsed * (m_total - done) / doneHere));
    // Last, so that a narrow terminal cuts the names rather than the counts.
    if (!m_inHand.isEmpty()) {
        QStringList names;
        for (const QString &package : m_inHand)
            names << QuotedName(PackageName(package));
        line += QStringLiteral(" | compiling ") + names.join(QStringLiteral(", "));
    }
    return line;
}

void TProgressPrinter::redraw()
{
    QString line = progressLine();
    // One character short of the width: a line that fills it would wrap on some terminals, and the next redraw
    // would then start a line too low.
    const int width = std::max(20, TerminalColumns(stderr) - 1);
    if (line.size() > width)
        line = line.left(width - 3) + QStringLiteral("...");
    if (line == m_drawn)
        return;
    // Blanks over the rest of a longer line drawn before: no terminal control sequences needed.
    const qsizetype rest = m_drawn.size() - line.size();
    written(PrintErr(QLatin1Char('\r') + line
        + (rest > 0 ? QString(rest, QLatin1Char(' ')) + QString(rest, QLatin1Char('\b')) : QString())));
    m_drawn = line;
}

void TProgressPrinter::clearLine()
{
    if (m_drawn.isEmpty())
        return;
    written(PrintErr(QLatin1Char('\r') + QString(m_drawn.size(), QLatin1Char(' ')) + QLatin1Char('\r')));
    m_drawn.clear();
}

void TProgressPrinter::printLine(const QString &line)
{
    clearLine();
    written(PrintErr(line + QLatin1Char('\n')));
}

void TProgressPrinter::written(bool ok)
{
    if (ok || m_outputLost)
        return;
    m_outputLost = true;
    emit outputLost();
}
