// Dropping many files onto the package list against adding the same files with Add package(s), run by hand:
//   bench_drop [files]   (default 10000)
// Writes the package files into a temporary folder, then times, each in a fresh main window (offscreen), Add
// package(s) with the file dialog answered in code with all the files, and a drop of the same files as a file
// manager hands them over (a list of file URLs: judged on entering, then sorted into packages and folders and
// queued). Prints the median of five rounds of each and their ratio.
#include "app/Unit1.h"
#include "platform/DialogSeam.h"
#include "platform/ListBox.h"
#include "queue/PackageDrop.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Answers the file dialog with the same files every time.
class TBenchDialogs final : public TDialogSeam
{
public:
    explicit TBenchDialogs(const QStringList &files)
        : m_files(files)
    {
    }
    void Information(const QString &text) override { std::fprintf(stderr, "Information: %s\n", qPrintable(text)); }
    void ErrorReport(const QString &text) override { std::fprintf(stderr, "Error: %s\n", qPrintable(text)); }
    QStringList OpenFiles(const QString &, const QString &) override { return m_files; }
    bool BrowseForFolder(const QString &, const QString &, QString &) override { return false; }
    bool Question(const QString &, bool) override { return false; }

private:
    QStringList m_files;
};

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;

    QTemporaryDir books;
    QStringList files;
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i) {
        // In the order a file manager lists a selection: not sorted the way the list sorts.
        const QString path = books.filePath(QStringLiteral("Book %1.opf").arg((i * 7919) % count, 6, 10, QLatin1Char('0')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        files << QDir::toNativeSeparators(path);
        urls << QUrl::fromLocalFile(path);
    }
    TBenchDialogs dialogs(files);
    SetDialogs(&dialogs);
    QTemporaryDir program;

    QList<qint64> add;
    QList<qint64> drop;
    for (int round = 0; round < 5; ++round) {
        {
            TForm1 form(nullptr, program.path());
            QElapsedTimer timer;
            timer.start();
            form.hbAddPackagesClick();
            add << timer.nsecsElapsed();
            if (form.findChild<TListBox *>(QStringLiteral("lbPackages"))->Count() != count)
                qFatal("Add package(s) did not queue every file");
        }
        {
            TForm1 form(nullptr, program.path());
            QMimeData data;
            data.setUrls(urls);
            QElapsedTimer timer;
            timer.start();
            // What the window does with a drag: judge it on entering, then take the URLs on the drop.
            if (!HasUsableDroppedItem(data.urls()))
                qFatal("the drag holds nothing usable");
            form.PackagesDropped(data.urls());
            drop << timer.nsecsElapsed();
            if (form.findChild<TListBox *>(QStringLiteral("lbPackages"))->Count() != count)
                qFatal("the drop did not queue every file");
        }
    }
    const double addMs = median(add) / 1e6;
    const double dropMs = median(drop) / 1e6;
    std::printf("%d files: Add package(s) %.1f ms, drop %.1f ms (median of 5); drop / add = %.2f\n", count, addMs,
        dropMs, dropMs / addMs);
    SetDialogs(nullptr);
    return 0;
}
