#pragma once
#include <QString>
#include <QStringList>

/// Every modal question or notice the program puts to the user passes through one seam. The running
/// program installs the Qt implementation (QtDialogSeam); tests install their own and answer in code.
class TDialogSeam
{
public:
    virtual ~TDialogSeam() = default;

    /// The information box: title "Information", information icon, the text, one OK button, modal.
    virtual void Information(const QString &text) = 0;
    /// The application's error report: a modal box with the error text, titled "Zembrix 2.0".
    virtual void ErrorReport(const QString &text) = 0;
    /// The open-file dialog. Returns the chosen files as full paths, or an empty list on cancel.
    virtual QStringList OpenFiles(const QString &initialFolder, const QString &filter) = 0;
    /// The folder browser. Returns false on cancel; on confirm, `folder` receives the chosen folder
    /// as the platform gives it (no separator handling here).
    virtual bool BrowseForFolder(const QString &title, const QString &preselect, QString &folder) = 0;
    /// A Yes/No question, modal, titled with the application's title. `defaultYes` picks the button that
    /// Enter presses. Returns true for Yes; closing the box counts as No.
    virtual bool Question(const QString &text, bool defaultYes) = 0;
};

/// The seam in force. Before one is installed, a console fallback prints notices and cancels questions.
TDialogSeam &Dialogs();
/// Installs `seam` (not owned) and returns the previous one; nullptr restores the console fallback.
TDialogSeam *SetDialogs(TDialogSeam *seam);
