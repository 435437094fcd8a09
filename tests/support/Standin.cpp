#include "support/Standin.h"

#include <QDir>
#include <QFile>

QString StandinPath()
{
    return qEnvironmentVariable("ZEMBRIX_STANDIN");
}

QString InstallStandin(const QString &folder, const QString &name)
{
    const QString source = StandinPath();
    if (source.isEmpty())
        return QString();
    QString target = QDir(folder).absoluteFilePath(name);
    // QFile::copy refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(target);
    if (!QFile::copy(source, target))
        return QString();
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    return target;
}

QString StandinLogText(const QString &text)
{
    // A round trip through the local encoding shows whether it can spell the text. If not, the
    // UTF-8 bytes are read as local ones: under code page 1252, "ш" (D1 88) becomes "Ñˆ".
    const QByteArray local = text.toLocal8Bit();
    return QString::fromLocal8Bit(QString::fromLocal8Bit(local) == text ? local : text.toUtf8());
}
