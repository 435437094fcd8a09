#include "logs/PackagePathMap.h"

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// The one kind of separator `text` is written with, or a null character when it has none or both.
QChar separatorOf(QStringView text)
{
    const bool slash = text.contains(QLatin1Char('/'));
    const bool backslash = text.contains(QLatin1Char('\\'));
    if (slash == backslash)
        return QChar();
    return slash ? QLatin1Char('/') : QLatin1Char('\\');
}

} // namespace

std::optional<TPathMap> ParsePathMap(const QString &text, QString &error)
{
    const QString quoted = QLatin1Char('"') + text + QLatin1Char('"');
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0) {
        error = QStringLiteral("%1 is not a map: give FROM=TO, as in /mnt/catalogue=/srv/catalogue").arg(quoted);
        return std::nullopt;
    }
    TPathMap map { text.first(equals), text.sliced(equals + 1) };
    if (map.from.isEmpty() || map.to.isEmpty()) {
        error = QStringLiteral("%1 is not a map: %2 is empty")
                    .arg(quoted, map.from.isEmpty() ? QStringLiteral("FROM") : QStringLiteral("TO"));
        return std::nullopt;
    }
    error.clear();
    return map;
}

QString MapPackagePath(const QString &path, const QList<TPathMap> &maps)
{
    for (const TPathMap &map : maps) {
        const qsizetype length = map.from.size();
        if (!path.startsWith(map.from))
            continue;
        if (path.size() > length && !isSeparator(map.from.back()) && !isSeparator(path.at(length)))
            continue;
        QString rest = path.sliced(length);
        // Which separators the other machine wrote: those of FROM, or of the path itself when FROM has none
        // ("Z:" for a drive).
        QChar theirs = separatorOf(map.from);
        if (theirs.isNull())
            theirs = separatorOf(rest);
        const QChar ours = separatorOf(map.to);
        if (!theirs.isNull() && !ours.isNull() && theirs != ours)
            rest.replace(theirs, ours);
        // A FROM that ends in its separator took it from the path: it goes back between TO and the rest.
        if (!rest.isEmpty() && isSeparator(map.from.back()))
            rest.prepend(ours.isNull() ? map.from.back() : ours);
        if (!rest.isEmpty() && isSeparator(rest.front()) && isSeparator(map.to.back()))
            rest.remove(0, 1);
        return map.to + rest;
    }
    return path;
}
