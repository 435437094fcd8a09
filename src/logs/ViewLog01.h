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

    void hbCloseClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

/// Shows the error log `text` (its lines each followed by CR LF) under the title `name` in a modal viewer and
/// returns when the user closes it. The viewer never reads or writes a file.
void ShowErrorLog(const QString &name, const QString &text, QWidget *parent = nullptr);
