/*
 * Gives three font families one shared fallback list, which Qt tries in order, so the first name
 * installed wins.
 */
#include "platform/Fonts.h"

#include <QFont>
#include <QStringList>

void InstallFontSubstitutes()
{
    const QStringList sans { QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans") };
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
    QFont::insertSubstitutions(QStringLiteral("Microsoft Sans Serif"), sans);
    QFont::insertSubstitutions(QStringLiteral("Arial"), sans);
}
