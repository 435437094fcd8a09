#include "queue/QueueJournal.h"

#include "platform/SortedListModel.h"

#include <QHash>

#include <filesystem>
#include <system_error>

namespace {

const QByteArray Header = QByteArrayLiteral("Zembrix queue journal 1\n");
constexpr char AddOp = '+';
constexpr char RemoveOp = '-';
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

void appendHex(QByteArray &out, quint32 value)
{
    static const char digits[] = "0123456789abcdef";
    for (int shift = 28; shift >= 0; shift -= 4)
        out += digits[(value >> shift) & 0xF];
}

/// Appends one record line for `path`.
void appendRecord(QByteArray &out, char op, const QString &path)
{
    const qsizetype lineStart = out.size();
    out += "00000000 ";
    const qsizetype bodyStart = out.size();
    out += op;
    out += ' ';
    const QByteArray utf8 = path.toUtf8();
    if (utf8.contains('%') || utf8.contains('\r') || utf8.contains('\n')) {
        for (const char c : utf8) {
            if (c == '%')
                out += "%25";
            else if (c == '\r')
                out += "%0D";
            else if (c == '\n')
                out += "%0A";
            else
                out += c;
        }
    } else {
        out += utf8;
    }
    QByteArray hex;
    appendHex(hex, fnv1a(out.constData() + bodyStart, out.size() - bodyStart));
    out.replace(lineStart, 8, hex);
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
    if (!file.open(QIODevice::ReadOnly))
        return contents;
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith(Header))
        return contents;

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
            && (line.at(9) == AddOp || line.at(9) == RemoveOp);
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
    // Not a clean exit: the journal stays for the next start.
    detach();
}

bool TQueueJournal::Claim(const QString &path)
{
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // Only a running copy holds the lock: one that was killed has left a lock naming a process that is gone,
    // which counts as stale at once, however young.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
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
    m_model = model;
    m_connections = {
        connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { rowsInserted(first, last); }),
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &, int first, int last) { rowsAboutToBeRemoved(first, last); }),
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
    if (!m_path.isEmpty())
        QFile::remove(m_path);
    m_path.clear();
    m_lock.reset();
}

void TQueueJournal::detach()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_model = nullptr;
    m_file.close();
}

void TQueueJournal::rowsInserted(int first, int last)
{
    QByteArray records;
    for (int row = first; row <= last; ++row)
        appendRecord(records, AddOp, m_model->Item(row));
    append(records, last - first + 1);
}

void TQueueJournal::rowsAboutToBeRemoved(int first, int last)
{
    QByteArray records;
    for (int row = first; row <= last; ++row)
        appendRecord(records, RemoveOp, m_model->Item(row));
    append(records, last - first + 1);
}

bool TQueueJournal::openForAppend()
{
    if (m_file.isOpen())
        return true;
    m_file.setFileName(m_path);
    // Unbuffered: every append goes to the system at once, where a killed program cannot lose it.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    if (m_file.size() == 0) {
        if (m_file.write(Header) != Header.size())
            return false;
        m_records = 0;
    }
    return true;
}

void TQueueJournal::append(const QByteArray &records, int count)
{
    if (m_failed || !m_model)
        return;
    if (!openForAppend() || m_file.write(records) != records.size()) {
        fail();
        return;
    }
    m_records += count;
    if (m_records > 2 * qint64(m_model->Count()) + CompactionSlack)
        Compact();
}

void TQueueJournal::Compact()
{
    if (m_failed || !m_model || m_path.isEmpty())
        return;
    m_file.close();
    m_records = 0;
    const int count = m_model->Count();
    if (count == 0) {
        // Nothing waits: no journal until something is queued again.
        if (QFile::exists(m_path) && !QFile::remove(m_path))
            fail();
        return;
    }
    QByteArray bytes = Header;
    bytes.reserve(Header.size() + qsizetype(count) * 96);
    for (int row = 0; row < count; ++row)
        appendRecord(bytes, AddOp, m_model->Item(row));

    // Written in full beside the journal, then put in its place in one step.
    const QString fresh = m_path + QStringLiteral(".new");
    QFile file(fresh);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        file.remove();
        fail();
        return;
    }
    file.close();
    std::error_code error;
    std::filesystem::rename(fresh.toStdU16String(), m_path.toStdU16String(), error);
    if (error) {
        QFile::remove(fresh);
        fail();
        return;
    }
    m_records = count;
}

void TQueueJournal::fail()
{
    m_failed = true;
    const QString path = m_path;
    detach();
    emit writeFailed(path);
}
