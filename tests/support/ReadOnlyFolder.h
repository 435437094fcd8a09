#pragma once
#include <QFileDevice>
#include <QString>

/// Makes a folder read-only for one scope: nothing in it can be deleted or created. Folder permissions do not
/// stop the superuser, so when the tests run as root, file access of this thread runs as an unprivileged user
/// for the scope (Linux: the file-system user id), and the folder's permissions hold for the code under test
/// as they would for a user. Everything is put back when the scope ends.
class TReadOnlyFolder
{
public:
    explicit TReadOnlyFolder(QString folder);
    ~TReadOnlyFolder();
    TReadOnlyFolder(const TReadOnlyFolder &) = delete;
    TReadOnlyFolder &operator=(const TReadOnlyFolder &) = delete;

    /// True when removing a file from the folder is refused indeed.
    bool Holds() const;

private:
    QString m_folder;
    QFileDevice::Permissions m_permissions;
    bool m_droppedRoot = false;
};
