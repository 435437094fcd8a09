#pragma once
#include "dialogs/FormDialog.h"
#include "ui_AboutBox01.h"

/// The web address the Webpage button opens; set each time the About box is shown, kept for the whole run.
extern QString AboutWebAddress;

/// The About box: the product's title, a description, credits and a freeware note, and a button that opens
/// the product's web page. Its text never holds the focus, so it never shows a caret.
class TAboutBox : public TFormDialog, private Ui::TAboutBox
{
    Q_OBJECT
    friend void ShowAboutBox(QWidget *, const QString &, const QString &, const QString &, const QString &);

public:
    explicit TAboutBox(QWidget *parent = nullptr);

    void btnWebpageClick();
    void btnCloseClick();
    void reAboutMouseDown();
    void reAboutKeyDown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

/// Shows the About box modally, centred over `mainWindow`, with `title` above `description`, `credits` and
/// the freeware note; the Webpage button opens `webAddress`. Returns once the box has been closed.
void ShowAboutBox(QWidget *mainWindow, const QString &title, const QString &description, const QString &credits,
    const QString &webAddress);
