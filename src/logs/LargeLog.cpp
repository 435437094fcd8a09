#include "logs/LargeLog.h"

#include "logs/LogScanner.h"
#include "platform/FileError.h"
#include "platform/SharedRead.h"

#include <QElapsedTimer>
#include <QFile>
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
    TLogIndexer(QString path, TLogScanner scanner, TLogLineIndex &index, TLargeLog::TReadHook hook)
        : m_path(std::move(path))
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
        QFile file(m_path);
        if (!OpenForSharedReading(file) || !file.seek(m_scanner.Scanned())) {
            // Gone or no longer readable since it was opened: what is known so far is all there is.
            emit shortened(0);
            return;
        }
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
            const qint64 read = file.read(buffer.data(), pieceBytes);
            if (read < 0) {
                emit shortened(file.size());
                return;
            }
            if (read == 0) {
                // The end: where the file ends now. Shorter than what was read already, it was cut meanwhile.
                if (file.size() < m_scanner.Scanned()) {
                    emit shortened(file.size());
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
    const QString m_path;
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
    QFile file(path);
    if (!OpenForSharedReading(file))
        throw EFileError::CannotOpen(path);
    m_sizeWhenOpened = file.size();
    const QByteArray first = file.read(firstBytes);
    if (file.error() != QFileDevice::NoError)
        throw EFileError::CannotOpen(path);
    m_reader = std::make_unique<TLogReader>(path, m_index);
    if (!m_reader->Open())
        throw EFileError::CannotOpen(path);

    TLogScanner scanner;
    const bool goesOn = scanner.Feed(first);
    if (!goesOn || first.size() < firstBytes) {
        scanner.Finish();
        scanner.AddTo(m_index);
        m_completedTold = true;
        return;
    }
    scanner.AddTo(m_index);
    m_indexer = std::make_unique<TLogIndexer>(path, std::move(scanner), m_index, std::move(hook));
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
