// The settings file as a user may have edited it: split into lines, looked up by name, its integers read, the
// window's bounds read, the whole file read by the start-up step, and written back and read again unchanged.
#include "FuzzCheck.h"

#include "app/Settings.h"
#include "platform/FileSystem.h"
#include "platform/StringList.h"
#include "platform/TextLines.h"
#include "support/FormBounds.h"
#include "support/IntParse.h"
#include "support/SettingsVars.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace {

// The integer reading as its header describes it, written independently of the code under test.
std::optional<int> referenceInt(const QString &value)
{
    // Only spaces ahead of the value are skipped: "  12" gives 12, while a tab, or a space after
    // the number, stays in the text and makes the reading fail.
    qsizetype i = 0;
    while (i < value.size() && value.at(i) == u' ')
        ++i;
    const QString text = value.mid(i);
    auto hex = [](const QString &digits) -> std::optional<int> {
        if (digits.isEmpty() || digits.size() > 8)
            return std::nullopt;
        // Eight digits fill 32 bits exactly, and the pattern is then taken as a signed number:
        // "$FFFFFFFF" gives -1 and "$80000000" the smallest int.
        quint64 pattern = 0;
        for (const QChar c : digits) {
            const int digit = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
            // Letter case is folded over all of Unicode, so the character as it stood is tested
            // too, which keeps the digits to ASCII.
            if (digit < 0 || c.unicode() > 0x7F)
                return std::nullopt;
            pattern = pattern * 16 + static_cast<quint64>(digit);
        }
        return static_cast<int>(static_cast<quint32>(pattern));
    };
    if (text.startsWith(u'$') || text.startsWith(u'x') || text.startsWith(u'X'))
        return hex(text.mid(1));
    // A prefix with nothing after it gives no number, as hex() refuses an empty text. A sign
    // before a prefix ("-$10") matches neither branch and fails in the decimal loop at the "$".
    if (text.startsWith(QStringLiteral("0x")) || text.startsWith(QStringLiteral("0X")))
        return hex(text.mid(2));
    qsizetype p = 0;
    bool negative = false;
    if (p < text.size() && (text.at(p) == u'+' || text.at(p) == u'-'))
        negative = text.at(p++) == u'-';
    // Reached by an empty value, one of spaces alone, and a lone sign.
    if (p == text.size())
        return std::nullopt;
    // Leading zeros do not count against the range.
    qint64 magnitude = 0;
    for (; p < text.size(); ++p) {
        const char16_t c = text.at(p).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // The cap keeps the product within 64 bits however many digits follow. It lies far outside
        // the int range and, once reached, is held by each further digit, so a capped number is
        // still refused below.
        magnitude = std::min<qint64>(magnitude * 10 + (c - u'0'), qint64(1) << 40);
    }
    const qint64 value64 = negative ? -magnitude : magnitude;
    // Tested with the sign applied, as the range is not symmetric: -2147483648 passes, 2147483648
    // does not.
    if (value64 < INT_MIN || value64 > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value64);
}

void checkInt(const QString &value)
{
    const std::optional<int> read = TryStrToInt(value);
    FUZZ_CHECK(read == referenceInt(value));
    // The default must come back exactly when the reading fails, and a failed reading must not
    // pass for 0.
    FUZZ_CHECK(StrToIntDef(value, 12345) == read.value_or(12345));
    if (read) // what the program writes back (plain decimal) reads as the same number
        FUZZ_CHECK(TryStrToInt(QString::number(*read)) == read);
}

const QTemporaryDir &workFolder()
{
    // Made on the first call and kept for the whole process, so one folder serves all inputs and
    // each input overwrites the files of the one before.
    static const QTemporaryDir dir;
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    const QStringList lines = SplitTextLines(bytes);
    const TStringList list(lines);

    // The four Form names are the ones the bounds check further down reads through the prefix
    // "Form".
    static const char *const keys[] = { "Path", "quarVelPath", "IncludeSubfolders", "CompilerTimeLimit",
        "WineCommand", "SimultaneousCompilers", "FormHeight", "FormLeft", "FormTop", "FormWidth" };
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (const char *key : keys) {
        const QString name = QString::fromLatin1(key);
        const int index = list.IndexOfName(name);
        const QString value = list.Value(name);
        if (index < 0) {
            // The empty value still goes through checkInt below, where it must read as no number.
            FUZZ_CHECK(value.isEmpty());
        } else {
            FUZZ_CHECK(index < list.Count());
            const QString &line = list[index];
            // The first "=" separates, so "Path=a=b" has the value "a=b".
            const qsizetype separator = line.indexOf(u'=');
            FUZZ_CHECK(separator >= 0);
            FUZZ_CHECK(collator.compare(line.left(separator), name) == 0);
            FUZZ_CHECK(value == line.mid(separator + 1));
        }
        checkInt(value);
    }
    // The limit of 64 keeps an input of many short lines quick. A line without "=" is checked
    // whole, as indexOf gives -1 and mid then starts at 0.
    for (int i = 0; i < std::min(list.Count(), 64); ++i)
        checkInt(list[i].mid(list[i].indexOf(u'=') + 1));

    // Each bound is optional: a missing or unreadable one must be empty on both sides, not 0.
    const TFormBounds bounds = ReadFormBounds(list, QStringLiteral("Form"));
    FUZZ_CHECK(bounds.height == TryStrToInt(list.Value(QStringLiteral("FormHeight"))));
    FUZZ_CHECK(bounds.left == TryStrToInt(list.Value(QStringLiteral("FormLeft"))));
    FUZZ_CHECK(bounds.top == TryStrToInt(list.Value(QStringLiteral("FormTop"))));
    FUZZ_CHECK(bounds.width == TryStrToInt(list.Value(QStringLiteral("FormWidth"))));

    // The file as the start-up step reads it.
    const QString folder = IncludeTrailingPathDelimiter(workFolder().path());
    const QString path = folder + QStringLiteral("Zembrix.ini");
    {
        // The block closes the file, so that its bytes are on disk before ReadSettingsFile opens
        // it. Truncate drops the tail of a longer input written earlier.
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    // Set before the read, as the checks below accept this folder for a package or compiler folder
    // that does not exist.
    ProgramFolder = folder;
    ReadSettingsFile(path);
    FUZZ_CHECK(PackageFolder == ProgramFolder || DirectoryExists(PackageFolder));
    FUZZ_CHECK(CompilerFolder == ProgramFolder || DirectoryExists(CompilerFolder));
    // Just the exact text "False" turns this off; a missing name, an empty value or "false" leaves
    // it on.
    FUZZ_CHECK(IncludeSubfolders == (list.Value(QStringLiteral("IncludeSubfolders")) != QStringLiteral("False")));
    FUZZ_CHECK(CompilerTimeLimit >= 0);
    FUZZ_CHECK(SimultaneousCompilers >= 1);

    // Lines written back come back as they were.
    const QString copy = folder + QStringLiteral("copy.ini");
    list.SaveToFile(copy);
    TStringList back;
    back.LoadFromFile(copy);
    // Lines are compared, not bytes, so the line ends of the input need not survive the round
    // trip.
    FUZZ_CHECK(back.Lines() == lines);
    return 0;
}
