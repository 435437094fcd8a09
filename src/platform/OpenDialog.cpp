#include "platform/OpenDialog.h"

#include "platform/DialogSeam.h"

QString TOpenDialog::DialogFilter() const
{
    // "Package Files (*.opf)|*.opf" -> "Package Files (*.opf)": Qt reads the masks from the parentheses;
    // where the description carries none, the masks are added in parentheses.
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString &description = parts.at(i);
        QString masks = parts.at(i + 1);
        masks.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << (description.contains(QLatin1Char('(')) ? description : description + QStringLiteral(" (") + masks + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

bool TOpenDialog::Execute()
{
    QStringList chosen = Dialogs().OpenFiles(InitialDir, DialogFilter());
    if (!AllowMultiSelect && chosen.size() > 1)
        chosen = chosen.mid(0, 1);
    Files = chosen;
    FileName = Files.value(0);
    return !Files.isEmpty();
}
