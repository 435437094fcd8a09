#pragma once
#include <QString>

// A print run of many packages in the real main window, with the stand-in compiler as real processes injecting
// faults at random (QUARVEL_CHAOS): crashes, missing, empty and huge logs, NUL bytes, exit codes and hangs (which
// the time limit per package stops). Every fifth package file does not exist, so that failures carry logs of the
// compiler's own too. Shared by the soak test and its benchmark.

struct TSoakResult
{
    int packages = 0;
    int printed = 0; ///< judged a success and gone from the queue
    int failed = 0; ///< judged a failure and gone from the queue
    int failedWithFile = 0; ///< failures listed under their entry with their error log file on disk
    int queued = 0; ///< still in the queue at the end
    int listed = 0; ///< entries under Failed Printings at the end
    int errorLogFiles = 0; ///< "*.err" files in the program folder at the end
    qint64 rssAtMarkKb = 0; ///< the process's resident memory once `mark` packages were done
    qint64 rssAtEndKb = 0;
    qint64 elapsedMs = 0;
};

/// Runs the soak in folders under `root` (which must exist and be empty), with the stand-in at `standin`.
/// `mark`: after how many packages the memory is taken for comparison with the end.
TSoakResult RunFaultSoak(const QString &root, const QString &standin, int count, const QByteArray &seed, int mark);
