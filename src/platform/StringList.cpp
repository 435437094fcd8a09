/*
 * Keeps a list of text lines that can be loaded, saved, sorted and searched as name=value pairs.
 * Loading goes through ReadRegularFile, and failures to load or save are thrown as EFileError.
 * Name lookup and sorting share one collator setup, so both ignore case by the user's locale.
 */
#include "platform/StringList.h"

#include "platform/RegularFile.h"
#include "platform/TextLines.h"

#include "platform/FileError.h"

#include <QCollator>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

QCollator lineCollator()
{
    QCollator collator; // the user's locale
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

void TStringList::LoadFromFile(const QString &path, qint64 limit)
{
    QByteArray bytes;
    const QString why = ReadRegularFile(path, limit, bytes);
    if (!why.isEmpty())
        throw EFileError(CannotOpenMessage(path, why));
    // Reached only after a complete read, so a failed load leaves the former lines in place.
    m_lines = SplitTextLines(bytes);
}

void TStringList::SaveToFile(const QString &path) const
{
    QByteArray bytes;
    for (const QString &line : m_lines) {
        bytes += line.toLocal8Bit();
        bytes += "\r\n";
    }
    // The new text goes to a temporary file that replaces the old one only when it is complete, so a
    // failed write never leaves a truncated file behind.
    QSaveFile file(path);
    // The order matters: commit() runs only after every byte was accepted, and it is what puts the
    // new file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EFileError::CannotCreate(path);
}

int TStringList::IndexOfName(const QString &name) const
{
    const QCollator collator = lineCollator();
    for (int i = 0; i < Count(); ++i) {
        const QString &line = m_lines.at(i);
        // The first '=' divides the line: "Port=80=x" has the name "Port" and the value "80=x".
        // Lines without one are passed over, and of repeated names the first wins.
        const qsizetype separator = line.indexOf(QLatin1Char('='));
        if (separator >= 0 && collator.compare(QStringView(line).first(separator), name) == 0)
            return i;
    }
    return -1;
}

QString TStringList::Value(const QString &name) const
{
    const int index = IndexOfName(name);
    // A missing name and a name with nothing after '=' both read as empty; IndexOfName tells them
    // apart.
    if (index < 0)
        return QString();
    const QString &line = m_lines.at(index);
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

void TStringList::Sort()
{
    const QCollator collator = lineCollator();
    // Whole lines are compared, and stability keeps lines that differ only in case in their former
    // order.
    std::stable_sort(m_lines.begin(), m_lines.end(),
        [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
}
