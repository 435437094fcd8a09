/*
 * Finds entries whose names do not survive Qt's decode and encode round trip, reading directories
 * through POSIX calls and keeping names as raw bytes. FindUndecodableEntries applies textName to
 * the top folder alone; filesBelow then walks each folder found that way and takes matching files
 * there whatever their own names, because their paths run through the undecodable parent. Both
 * read and sort a directory's names before examining them relative to its open descriptor.
 * EscapedName stands apart from the search: it relies on utf8Sequence and so judges by UTF-8, not
 * by the local encoding.
 */
#include "platform/UndecodableNames.h"

#include <QFile>

#include <algorithm>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there starts none (a stray continuation
// byte, an overlong form, a surrogate, a code point beyond U+10FFFF, a sequence cut short).
qsizetype utf8Sequence(const QByteArray &bytes, qsizetype at)
{
    // Plain char may be signed, and 0xE9 would then be negative and pass for ASCII in the
    // comparison below.
    const auto byte = [&bytes](qsizetype i) { return static_cast<uchar>(bytes.at(i)); };
    const uchar lead = byte(at);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    char32_t value = 0;
    // 0xC0 and 0xC1 could only start overlong forms, so they are shut out here and the overlong
    // test below needs no case for two bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Only the finished value shows these: E0 80 AF gives 0x2F (overlong), ED A0 80 gives 0xD800
    // (a surrogate), F4 90 80 80 gives 0x110000 (too large).
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return 0;
    return length;
}

#ifndef Q_OS_WIN
bool plainAscii(const QByteArray &name)
{
    return std::all_of(name.cbegin(), name.cend(), [](char c) { return static_cast<uchar>(c) < 0x80; });
}

bool textName(const QByteArray &name)
{
    // Names of plain ASCII always read; only a name with other bytes can fail to, and only those are decoded.
    return plainAscii(name) || QFile::encodeName(QFile::decodeName(name)) == name;
}

// Every plain file below the folder open at `folder` (a descriptor this takes over) whose name matches.
void filesBelow(int folder, const QByteArray &path, const std::function<bool(const QString &name)> &matches, int depth,
    QList<QByteArray> &files)
{
    // On success the DIR owns the descriptor and closedir releases it; only a failed fdopendir
    // leaves it to be closed here.
    DIR *dir = fdopendir(folder);
    if (!dir) {
        ::close(folder);
        return;
    }
    // The names are copied because a later readdir may overwrite the entry. Leaving out dot-names
    // also drops "." and "..", which would send the walk round in circles.
    QList<QByteArray> names;
    while (const dirent *entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith('.'))
            names << name;
    }
    std::sort(names.begin(), names.end());
    for (const QByteArray &name : std::as_const(names)) {
        struct stat info;
        if (fstatat(dirfd(dir), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            // The first call passes depth 1, so a folder at depth 64 is still read but its
            // subfolders are not. Each level keeps its directory open while it recurses, so this
            // also bounds the descriptors held.
            if (depth >= 64)
                continue;
            const int sub = openat(dirfd(dir), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                filesBelow(sub, path + '/' + name, matches, depth + 1, files);
            continue;
        }
        // A link to a file is taken as the search takes one: as the file it leads to.
        if (S_ISLNK(info.st_mode) && (fstatat(dirfd(dir), name.constData(), &info, 0) != 0 || S_ISDIR(info.st_mode)))
            continue;
        // For a link, the second fstatat has replaced `info` with the target's data, so a link to
        // a regular file passes; the path stored is the link's own.
        if (S_ISREG(info.st_mode) && matches(QFile::decodeName(name)))
            files << path + '/' + name;
    }
    closedir(dir);
}
#endif

} // namespace

TUndecodableEntries FindUndecodableEntries(
    const QString &folder, const std::function<bool(const QString &name)> &matches, bool withFolders)
{
    TUndecodableEntries found;
#ifdef Q_OS_WIN
    Q_UNUSED(folder)
    Q_UNUSED(matches)
    Q_UNUSED(withFolders)
#else
    QByteArray base = QFile::encodeName(folder);
    // The root keeps its slash, and `prefix` adds one only where it is missing: "/a//" leads to
    // "/a/name", "/" to "/name".
    while (base.size() > 1 && base.endsWith('/'))
        base.chop(1);
    DIR *dir = opendir(base.constData());
    if (!dir)
        return found;
    QList<QByteArray> names;
    while (const dirent *entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith('.') && !textName(name))
            names << name;
    }
    std::sort(names.begin(), names.end());
    const QByteArray prefix = base.endsWith('/') ? base : base + '/';
    for (const QByteArray &name : std::as_const(names)) {
        struct stat info;
        if (fstatat(dirfd(dir), name.constData(), &info, 0) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            if (!withFolders)
                continue;
            // Only entries of the top folder are counted: a folder with three matching files below
            // it adds one to `count` and three to `files`.
            ++found.count;
            // fstatat followed links above, so a link to a folder has been counted, but O_NOFOLLOW
            // makes this open fail and nothing below it is listed.
            const int sub = openat(dirfd(dir), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                filesBelow(sub, prefix + name, matches, 1, found.files);
        } else if (S_ISREG(info.st_mode) && matches(QFile::decodeName(name))) {
            ++found.count;
            found.files << prefix + name;
        }
    }
    closedir(dir);
#endif
    return found;
}

qsizetype CountUndecodableEntries(
    const QString &folder, const std::function<bool(const QString &name)> &matches, bool withFolders)
{
    return FindUndecodableEntries(folder, matches, withFolders).count;
}

// Valid sequences gather in the run from `start` to `at`, which is written out when a bad byte or
// the end is reached. In "Caf\xE9.opf" the byte E9 asks for two continuation bytes but meets a
// dot, so "Caf" is flushed, \xE9 added and a new run begins at index 4. A backslash already in the
// name is not escaped, so the result cannot be turned back into bytes reliably.
QString EscapedName(const QByteArray &bytes)
{
    QString text;
    qsizetype start = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = utf8Sequence(bytes, at);
        if (length > 0) {
            at += length;
            continue;
        }
        text += QString::fromUtf8(bytes.constData() + start, at - start);
        text += QStringLiteral("\\x")
            + QString::number(static_cast<uchar>(bytes.at(at)), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        // Just one byte is passed over, so those after it are tested afresh: E2 82 41 becomes
        // \xE2\x82A.
        start = ++at;
    }
    text += QString::fromUtf8(bytes.constData() + start, bytes.size() - start);
    return text;
}

bool IsTextName(const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    Q_UNUSED(bytes)
    return true;
#else
    return textName(bytes);
#endif
}
