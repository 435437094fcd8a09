#include "platform/Cursors.h"

#include <QBitmap>
#include <QHash>
#include <QPixmap>

namespace {
QHash<int, QCursor> &cursorTable()
{
    static QHash<int, QCursor> table;
    return table;
}
} // namespace

void RegisterCursor(int id, const QCursor &cursor)
{
    cursorTable().insert(id, cursor);
}

QCursor ScreenCursor(int id)
{
    return cursorTable().value(id, QCursor(Qt::ArrowCursor));
}

void RegisterHandCursor()
{
    // The resources live in a static library; make sure they are registered before the first lookup.
    Q_INIT_RESOURCE(resources);
    RegisterCursor(crHandPoint, QCursor(QPixmap(QStringLiteral(":/handcursor.xpm")), 0, 0));
}
