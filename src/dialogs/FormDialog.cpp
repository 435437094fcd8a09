#include "dialogs/FormDialog.h"

#include <QKeyEvent>
#include <QPushButton>

void TFormDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog would close on Escape and click its default button on Enter wherever the focus is. Keys reach
    // the form only when the focused control has not used them: push buttons without autoDefault pass Enter
    // on, so this is the one place that presses the focused button.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button && button->isEnabled())
            button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
