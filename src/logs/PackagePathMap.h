#pragma once
#include <QList>
#include <QString>

#include <optional>

/// The catalogue that one machine found at `from` is at `to` on this one: package paths that begin with `from`
/// (up to a folder boundary) begin with `to` instead.
struct TPathMap
{
    QString from;
    QString to;
};

/// Reads "FROM=TO", split at the first "=". Gives nullopt and a message naming the text when there is no "=",
/// or either side is empty.
std::optional<TPathMap> ParsePathMap(const QString &text, QString &error);

/// `path` with the first of `maps` that applies: one whose `from` is the whole path or the path's beginning up
/// to a separator. Letter case counts. When the two sides are spelled with different separators (a Windows
/// machine's "Z:\catalogue" for "/srv/catalogue" here), the rest of the path takes the separator of `to`.
/// A path that no map applies to is returned as it is.
QString MapPackagePath(const QString &path, const QList<TPathMap> &maps);
