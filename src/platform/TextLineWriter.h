#pragma once
#include <QByteArray>
#include <QByteArrayView>

#include <functional>

class QIODevice;

/// Turns 8-bit text in the system's local encoding into its lines, each followed by CR LF, a piece at a time: the
/// same bytes as reading the whole text into lines (SplitTextLines) and writing them out (TStringList::SaveToFile),
/// with memory that stays the same whatever the size of the text. Lines split at CR, LF or CR LF; a break at the
/// very end makes no extra empty line; the text ends at the first NUL; a byte-order mark that begins the text is
/// dropped where the local encoding drops it; bytes the encoding cannot read become U+FFFD. Stretches that need no
/// change (lines ending in CR LF, every byte readable as it stands) are handed on as views of the bytes fed, not
/// copied.
class TTextLineWriter
{
public:
    /// Takes each piece of the result, in order. A piece may be a view into the bytes being fed: use it at once.
    using TSink = std::function<void(QByteArrayView)>;
    explicit TTextLineWriter(TSink sink);

    /// Takes the next bytes of the text. Returns false once the text has ended at a NUL; later bytes are ignored.
    bool Feed(QByteArrayView bytes);
    /// Ends the text: an unfinished last line gets its CR LF.
    void Finish();

private:
    void feedText(QByteArrayView text);
    void decode(QByteArrayView bytes, bool lineEnds);

    TSink m_sink;
    bool m_ended = false; // a NUL was seen
    bool m_atStart = true; // nothing of the text handled yet: a byte-order mark may begin it
    QByteArray m_head; // the text's first bytes while too few are known to tell a byte-order mark
    bool m_owesLf = false; // the last byte handed on was a CR: its LF is still to come, or to be added
    bool m_lineOpen = false; // part of a line has been handed on, its break not yet
    bool m_decoding = false; // the open line goes through the decoder: it held bytes that cannot pass as they are
    QByteArray m_carry; // the end of the open line's bytes, kept back from decoding until a character surely begins
};

/// How CopyTextLines ended.
enum class TTextCopyResult
{
    Copied,
    ReadFailed,
    WriteFailed,
};

/// Reads `in` to its end (or its first NUL) and writes its lines to `out` as TTextLineWriter gives them, in pieces
/// of about a megabyte. Between two files, stretches that pass as they stand are copied from file to file by the
/// system where it can (CopyFileRange), right after they were read and looked at: `in` must not change meanwhile.
TTextCopyResult CopyTextLines(QIODevice &in, QIODevice &out);
