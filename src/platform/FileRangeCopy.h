#pragma once
#include <QtGlobal>

class QFileDevice;

/// Copies `length` bytes of `from`, starting at `fromOffset`, into `to` at `toOffset`, inside the system where it can
/// (Linux: copy_file_range, which takes the bytes from file to file without passing them through this process, the
/// way cp copies). Returns how many bytes it copied, from all of them down to none: none where the system offers no
/// such copy or the file systems do not allow it, fewer at the end of `from` or on an error. The caller writes the
/// rest itself. Moves neither file's position.
qint64 CopyFileRange(QFileDevice &from, qint64 fromOffset, QFileDevice &to, qint64 toOffset, qint64 length);
