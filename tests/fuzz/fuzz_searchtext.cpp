// SearchText with any needle, text, start and mode, checked against the plain search it describes (every
// position from the corrected start, the whole slice compared); and PackageName of any path, checked against
// the name with its first ".opf" (A-Z in any case) cut out.
#include "FuzzCheck.h"

#include "support/PackageName.h"
#include "support/SearchText.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>

namespace {

unsigned char fold(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 0x20) : c;
}

int referenceSearch(const QByteArray &needle, const QByteArray &text, int start, quint8 mode)
{
    if (needle.isEmpty() || text.isEmpty() || mode > 1)
        return 0;
    const qint64 last = qint64(text.size()) - needle.size() + 1;
    qint64 from = start;
    if (from > last)
        from = last;
    if (from < 1)
        from = 1;
    for (qint64 p = from; p <= last; ++p) {
        bool equal = true;
        for (qsizetype i = 0; equal && i < needle.size(); ++i) {
            const auto a = static_cast<unsigned char>(text.at(p - 1 + i));
            const auto b = static_cast<unsigned char>(needle.at(i));
            equal = mode == 0 ? fold(a) == fold(b) : a == b;
        }
        if (equal)
            return static_cast<int>(p);
    }
    return 0;
}

QString referencePackageName(const QString &path)
{
    // The file name with a final ".opf" (A-Z in any case) taken off; any other name is its own.
    QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (name.size() < 4)
        return name;
    const qsizetype p = name.size() - 4;
    for (qsizetype i = 0; i < 4; ++i) {
        const char16_t c = name.at(p + i).unicode();
        const char16_t lower = c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
        if (lower != u".opf"[i])
            return name;
    }
    return name.remove(p, 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const quint8 mode = input.ConsumeIntegralInRange<quint8>(0, 3) == 3 ? input.ConsumeIntegral<quint8>()
                                                                         : input.ConsumeIntegralInRange<quint8>(0, 1);
    int start = input.ConsumeIntegralInRange<int>(-3, 40);
    if (input.ConsumeBool())
        start = input.ConsumeIntegral<int>();
    const std::string needle = input.ConsumeRandomLengthString(16);
    const std::string text = input.ConsumeRandomLengthString(512);
    const std::string path = input.ConsumeRemainingBytesAsString();

    const QByteArray needleBytes(needle.data(), static_cast<qsizetype>(needle.size()));
    const QByteArray textBytes(text.data(), static_cast<qsizetype>(text.size()));
    const int found = SearchText(needleBytes, textBytes, start, mode);
    FUZZ_CHECK(found == referenceSearch(needleBytes, textBytes, start, mode));

    // The string form searches the local 8-bit bytes of both.
    const QString needleText = QString::fromLocal8Bit(needleBytes);
    const QString textText = QString::fromLocal8Bit(textBytes);
    FUZZ_CHECK(SearchText(needleText, textText, start, mode)
        == referenceSearch(needleText.toLocal8Bit(), textText.toLocal8Bit(), start, mode));

    const QByteArray pathBytes(path.data(), static_cast<qsizetype>(path.size()));
    for (const QString &packagePath : { QString::fromLocal8Bit(pathBytes), FuzzUtf16(data, size) })
        FUZZ_CHECK(PackageName(packagePath) == referencePackageName(packagePath));
    return 0;
}
