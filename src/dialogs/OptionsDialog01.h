#pragma once
#include "dialogs/FormDialog.h"
#include "ui_OptionsDialog01.h"

#include <QSize>

/// The Options dialog: the compiler's folder, whether folder scans include subfolders, and how many packages
/// are compiled at once. It keeps no state
/// of its own: each change goes into the settings variables the moment it is made, so OK and Cancel both
/// only close it, and the caller writes the settings afterwards whichever closed it.
class TOptionsDialog : public TFormDialog, private Ui::TOptionsDialog
{
    Q_OBJECT
    friend void ShowOptions();

public:
    /// Outer size, frame and title bar included.
    static constexpr QSize OuterSize { 327, 193 };

    explicit TOptionsDialog(QWidget *parent = nullptr);

    void hbPathClick();
    void cbIncludeSubfoldersClick();
    void ebSimultaneousCompilersChange();
    void hbOKClick();
    void hbCancelClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showCompilerFolder();
};

/// Creates the Options dialog over the active window, fills it from the settings variables, shows it modally
/// and destroys it once it closes.
void ShowOptions();
