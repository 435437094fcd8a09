#include "dialogs/AboutBox01.h"

#include "dialogs/AboutTexts.h"
#include "support/DialogCentring.h"

#include <QDesktopServices>
#include <QShowEvent>
#include <QUrl>
#include <QWindow>

QString AboutWebAddress;

TAboutBox::TAboutBox(QWidget *parent)
    : TFormDialog(parent)
{
    // The picture lives in the resources of a static library, which are registered only on request.
    Q_INIT_RESOURCE(resources);
    setupUi(this);
    // A title bar without close box or system menu: the box closes through its Close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    connect(btnWebpage, &QPushButton::clicked, this, &TAboutBox::btnWebpageClick);
    connect(btnClose, &QPushButton::clicked, this, &TAboutBox::btnCloseClick);
    // Presses land on the text's viewport, keys on the text box itself.
    reAbout->viewport()->installEventFilter(this);
    reAbout->installEventFilter(this);
}

void TAboutBox::btnWebpageClick()
{
    // Whether a browser could be started is not reported; the box stays open either way.
    QDesktopServices::openUrl(QUrl(AboutWebAddress));
}

void TAboutBox::btnCloseClick()
{
    done(QDialog::Accepted);
}

void TAboutBox::reAboutMouseDown()
{
    ebDummy->setFocus(Qt::MouseFocusReason);
}

void TAboutBox::reAboutKeyDown()
{
    ebDummy->setFocus(Qt::OtherFocusReason);
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    // The text is only to be read: it hands the focus on at once to a hidden edit box, so no caret ever
    // shows in it. The press itself goes on (a wheel or a scroll bar still scrolls); a key is spent.
    if (watched == reAbout->viewport()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        reAboutMouseDown();
    } else if (watched == reAbout && event->type() == QEvent::KeyPress) {
        reAboutKeyDown();
        return true;
    }
    return TFormDialog::eventFilter(watched, event);
}

void TAboutBox::showEvent(QShowEvent *event)
{
    // The title bar is to show no text, but the platform fills an empty title with the application's name;
    // a single blank keeps it empty to the eye while the caption itself stays empty.
    if (!event->spontaneous() && windowTitle().isEmpty()) {
        if (QWindow *window = windowHandle())
            window->setTitle(QStringLiteral(" "));
    }
    TFormDialog::showEvent(event);
}

void ShowAboutBox(QWidget *mainWindow, const QString &title, const QString &description, const QString &credits,
    const QString &webAddress)
{
    TAboutBox box(mainWindow);
    CenterOverForm(mainWindow, &box);
    box.setWindowTitle(QString());
    box.lblTitle->setText(title);
    // Texts arrive with CR LF breaks; the text box breaks paragraphs at LF.
    QString text = description + QStringLiteral("\r\n\r\n") + credits + QStringLiteral("\r\n\r\n") + AboutFreewareNote;
    box.reAbout->setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    AboutWebAddress = webAddress;
    box.btnWebpage->setFocus();
    box.exec();
}
