#pragma once
#include <QString>
#include <QStringList>

/// The open-file dialog as a component: set it up, Execute() it, read FileName and Files.
/// The dialog itself is shown through the dialog seam.
struct TOpenDialog
{
    /// Filter in "description|mask" pairs separated by "|", as in "Package Files (*.opf)|*.opf".
    QString Filter;
    QString InitialDir;
    QString FileName;       ///< the first chosen file after Execute; may be cleared before it
    QStringList Files;      ///< every chosen file, in the order the dialog reports them
    bool AllowMultiSelect = false;
    bool HideReadOnly = true;
    bool PathMustExist = true;
    bool FileMustExist = true;
    bool EnableSizing = true;

    /// Shows the dialog modally. False when the user cancelled (FileName and Files are then left empty).
    bool Execute();
    /// The filter as the platform dialog takes it: each description followed by its masks.
    QString DialogFilter() const;
};
