#include "logs/FailureCauses.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Quoted text, in straight or typographic quotes; a quote left open takes nothing, and an apostrophe within a word
// ("package's") is no quote.
const QRegularExpression &quoted()
{
    static const QRegularExpression pattern(QStringLiteral(R"("[^"]*"|(?<!\w)'[^']*'(?!\w)|“[^”]*”|‘[^’]*’|«[^»]*»)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// A path: a run of characters without blanks that holds a separator (or a drive: "C:\..."), or a file name: a
// word, a dot and a short extension that begins with a letter ("content.opf", "chapter1.xhtml"). What precedes a
// path's own punctuation ("(12,5):" after a file name) stays outside it, and an end tag ("</spine>") is no path.
const QRegularExpression &path()
{
    static const QRegularExpression pattern(
        QStringLiteral(
            R"((?<!<)(?:[A-Za-z]:)?[^\s"'()<>\[\],;:]*[/\\][^\s"'()<>\[\],;:]*|\b[\w.\-]*\w\.[A-Za-z][A-Za-z0-9]{0,5}\b)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// A number that does not end a word ("E21018" stays), with a unit after it or not ("12px"): decimal with its
// fraction or thousands, or hexadecimal.
const QRegularExpression &number()
{
    static const QRegularExpression pattern(QStringLiteral(R"((?<![\w.])(?:0[xX][0-9A-Fa-f]+|\d+(?:[.,]\d+)*))"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Where a compiler says the error is, before the message: "Book Name.opf(12,5): " or "Book Name.opf:12:5: " after
// the marker. The file's name may hold blanks, which no other pattern would take for part of a name.
const QRegularExpression &position()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^((?:[A-Za-z]+: )?)[^\s"'<>][^"'<>]{0,511}?(?:\(\d+(?:,\s*\d+)?\)|:\d+(?::\d+)?):\s)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &blanks()
{
    static const QRegularExpression pattern(QStringLiteral(R"(\s+)"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

} // namespace

QString MaskedCause(const QString &firstError)
{
    QString text = firstError;
    const QRegularExpressionMatch where = position().match(text);
    if (where.hasMatch())
        text = where.captured(1) + QStringLiteral("<path>(<n>): ") + text.sliced(where.capturedEnd(0));
    // Quotes first: a quoted name may hold anything, blanks and separators too.
    QString unquoted;
    qsizetype at = 0;
    for (auto match = quoted().globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        const QString quote = found.captured(0);
        unquoted += QStringView(text).sliced(at, found.capturedStart(0) - at);
        unquoted += quote.front() + QStringLiteral("…") + quote.back();
        at = found.capturedEnd(0);
    }
    unquoted += QStringView(text).sliced(at);
    text = unquoted;
    text.replace(path(), QStringLiteral("<path>"));
    text.replace(number(), QStringLiteral("<n>"));
    text.replace(blanks(), QStringLiteral(" "));
    return text.trimmed();
}

QList<TCauseGroup> GroupByCause(const QStringList &firstErrors)
{
    QList<TCauseGroup> groups;
    QHash<QString, qsizetype> groupOf;
    for (int i = 0; i < firstErrors.size(); ++i) {
        const QString cause = MaskedCause(firstErrors.at(i));
        const auto found = groupOf.constFind(cause);
        if (found != groupOf.cend()) {
            groups[*found].members << i;
            continue;
        }
        groupOf.insert(cause, groups.size());
        groups.append(TCauseGroup { cause, { i } });
    }
    std::stable_sort(groups.begin(), groups.end(), [](const TCauseGroup &a, const TCauseGroup &b) {
        if (a.members.size() != b.members.size())
            return a.members.size() > b.members.size();
        return a.cause < b.cause;
    });
    return groups;
}
