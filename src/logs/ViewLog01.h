#pragma once
#include "ui_ViewLog01.h"

#include "logs/LargeLog.h"

#include <QDialog>

class TLargeLogView;

/// The error log viewer: the log's name above, its text in an editable box with the first error block in red
/// bold, and a Close link below. Made for one showing; what is typed into the box is never saved. A log too large
/// for the box is shown in the large view in the box's place, read from its file while it is shown. In both:
/// Ctrl+F finds text (Enter or F3 the next match, Shift+Enter or Shift+F3 the previous one, Escape hides the find
/// field) and Ctrl+E jumps to the first error.
class TViewLog : public QDialog, private Ui::TViewLog
{
    Q_OBJECT
public:
    explicit TViewLog(QWidget *parent = nullptr);

    /// Shows `name` as the title line and `text` in the box, highlights the error block, and leaves the caret
    /// at the start of the text with nothing selected and the box scrolled to the top.
    void Fill(const QString &name, const QString &text);
    /// Shows `name` as the title line and the log file at `path` in the large view, in the box's place: its first
    /// screen at once, the rest as its index grows. Throws EFileError::CannotOpen(path) when the file cannot be
    /// read. `hook` as TLargeLog::Open.
    void FillFromFile(const QString &name, const QString &path, TLargeLog::TReadHook hook = {});
    /// Shows the full path of the log's package under the title line. The box then starts below it, ending
    /// where it does without one; without a path (an empty one) the window keeps its usual face.
    void ShowPackagePath(const QString &path);

    /// The large view, when the log is shown in it.
    TLargeLogView *LargeView() const { return m_large; }

    void hbCloseClick();
    /// Shows the find field, or finds its text again.
    void FindClick();
    void FindNextClick();
    void FindPreviousClick();
    void JumpToFirstErrorClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *logView() const;
    void find(bool backward);
    void findInBox(const QString &text, bool backward);
    void showFindState(const QString &state);

    TLargeLogView *m_large = nullptr;
    qsizetype m_errorStart = -1; // the error block's start in the box's document
};

/// Shows the error log `text` (its lines each followed by CR LF) under the title `name` in a modal viewer and
/// returns when the user closes it; `packagePath`, when known, is shown under the title. The viewer never reads
/// or writes a file.
void ShowErrorLog(
    const QString &name, const QString &text, QWidget *parent = nullptr, const QString &packagePath = QString());

/// Shows the error log file at `path` under the title `name` in a modal viewer, and returns when the user closes it.
/// Decided by the file's size, and for a file the box could take by its longest line (ReadErrorLogForBox): in the
/// box, or in the large view, which reads the file while it is shown. Throws EFileError::CannotOpen(path) when the
/// file cannot be read; no viewer opens then.
void ShowErrorLogFile(
    const QString &name, const QString &path, QWidget *parent = nullptr, const QString &packagePath = QString());
