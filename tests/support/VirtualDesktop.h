#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

/// A desktop for the real program: a virtual X server (Xvfb, display number of its own choosing) with a window
/// manager (openbox), driven from outside with xdotool. Both end when the object goes.
class TVirtualDesktop
{
public:
    TVirtualDesktop() = default;
    ~TVirtualDesktop();
    TVirtualDesktop(const TVirtualDesktop &) = delete;
    TVirtualDesktop &operator=(const TVirtualDesktop &) = delete;

    /// The tools this needs that are not installed (empty when all are).
    static QStringList MissingTools();
    /// Starts the server and the window manager; false when they could not be started.
    bool Start();
    /// The display, as DISPLAY spells it (":42").
    const QString &Display() const { return m_display; }
    /// Runs xdotool with `arguments` on the display; true when it succeeded within `timeoutMs`.
    bool Xdotool(const QStringList &arguments, int timeoutMs = 20000, QString *output = nullptr, bool warn = true);
    /// The visible window whose title is exactly `title`, waited for up to `timeoutMs`; empty when none came.
    QString Window(const QString &title, int timeoutMs = 30000);

private:
    QProcess m_server;
    QProcess m_windowManager;
    QString m_display;
};
