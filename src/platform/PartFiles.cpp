#include "platform/PartFiles.h"

#include "platform/FileReplace.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

QString folderOf(const QString &path)
{
    const QFileInfo info(path);
    return QDir::toNativeSeparators(info.absolutePath()) + QDir::separator();
}

} // namespace

QString PartFileTemplate(const QString &folder, const QString &kind)
{
    return folder + QStringLiteral(".zembrix-%1-XXXXXX.part").arg(kind);
}

bool WriteReplacing(const QString &path, const QByteArray &bytes, QString *error)
{
    QTemporaryFile file(PartFileTemplate(folderOf(path), QStringLiteral("replace")));
    const auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (!file.open())
        return fail(QStringLiteral("cannot write in the folder of %1: %2").arg(path, file.errorString()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
        | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (file.write(bytes) != bytes.size() || !file.flush())
        return fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    const QString written = file.fileName();
    // Closed first: Windows renames no file that is open. The file stays until the object goes.
    file.close();
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    if (!ReplaceFile(written, path))
        return fail(QStringLiteral("cannot replace %1").arg(path));
    file.setAutoRemove(false);
    return true;
}

int RemoveLeftoverPartFiles(const QString &folder)
{
    const QStringList patterns { QStringLiteral(".zembrix-*.part"), QStringLiteral(".Zembrix-copy-*.tmp"),
        QStringLiteral(".zembrix-write-test-*"), QStringLiteral(".zembrix-junit-*") };
    int removed = 0;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort)) {
        const QString path = dir.filePath(name);
        if (IsRegularFileItself(path) && QFile::remove(path))
            ++removed;
    }
    return removed;
}
