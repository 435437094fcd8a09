#pragma once
#include <QDialog>

/// A fixed modal form whose keys act as on the desktop's plain forms rather than as on a Qt dialog: there is
/// no default button and no cancel button, so Enter presses a push button only when that button has the
/// focus, and Escape does nothing. The form closes through its own buttons.
class TFormDialog : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
