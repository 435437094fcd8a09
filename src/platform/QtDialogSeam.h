#pragma once
#include "platform/DialogSeam.h"

/// The real dialogs: Qt's message boxes, open-file dialog and folder browser.
class TQtDialogSeam final : public TDialogSeam
{
public:
    void Information(const QString &text) override;
    void ErrorReport(const QString &text) override;
    QStringList OpenFiles(const QString &initialFolder, const QString &filter) override;
    bool BrowseForFolder(const QString &title, const QString &preselect, QString &folder) override;
    bool Question(const QString &text, bool defaultYes) override;
};

/// The application's title, shown by the error report and in the task bar.
QString ApplicationTitle();
