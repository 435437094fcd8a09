/*
 * Takes write permission away from a folder for the life of an object, and checks by experiment
 * that this works. The saved permissions and the note about the switched user let the destructor
 * undo both steps in reverse order.
 */
#include "support/ReadOnlyFolder.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <sys/fsuid.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_LINUX
constexpr uid_t Nobody = 65534;
#endif

} // namespace

TReadOnlyFolder::TReadOnlyFolder(QString folder)
    : m_folder(std::move(folder))
    , m_permissions(QFileInfo(m_folder).permissions())
{
    // Readable and searchable by everyone, writable by no one: the files can still be found and read.
    QFile::setPermissions(m_folder,
        QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::ExeUser
            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
#ifdef Q_OS_LINUX
    // The switch comes after the permission change, because the unprivileged user could not change
    // a folder owned by someone else.
    if (geteuid() == 0) {
        setfsuid(Nobody);
        m_droppedRoot = true;
    }
#endif
}

TReadOnlyFolder::~TReadOnlyFolder()
{
#ifdef Q_OS_LINUX
    // The superuser's file access must return first, or restoring the permissions below could be
    // refused.
    if (m_droppedRoot)
        setfsuid(0);
#endif
    QFile::setPermissions(m_folder, m_permissions);
}

bool TReadOnlyFolder::Holds() const
{
    // Only an attempt to create a file shows whether the permissions bite. If it succeeds, the
    // probe is deleted again so the folder keeps its contents.
    const QString probe = m_folder + QStringLiteral("/.probe");
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly))
        return true;
    file.close();
    file.remove();
    return false;
}
