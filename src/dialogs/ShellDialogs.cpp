#include "dialogs/ShellDialogs.h"

#include "platform/DialogSeam.h"
#include "platform/FileSystem.h"

#include <QDir>

TBrowseForFolderDialog BrowseForFolderDialog;

namespace {

// Blanks and control characters (codes 0 to 32) at either end are left-overs of hand-edited settings; a
// path itself may contain any other character.
QString trimBlanksAndControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

// Callers append file names to the folder by plain concatenation, so it must end in exactly one native
// separator. The root folder is its own separator and stays as it is.
QString withOneTrailingDelimiter(const QString &path)
{
    QString folder = QDir::toNativeSeparators(path);
    const QChar delimiter = PathDelimiter();
    while (folder.size() > 1 && folder.endsWith(delimiter) && folder.at(folder.size() - 2) == delimiter)
        folder.chop(1);
    return IncludeTrailingPathDelimiter(folder);
}

} // namespace

bool BrowseForFolder()
{
    TBrowseForFolderDialog &dialog = BrowseForFolderDialog;
    // An empty preselection leaves the browser at its own default place.
    dialog.Folder = IncludeTrailingPathDelimiter(trimBlanksAndControls(dialog.Folder));

    QString chosen;
    if (!Dialogs().BrowseForFolder(dialog.Title, dialog.Folder, chosen)) {
        dialog.Folder.clear();
        return false;
    }
    dialog.Folder = chosen.isEmpty() ? QString() : withOneTrailingDelimiter(chosen);
    return true;
}
