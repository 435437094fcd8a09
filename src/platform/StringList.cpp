#include "platform/StringList.h"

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

QStringList TStringList::SplitLines(const QByteArray &bytes)
{
    QByteArrayView text(bytes);
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text = text.first(nul);

    QStringList lines;
    qsizetype begin = 0;
    const qsizetype size = text.size();
    while (begin < size) {
        qsizetype end = begin;
        while (end < size && text[end] != '\r' && text[end] != '\n')
            ++end;
        // Each line is decoded on its own: CR and LF never occur inside a multi-byte character of the
        // local encodings, and a broken sequence in one line cannot spill into the next.
        lines.append(QString::fromLocal8Bit(text.sliced(begin, end - begin)));
        if (end < size && text[end] == '\r' && end + 1 < size && text[end + 1] == '\n')
            ++end;
        begin = end + 1;
    }
    return lines;
}

void TStringList::LoadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError::CannotOpen(path);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFileError::CannotOpen(path);
    file.close();
    m_lines = SplitLines(bytes);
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
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EFileError::CannotCreate(path);
}

int TStringList::IndexOfName(const QString &name) const
{
    const QCollator collator = lineCollator();
    for (int i = 0; i < Count(); ++i) {
        const QString &line = m_lines.at(i);
        const qsizetype separator = line.indexOf(QLatin1Char('='));
        if (separator >= 0 && collator.compare(QStringView(line).first(separator), name) == 0)
            return i;
    }
    return -1;
}

QString TStringList::Value(const QString &name) const
{
    const int index = IndexOfName(name);
    if (index < 0)
        return QString();
    const QString &line = m_lines.at(index);
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

void TStringList::Sort()
{
    const QCollator collator = lineCollator();
    std::stable_sort(m_lines.begin(), m_lines.end(),
        [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
}
