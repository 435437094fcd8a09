#pragma once
#include <QString>

#include <optional>

/// The line that tells what went wrong in an error log.
struct TFirstErrorLine
{
    QString text; ///< the line, without its line break
    bool marked = false; ///< true when it holds the error marker; false when it is only the log's first line
};

/// The first error line of the error log at `path`: the line holding the first error marker ("ERROR: ", A-Z matched
/// without regard to case, the marker the viewer highlights from), or the log's first line when there is no marker.
/// The file is read as a stream, a piece at a time, and the reading stops at the marker's line: a log of gigabytes
/// costs a few kilobytes of memory. Lines end at CR, LF or CR LF and a NUL byte ends the text, as the viewer reads
/// an error log; bytes are in the system's local encoding. A line longer than `MaxFirstErrorBytes` is cut there
/// (when the marker lies beyond, the line is given from the marker on). Nothing when the file cannot be read or
/// holds no line.
std::optional<TFirstErrorLine> FirstErrorLine(const QString &path);

/// How much of a long line FirstErrorLine keeps, in bytes.
inline constexpr qsizetype MaxFirstErrorBytes = 1024;
