#include "queue/PackageShard.h"

#include <limits>

namespace {

constexpr quint64 fnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr quint64 fnvPrime = 0x100000001b3ULL;

// MurmurHash3's fmix64: every bit of the input reaches every bit of the output.
quint64 finalized(quint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

#ifdef Q_OS_WIN
constexpr bool windowsPaths = true;
#else
constexpr bool windowsPaths = false;
#endif

// Only Windows has a second separator; elsewhere a backslash is part of a name.
bool isSeparator(QChar c)
{
    return c == u'/' || (windowsPaths && c == u'\\');
}

// Whether `path` begins with the folder `root`, as the file system compares names: on Windows without regard to
// letter case or the kind of separator.
bool beginsWith(QStringView path, QStringView root)
{
    if (!windowsPaths)
        return path.startsWith(root);
    if (path.size() < root.size())
        return false;
    for (qsizetype i = 0; i < root.size(); ++i) {
        const QChar a = path.at(i);
        const QChar b = root.at(i);
        if (a != b && !(isSeparator(a) && isSeparator(b)) && a.toCaseFolded() != b.toCaseFolded())
            return false;
    }
    return true;
}

// The length of `argument` with its separator when `path` lies below it; 0 otherwise.
qsizetype prefixBelow(QStringView argument, QStringView path)
{
    const qsizetype prefix
        = !argument.isEmpty() && isSeparator(argument.back()) ? argument.size() : argument.size() + 1;
    if (!argument.isEmpty() && path.size() > prefix && beginsWith(path, argument) && isSeparator(path.at(prefix - 1)))
        return prefix;
    return 0;
}

// The part of `path` that places it: below `argument`, or its file name. A view, so that placing a hundred
// thousand packages makes no string for each.
QStringView keyPart(QStringView argument, QStringView path)
{
    if (const qsizetype prefix = prefixBelow(argument, path))
        return path.sliced(prefix);
    qsizetype start = path.size();
    while (start > 0 && !isSeparator(path.at(start - 1)))
        --start;
    return path.sliced(start);
}

// A whole decimal number without sign or blanks, at most INT_MAX; nullopt for anything else.
std::optional<int> decimal(QStringView text, bool &tooLarge)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > std::numeric_limits<int>::max()) {
            tooLarge = true;
            return std::nullopt;
        }
    }
    return static_cast<int>(value);
}

} // namespace

bool TShard::Holds(QStringView argument, QStringView packagePath) const
{
    return ShardOf(keyPart(argument, packagePath), count) == number;
}

std::optional<TShard> ParseShard(const QString &text, QString &error)
{
    const QString quoted = QLatin1Char('"') + text + QLatin1Char('"');
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    bool tooLarge = false;
    const std::optional<int> number = slash < 0 ? std::nullopt : decimal(QStringView(text).first(slash), tooLarge);
    const std::optional<int> count = slash < 0 ? std::nullopt : decimal(QStringView(text).sliced(slash + 1), tooLarge);
    if (tooLarge) {
        error = QStringLiteral("%1 is not a shard: the numbers must be at most %2")
                    .arg(quoted)
                    .arg(std::numeric_limits<int>::max());
        return std::nullopt;
    }
    if (!number || !count) {
        error = QStringLiteral("%1 is not a shard: give K/N, the shard's number and the number of shards, as in 2/8")
                    .arg(quoted);
        return std::nullopt;
    }
    if (*count < 1) {
        error = QStringLiteral("%1 is not a shard: the number of shards must be at least 1").arg(quoted);
        return std::nullopt;
    }
    if (*number < 1 || *number > *count) {
        error = QStringLiteral("%1 is not a shard: shards are counted from 1 to %2").arg(quoted).arg(*count);
        return std::nullopt;
    }
    error.clear();
    return TShard { *number, *count };
}

bool LiesBelow(QStringView argument, QStringView packagePath)
{
    return prefixBelow(argument, packagePath) > 0;
}

QString ShardKey(const QString &argument, const QString &packagePath)
{
    QString key = keyPart(argument, packagePath).toString();
    if (windowsPaths)
        key.replace(u'\\', u'/');
    return key;
}

quint64 ShardHash(QStringView key)
{
    quint64 h = fnvOffsetBasis;
    const auto feed = [&h](uint byte) {
        h ^= byte;
        h *= fnvPrime;
    };
    // The UTF-8 bytes are made on the way rather than converted first: a listing of a hundred thousand packages
    // would otherwise allocate a byte array per package.
    for (qsizetype i = 0; i < key.size(); ++i) {
        char32_t c = key.at(i).unicode();
        if (windowsPaths && c == u'\\')
            c = u'/';
        if (QChar::isHighSurrogate(c) && i + 1 < key.size() && QChar::isLowSurrogate(key.at(i + 1).unicode())) {
            c = QChar::surrogateToUcs4(key.at(i).unicode(), key.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = QChar::ReplacementCharacter;
        }
        if (c < 0x80) {
            feed(c);
        } else if (c < 0x800) {
            feed(0xC0 | (c >> 6));
            feed(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            feed(0xE0 | (c >> 12));
            feed(0x80 | ((c >> 6) & 0x3F));
            feed(0x80 | (c & 0x3F));
        } else {
            feed(0xF0 | (c >> 18));
            feed(0x80 | ((c >> 12) & 0x3F));
            feed(0x80 | ((c >> 6) & 0x3F));
            feed(0x80 | (c & 0x3F));
        }
    }
    return finalized(h);
}

int ShardOf(QStringView key, int count)
{
    Q_ASSERT(count >= 1);
    return static_cast<int>(ShardHash(key) % static_cast<quint64>(count)) + 1;
}
