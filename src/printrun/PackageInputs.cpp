/*
 * Finds the entries a package's compile may depend on and gives each its stamps and a hash.
 * Capture resolves the package's folder, walks it whole when ownsFolder finds no second package
 * file there, else starts from the package file alone, and then works through one list of pending
 * paths until it is empty. Files of the scanned kinds are hashed and kept as text in the same
 * read; ReferencesIn picks the names out, and CleanPath turns them into paths for the same list.
 * The first obstacle noted in alwaysCompile ends the walks and the loop, so the entries may then
 * be incomplete. m_shared and m_bytesRead carry over from one Capture to the next.
 */
#include "printrun/PackageInputs.h"

#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

constexpr char Separator = '/';
// The starting folder has depth 0, so folders down to depth 64 are listed. A folder found inside
// one of depth 64 is not entered by ownsFolder, while walk gives the package up there.
constexpr int MaxDepth = 64;

// Only the name is lowered, so `suffix` must be in lower case. The name must also be longer than
// the suffix: "a.OPF" matches ".opf", a bare ".opf" does not.
bool endsWithNoCase(const QByteArray &name, const char *suffix)
{
    const QByteArray tail(suffix);
    return name.size() > tail.size() && name.right(tail.size()).toLower() == tail;
}

bool isPackageName(const QByteArray &name)
{
    return endsWithNoCase(name, ".opf");
}

// Files that may name further files: markup, style sheets, pictures drawn as markup, the package file.
bool isScanned(const QByteArray &path)
{
    static const char *const kinds[]
        = { ".opf", ".xhtml", ".html", ".htm", ".xht", ".xml", ".ncx", ".css", ".svg", ".smil" };
    // The last part alone is tested: as a whole path, "/b/.css" would be longer than the suffix
    // and match, though its name is nothing but the suffix.
    const qsizetype slash = path.lastIndexOf(Separator);
    const QByteArray name = path.mid(slash + 1);
    return std::any_of(
        std::begin(kinds), std::end(kinds), [&name](const char *kind) { return endsWithNoCase(name, kind); });
}

// "/a/b" gives "/a" and "/a" gives "/". A path without any separator gives "/" as well, so callers
// need full paths. The root is its own folder, which Capture relies on when it compares a folder
// with its parent.
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf(Separator);
    return slash <= 0 ? QByteArray(1, Separator) : path.left(slash);
}

QByteArray join(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith(Separator) ? folder + name : folder + Separator + name;
}

// Compared as text, with a separator put after the root: "/book" holds "/book/a" but not
// "/bookshelf/a". Both sides must therefore be resolved paths.
bool isInside(const QByteArray &path, const QList<QByteArray> &roots)
{
    return std::any_of(roots.cbegin(), roots.cend(),
        [&path](const QByteArray &root) { return path == root || path.startsWith(join(root, QByteArray())); });
}

// XML's five entities and character references, enough for the names in attributes.
QByteArray xmlUnescaped(const QByteArray &text)
{
    if (!text.contains('&'))
        return text;
    static const QRegularExpression entity(QStringLiteral("&(#x[0-9A-Fa-f]+|#[0-9]+|amp|lt|gt|quot|apos);"));
    // One character per byte, so the positions of a match in `in` are also valid in `text`.
    const QString in = QString::fromLatin1(text);
    QByteArray out;
    qsizetype at = 0;
    // A single pass over the input: "&amp;lt;" becomes "&lt;" and is not undone a second time.
    QRegularExpressionMatchIterator it = entity.globalMatch(in);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += text.mid(at, match.capturedStart() - at);
        const QString name = match.captured(1);
        if (name == QLatin1String("amp"))
            out += '&';
        else if (name == QLatin1String("lt"))
            out += '<';
        else if (name == QLatin1String("gt"))
            out += '>';
        else if (name == QLatin1String("quot"))
            out += '"';
        else if (name == QLatin1String("apos"))
            out += '\'';
        else {
            bool ok = false;
            const uint code
                = name.startsWith(QLatin1String("#x")) ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok);
            // The character goes out as UTF-8, so "&#233;" becomes the two bytes C3 A9. A
            // reference to 0, above 0x10FFFF or too large for the number is dropped from the name.
            if (ok && code > 0 && code <= 0x10FFFF) {
                const char32_t character = static_cast<char32_t>(code);
                out += QString::fromUcs4(&character, 1).toUtf8();
            }
        }
        at = match.capturedEnd();
    }
    out += text.mid(at);
    return out;
}

void addReference(QByteArray name, QList<QByteArray> &local, QList<QByteArray> &remote)
{
    name = xmlUnescaped(name.trimmed());
    // A name that begins with '#' points into the file that holds it, which is already an input.
    if (name.isEmpty() || name.startsWith('#'))
        return;
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (scheme.match(QString::fromLatin1(name)).hasMatch()) {
        remote << name;
        return;
    }
    // Cut at whichever mark comes first: "a.xhtml?x#y" leaves "a.xhtml". This comes before the
    // %-escapes are undone, so an escaped "%23" stays part of the name: "a%23b.png" is added as
    // written and as "a#b.png".
    qsizetype end = name.size();
    for (const char mark : { '#', '?' }) {
        const qsizetype at = name.indexOf(mark);
        if (at >= 0)
            end = std::min(end, at);
    }
    name.truncate(end);
    if (name.isEmpty())
        return;
    local << name;
    // A name written with %-escapes names the file its unescaped bytes spell; both are taken, so either is seen.
    const QByteArray unescaped = QByteArray::fromPercentEncoding(name);
    if (unescaped != name)
        local << unescaped;
}

} // namespace

QByteArray CleanPath(const QByteArray &path)
{
    const bool absolute = path.startsWith(Separator);
    QList<QByteArray> parts;
    for (const QByteArray &part : path.split(Separator)) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            // A ".." takes back the part before it, is kept when a relative path has none left,
            // and is dropped at the root: "/a/b/../c" gives "/a/c", "a/../../b" gives "../b",
            // "/../x" gives "/x".
            if (!parts.isEmpty() && parts.last() != "..")
                parts.removeLast();
            else if (!absolute)
                parts << part;
            continue;
        }
        parts << part;
    }
    QByteArray result = absolute ? QByteArray(1, Separator) : QByteArray();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += Separator;
        result += parts.at(i);
    }
    return result;
}

// Searches the whole text with patterns and does not parse it, so names inside comments are found
// too: a name too many costs an extra input, a name too few would hide a change. Names are
// appended to both lists, possibly more than once.
void ReferencesIn(const QByteArray &text, QList<QByteArray> &local, QList<QByteArray> &remote)
{
    // Latin-1 maps every byte to one character and back, so names in any encoding come out as their bytes.
    const QString in = QString::fromLatin1(text);
    // The look-behind keeps the end of a longer attribute name from matching, such as the "src" in
    // "data-src". It would also refuse the "href" after "xlink:", which is why that form is listed
    // in full.
    static const QRegularExpression attribute(
        QStringLiteral("(?<![\\w:.-])(?:xlink:href|href|src|poster|data|altimg|longdesc|background|full-path)"
                       "\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression sourceSet(QStringLiteral("(?<![\\w:.-])srcset\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression url(QStringLiteral("url\\(\\s*(?:\"([^\"]*)\"|'([^']*)'|([^)\"'\\s]*))\\s*\\)"),
        QRegularExpression::CaseInsensitiveOption);
    // Only the quoted form is needed here; "@import url(...)" is already found by the expression
    // for url.
    static const QRegularExpression import(
        QStringLiteral("@import\\s+(?:\"([^\"]*)\"|'([^']*)')"), QRegularExpression::CaseInsensitiveOption);
    // Each alternative of an expression has its own group, and the groups that took no part start
    // at -1. For href='a' group 1 is skipped and group 2 returned. An empty value comes back empty
    // and addReference drops it.
    const auto captured = [](const QRegularExpressionMatch &match) {
        for (int group = 1; group <= match.lastCapturedIndex(); ++group) {
            if (match.capturedStart(group) >= 0)
                return match.captured(group).toLatin1();
        }
        return QByteArray();
    };
    for (const QRegularExpression *expression : { &attribute, &url, &import }) {
        QRegularExpressionMatchIterator it = expression->globalMatch(in);
        while (it.hasNext())
            addReference(captured(it.next()), local, remote);
    }
    QRegularExpressionMatchIterator it = sourceSet.globalMatch(in);
    while (it.hasNext()) {
        // "a.png 1x, b.png 2x": the first word of each candidate.
        for (const QByteArray &candidate : captured(it.next()).split(',')) {
            const QList<QByteArray> words = candidate.simplified().split(' ');
            if (!words.isEmpty())
                addReference(words.first(), local, remote);
        }
    }
}

// Capture applies the filter itself to the stamps it gets from ReadPlainFile, which do not come
// through here.
TEntryStat TInputFinder::Stat(const QByteArray &path) const
{
    const TEntryStat stat = StatEntry(path);
    return m_filter ? m_filter(stat) : stat;
}

// True when `folder` holds no package file but `package`, anywhere below it. The search stops at the second package
// file, so a folder shared by many is not walked in full; its answer is kept for the others.
bool TInputFinder::ownsFolder(const QByteArray &folder, const QByteArray &package)
{
    // Only the answer "shared" is remembered. It holds for whichever package asks next, since two
    // package files are known to be there; a folder found unshared is searched again on each call.
    if (m_shared.contains(folder))
        return false;
    qsizetype seen = 0;
    QList<QPair<QByteArray, int>> pending { { folder, 0 } };
    while (!pending.isEmpty()) {
        const auto [current, depth] = pending.takeLast();
        QList<QByteArray> names;
        // An unlistable folder is passed over here. When the answer is true, walk comes to the
        // same folder and gives the package up if it still cannot be listed.
        if (!ListFolder(current, names))
            continue;
        for (const QByteArray &name : std::as_const(names)) {
            // Built from `folder` as Capture builds `package`, so the package's own file compares
            // equal and is not counted as a second one.
            const QByteArray path = join(current, name);
            // Too many entries count as not owned, but are not remembered as shared: the package
            // is then followed by its references instead of a walk.
            if (++seen > MaxEntries)
                return false;
            const TEntryKind kind = StatEntry(path).kind;
            if (kind == TEntryKind::Folder && depth < MaxDepth)
                pending.append({ path, depth + 1 });
            else if (isPackageName(name) && path != package) {
                m_shared.insert(folder, true);
                return false;
            }
        }
    }
    return true;
}

TPackageCapture TInputFinder::Capture(const QString &packagePath)
{
    TPackageCapture capture;
    // The clock first: a file changed while it is looked at has a time at least this new, and is checked again.
    capture.capturedNs = m_clock ? m_clock() : NowNs();
    // Paths are taken apart at '/', which Windows takes as a separator too.
    const QByteArray given = CleanPath(NativeBytes(QDir::fromNativeSeparators(packagePath)));
    // Keyed by path, which keeps each path once and gives the sorted order that the entries have
    // in the capture.
    QMap<QByteArray, TInputEntry> found;
    // Links on the way to the book (a catalogue mounted through a link, a book's folder that is a link) are inputs
    // of their own: pointed elsewhere, they change what the compiler reads. The book is looked at where it is.
    const QByteArray givenFolder = folderOf(given);
    // Stops at each separator and at the end: "/lib/cat" is looked at as "/lib" (at = 4) and
    // "/lib/cat" (at = 8). Starting at 1 leaves out the empty prefix before the leading separator.
    for (qsizetype at = 1; at <= givenFolder.size(); ++at) {
        if (at < givenFolder.size() && givenFolder.at(at) != Separator)
            continue;
        const QByteArray prefix = givenFolder.left(at);
        const TEntryStat stat = Stat(prefix);
        if (stat.kind == TEntryKind::Link)
            found.insert(prefix, TInputEntry { prefix, stat, HashBytes(LinkTarget(prefix)) });
    }
    QByteArray folder = RealPath(givenFolder);
    if (folder.isEmpty()) {
        capture.alwaysCompile = QStringLiteral("its folder cannot be found");
        folder = givenFolder;
    }
    // Only the folder is resolved. A package file that is itself a link keeps its own path here,
    // and the loop below records the link and queues its target.
    const QByteArray package = join(folder, given.mid(given.lastIndexOf(Separator) + 1));
    const QByteArray parent = folderOf(folder);

    // The book's folders: its own, and the one above when it holds the container files.
    QList<QByteArray> roots { folder };
    const bool container = StatEntry(join(parent, "META-INF")).kind == TEntryKind::Folder;
    if (container && parent != folder)
        roots << parent;
    QList<QByteArray> realRoots;
    for (const QByteArray &root : std::as_const(roots)) {
        const QByteArray real = RealPath(root);
        if (!real.isEmpty())
            realRoots << real;
    }

    QList<QByteArray> pending; // named, not yet looked at
    QSet<QByteArray> trusted; // found by a walk that follows no link: inside the book by construction
    // The first reason stands. Calling this stops nothing by itself; the loops test alwaysCompile
    // before their next round.
    const auto fail = [&capture](const QString &why) {
        if (capture.alwaysCompile.isEmpty())
            capture.alwaysCompile = why;
    };
    // Every entry below `top`, folders with the hash of their names.
    const auto walk = [&](const QByteArray &top) {
        QList<QPair<QByteArray, int>> folders { { top, 0 } };
        while (!folders.isEmpty() && capture.alwaysCompile.isEmpty()) {
            const auto [current, depth] = folders.takeLast();
            QList<QByteArray> names;
            if (!ListFolder(current, names)) {
                fail(QStringLiteral("the folder %1 cannot be listed").arg(PathText(current)));
                return;
            }
            // Sorted, so the hash changes with the names and not with the order in which they are
            // listed.
            std::sort(names.begin(), names.end());
            TContentHasher listing;
            for (const QByteArray &name : std::as_const(names))
                listing.AddField(name);
            found.insert(current, TInputEntry { current, Stat(current), listing.Result() });
            trusted.insert(current);
            for (const QByteArray &name : std::as_const(names)) {
                const QByteArray path = join(current, name);
                if (StatEntry(path).kind == TEntryKind::Folder) {
                    if (depth >= MaxDepth) {
                        fail(QStringLiteral("the folder %1 is nested too deep").arg(PathText(path)));
                        return;
                    }
                    folders.append({ path, depth + 1 });
                } else {
                    pending << path;
                    trusted.insert(path);
                }
            }
            if (found.size() + pending.size() > MaxEntries)
                fail(QStringLiteral("it has more than %1 files").arg(MaxEntries));
        }
    };

    if (ownsFolder(folder, package))
        walk(folder);
    else
        pending << package;
    for (const QByteArray &root : std::as_const(roots)) {
        const QByteArray containerFolder = join(root, "META-INF");
        // A META-INF inside a folder already walked is skipped here. This matters for the folder
        // above, and for a package folder shared with others, where no walk has taken place.
        if (!found.contains(containerFolder) && StatEntry(containerFolder).kind == TEntryKind::Folder)
            walk(containerFolder);
    }

    while (!pending.isEmpty() && capture.alwaysCompile.isEmpty()) {
        const QByteArray path = pending.takeLast();
        // Ends cycles: two pages that name each other are each read once.
        if (found.contains(path))
            continue;
        if (found.size() > MaxEntries) {
            fail(QStringLiteral("it has more than %1 files").arg(MaxEntries));
            break;
        }
        TInputEntry entry { path, Stat(path), {} };
        // Missing names skip the check wherever they lead, since nothing is read for them; they
        // are recorded with a null hash.
        if (!trusted.contains(path) && entry.stat.kind != TEntryKind::Missing) {
            // A name reached through a reference may pass through links on its way: it must end inside the book.
            const QByteArray real = RealPath(folderOf(path));
            // Only the folder of the path is resolved here. When the last part is itself a link,
            // its target is checked in the Link case below.
            if (real.isEmpty() || !isInside(real, realRoots)) {
                fail(QStringLiteral("it uses %1, outside its folder").arg(PathText(path)));
                break;
            }
        }
        // A break in these cases leaves only the switch, so an entry that failed is still
        // recorded, and the loop ends at its next test.
        switch (entry.stat.kind) {
        case TEntryKind::Missing:
            break;
        case TEntryKind::Other:
            fail(QStringLiteral("%1 is no plain file").arg(PathText(path)));
            break;
        case TEntryKind::Link: {
            const QByteArray target = LinkTarget(path);
            entry.hash = HashBytes(target);
            const QByteArray real = RealPath(path);
            if (real.isEmpty() || !isInside(real, realRoots)) {
                fail(QStringLiteral("the link %1 leads outside the book's folder").arg(PathText(path)));
                break;
            }
            // The link is hashed by its target's name and the target becomes an entry of its own,
            // so both a redirected link and changed content show.
            pending << real;
            break;
        }
        case TEntryKind::Folder: {
            // A folder named by a reference (or reached through a link) counts with all it holds.
            found.insert(path, entry);
            walk(path);
            // Must not reach the insert below the switch: it would replace the entry walk has just
            // made, with the hash of the folder's names, by one without a hash.
            continue;
        }
        case TEntryKind::File: {
            const bool scan = isScanned(path);
            if (scan && entry.stat.size > MaxScannedBytes) {
                fail(QStringLiteral("%1 is too large to look for the files it names").arg(PathText(path)));
                break;
            }
            TContentHasher hasher;
            QByteArray text;
            TEntryStat opened;
            const bool read = ReadPlainFile(
                path,
                [&](const char *data, qsizetype size) {
                    hasher.Add(data, size);
                    m_bytesRead += size;
                    // The size was checked before opening, but the file may have grown since. Text
                    // stops being collected once it is past the limit, which the test after the
                    // read then sees, while the hash still takes in every byte.
                    if (scan && text.size() <= MaxScannedBytes)
                        text.append(data, size);
                },
                opened);
            if (!read || (scan && text.size() > MaxScannedBytes)) {
                fail(QStringLiteral("%1 cannot be read").arg(PathText(path)));
                break;
            }
            // The stamps of the file as it was opened: whatever changes it from here on changes them.
            entry.stat = m_filter ? m_filter(opened) : opened;
            entry.hash = hasher.Result();
            if (scan) {
                QList<QByteArray> local;
                QList<QByteArray> remote;
                ReferencesIn(text, local, remote);
                if (path == package) {
                    for (const QByteArray &name : std::as_const(remote)) {
                        // A "data:" name carries its content within the package file, whose hash
                        // already covers it.
                        if (!name.toLower().startsWith("data:")) {
                            fail(QStringLiteral("it names the remote resource %1").arg(QString::fromUtf8(name)));
                            break;
                        }
                    }
                }
                // Names are relative to the file they are written in: "../img/a.png" in
                // "/b/css/s.css" becomes "/b/img/a.png".
                const QByteArray base = folderOf(path);
                for (const QByteArray &name : std::as_const(local)) {
                    if (name.startsWith(Separator)) {
                        fail(QStringLiteral("%1 names the absolute path %2").arg(PathText(path), PathText(name)));
                        break;
                    }
                    pending << CleanPath(join(base, name));
                }
            }
            break;
        }
        }
        found.insert(path, entry);
    }
    // A walk queues only names it finds, so a package file absent from its own folder would
    // otherwise leave a capture that looks complete.
    if (!found.contains(package) && capture.alwaysCompile.isEmpty())
        fail(QStringLiteral("the package file cannot be read"));
    capture.entries = found.values();
    return capture;
}
