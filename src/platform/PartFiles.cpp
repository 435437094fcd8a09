/*
 * Writes new content under a random hidden name in the target's own folder and renames it over the
 * target once complete. WriteReplacing() opens through OpenPartFile(), then writes, flushes,
 * closes and renames in that order, and removes its temporary file if a later step fails.
 * RemoveLeftoverPartFiles() finds leftovers by name pattern, so the names made in OpenPartFile()
 * and the patterns must change together.
 */
#include "platform/PartFiles.h"

#include "platform/FileReplace.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

QString folderOf(const QString &path)
{
    const QFileInfo info(path);
    return QDir::toNativeSeparators(info.absolutePath()) + QDir::separator();
}

} // namespace

bool OpenPartFile(QFile &file, const QString &folder, const QString &kind)
{
    // QTemporaryFile would give the same names, but its close() keeps the file open for a later reopen, and Windows
    // renames no file that is open.
    for (int attempt = 0; attempt < 32; ++attempt) {
        const QString suffix = QString::number(QRandomGenerator::system()->generate64(), 36);
        file.setFileName(folder + QStringLiteral(".zembrix-%1-%2.part").arg(kind, suffix));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        // Anything under that name, a dangling link too, is a clash: another name is drawn. Nothing there: the folder
        // itself refuses.
        const QFileInfo there(file.fileName());
        if (!there.exists() && !there.isSymLink())
            return false;
    }
    return false;
}

bool WriteReplacing(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file;
    // The message is built before the call, so errorString() is read before close() and remove()
    // can reset it.
    const auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        if (file.isOpen())
            file.close();
        file.remove();
        return false;
    };
    if (!OpenPartFile(file, folderOf(path), QStringLiteral("replace"))) {
        // Not through fail(): after 32 clashes the file object still bears the name of something
        // made by another, which fail() would remove.
        if (error)
            *error = QStringLiteral("cannot write in the folder of %1: %2").arg(path, file.errorString());
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
        | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (file.write(bytes) != bytes.size() || !file.flush())
        return fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    file.close();
    // close() returns nothing, so an error in writing out the last bytes shows only here, before
    // the old file is touched.
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    if (!ReplaceFile(file.fileName(), path))
        return fail(QStringLiteral("cannot replace %1").arg(path));
    return true;
}

int RemoveLeftoverPartFiles(const QString &folder)
{
    const QStringList patterns { QStringLiteral(".zembrix-*.part"), QStringLiteral(".Zembrix-copy-*.tmp"),
        QStringLiteral(".zembrix-write-test-*"), QStringLiteral(".zembrix-junit-*") };
    int removed = 0;
    const QDir dir(folder);
    // The names begin with a dot, which Unix treats as hidden: without the Hidden flag none would
    // be listed there.
    for (const QString &name : dir.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort)) {
        const QString path = dir.filePath(name);
        if (IsRegularFileItself(path) && QFile::remove(path))
            ++removed;
    }
    return removed;
}
