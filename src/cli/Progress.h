#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// What a publish run prints while it goes on, to standard error. On a terminal: one line, redrawn at most ten times
// a second, with done/total, percent, the packages compiling now, the counts, the elapsed time and the time left.
// Otherwise (a CI log, a file): one line per finished package. A failed printing is also printed on a terminal,
// above the progress line. Always, at the end, the summary line. Names are quoted where they hold characters that
// would act on the terminal (QuotedName).

/// Elapsed time as hours, minutes and seconds ("26:03:09": the hours are not taken modulo 24).
QString FormatDuration(qint64 msecs);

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
    /// The packages whose compilers run now.
    void SetInHand(const QStringList &packages);
    /// A package printed after `seconds`.
    void Printed(const QString &package, double seconds);
    /// A package failed; its error log is `errorLog`, whose first error line is `firstError`.
    void Failed(const QString &package, const QString &errorLog, const QString &firstError);
    /// A package's compiler was stopped before it finished.
    void Stopped(const QString &package);
    /// A message of the command's own, printed on a line of its own (above the progress line on a terminal).
    void Notice(const QString &text);
    /// Stops redrawing and prints the summary: "N packages: P printed, F failed, L left (hh:mm:ss)".
    void Finish();
    /// `count` of the packages were not compiled, as nothing that goes into them changed since they last printed:
    /// done before this run starts, and counted in the summary ("..., F failed, U unchanged, L left").
    void SetUnchanged(int count)
    {
        m_unchanged = count;
        m_showUnchanged = true;
        m_doneBefore += count;
    }

    int PrintedCount() const { return m_printed; }
    int FailedCount() const { return m_failed; }

signals:
    /// Standard error could not be written (the pipe or terminal it goes to was closed): emitted once.
    void outputLost();

private:
    QString progressLine() const;
    void redraw();
    void clearLine();
    void printLine(const QString &line);
    void written(bool ok);

    TMode m_mode;
    int m_total;
    int m_printed;
    int m_failed;
    int m_unchanged = 0;
    bool m_showUnchanged = false;
    int m_doneBefore; // finished before this run: not part of the time-left estimate
    QStringList m_inHand;
    QElapsedTimer m_clock;
    QTimer m_redraw;
    QString m_drawn; // the progress line on the terminal now
    bool m_outputLost = false;
};
