#pragma once
class QFile;

/// Opens `file` (its name set) for reading, unbuffered, so that the file can be deleted or replaced meanwhile by
/// another name taking its place, as on POSIX systems: a log shown for a long time must not hold up the run that
/// keeps a newer error log in its place. Returns false when it cannot be opened.
bool OpenForSharedReading(QFile &file);
