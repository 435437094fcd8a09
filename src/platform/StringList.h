#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>

/// An ordered list of text lines, read from and written to 8-bit text files in the local encoding.
/// Lines may be "name=value" pairs; names are compared ignoring case under the user's locale.
class TStringList
{
public:
    TStringList() = default;
    explicit TStringList(QStringList lines)
        : m_lines(std::move(lines))
    {
    }

    /// Replaces the list with the lines of the file at `path`, a regular file of at most `limit` bytes (no limit
    /// when negative). Throws EFileError::CannotOpen(path) when the file cannot be read, and an EFileError that
    /// adds why when it is refused (a pipe or device, or too large).
    void LoadFromFile(const QString &path, qint64 limit = -1);
    /// Writes every line followed by CR LF to `path`, replacing the file as a whole: on failure the old
    /// file is left as it was. Throws EFileError::CannotCreate(path).
    void SaveToFile(const QString &path) const;

    /// Index of the first line whose name (its text before the first "=") equals `name` ignoring case
    /// under the locale, or -1. A line without "=" has no name.
    int IndexOfName(const QString &name) const;
    /// The text after the first "=" of the line IndexOfName finds, untrimmed; "" when no line has the name.
    QString Value(const QString &name) const;

    /// Sorts ascending, comparing whole lines ignoring case under the locale.
    void Sort();

    void Add(const QString &line) { m_lines.append(line); }
    void Delete(int index) { m_lines.removeAt(index); }
    void Clear() { m_lines.clear(); }
    int Count() const { return static_cast<int>(m_lines.size()); }
    const QString &operator[](int index) const { return m_lines.at(index); }
    const QStringList &Lines() const { return m_lines; }

private:
    QStringList m_lines;
};
