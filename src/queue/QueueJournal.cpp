#include "queue/QueueJournal.h"

#include "platform/SortedListModel.h"

#include <QFile>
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

quint32 fnv1a(const char *data, qsizetype size)
{
    quint32 hash = 2166136261u;
    for (qsizetype i = 0; i < size; ++i) {
        hash ^= static_cast<uchar>(data[i]);
        hash *= 16777619u;
    }
    return hash;
}

/// Appends one record line for `path`: its UTF-8 bytes (an unpaired surrogate, which has none, as U+FFFD) with
/// "%", CR and LF escaped, and the checksum in front.
void appendRecord(QByteArray &out, char op, QStringView path)
{
    const qsizetype lineStart = out.size();
    out.append("00000000 ", 9);
    const qsizetype bodyStart = out.size();
    out += op;
    out += ' ';
    const qsizetype size = path.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = path[i].unicode();
        if (c < 0x80) {
            if (c == '%')
                out.append("%25", 3);
            else if (c == '\r')
                out.append("%0D", 3);
            else if (c == '\n')
                out.append("%0A", 3);
            else
                out += static_cast<char>(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < size && path[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), path[++i].unicode());
        else if (QChar::isSurrogate(c))
            c = 0xFFFD;
        if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
        } else {
            if (c < 0x10000) {
                out += static_cast<char>(0xE0 | (c >> 12));
            } else {
                out += static_cast<char>(0xF0 | (c >> 18));
                out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            }
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    const quint32 checksum = fnv1a(out.constData() + bodyStart, out.size() - bodyStart);
    static const char digits[] = "0123456789abcdef";
    char *hex = out.data() + lineStart;
    for (int k = 0; k < 8; ++k)
        hex[k] = digits[(checksum >> (28 - 4 * k)) & 0xF];
    out += '\n';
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

// Texts taken from the list: their UTF-16 units one after another, and the length of each.
struct TJournalTexts
{
    std::vector<char16_t> units;
    std::vector<qsizetype> lengths;
};

/// The texts of rows `first` to `last`, copied in one piece: room for all of them is taken at once, from the
/// length of a few, so that a hundred thousand paths are not copied again each time the room runs out.
TJournalTexts takeTexts(const TSortedListModel &model, int first, int last)
{
    TJournalTexts texts;
    const size_t rows = static_cast<size_t>(last - first + 1);
    texts.lengths.resize(rows);
    TTextStore::TBuffer buffer;
    size_t sampled = 0;
    const int sample = std::min(last, first + 63);
    for (int row = first; row <= sample; ++row)
        sampled += static_cast<size_t>(model.View(row, buffer).size());
    texts.units.reserve(sampled * rows / static_cast<size_t>(sample - first + 1) * 9 / 8 + 256);
    for (int row = first; row <= last; ++row) {
        const QStringView text = model.View(row, buffer);
        const size_t at = texts.units.size();
        texts.units.resize(at + static_cast<size_t>(text.size()));
        std::copy_n(text.utf16(), text.size(), texts.units.data() + at);
        texts.lengths[static_cast<size_t>(row - first)] = text.size();
    }
    return texts;
}

/// The journal's file work, done in order on a thread of its own: appending records, replacing the file with a
/// snapshot, removing it. After the first failure it does nothing more and tells `onFailure` (on its thread).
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

    void Post(TKind kind, char op, TJournalTexts texts)
    {
        {
            const QMutexLocker lock(&m_mutex);
            m_jobs.push_back({ kind, op, std::move(texts) });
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
        TKind kind;
        char op;
        TJournalTexts texts;
    };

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
            if (!m_failed && !process(job)) {
                m_failed = true;
                m_file.reset();
                m_onFailure();
            }
            {
                const QMutexLocker lock(&m_mutex);
                m_busy = false;
            }
            m_idle.wakeAll();
        }
        m_file.reset();
    }

    static QByteArray records(const TJob &job, QByteArray bytes = {})
    {
        bytes.reserve(bytes.size() + static_cast<qsizetype>(job.texts.units.size() + job.texts.lengths.size() * 14));
        const char16_t *text = job.texts.units.data();
        for (const qsizetype length : job.texts.lengths) {
            appendRecord(bytes, job.op, QStringView(text, length));
            text += length;
        }
        return bytes;
    }

    bool process(const TJob &job)
    {
        switch (job.kind) {
        case TKind::Append: {
            if (!m_file) {
                m_file = std::make_unique<QFile>(m_path);
                // Unbuffered: every append goes to the system at once, where a killed program cannot lose it.
                if (!m_file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
                    return false;
                if (m_file->size() == 0 && m_file->write(Header) != Header.size())
                    return false;
            }
            const QByteArray bytes = records(job);
            return m_file->write(bytes) == bytes.size();
        }
        case TKind::Replace: {
            m_file.reset();
            const QByteArray bytes = records(job, Header);
            // Written in full beside the journal, then put in its place in one step.
            const QString fresh = m_path + QStringLiteral(".new");
            QFile file(fresh);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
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
    bool m_failed = false; // the writer thread's own
    std::unique_ptr<QFile> m_file; // the journal opened for appending, on the writer thread
    std::unique_ptr<QThread> m_thread; // last: starts once everything above is ready
};

QString TQueueJournal::FileName()
{
    return QStringLiteral("Zembrix.queue");
}

TQueueJournal::TContents TQueueJournal::Read(const QString &path)
{
    TContents contents;
    QFile file(path);
    if (!file.exists())
        return contents;
    contents.exists = true;
    if (!file.open(QIODevice::ReadOnly)) {
        contents.unreadable = true;
        return contents;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        contents.unreadable = true;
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
            // From the writer's thread: the failure is handled on the journal's own.
            QMetaObject::invokeMethod(this, &TQueueJournal::fail, Qt::QueuedConnection);
        });
    }
    m_model = model;
    m_connections = {
        connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { record(AddOp, first, last); }),
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { record(RemoveOp, first, last); }),
        // An emptied queue needs no journal: the print run's last removal takes it away.
        connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this] {
                if (m_model && m_model->Count() == 0)
                    Compact();
            }),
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
        TJournalTexts mark;
        mark.lengths.push_back(0);
        m_writer->Post(TJournalWriter::TKind::Append, KeptOp, std::move(mark));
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
    // The texts are taken now, while the list holds them; the records are made and written on the writer's thread.
    m_writer->Post(TJournalWriter::TKind::Append, op, takeTexts(*m_model, first, last));
    m_records += last - first + 1;
    if (m_records > 2 * qint64(m_model->Count()) + CompactionSlack)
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
    m_writer->Post(TJournalWriter::TKind::Replace, AddOp, takeTexts(*m_model, 0, count - 1));
}

void TQueueJournal::fail()
{
    if (m_failed)
        return;
    m_failed = true;
    detach();
    emit writeFailed(m_path);
}
