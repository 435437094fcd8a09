// Linked into every window test of the Windows build. There the tests run on Qt's minimal platform, whose one
// screen is 240 x 320 pixels: too small for the windows under test, which are then cut down to it. The tests get
// the screen the offscreen platform has elsewhere (800 x 600, the smallest a Windows desktop has) instead.
#include <QGuiApplication>
#include <QScreen>
#include <private/qscreen_p.h>

namespace {

void enlargeMinimalScreen()
{
    if (QGuiApplication::platformName() != QLatin1String("minimal"))
        return;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Set directly: while the application is being made, Qt ignores a screen's change reported by the platform.
    auto *state = static_cast<QScreenPrivate *>(QObjectPrivate::get(screen));
    state->geometry = QRect(0, 0, 800, 600);
    state->availableGeometry = state->geometry;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(enlargeMinimalScreen)
