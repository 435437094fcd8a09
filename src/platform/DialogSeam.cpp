/*
 * Keeps the one pointer through which dialogs are reached, with a stderr implementation behind it
 * for when none is installed.
 */
#include "platform/DialogSeam.h"

#include <cstdio>

namespace {

class TConsoleDialogs final : public TDialogSeam
{
public:
    void Information(const QString &text) override { std::fprintf(stderr, "Information: %s\n", qPrintable(text)); }
    void ErrorReport(const QString &text) override { std::fprintf(stderr, "Error: %s\n", qPrintable(text)); }
    QStringList OpenFiles(const QString &, const QString &) override { return {}; }
    bool BrowseForFolder(const QString &, const QString &, QString &folder) override
    {
        folder.clear();
        return false;
    }
    bool Question(const QString &text, bool) override
    {
        std::fprintf(stderr, "Question (answered No): %s\n", qPrintable(text));
        return false;
    }
};

TConsoleDialogs g_console;
// Null means the console fallback is in force. SetDialogs then returns null too, and handing that
// value back to it restores the fallback.
TDialogSeam *g_current = nullptr;

} // namespace

TDialogSeam &Dialogs()
{
    // The pointer is read anew at each call, so a reference kept across SetDialogs still means the
    // old seam.
    return g_current ? *g_current : static_cast<TDialogSeam &>(g_console);
}

TDialogSeam *SetDialogs(TDialogSeam *seam)
{
    TDialogSeam *previous = g_current;
    g_current = seam;
    return previous;
}
