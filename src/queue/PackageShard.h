#pragma once
#include <QString>
#include <QStringView>

#include <optional>

// Splitting a catalogue among machines. Each machine is given the same PATH arguments and its own shard, and
// compiles only the packages of that shard. A package's shard follows from its path relative to the PATH argument
// it was found under, never from its absolute path, so machines that mount the catalogue at different places agree,
// and never from the other packages, so adding or removing packages moves none of the rest to another shard.
//
// The hash is fixed for good: FNV-1a (64-bit: offset basis 0xcbf29ce484222325, prime 0x100000001b3) over the
// UTF-8 bytes of the relative path, '/' between its folders on every system, letter case as it stands, followed by
// MurmurHash3's 64-bit finalizer (xor-shift 33, times 0xff51afd7ed558ccd, xor-shift 33, times 0xc4ceb9fe1a85ec53,
// xor-shift 33). The finalizer matters: FNV-1a's low bits depend only on the low bits of each byte, so without it
// "Book 1" and "Book 9" would always share a shard. A package belongs to shard (hash mod N) + 1.

/// One of N shards, counted from 1 (as test runners spell it: 2/8 is the second of eight).
struct TShard
{
    int number = 1; ///< from 1 to count
    int count = 1;

    /// Whether the package found as `packagePath` under the PATH argument `argument` belongs to this shard
    /// (see ShardKey).
    bool Holds(QStringView argument, QStringView packagePath) const;
};

/// Reads "K/N": two decimal numbers, 1 <= K <= N, nothing around them. Gives nullopt and a message that names
/// the text and says what is wrong (for the caller to prefix with the option it came from).
std::optional<TShard> ParseShard(const QString &text, QString &error);

/// The text a package is placed by: its path relative to the folder argument it was found under, '/' between
/// folders ("Book One/OEBPS/content.opf"); its file name when the argument is the package file itself. Both are
/// given as the folder search names them: `packagePath` begins with `argument` (with or without its trailing
/// separator; on Windows in any letter case and with either separator), so a relative argument must be made
/// absolute before the search moves the current directory. A package path that does not lie under `argument` is
/// taken as a file argument. TShard::Holds places a package without making this string.
QString ShardKey(const QString &argument, const QString &packagePath);

/// Whether `packagePath` lies below the folder `argument` (as ShardKey compares them), so that ShardKey gives its
/// path below that folder rather than its file name.
bool LiesBelow(QStringView argument, QStringView packagePath);

/// The fixed hash of a shard key (see above). Characters that UTF-8 cannot carry (a lone surrogate) count as
/// U+FFFD; on Windows a backslash counts as '/'.
quint64 ShardHash(QStringView key);

/// The shard, from 1 to `count` (at least 1), of the package placed by `key`.
int ShardOf(QStringView key, int count);
