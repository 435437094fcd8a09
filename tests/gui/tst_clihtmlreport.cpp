// zembrix-cli report --html checked in a real browser: headless Chromium renders the page of a run whose books are
// named as markup, and the test reads what the browser made of it (its DOM, a screenshot, its console).
#include "support/CliProcess.h"
#include "support/Packages.h"
#include "support/Standin.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestCliHtmlReport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void htmlReport_showsTheRunInABrowser_andNamesAsText();

private:
    QString Path(const QString &relative) const { return m_dir->filePath(relative); }
    TCliRun Run(const QStringList &arguments) { return RunCli(CliPath(), arguments, m_dir->path(), m_environment); }
    /// Runs Chromium headless on the page with `arguments`; returns what it wrote to standard output, and its
    /// standard error in `err`.
    QByteArray Browse(const QString &browser, const QStringList &arguments, const QString &page, QByteArray &err);
    /// Pixels of `row` of `image` close to `colour`.
    static int PixelsLike(const QImage &image, int row, const QColor &colour);

    std::unique_ptr<QTemporaryDir> m_dir;
    QProcessEnvironment m_environment;
};

void TestCliHtmlReport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY2(!CliPath().isEmpty(), "ZEMBRIX_CLI names the batch command");
    QVERIFY(QDir().mkpath(Path(u"compiler"_s)));
    QVERIFY2(!InstallStandin(Path(u"compiler"_s)).isEmpty(), "ZEMBRIX_STANDIN names the stand-in compiler");
    m_environment = CliEnvironment(Path(u"cache"_s));
}

void TestCliHtmlReport::cleanup()
{
    m_dir.reset();
}

QByteArray TestCliHtmlReport::Browse(
    const QString &browser, const QStringList &arguments, const QString &page, QByteArray &err)
{
    QProcess process;
    process.setWorkingDirectory(m_dir->path());
    // A profile of the test's own: nothing of the user's browser is read or changed.
    process.start(browser,
        QStringList { u"--headless"_s, u"--no-sandbox"_s, u"--disable-gpu"_s, u"--hide-scrollbars"_s,
            u"--user-data-dir="_s + Path(u"browser-profile"_s), u"--enable-logging=stderr"_s, u"--v=0"_s }
            + arguments + QStringList { QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded) });
    if (!process.waitForStarted() || !process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    err = process.readAllStandardError();
    return process.readAllStandardOutput();
}

int TestCliHtmlReport::PixelsLike(const QImage &image, int row, const QColor &colour)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, row);
        if (qAbs(pixel.red() - colour.red()) <= 3 && qAbs(pixel.green() - colour.green()) <= 3
            && qAbs(pixel.blue() - colour.blue()) <= 3)
            ++count;
    }
    return count;
}

void TestCliHtmlReport::htmlReport_showsTheRunInABrowser_andNamesAsText()
{
#ifdef Q_OS_WIN
    QSKIP("Windows file names cannot hold < > \" (the books this test names as markup)");
#endif
    QString browser = QStandardPaths::findExecutable(u"chromium"_s);
    if (browser.isEmpty())
        browser = QStandardPaths::findExecutable(u"chromium-browser"_s);
    if (browser.isEmpty())
        QSKIP("needs Chromium to render the page (Debian package chromium)");

    // Books named as markup: "<script>alert(1)</script>.opf" is the file "script>.opf" in the folder
    // "<script>alert(1)<", which is its name below the catalogue's folder.
    const QString script = u"<script>alert(1)</script>.opf"_s;
    const QString image = u"\"><img src=x onerror=alert(1)>.opf"_s;
    QVERIFY(WriteValidPackage(Path(u"books/Alpha/alpha.opf"_s)));
    QVERIFY(WriteValidPackage(Path(u"books/Beta/beta.opf"_s)));
    QVERIFY(WriteBrokenPackage(Path(u"books/"_s + script), TPackageFault::NoSpine));
    QVERIFY(WriteValidPackage(Path(u"books/"_s + image)));
    const QStringList publish { u"publish"_s, u"--compiler"_s, u"compiler"_s, u"--logs"_s, u"logs"_s };
    QCOMPARE(Run(publish + QStringList { u"--report"_s, u"last-night.json"_s, u"books"_s }).exitCode, 1);
    // Tonight the second book named as markup breaks too: one new failure, one known.
    QVERIFY(WriteBrokenPackage(Path(u"books/"_s + image), TPackageFault::NoSpine));
    QCOMPARE(Run(publish + QStringList { u"--report"_s, u"run.json"_s, u"books"_s }).exitCode, 1);

    QVERIFY(QDir().mkpath(Path(u"pages"_s)));
    const TCliRun report = Run(
        { u"report"_s, u"--html"_s, u"pages/report.html"_s, u"--baseline"_s, u"last-night.json"_s, u"run.json"_s });
    QVERIFY2(report.exitCode == 0, report.err.constData());
    const QString page = Path(u"pages/report.html"_s);
    QVERIFY(QFile::exists(page));

    // What the browser built from the page: the names as text, no element made of them.
    QByteArray err;
    const QString dom = QString::fromUtf8(Browse(browser, { u"--dump-dom"_s }, page, err));
    QVERIFY2(dom.contains(u"</html>"_s), err.constData());
    QVERIFY2(dom.contains(script.toHtmlEscaped()), qPrintable(dom));
    QVERIFY2(dom.contains(u"\"&gt;&lt;img src=x onerror=alert(1)&gt;.opf"_s), qPrintable(dom));
    QVERIFY2(!dom.contains(u"<script"_s, Qt::CaseInsensitive), qPrintable(dom));
    QVERIFY2(!dom.contains(u"<img"_s, Qt::CaseInsensitive), qPrintable(dom));
    // The known failure and the new one, and their error logs linked relative to the page.
    QVERIFY(dom.contains(u">new</span>"_s));
    QVERIFY(dom.contains(u"href=\"../logs/"_s));
    QVERIFY(!dom.contains(u"href=\"javascript"_s, Qt::CaseInsensitive));
    // Nothing for the console: no script blocked, nothing the page tried to load.
    for (const QByteArray &line : err.split('\n'))
        QVERIFY2(!line.contains(":CONSOLE"), line.constData());

    // The chart where the counts are: a bar half printed, half failed (two books each).
    const QString shot = Path(u"shot.png"_s);
    Browse(browser, { u"--screenshot="_s + shot, u"--window-size=1200,900"_s }, page, err);
    QImage picture(shot);
    QVERIFY2(!picture.isNull(), err.constData());
    const QColor printed(u"#2e7d32"_s);
    const QColor failed(u"#c62828"_s);
    int row = 0;
    while (row < picture.height() && PixelsLike(picture, row, printed) == 0)
        ++row;
    QVERIFY2(row < picture.height(), "the chart's bar is not on the screenshot");
    const int printedPixels = PixelsLike(picture, row + 10, printed);
    const int failedPixels = PixelsLike(picture, row + 10, failed);
    QVERIFY2(printedPixels > 200 && failedPixels > 200,
        qPrintable(u"%1 printed, %2 failed pixels"_s.arg(printedPixels).arg(failedPixels)));
    QVERIFY2(qAbs(printedPixels - failedPixels) <= printedPixels / 10,
        qPrintable(u"%1 printed, %2 failed pixels"_s.arg(printedPixels).arg(failedPixels)));
    // And the bar of new and known failures below it.
    int comparedRow = row + 40;
    while (comparedRow < picture.height() && PixelsLike(picture, comparedRow, QColor(u"#6a1b9a"_s)) == 0)
        ++comparedRow;
    QVERIFY2(comparedRow < picture.height(), "the bar of new and known failures is not on the screenshot");
    QVERIFY(PixelsLike(picture, comparedRow + 10, QColor(u"#ef6c00"_s)) > 200);
}

QTEST_MAIN(TestCliHtmlReport)
#include "tst_clihtmlreport.moc"
