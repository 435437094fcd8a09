// zembrix-cli: Zembrix without a window, for scripts, build servers and CI. The same engine as the window's,
// with Qt Core alone: no display is needed.
#include "cli/Commands.h"
#include "cli/Output.h"
#include "platform/Console.h"
#include "platform/DialogSeam.h"

#include <QCoreApplication>

namespace {

// What the engine would put to the user in a box is printed; a question is answered No, as nobody is there.
class TCommandLineDialogs final : public TDialogSeam
{
public:
    void Information(const QString &text) override { PrintMessage(text); }
    void ErrorReport(const QString &text) override { PrintMessage(text); }
    QStringList OpenFiles(const QString &, const QString &) override { return {}; }
    bool BrowseForFolder(const QString &, const QString &, QString &folder) override
    {
        folder.clear();
        return false;
    }
    bool Question(const QString &, bool) override { return false; }
};

} // namespace

int main(int argc, char *argv[])
{
    // Before anything opens a file: a closed standard output must stay closed, not become a report.
    ReserveStandardStreams();
    QCoreApplication app(argc, argv);
    // The same name as the window's: an installed copy finds the same data and cache folders.
    QCoreApplication::setApplicationName(QStringLiteral("Zembrix"));
#ifdef ZEMBRIX_VERSION // the project's version, from the build
    QCoreApplication::setApplicationVersion(QStringLiteral(ZEMBRIX_VERSION));
#endif
    TCommandLineDialogs dialogs;
    SetDialogs(&dialogs);
    const int status = RunCommandLine(QCoreApplication::arguments().mid(1));
    SetDialogs(nullptr);
    return status;
}
