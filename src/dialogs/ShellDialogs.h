#pragma once
#include <QString>

/// What the folder picker is asked and what it answers: on the way in, the folder to preselect (may be
/// empty) and the title shown above the folder tree; on the way out, the chosen folder ending in exactly one
/// separator, or empty after a cancel.
struct TBrowseForFolderDialog
{
    QString Folder;
    QString Title;
};

/// The picker's one record, shared by every caller; it keeps its values between calls, so callers set both
/// fields before each call.
extern TBrowseForFolderDialog BrowseForFolderDialog;

/// Shows the folder browser titled BrowseForFolderDialog.Title with BrowseForFolderDialog.Folder (trimmed of
/// blanks and control characters) preselected. Returns false after a cancel, with Folder emptied. Returns true
/// when a folder was confirmed, with Folder set to it; should the browser confirm without a path, Folder is
/// empty, which callers treat as nothing chosen.
bool BrowseForFolder();
