// Linked into every window test of the Windows build, where the tests run headless on Qt's minimal platform. Two
// things of that platform differ from a desktop's, and so from the offscreen platform the tests use elsewhere:
// - its one screen is 240 x 320 pixels, too small for the windows under test, which are then cut down to it: the
//   tests get the offscreen platform's 800 x 600 (the smallest a Windows desktop has) instead;
// - on Windows its event loop leaves out what the window system queued (input, close requests, exposures), which
//   then waits for the next test step that flushes it: the tests get the event loop of Qt's Windows platform.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <private/qscreen_p.h>
#include <private/qwindowsguieventdispatcher_p.h>

namespace {

// Before the application is made, as only then can the event loop be chosen.
const bool windowsEventLoop = [] {
    QCoreApplication::setEventDispatcher(new QWindowsGuiEventDispatcher);
    return true;
}();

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
