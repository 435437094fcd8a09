#pragma once
#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class TSortedListModel;

// The queue journal: a file beside the settings ("Zembrix.queue") that follows the package list, so that the
// packages waiting when the program was killed or the machine went down can be queued again at the next start.
// A clean exit deletes it; a journal found at start-up therefore means the last run did not end normally, unless it
// ends in the mark that an exit during a print run leaves (Keep): the packages that run left waiting were kept for
// the next start on purpose.
//
// Format: 8-bit text, one record per line, each line ending in LF.
//   line 1      "Zembrix queue journal 1"
//   every other <checksum> <op> <path>
//       checksum  8 lower-case hex digits: FNV-1a (32 bits) of the bytes "<op> <path>" as written
//       op        "+" a package was added to the list, "-" one was removed, "!" (with an empty path) the program was
//                 closed during a print run and kept what was waiting
//       path      the package's path in UTF-8, with "%" written "%25", CR "%0D" and LF "%0A"
// A record counts only when its line is complete (ends in LF) and its checksum matches: a line torn by a kill or a
// power cut, or left half-written, is skipped. The packages waiting are those added more often than removed.
//
// Records are appended as the list changes, one write per change the list announces (a batch is one change; a
// large one is written in pieces of whole lines), and never waited on to reach the disk: a killed program loses
// nothing the list held, a power cut at most what the system had not yet written. A small change (a package
// added, the print run's removal) is written at once; a large one by a thread of the journal's own, from the
// list's texts as they stood (shared with the list, not copied), so a large import does not wait for its
// journal. When the list is rebuilt as a whole (a large batch or a large deletion, announced as a reset), and
// whenever removals outnumber what is waiting, the journal is rewritten with just the waiting packages: a new
// file written beside it replaces it in one step, so a journal is always either the old or the new one.

class TJournalWriter;

class TQueueJournal : public QObject
{
    Q_OBJECT
public:
    /// The journal's file name in the program folder.
    static QString FileName();

    /// What a journal file holds.
    struct TContents
    {
        bool exists = false; ///< a file was there
        QStringList packages; ///< the packages waiting, in the order first added
        int skipped = 0; ///< torn or damaged lines passed over
        /// The file is there but is no journal (its first line is not the header) or cannot be read: whatever it
        /// held is lost to the reader. An empty file is no damage: it held nothing yet.
        bool unreadable = false;
        QString why; ///< why an unreadable file could not be read, phrased to follow "it" (see ReadRegularFile)
        bool keptAtExit = false; ///< an exit during a print run kept these packages on purpose (see Keep)
    };
    /// The largest journal read: a record is a path and a few bytes, and the journal is compacted as it grows.
    static constexpr qint64 JournalSizeLimit = qint64 { 1 } << 30;
    /// Reads the journal at `path`. A missing or unreadable file, or one that is not a journal, holds no packages;
    /// only a regular file of at most JournalSizeLimit bytes is read.
    static TContents Read(const QString &path);

    explicit TQueueJournal(QObject *parent = nullptr);
    ~TQueueJournal() override;

    /// Takes the journal at `path` for this program: fails (false) when another running copy holds it; that copy
    /// keeps its journal, and this one keeps none. Call before reading a journal left behind, so that a live
    /// copy's journal is never taken for a crashed one.
    bool Claim(const QString &path);
    /// After a failed Claim: true when another running program holds the journal, false when no lock could be made
    /// at all (a folder the user may not write to).
    bool InUseElsewhere() const { return m_inUseElsewhere; }
    /// The claimed path, or empty.
    QString Path() const { return m_path; }

    /// Starts following `model`: the journal is rewritten with what the model holds now (or removed while it holds
    /// nothing) and then grows with every change. Needs a successful Claim.
    void Attach(TSortedListModel *model);
    /// Stops following the model and deletes the journal: the end of a clean exit. Releases the claim.
    void Close();
    /// Stops following the model and leaves the journal holding the packages waiting now, marked as kept on purpose:
    /// the end of an exit during a print run, whose queue the next start offers again. With nothing waiting it
    /// deletes the journal as Close does. Releases the claim.
    void Keep();
    /// Drops the claim and leaves the file as it is.
    void Release();
    /// True while the journal follows a model and can write: what is queued now would survive an exit through Keep.
    bool Following() const;

    /// Rewrites the journal with just the packages waiting now.
    void Compact();
    /// Returns once every change so far is in the file.
    void Flush();

    /// Records in the file, header excluded (for tests and measurements).
    qint64 Records() const { return m_records; }

signals:
    /// The journal could not be written at `path`; journalling has stopped for this run.
    void writeFailed(const QString &path);

private:
    void record(char op, int first, int last);
    void compactIfDue();
    void fail();
    void detach();

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QPointer<TSortedListModel> m_model;
    QList<QMetaObject::Connection> m_connections;
    std::unique_ptr<TJournalWriter> m_writer;
    qint64 m_records = 0;
    bool m_failed = false;
    bool m_inUseElsewhere = false;
};
