#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

// Files written whole beside the file they replace: a temporary file with an unpredictable name, created
// exclusively (so a link planted under a name that could be guessed is never written through), renamed over the
// path itself when complete (a link there is replaced, not followed). Their names are hidden and never end in
// ".err", so nothing lists them; one that a killed run left is removed by the next run that holds the folder's lock.

/// Creates and opens for writing such a file of `kind` ("merge", "replace") in `folder` (ending in a separator),
/// under a new random name, created exclusively. False when the folder refuses (`file` then says why). The caller
/// closes the file before renaming it and removes it when it does not rename it.
bool OpenPartFile(QFile &file, const QString &folder, const QString &kind);

/// Replaces the file at `path` with `bytes` in one step, as described above: a reader (or a kill) finds the old
/// file or the new one, never half of one. The new file may be read by everyone, as a report is. False, with
/// `error` set ("cannot write ...: why"), when it cannot; the old file then stays as it was.
bool WriteReplacing(const QString &path, const QByteArray &bytes, QString *error = nullptr);

/// Removes from `folder` the temporary files that a run of Zembrix killed there left behind (its own part files,
/// its copies of compilers' logs, its probes of whether the folder can be written). Only for a caller that holds
/// the folder's lock: no live run is writing them then. Links and anything but regular files are left alone.
/// Returns how many were removed.
int RemoveLeftoverPartFiles(const QString &folder);
