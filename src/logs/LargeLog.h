#pragma once
#include "logs/LogLineIndex.h"
#include "logs/LogReader.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TLogIndexer;
class TSharedFile;

/// An error log read without being held: its first lines are indexed at once, the rest on a thread of its own,
/// while the lines already known can be read (Reader) a piece at a time. Stops its thread when destroyed.
class TLargeLog : public QObject
{
    Q_OBJECT
public:
    /// Called on the indexing thread before it reads each piece of the file, with the piece's offset.
    using TReadHook = std::function<void(qint64 offset)>;

    explicit TLargeLog(QObject *parent = nullptr);
    ~TLargeLog() override;

    /// Opens the log at `path`, indexes the lines of its first bytes (enough for a first screen) and starts
    /// indexing the rest. `hook`, when given, runs before each further piece is read (a test holds the index back
    /// with it). Throws EFileError::CannotOpen(path) when the file cannot be read.
    void Open(const QString &path, TReadHook hook = {});

    QString Path() const { return m_path; }
    /// The file shown, open while this is: read it through this, never by its name, which may be gone.
    std::shared_ptr<const TSharedFile> File() const { return m_file; }
    const TLogLineIndex &Index() const { return m_index; }
    /// Reads the lines known so far; for the window's thread.
    TLogReader &Reader() { return *m_reader; }
    /// Bytes read by the index so far, and the file's size when it was opened (for a sign of progress).
    qint64 IndexedBytes() const { return m_index.Scanned(); }
    qint64 SizeWhenOpened() const { return m_sizeWhenOpened; }

    /// To be called after reading through Reader(): when a read found the file shortened, stops the index there and
    /// tells it (shortened(), once, from the event loop).
    void CheckReads();

signals:
    /// More lines are known, or the highlight.
    void grown();
    /// The whole log is indexed.
    void completed();
    /// The file was found shorter than it was while shown; the lines beyond its new end are gone from the index.
    void shortened();

private:
    void fileShortened(qint64 size);

    QString m_path;
    std::shared_ptr<const TSharedFile> m_file;
    qint64 m_sizeWhenOpened = 0;
    TLogLineIndex m_index;
    std::unique_ptr<TLogReader> m_reader;
    std::unique_ptr<TLogIndexer> m_indexer;
    bool m_shortenedTold = false;
    bool m_completedTold = false;
};
