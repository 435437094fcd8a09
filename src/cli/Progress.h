#pragma once
#include "printrun/RunReport.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// What a publish run prints while it goes on, to standard error. On a terminal: one line, redrawn at most ten times
// a second, with done/total, percent, the packages compiling now, the counts, the elapsed time and the time left.
// Otherwise (a CI log, a file): one line per finished package. A failed printing is also printed on a terminal,
// above the progress line. Always, at the end, the summary line.

/// Elapsed time as hours, minutes and seconds ("26:03:09": the hours are not taken modulo 24).
QString FormatDuration(qint64 msecs);

/// The failures against a baseline, as the summary says them: "812 failed: 3 new, 809 known; 14 fixed".
QString BaselineSummary(int failed, const TBaselineCounts &baseline);

class TProgressPrinter : public QObject
{
    Q_OBJECT
public:
    enum class TMode
    {
        Terminal, ///< one line redrawn in place
        Lines, ///< one line per finished package
        Quiet, ///< nothing but notices and the summary
    };

    /// `total` packages, of which `printed` and `failed` were done before this run (carried over on resume).
    TProgressPrinter(TMode mode, int total, int printed = 0, int failed = 0, QObject *parent = nullptr);

    /// Starts the clock (and the redrawing on a terminal).
    void Start();
    /// Whether the packages compiling now are shown (on a terminal).
    bool ShowsInHand() const { return m_mode == TMode::Terminal; }
    /// The packages whose compilers run now, by the names they are shown under (InHandNames).
    void SetInHand(const QStringList &names);
    /// A package printed after `seconds`.
    void Printed(const QString &package, double seconds);
    /// A package failed; its error log is `errorLog`, whose first error line is `firstError`.
    void Failed(const QString &package, const QString &errorLog, const QString &firstError);
    /// A package's compiler was stopped before it finished.
    void Stopped(const QString &package);
    /// A message of the command's own, printed on a line of its own (above the progress line on a terminal).
    void Notice(const QString &text);
    /// The run compared with a baseline, for the summary.
    void SetBaseline(const std::optional<TBaselineCounts> &baseline) { m_baseline = baseline; }
    /// Stops redrawing and prints the summary: "N packages: P printed, F failed, L left (hh:mm:ss)"; with a
    /// baseline "N packages: P printed, F failed: X new, Y known; Z fixed; L left (hh:mm:ss)".
    void Finish();

    int PrintedCount() const { return m_printed; }
    int FailedCount() const { return m_failed; }

private:
    QString progressLine() const;
    void redraw();
    void clearLine();
    void printLine(const QString &line);

    TMode m_mode;
    int m_total;
    int m_printed;
    int m_failed;
    int m_doneBefore; // finished before this run: not part of the time-left estimate
    QStringList m_inHand;
    QElapsedTimer m_clock;
    QTimer m_redraw;
    QString m_drawn; // the progress line on the terminal now
    std::optional<TBaselineCounts> m_baseline;
};
