#pragma once
#include <QString>

/// What cheaply tells one version of a file from another: whether it exists, its size, its modification
/// and status-change times at the file system's full precision, and its file id (device and inode here, volume
/// serial and file index on Windows). A file rewritten in place, replaced by a new one or deleted and written
/// again compares unequal to the snapshot taken before.
struct TFileIdentity
{
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 device = 0;
    quint64 fileId = 0;

    bool operator==(const TFileIdentity &) const = default;
};

/// The identity of the file at `path` as it stands now (exists = false when there is no such file).
TFileIdentity FileIdentityOf(const QString &path);
