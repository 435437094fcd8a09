#pragma once
#include <QFileDevice>
#include <QString>
#include <QTest>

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

/// Fails the running test unless the folder made read-only by `readOnly` (a TReadOnlyFolder) refuses writing indeed.
/// On Windows it skips the rest of the test instead: a folder's read-only attribute does not stop creating or
/// deleting files in it, and Wine, which runs the tests there, enforces no access lists.
#ifdef Q_OS_WIN
#define VERIFY_READ_ONLY_FOLDER(readOnly)                                                                              \
    do {                                                                                                               \
        if (!(readOnly).Holds())                                                                                       \
            QSKIP("a folder cannot be made read-only on Windows: its read-only attribute does not stop writing "       \
                  "into it, and Wine enforces no access lists");                                                       \
    } while (false)
#else
#define VERIFY_READ_ONLY_FOLDER(readOnly) QVERIFY((readOnly).Holds())
#endif
