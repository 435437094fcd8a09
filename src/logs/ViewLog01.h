#pragma once
#include "ui_ViewLog01.h"

#include <QDialog>

/// The error log viewer: the log's name above, its text in an editable box with the first error block in red
/// bold, and a Close link below. Made for one showing; what is typed into the box is never saved.
class TViewLog : public QDialog, private Ui::TViewLog
{
    Q_OBJECT
public:
    explicit TViewLog(QWidget *parent = nullptr);

    /// Shows `name` as the title line and `text` in the box, highlights the error block, and leaves the caret
    /// at the start of the text with nothing selected and the box scrolled to the top.
    void Fill(const QString &name, const QString &text);
    /// Shows the full path of the log's package under the title line. The box then starts below it, ending
    /// where it does without one; without a path (an empty one) the window keeps its usual face.
    void ShowPackagePath(const QString &path);

    void hbCloseClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

/// Shows the error log `text` (its lines each followed by CR LF) under the title `name` in a modal viewer and
/// returns when the user closes it; `packagePath`, when known, is shown under the title. The viewer never reads
/// or writes a file.
void ShowErrorLog(
    const QString &name, const QString &text, QWidget *parent = nullptr, const QString &packagePath = QString());
