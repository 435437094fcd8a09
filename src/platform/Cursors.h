#pragma once
#include <QCursor>

// The screen's cursor table: cursors registered under a numeric id, the way the main window registers its
// hand cursor as id 1 at start-up. Controls look the id up when the pointer enters them, so a control
// built before the registration still shows the registered cursor.

/// The id of the hand cursor that the link labels use.
constexpr int crHandPoint = 1;

/// Registers `cursor` under `id`, replacing an earlier one.
void RegisterCursor(int id, const QCursor &cursor);
/// The cursor registered under `id`, or the arrow when none is.
QCursor ScreenCursor(int id);
/// Registers the program's own 32 x 32 pointing hand (hot spot 0, 0) as crHandPoint.
void RegisterHandCursor();
