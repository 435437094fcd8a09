/*
 * Checks how a print run is compared with an earlier run's report, and which files are refused as
 * such a report. The first test builds a baseline in memory, applies it to a list of one package,
 * and checks both the status written into that package and the totals returned. The second puts a
 * file, folder or pipe where the baseline should be, reads it and checks the error text. Qt Test
 * runs a test once for each row of the function with the same name plus _data, so column names and
 * types there must match the QFETCH lines.
 */
#include "printrun/RunBaseline.h"
#include "printrun/RunReport.h"
#include "support/Packages.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

// A run compared with a baseline, an earlier run's report: which failures are new, which known, which fixed; and
// the baseline read as input that someone else wrote.
class TestRunBaseline : public QObject
{
    Q_OBJECT

private slots:
    void apply_tellsNewKnownAndFixed_data();
    void apply_tellsNewKnownAndFixed();
    void read_refusesWhatIsNoReport_data();
    void read_refusesWhatIsNoReport();

private:
    static TReportPackage Package(const QString &path, const QString &name, TReportOutcome outcome);
};

// Fields other than these three keep the type's defaults; the two tests vary nothing else.
TReportPackage TestRunBaseline::Package(const QString &path, const QString &name, TReportOutcome outcome)
{
    TReportPackage package;
    package.path = path;
    package.name = name;
    package.outcome = outcome;
    return package;
}

void TestRunBaseline::apply_tellsNewKnownAndFixed_data()
{
    QTest::addColumn<QString>("there"); // the package in the baseline: "failed", "printed", "not run" or "absent"
    QTest::addColumn<QString>("thereAs"); // found by "path" or by "name" (the baseline made in another workspace)
    QTest::addColumn<QString>("here"); // its outcome in this run
    QTest::addColumn<QString>("status");
    const QString p = u"path"_s;
    const QString n = u"name"_s;
    QTest::newRow("failed there and here") << u"failed"_s << p << u"failed"_s << u"known"_s;
    // Found by name means the paths differ, /builds/4711/catalogue/ there and /srv/catalogue/
    // here, while the name after that prefix is equal.
    QTest::newRow("failed there and here, found by name") << u"failed"_s << n << u"failed"_s << u"known"_s;
    QTest::newRow("printed there, failed here") << u"printed"_s << p << u"failed"_s << u"new"_s;
    QTest::newRow("printed there by name, failed here") << u"printed"_s << n << u"failed"_s << u"new"_s;
    // With "absent" no record is added for this package, so the second column has no effect on
    // this row.
    QTest::newRow("not there, failed here") << u"absent"_s << p << u"failed"_s << u"new"_s;
    // A package that was not run there has no recorded failure, so failing now is as new as if it
    // had been absent.
    QTest::newRow("not run there, failed here") << u"not run"_s << p << u"failed"_s << u"new"_s;
    QTest::newRow("failed there, printed here") << u"failed"_s << p << u"printed"_s << u"fixed"_s;
    QTest::newRow("failed there by name, printed here") << u"failed"_s << n << u"printed"_s << u"fixed"_s;
    // A package that did not run here shows neither that the failure persists nor that it is gone:
    // the status stays empty and the three counts stay 0.
    QTest::newRow("failed there, not run here") << u"failed"_s << p << u"not run"_s << QString();
    QTest::newRow("printed there and here") << u"printed"_s << p << u"printed"_s << QString();
}

void TestRunBaseline::apply_tellsNewKnownAndFixed()
{
    QFETCH(QString, there);
    QFETCH(QString, thereAs);
    QFETCH(QString, here);
    QFETCH(QString, status);
    const auto outcome = [](const QString &name) {
        // Any other word becomes NotRun. "absent" does not get here, because the record is then
        // not built at all.
        return name == u"failed"_s ? TReportOutcome::Failed
            : name == u"printed"_s ? TReportOutcome::Printed
                                   : TReportOutcome::NotRun;
    };
    // Book Two's record shares the last part, content.opf. Matching on that part alone would find
    // its failure and turn the expected "new" of the "not there, failed here" row into "known".
    const QString name = u"Book One/OEBPS/content.opf"_s;
    TRunReport baselineReport;
    // Another package of the same file name elsewhere, which must not be taken for this one.
    baselineReport.packages << Package(
        u"/other/Book Two/OEBPS/content.opf"_s, u"Book Two/OEBPS/content.opf"_s, TReportOutcome::Failed);
    if (there != u"absent"_s) {
        const QString path = thereAs == u"path"_s ? u"/srv/catalogue/"_s + name : u"/builds/4711/catalogue/"_s + name;
        baselineReport.packages << Package(path, name, outcome(there));
    }
    const TRunBaseline baseline = TRunBaseline::FromReport(baselineReport, u"last.json"_s);

    // Not const, because Apply writes each status into the list it is given.
    QList<TReportPackage> packages { Package(u"/srv/catalogue/"_s + name, name, outcome(here)) };
    const TBaselineCounts counts = baseline.Apply(packages);
    QCOMPARE(packages.first().baseline, status);
    QCOMPARE(counts.report, u"last.json"_s);
    // With one package at most one of the three counts is 1. For the status "known" they are 0, 1
    // and 0; for an empty status all are 0.
    QCOMPARE(counts.newFailures, status == u"new"_s ? 1 : 0);
    QCOMPARE(counts.known, status == u"known"_s ? 1 : 0);
    QCOMPARE(counts.fixed, status == u"fixed"_s ? 1 : 0);
}

void TestRunBaseline::read_refusesWhatIsNoReport_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    // An empty "said" means the file is accepted; otherwise it is a part of the error text to look
    // for.
    QTest::newRow("a report") << u"report"_s << QString();
    // "missing" matches no branch in the test, so nothing is created at the path.
    QTest::newRow("no file") << u"missing"_s << u"no such file"_s;
    QTest::newRow("a folder") << u"folder"_s << u"not a regular file"_s;
#ifdef Q_OS_UNIX
    // Opening a pipe would wait for a writer that never comes.
    QTest::newRow("a named pipe") << u"pipe"_s << u"not a regular file"_s;
#endif
    QTest::newRow("too large") << u"huge"_s << u"more than 256 MB"_s;
    QTest::newRow("not JSON") << u"text"_s << u"not a run report"_s;
    QTest::newRow("another format") << u"other"_s << u"not a run report"_s;
    QTest::newRow("a newer version") << u"newer"_s << u"version 9"_s;
}

void TestRunBaseline::read_refusesWhatIsNoReport()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"last.json"_s);
    TRunReport report;
    // The package failed in this report, which is what makes the same failure "known" at the end
    // of the test.
    report.packages << Package(u"/a.opf"_s, u"a.opf"_s, TReportOutcome::Failed);
    if (kind == u"report"_s) {
        QVERIFY(WriteRunReport(path, report));
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == u"pipe"_s) {
#ifdef Q_OS_UNIX
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
#endif
    } else if (kind == u"huge"_s) {
        // A sparse file: its size says enough, nothing of it is read.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that must be refused. The file is closed at
        // the end of this block, before the baseline is read.
        QVERIFY(file.resize(MaxBaselineBytes + 1));
    } else if (kind == u"text"_s) {
        QVERIFY(WriteBytes(path, "last night's log"));
    } else if (kind == u"other"_s) {
        // The version is one that is accepted, so only the format's name can be the reason for the
        // refusal.
        QVERIFY(WriteBytes(path, R"({"format": "other-report", "version": 1, "packages": []})"));
    } else if (kind == u"newer"_s) {
        QVERIFY(WriteBytes(path, R"({"format": "zembrix-run-report", "version": 9, "packages": []})"));
    }
    QString error;
    const std::optional<TRunBaseline> baseline = TRunBaseline::Read(path, &error);
    // Whether there is a value must agree with the row before the value is used below.
    QCOMPARE(baseline.has_value(), said.isEmpty());
    if (!said.isEmpty()) {
        QVERIFY2(error.contains(said) && error.contains(path), qPrintable(error));
        // A refused baseline holds no value, so going on to baseline->Apply would be undefined
        // behaviour.
        return;
    }
    QList<TReportPackage> packages { Package(u"/a.opf"_s, u"a.opf"_s, TReportOutcome::Failed) };
    QCOMPARE(baseline->Apply(packages).known, 1);
}

QTEST_GUILESS_MAIN(TestRunBaseline)
#include "tst_runbaseline.moc"
