#pragma once
#include <QObject>

/// The control of `window` with that object name; a missing control ends the test run, since every check
/// after it would be meaningless.
template <typename T>
T *FindControl(const QObject &window, const char *name)
{
    T *control = window.findChild<T *>(QLatin1String(name));
    if (!control)
        qFatal("no control %s", name);
    return control;
}
