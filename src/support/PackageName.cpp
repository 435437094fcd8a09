#include "support/PackageName.h"

#include "platform/FileSystem.h"
#include "support/TextSearchCore.h"

QString PackageName(const QString &packagePath)
{
    QString name = ExtractFileName(packagePath);
    // Only the extension goes: removing the first ".opf" wherever it stood would turn "Das.Opfer.opf" into
    // "Daser.opf", the name of nothing. The comparison folds A-Z alone, as SearchText does, so ".OPF" counts
    // and an accented look-alike does not; it works on the UTF-16 units, so names that the local code page
    // cannot spell survive unchanged.
    static constexpr char16_t extension[] = u".opf";
    const qsizetype extensionSize = 4;
    if (name.size() < extensionSize)
        return name;
    const qsizetype start = name.size() - extensionSize;
    for (qsizetype i = 0; i < extensionSize; ++i) {
        if (FoldAsciiLetter(name.at(start + i).unicode()) != static_cast<unsigned>(extension[i]))
            return name;
    }
    name.truncate(start);
    return name;
}
