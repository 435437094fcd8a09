#include "cli/Progress.h"

#include "cli/Output.h"
#include "platform/Console.h"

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

QString BaselineSummary(int failed, const TBaselineCounts &baseline)
{
    return QStringLiteral("%1 failed: %2 new, %3 known; %4 fixed")
        .arg(failed)
        .arg(baseline.newFailures)
        .arg(baseline.known)
        .arg(baseline.fixed);
}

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

void TProgressPrinter::SetInHand(const QStringList &names)
{
    m_inHand = names;
}

void TProgressPrinter::Printed(const QString &package, double seconds)
{
    ++m_printed;
    if (m_mode == TMode::Lines)
        printLine(QStringLiteral("ok %1 (%2 s)").arg(package, QString::number(seconds, 'f', 1)));
}

void TProgressPrinter::Failed(const QString &package, const QString &errorLog, const QString &firstError)
{
    ++m_failed;
    // On a terminal too, above the progress line: what failed is what the user watches for.
    if (m_mode != TMode::Quiet)
        printLine(QStringLiteral("FAILED %1 -> %2: %3").arg(package, errorLog, firstError));
}

void TProgressPrinter::Stopped(const QString &package)
{
    if (m_mode == TMode::Lines)
        printLine(QStringLiteral("stopped %1").arg(package));
}

void TProgressPrinter::Notice(const QString &text)
{
    clearLine();
    PrintMessage(text);
}

void TProgressPrinter::Finish()
{
    m_redraw.stop();
    clearLine();
    const int left = m_total - m_printed - m_failed;
    const QString failed = m_baseline ? BaselineSummary(m_failed, *m_baseline) + QLatin1Char(';')
                                      : QStringLiteral("%1 failed,").arg(m_failed);
    printLine(QStringLiteral("%1 packages: %2 printed, %3 %4 left (%5)")
                  .arg(m_total)
                  .arg(m_printed)
                  .arg(failed)
                  .arg(left)
                  .arg(FormatDuration(m_clock.isValid() ? m_clock.elapsed() : 0)));
}

QString TProgressPrinter::progressLine() const
{
    const int done = m_printed + m_failed;
    const int percent = m_total > 0 ? static_cast<int>(qint64(done) * 100 / m_total) : 100;
    const qint64 elapsed = m_clock.elapsed();
    QString line = QStringLiteral("%1/%2 %3% | %4 printed, %5 failed | %6")
                       .arg(done)
                       .arg(m_total)
                       .arg(percent)
                       .arg(m_printed)
                       .arg(m_failed)
                       .arg(FormatDuration(elapsed));
    // The time left from this run's own pace; packages carried over from an earlier run took none of its time.
    const int doneHere = done - m_doneBefore;
    if (doneHere > 0 && done < m_total)
        line += QStringLiteral(", %1 left").arg(FormatDuration(elapsed * (m_total - done) / doneHere));
    // Last, so that a narrow terminal cuts the names rather than the counts.
    if (!m_inHand.isEmpty())
        line += QStringLiteral(" | compiling ") + m_inHand.join(QStringLiteral(", "));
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
    PrintErr(QLatin1Char('\r') + line
        + (rest > 0 ? QString(rest, QLatin1Char(' ')) + QString(rest, QLatin1Char('\b')) : QString()));
    m_drawn = line;
}

void TProgressPrinter::clearLine()
{
    if (m_drawn.isEmpty())
        return;
    PrintErr(QLatin1Char('\r') + QString(m_drawn.size(), QLatin1Char(' ')) + QLatin1Char('\r'));
    m_drawn.clear();
}

void TProgressPrinter::printLine(const QString &line)
{
    clearLine();
    PrintErr(line + QLatin1Char('\n'));
}
