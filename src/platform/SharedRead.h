#pragma once
#include <QString>
#include <QtGlobal>

#include <memory>

/// A regular file open for reading by several threads at once, each read at an offset of its own (there is no
/// shared position), and open so that the file can be deleted or replaced meanwhile by another file taking its
/// name, as on POSIX systems: a log shown for a long time neither holds up the run that keeps a newer error log in
/// its place, nor loses what it shows when its name goes or is taken.
class TSharedFile
{
public:
    /// Opens the file at `path`; nullptr when it cannot be read or is not a regular file (a pipe or a device would
    /// block or never end).
    static std::shared_ptr<TSharedFile> Open(const QString &path);
    ~TSharedFile();
    TSharedFile(const TSharedFile &) = delete;
    TSharedFile &operator=(const TSharedFile &) = delete;

    /// Reads up to `size` bytes at `offset` into `data`: the count read, fewer only at the file's end, or -1 when
    /// the file cannot be read.
    qint64 ReadAt(qint64 offset, char *data, qint64 size) const;
    /// The file's size now, or -1 when it cannot be told.
    qint64 Size() const;

private:
    explicit TSharedFile(qintptr handle);

    qintptr m_handle;
};
