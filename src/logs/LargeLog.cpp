#include "logs/LargeLog.h"

#include "logs/LogScanner.h"
#include "platform/FileError.h"
#include "platform/SharedRead.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

// Read at once when the log is opened: some hundreds of lines, more than a screen holds.
constexpr qint64 firstBytes = 64 * 1024;
// Read by the indexing thread at a time.
constexpr qint64 pieceBytes = 4 << 20;
// The window hears of progress at most this often.
constexpr int reportEveryMs = 50;

} // namespace

/// Reads the log from where the first lines ended to its end, and fills the index.
class TLogIndexer : public QThread
{
    Q_OBJECT
public:
    TLogIndexer(
        std::shared_ptr<const TSharedFile> file, TLogScanner scanner, TLogLineIndex &index, TLargeLog::TReadHook hook)
        : m_file(std::move(file))
        , m_scanner(std::move(scanner))
        , m_index(index)
        , m_hook(std::move(hook))
    {
    }

    ~TLogIndexer() override
    {
        m_stop = true;
        wait();
    }

    void Stop() { m_stop = true; }

signals:
    void progressed();
    void shortened(qint64 size);

protected:
    void run() override
    {
        QByteArray buffer(pieceBytes, Qt::Uninitialized);
        QElapsedTimer sinceReport;
        sinceReport.start();
        for (;;) {
            if (m_stop)
                return;
            if (m_hook)
                m_hook(m_scanner.Scanned());
            if (m_stop)
                return;
            const qint64 read = m_file->ReadAt(m_scanner.Scanned(), buffer.data(), pieceBytes);
            if (read < 0) {
                emit shortened(std::max<qint64>(0, m_file->Size()));
                return;
            }
            if (read == 0) {
                // The end: where the file ends now. Shorter than what was read already, it was cut meanwhile.
                const qint64 size = m_file->Size();
                if (size < m_scanner.Scanned()) {
                    emit shortened(std::max<qint64>(0, size));
                    return;
                }
                break;
            }
            const bool goesOn = m_scanner.Feed(QByteArrayView(buffer.constData(), read));
            if (!goesOn)
                break;
            m_scanner.AddTo(m_index);
            if (sinceReport.elapsed() >= reportEveryMs) {
                sinceReport.restart();
                emit progressed();
            }
        }
        m_scanner.Finish();
        m_scanner.AddTo(m_index);
        emit progressed();
    }

private:
    const std::shared_ptr<const TSharedFile> m_file;
    TLogScanner m_scanner;
    TLogLineIndex &m_index;
    const TLargeLog::TReadHook m_hook;
    std::atomic_bool m_stop = false;
};

TLargeLog::TLargeLog(QObject *parent)
    : QObject(parent)
{
}

TLargeLog::~TLargeLog() = default;

void TLargeLog::Open(const QString &path, TReadHook hook)
{
    m_path = path;
    // Held open while the log is shown: every read, the index's, the view's and a search's, reads this file, even
    // once its name is gone or names another file.
    m_file = TSharedFile::Open(path);
    if (!m_file)
        throw EFileError::CannotOpen(path);
    m_sizeWhenOpened = m_file->Size();
    QByteArray first(firstBytes, Qt::Uninitialized);
    const qint64 got = m_file->ReadAt(0, first.data(), firstBytes);
    if (got < 0)
        throw EFileError::CannotOpen(path);
    first.truncate(got);
    m_reader = std::make_unique<TLogReader>(m_file, m_index);

    TLogScanner scanner;
    const bool goesOn = scanner.Feed(first);
    if (!goesOn || first.size() < firstBytes) {
        scanner.Finish();
        scanner.AddTo(m_index);
        m_completedTold = true;
        return;
    }
    scanner.AddTo(m_index);
    m_indexer = std::make_unique<TLogIndexer>(m_file, std::move(scanner), m_index, std::move(hook));
    connect(m_indexer.get(), &TLogIndexer::progressed, this, [this] {
        emit grown();
        if (m_index.Complete() && !m_completedTold) {
            m_completedTold = true;
            emit completed();
        }
    });
    connect(m_indexer.get(), &TLogIndexer::shortened, this, &TLargeLog::fileShortened);
    m_indexer->start();
}

void TLargeLog::CheckReads()
{
    if (m_reader && m_reader->Shortened() && !m_shortenedTold)
        fileShortened(m_reader->ShortenedSize());
}

void TLargeLog::fileShortened(qint64 size)
{
    if (m_shortenedTold)
        return;
    m_shortenedTold = true;
    if (m_indexer)
        m_indexer->Stop();
    m_index.Truncate(std::max<qint64>(0, size));
    // Told from the event loop: the reader that found it may be in the middle of painting.
    QTimer::singleShot(0, this, [this] {
        emit grown();
        emit shortened();
    });
}

#include "LargeLog.moc"
