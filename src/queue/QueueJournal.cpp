#include "queue/QueueJournal.h"

#include "platform/RegularFile.h"
#include "platform/SortedListModel.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

namespace {

const QByteArray Header = QByteArrayLiteral("Zembrix queue journal 1\n");
constexpr char AddOp = '+';
constexpr char RemoveOp = '-';
constexpr char KeptOp = '!';
// Beyond this many records more than twice what is waiting, the journal is rewritten.
constexpr qint64 CompactionSlack = 4096;

constexpr quint32 FnvBasis = 2166136261u;
constexpr quint32 FnvPrime = 16777619u;

quint32 fnv1a(const char *data, qsizetype size)
{
    quint32 hash = FnvBasis;
    for (qsizetype i = 0; i < size; ++i)
        hash = (hash ^ static_cast<uchar>(data[i])) * FnvPrime;
    return hash;
}

/// The most bytes a record of a text of `length` code units can take: the checksum, the operation and two
/// spaces, at most three bytes per unit (an escape, or UTF-8 of a unit alone; a surrogate pair takes four for
/// its two), and the line break.
size_t maxRecordSize(qsizetype length)
{
    return 12 + 3 * static_cast<size_t>(length);
}

/// Writes one record line for a path at `out` (room for maxRecordSize) and returns its end: the path's UTF-8
/// bytes (an unpaired surrogate, which has none, as U+FFFD) with "%", CR and LF escaped, and the checksum in
/// front. `Unit` is uchar for a path of Latin-1 characters, char16_t for UTF-16.
template <typename Unit> char *writeRecord(char *out, char op, const Unit *path, qsizetype size)
{
    char *const line = out;
    out += 9; // the checksum and its space, filled in below
    // The checksum is made as the bytes are written, rather than by a second pass over them.
    quint32 hash = FnvBasis;
    const auto put = [&out, &hash](char32_t byte) {
        *out++ = static_cast<char>(byte);
        hash = (hash ^ static_cast<uchar>(byte)) * FnvPrime;
    };
    put(static_cast<uchar>(op));
    put(' ');
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = path[i];
        if (c < 0x80) {
            if (c == '%' || c == '\r' || c == '\n') {
                put('%');
                put(c == '%' ? '2' : '0');
                put(c == '%' ? '5' : (c == '\r' ? 'D' : 'A'));
            } else {
                put(c);
            }
            continue;
        }
        if constexpr (sizeof(Unit) == 2) {
            if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(path[i + 1]))
                c = QChar::surrogateToUcs4(static_cast<char16_t>(c), path[++i]);
            else if (QChar::isSurrogate(c))
                c = 0xFFFD;
        }
        if (c < 0x800) {
            put(0xC0 | (c >> 6));
        } else {
            if (c < 0x10000) {
                put(0xE0 | (c >> 12));
            } else {
                put(0xF0 | (c >> 18));
                put(0x80 | ((c >> 12) & 0x3F));
            }
            put(0x80 | ((c >> 6) & 0x3F));
        }
        put(0x80 | (c & 0x3F));
    }
    static const char digits[] = "0123456789abcdef";
    for (int k = 0; k < 8; ++k)
        line[k] = digits[(hash >> (28 - 4 * k)) & 0xF];
    line[8] = ' ';
    *out++ = '\n';
    return out;
}

QString unescape(QByteArrayView text)
{
    if (!text.contains('%'))
        return QString::fromUtf8(text);
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QByteArrayView code = text.sliced(i, std::min<qsizetype>(3, text.size() - i));
        if (code == "%25")
            bytes += '%';
        else if (code == "%0D")
            bytes += '\r';
        else if (code == "%0A")
            bytes += '\n';
        else {
            bytes += text.at(i);
            continue;
        }
        i += 2;
    }
    return QString::fromUtf8(bytes);
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

/// The journal's file work, done in order: appending records, replacing the file with a snapshot, removing it.
/// Large jobs are done on a thread of the writer's own, so a large import does not wait for its journal; a small
/// one (a print run's removal, a package added) is done at once on the caller's thread when that thread has
/// nothing in hand, which costs one write instead of a thread's wake-up. After the first failure nothing more is
/// done, and `onFailure` is told (on the thread that failed).
// A thread that runs one function (QThread::create needs std::async, which MinGW's default thread model lacks).
class TBodyThread final : public QThread
{
public:
    explicit TBodyThread(std::function<void()> body)
        : m_body(std::move(body))
    {
    }

protected:
    void run() override { m_body(); }

private:
    std::function<void()> m_body;
};

class TJournalWriter
{
public:
    enum class TKind
    {
        Append,
        Replace,
        Remove
    };

    TJournalWriter(QString path, std::function<void()> onFailure)
        : m_path(std::move(path))
        , m_onFailure(std::move(onFailure))
        , m_thread(std::make_unique<TBodyThread>([this] { run(); }))
    {
        m_thread->start();
    }

    /// Finishes what was posted, then stops.
    ~TJournalWriter()
    {
        {
            const QMutexLocker lock(&m_mutex);
            m_stop = true;
        }
        m_wake.wakeOne();
        m_thread->wait();
    }

    void Post(TKind kind, char op, TTextSnapshot texts)
    {
        TJob job { kind, op, std::move(texts) };
        {
            const QMutexLocker lock(&m_mutex);
            if (m_jobs.empty() && !m_busy && job.texts.Count() <= DirectRecords) {
                // The thread is idle and stays so while the lock is held: the job is done here, in its turn.
                doJob(job);
                return;
            }
            m_jobs.push_back(std::move(job));
        }
        m_wake.wakeOne();
    }

    void Flush()
    {
        const QMutexLocker lock(&m_mutex);
        while (!m_jobs.empty() || m_busy)
            m_idle.wait(&m_mutex);
    }

private:
    struct TJob
    {
        TKind kind = TKind::Append;
        char op = AddOp;
        TTextSnapshot texts;
    };

    // Up to this many records a job is written on the caller's thread when the writer's own is idle.
    static constexpr qsizetype DirectRecords = 64;
    // Records are written in pieces of about this size, so that no job holds its whole text in memory.
    static constexpr size_t PieceSize = 256 * 1024;

    void run()
    {
        for (;;) {
            TJob job;
            {
                const QMutexLocker lock(&m_mutex);
                while (!m_stop && m_jobs.empty())
                    m_wake.wait(&m_mutex);
                if (m_jobs.empty())
                    break; // stopping, and everything is done
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                m_busy = true;
            }
            doJob(job);
            {
                const QMutexLocker lock(&m_mutex);
                m_busy = false;
            }
            m_idle.wakeAll();
        }
        m_file.reset();
    }

    // Called by one thread at a time: the writer's own while it is busy, or a poster holding the lock while the
    // writer is idle.
    void doJob(TJob &job)
    {
        if (m_failed || process(job))
            return;
        m_failed = true;
        m_file.reset();
        m_onFailure();
    }

    /// Writes the records of `job` to `file` in pieces.
    bool writeRecords(QFile &file, const TJob &job, const QByteArray &header = {})
    {
        m_piece.resize(PieceSize);
        size_t used = 0;
        if (!header.isEmpty()) {
            std::copy(header.begin(), header.end(), m_piece.data());
            used = static_cast<size_t>(header.size());
        }
        const qsizetype count = job.texts.Count();
        for (qsizetype i = 0; i < count; ++i) {
            const TTextSnapshot::TText text = job.texts.At(i);
            const size_t most = maxRecordSize(text.length);
            if (used + most > m_piece.size()) {
                if (used > 0 && file.write(m_piece.data(), static_cast<qint64>(used)) != static_cast<qint64>(used))
                    return false;
                used = 0;
                if (most > m_piece.size())
                    m_piece.resize(most);
            }
            char *const at = m_piece.data() + used;
            const char *end = text.wide ? writeRecord(at, job.op, text.wide, text.length)
                                        : writeRecord(at, job.op, text.narrow, text.length);
            used += static_cast<size_t>(end - at);
        }
        const bool written
            = used == 0 || file.write(m_piece.data(), static_cast<qint64>(used)) == static_cast<qint64>(used);
        // A piece grown for a very long path is not kept.
        if (m_piece.size() > PieceSize)
            m_piece = {};
        return written;
    }

    bool process(const TJob &job)
    {
        switch (job.kind) {
        case TKind::Append: {
            if (!m_file) {
                m_file = std::make_unique<QFile>(m_path);
                // Unbuffered: every piece goes to the system at once, where a killed program cannot lose it.
                if (!m_file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
                    return false;
                if (m_file->size() == 0 && m_file->write(Header) != Header.size())
                    return false;
            }
            return writeRecords(*m_file, job);
        }
        case TKind::Replace: {
            m_file.reset();
            // Written in full beside the journal, then put in its place in one step.
            const QString fresh = m_path + QStringLiteral(".new");
            QFile file(fresh);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)
                || !writeRecords(file, job, Header)) {
                file.remove();
                return false;
            }
            file.close();
            std::error_code error;
            std::filesystem::rename(fresh.toStdU16String(), m_path.toStdU16String(), error);
            if (error)
                QFile::remove(fresh);
            return !error;
        }
        case TKind::Remove:
            m_file.reset();
            return !QFile::exists(m_path) || QFile::remove(m_path);
        }
        return false;
    }

    QString m_path;
    std::function<void()> m_onFailure;
    // Qt's primitives rather than the standard library's: MinGW's default thread model lacks the latter.
    QMutex m_mutex;
    QWaitCondition m_wake;
    QWaitCondition m_idle;
    std::deque<TJob> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    // Used by whichever thread does a job (see doJob).
    bool m_failed = false;
    std::unique_ptr<QFile> m_file; // the journal opened for appending
    std::vector<char> m_piece; // records on their way to the file
    std::unique_ptr<QThread> m_thread; // last: starts once everything above is ready
};

QString TQueueJournal::FileName()
{
    return QStringLiteral("Zembrix.queue");
}

TQueueJournal::TContents TQueueJournal::Read(const QString &path)
{
    TContents contents;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return contents;
    contents.exists = true;
    // Only a regular file of a sane size: a pipe or a device in its place must neither hang nor fill memory.
    QByteArray bytes;
    const QString why = ReadRegularFile(path, JournalSizeLimit, bytes);
    if (!why.isEmpty()) {
        contents.unreadable = true;
        contents.why = why;
        return contents;
    }
    if (!bytes.startsWith(Header)) {
        // A file cut short while its header was being written held nothing yet; anything else is no journal.
        contents.unreadable = !Header.startsWith(bytes);
        return contents;
    }

    // Each path with the number of times it was added minus the times it was removed, in the order first added.
    QHash<QString, qsizetype> index;
    QList<std::pair<QString, qint64>> counts;
    qsizetype start = Header.size();
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) { // torn: the rest was never completed
            ++contents.skipped;
            break;
        }
        const QByteArrayView line(bytes.constData() + start, end - start);
        start = end + 1;
        bool valid = line.size() >= 11 && line.at(8) == ' ' && line.at(10) == ' '
            && (line.at(9) == AddOp || line.at(9) == RemoveOp || line.at(9) == KeptOp);
        for (qsizetype i = 0; valid && i < 8; ++i)
            valid = isHex(line.at(i));
        if (valid) {
            const QByteArrayView body = line.sliced(9);
            valid = QByteArrayView(line.first(8)).toUInt(nullptr, 16) == fnv1a(body.data(), body.size());
        }
        if (!valid) {
            ++contents.skipped;
            continue;
        }
        if (line.at(9) == KeptOp) {
            contents.keptAtExit = true;
            continue;
        }
        const QString package = unescape(line.sliced(11));
        const auto found = index.constFind(package);
        if (line.at(9) == AddOp) {
            if (found == index.cend()) {
                index.insert(package, counts.size());
                counts.append({ package, 1 });
            } else {
                ++counts[*found].second;
            }
        } else if (found != index.cend()) {
            --counts[*found].second;
        }
    }
    for (const auto &[package, count] : std::as_const(counts)) {
        if (count > 0)
            contents.packages << package;
    }
    return contents;
}

TQueueJournal::TQueueJournal(QObject *parent)
    : QObject(parent)
{
}

TQueueJournal::~TQueueJournal()
{
    // Not a clean exit: the journal stays for the next start, with everything recorded so far.
    detach();
    m_writer.reset();
}

bool TQueueJournal::Claim(const QString &path)
{
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // Only a running copy holds the lock: one that was killed has left a lock naming a process that is gone,
    // which counts as stale at once, however young.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        m_inUseElsewhere = lock->error() == QLockFile::LockFailedError;
        return false;
    }
    m_inUseElsewhere = false;
    m_lock = std::move(lock);
    m_path = path;
    m_failed = false;
    return true;
}

void TQueueJournal::Attach(TSortedListModel *model)
{
    detach();
    if (!model || m_path.isEmpty() || m_failed)
        return;
    if (!m_writer) {
        m_writer = std::make_unique<TJournalWriter>(m_path, [this] {
            // From whichever thread did the job: the failure is handled on the journal's own, after the change in
            // hand.
            QMetaObject::invokeMethod(this, &TQueueJournal::fail, Qt::QueuedConnection);
        });
    }
    m_model = model;
    m_connections = {
        connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                record(AddOp, first, last);
                compactIfDue();
            }),
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { record(RemoveOp, first, last); }),
        // Only once the rows are gone: a rewrite taken while they are still listed would keep them, and lose the
        // records of their removal with the file it replaces.
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TQueueJournal::compactIfDue),
        connect(model, &QAbstractItemModel::modelReset, this, &TQueueJournal::Compact),
    };
    Compact();
}

void TQueueJournal::Close()
{
    detach();
    m_writer.reset();
    if (!m_path.isEmpty()) {
        QFile::remove(m_path);
        QFile::remove(m_path + QStringLiteral(".new"));
    }
    m_path.clear();
    m_lock.reset();
}

void TQueueJournal::Keep()
{
    if (!Following() || !m_writer) {
        // Nothing recorded the queue (no claim, or writing failed): there is nothing to keep.
        Close();
        return;
    }
    const int count = m_model->Count();
    Compact();
    if (count > 0) {
        // The mark goes after the packages, so a journal that holds it holds them in full.
        // One record with an empty path.
        const TTextStore::TRef empty;
        m_writer->Post(TJournalWriter::TKind::Append, KeptOp, TTextStore().Snapshot(&empty, &empty + 1));
    }
    // The writer finishes what was posted before it stops.
    Release();
}

bool TQueueJournal::Following() const
{
    return !m_model.isNull() && !m_failed;
}

void TQueueJournal::Release()
{
    detach();
    m_writer.reset();
    m_path.clear();
    m_lock.reset();
}

void TQueueJournal::Flush()
{
    if (m_writer)
        m_writer->Flush();
}

void TQueueJournal::detach()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_model = nullptr;
}

void TQueueJournal::record(char op, int first, int last)
{
    if (m_failed || !m_model)
        return;
    // The texts are taken now, while the list holds them (their places only, not a copy); the records are made
    // from them by the writer.
    m_writer->Post(TJournalWriter::TKind::Append, op, m_model->Snapshot(first, last));
    m_records += last - first + 1;
}

void TQueueJournal::compactIfDue()
{
    // An emptied queue needs no journal (the print run's last removal takes it away), and a journal of many more
    // records than packages waiting is rewritten.
    if (m_model && (m_model->Count() == 0 || m_records > 2 * qint64(m_model->Count()) + CompactionSlack))
        Compact();
}

void TQueueJournal::Compact()
{
    if (m_failed || !m_model || !m_writer)
        return;
    const int count = m_model->Count();
    m_records = count;
    if (count == 0) {
        // Nothing waits: no journal until something is queued again.
        m_writer->Post(TJournalWriter::TKind::Remove, AddOp, {});
        return;
    }
    m_writer->Post(TJournalWriter::TKind::Replace, AddOp, m_model->Snapshot(0, count - 1));
}

void TQueueJournal::fail()
{
    if (m_failed)
        return;
    m_failed = true;
    detach();
    emit writeFailed(m_path);
}
