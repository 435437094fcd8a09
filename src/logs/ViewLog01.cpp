#include "logs/ViewLog01.h"

#include "logs/ErrorHighlight.h"
#include "logs/ErrorLogs.h"
#include "logs/LargeLogView.h"
#include "platform/DialogSeam.h"
#include "support/DialogCentring.h"

#include <QAction>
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

    // The window's own keys, whichever of its controls has the focus.
    const auto shortcut = [this](const QList<QKeySequence> &keys, void (TViewLog::*handler)()) {
        auto *action = new QAction(this);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, handler);
        addAction(action);
    };
    shortcut({ QKeySequence(Qt::CTRL | Qt::Key_F) }, &TViewLog::FindClick);
    shortcut({ QKeySequence(Qt::Key_F3) }, &TViewLog::FindNextClick);
    shortcut({ QKeySequence(Qt::SHIFT | Qt::Key_F3) }, &TViewLog::FindPreviousClick);
    shortcut({ QKeySequence(Qt::CTRL | Qt::Key_E) }, &TViewLog::JumpToFirstErrorClick);
    ebFind->installEventFilter(this);
    connect(ebFind, &QLineEdit::textEdited, this, [this] { showFindState(QString()); });
    Log->setFocus();
}

QWidget *TViewLog::logView() const
{
    return m_large ? static_cast<QWidget *>(m_large) : static_cast<QWidget *>(Log);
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
        m_errorStart = block.start;
    }
    // Nothing selected, the caret at the very start, the first line at the top.
    Log->moveCursor(QTextCursor::Start);
    Log->ensureCursorVisible();
}

void TViewLog::FillFromFile(const QString &name, const QString &path, TLargeLog::TReadHook hook)
{
    lblLogName->setText(name);
    auto *large = new TLargeLogView(this);
    large->setObjectName(QStringLiteral("LargeLog"));
    large->setAccessibleName(Log->accessibleName());
    large->setGeometry(Log->geometry());
    large->setFont(Log->font());
    try {
        large->Open(path, std::move(hook));
    } catch (...) {
        delete large;
        throw;
    }
    m_large = large;
    Log->hide();
    large->show();
    setTabOrder(large, ebFind);
    large->setFocus();
    connect(large, &TLargeLogView::fileShortened, this, [this, path] {
        Dialogs().Information(QStringLiteral("The error log %1 was shortened while it was shown. Only the lines that "
                                             "are still in it are shown.")
                                  .arg(path));
    });
    connect(large, &TLargeLogView::findFinished, this,
        [this](bool found) { showFindState(found ? QString() : QStringLiteral("Not found")); });
    connect(large, &TLargeLogView::jumpFinished, this,
        [this](bool found) { showFindState(found ? QString() : QStringLiteral("No error marker")); });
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
    if (m_large)
        m_large->setGeometry(Log->geometry());
}

void TViewLog::hbCloseClick()
{
    done(QDialog::Accepted);
}

void TViewLog::showFindState(const QString &state)
{
    lblFindState->setText(state);
}

void TViewLog::FindClick()
{
    if (!ebFind->isVisible()) {
        ebFind->show();
        ebFind->setFocus();
        ebFind->selectAll();
        return;
    }
    if (!ebFind->hasFocus()) {
        ebFind->setFocus();
        ebFind->selectAll();
        return;
    }
    find(false);
}

void TViewLog::FindNextClick()
{
    if (ebFind->text().isEmpty()) {
        FindClick();
        return;
    }
    find(false);
}

void TViewLog::FindPreviousClick()
{
    if (ebFind->text().isEmpty()) {
        FindClick();
        return;
    }
    find(true);
}

void TViewLog::find(bool backward)
{
    const QString text = ebFind->text();
    if (text.isEmpty())
        return;
    if (m_large) {
        showFindState(QStringLiteral("Searching..."));
        m_large->FindText(text, backward);
        return;
    }
    findInBox(text, backward);
}

void TViewLog::findInBox(const QString &text, bool backward)
{
    // Ignoring letter case, round the end of the text (its start, backward) to where the search began.
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (Log->find(text, flags)) {
        showFindState(QString());
        return;
    }
    const QTextCursor before = Log->textCursor();
    Log->moveCursor(backward ? QTextCursor::End : QTextCursor::Start);
    if (Log->find(text, flags)) {
        showFindState(QString());
        return;
    }
    Log->setTextCursor(before);
    showFindState(QStringLiteral("Not found"));
}

void TViewLog::JumpToFirstErrorClick()
{
    if (m_large) {
        m_large->JumpToFirstError();
        return;
    }
    if (m_errorStart < 0) {
        showFindState(QStringLiteral("No error marker"));
        return;
    }
    showFindState(QString());
    // From the end back to the marker, so that the marker's line comes to stand at the top.
    Log->moveCursor(QTextCursor::End);
    Log->ensureCursorVisible();
    QTextCursor cursor(Log->document());
    cursor.setPosition(static_cast<int>(m_errorStart));
    Log->setTextCursor(cursor);
    Log->ensureCursorVisible();
    Log->setFocus();
}

bool TViewLog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ebFind && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            find(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            ebFind->hide();
            showFindState(QString());
            logView()->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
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

namespace {

void runViewer(const QPointer<TViewLog> &viewer)
{
    viewer->exec();
    delete viewer.data();
}

} // namespace

void ShowErrorLog(const QString &name, const QString &text, QWidget *parent, const QString &packagePath)
{
    // Held by a guarded pointer: should the opening window go while the viewer runs, it takes the viewer along.
    const QPointer<TViewLog> viewer = new TViewLog(parent);
    viewer->Fill(name, text);
    viewer->ShowPackagePath(packagePath);
    runViewer(viewer);
}

void ShowErrorLogFile(const QString &name, const QString &path, QWidget *parent, const QString &packagePath)
{
    if (const std::optional<QString> text = ReadErrorLogForBox(path)) {
        ShowErrorLog(name, *text, parent, packagePath);
        return;
    }
    const QPointer<TViewLog> viewer = new TViewLog(parent);
    try {
        viewer->FillFromFile(name, path);
    } catch (...) {
        delete viewer.data();
        throw;
    }
    viewer->ShowPackagePath(packagePath);
    runViewer(viewer);
}
