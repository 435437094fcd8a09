#include "support/PackageName.h"

#include "platform/FileSystem.h"
#include "support/TextSearchCore.h"

QString PackageName(const QString &packagePath)
{
    QString name = ExtractFileName(packagePath);
    // The extension is plain ASCII and only A-Z fold, so searching the UTF-16 units finds the same place
    // as searching the local 8-bit bytes, without a round trip through a code page that may not hold
    // every character of the name.
    static constexpr char16_t extension[] = u".opf";
    const qsizetype extensionSize = 4;
    const int position = SearchUnits(extension, extensionSize, QStringView(name).utf16(), name.size(), 1, 0);
    if (position > 0)
        name.remove(position - 1, extensionSize);
    return name;
}
