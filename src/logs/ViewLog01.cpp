#include "logs/ViewLog01.h"

#include "logs/ErrorHighlight.h"
#include "support/DialogCentring.h"

#include <QKeyEvent>
#include <QPointer>
#include <QShowEvent>
#include <QTextCharFormat>
#include <QTextCursor>

TViewLog::TViewLog(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    // A sizeable frame with the system menu and its close button only. The controls have fixed places, so
    // resizing shows more or less of the window's face around them and moves nothing.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);
    connect(hbClose, &THotLabel::clicked, this, &TViewLog::hbCloseClick);
    Log->setFocus();
}

void TViewLog::Fill(const QString &name, const QString &text)
{
    lblLogName->setText(name);

    // The box and the highlight work on the same text: lines ending in CR LF, positions counted in it.
    const QString boxText = LogBoxText(text);
    Log->setPlainText(boxText);
    const TTextRange block = ToDocumentRange(boxText, ErrorHighlightRange(boxText));
    if (!block.isEmpty()) {
        // The highlight is part of the view, not an edit the user could undo.
        QTextDocument *document = Log->document();
        document->setUndoRedoEnabled(false);
        QTextCursor cursor(document);
        cursor.setPosition(static_cast<int>(block.start));
        cursor.setPosition(static_cast<int>(block.start + block.length), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setForeground(QColor(255, 0, 0));
        format.setFontWeight(QFont::Bold);
        cursor.mergeCharFormat(format);
        document->setUndoRedoEnabled(true);
    }
    // Nothing selected, the caret at the very start, the first line at the top.
    Log->moveCursor(QTextCursor::Start);
    Log->ensureCursorVisible();
}

void TViewLog::ShowPackagePath(const QString &path)
{
    if (path.isEmpty())
        return;
    // Shortened in the middle when too long, where folders repeat least; the whole path is its tooltip.
    lblPackagePath->setText(lblPackagePath->fontMetrics().elidedText(path, Qt::ElideMiddle, lblPackagePath->width()));
    lblPackagePath->setToolTip(path);
    lblPackagePath->setVisible(true);
    const QRect box = Log->geometry();
    const int top = lblPackagePath->geometry().bottom() + 3;
    Log->setGeometry(box.left(), top, box.width(), box.bottom() + 1 - top);
}

void TViewLog::hbCloseClick()
{
    done(QDialog::Accepted);
}

void TViewLog::keyPressEvent(QKeyEvent *event)
{
    // The viewer has no Cancel: Escape leaves it open rather than closing it under the user's typing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TViewLog::showEvent(QShowEvent *event)
{
    // The centre of the screen, not of the window that opened it, by the viewer's frame.
    if (!event->spontaneous())
        CentreOnScreen(this, parentWidget());
    QDialog::showEvent(event);
}

void ShowErrorLog(const QString &name, const QString &text, QWidget *parent, const QString &packagePath)
{
    // Held by a guarded pointer: should the opening window go while the viewer runs, it takes the viewer along.
    const QPointer<TViewLog> viewer = new TViewLog(parent);
    viewer->Fill(name, text);
    viewer->ShowPackagePath(packagePath);
    viewer->exec();
    delete viewer.data();
}
