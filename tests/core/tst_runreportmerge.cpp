/*
 * Writes small run reports as JSON into a fresh temporary folder, passes their paths to
 * MergeRunReports and checks what comes back: the merged JSON, the number of reports used, the
 * duplicates and the problems. The builders in the unnamed namespace go from a record to a whole
 * report to a file on disk. The readers there turn the merged bytes back into an object and boil
 * it down to short strings that a test can compare in one step. Where failures are to point at
 * merged logs, the log folders are merged first and the reports after them.
 */
#include "logs/ErrorLogIndex.h"
#include "logs/ErrorLogMerge.h"
#include "printrun/RunReportMerge.h"
#include "support/Packages.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A package record as the batch command writes one; the failed ones name an error log.
QJsonObject record(const QString &path, const QString &outcome, const QString &errorLog = {})
{
    // Only a failed record fills the exit code, error log, entry and first error. For the other
    // outcomes these keys are still present but hold JSON null, and a record that was not run has
    // null seconds as well.
    const bool failed = outcome == u"failed"_s;
    return QJsonObject { { u"path"_s, path }, { u"outcome"_s, outcome },
        { u"seconds"_s, outcome == u"not run"_s ? QJsonValue() : QJsonValue(1.5) },
        { u"exitCode"_s, failed ? QJsonValue(2) : QJsonValue() }, { u"signal"_s, QJsonValue() },
        { u"errorLog"_s, failed ? QJsonValue(errorLog) : QJsonValue() },
        { u"entry"_s, failed ? QJsonValue(u"x"_s) : QJsonValue() },
        { u"firstError"_s, failed ? QJsonValue(u"ERROR: broken"_s) : QJsonValue() } };
}

// The values of a run that the tests vary. It is an aggregate, so a test may give just the leading
// members in order and keep the defaults of the rest: { started, ended } leaves complete true and
// the host node-1.
struct TRun
{
    QString started = u"2026-12-14T16:00:00.000Z"_s;
    QString ended = u"2026-12-14T16:05:00.000Z"_s; // empty: null
    bool complete = true;
    QString host = u"node-1"_s;
    QString compiler = u"/opt/quarvel/"_s;
};

// Jobs, logs and shard are the same in each report made here. The extra futureKey is a key the
// merge has to tolerate, since reports carrying it are expected to merge without a problem.
QJsonObject report(const TRun &run, const QList<QJsonObject> &records)
{
    QJsonArray packages;
    for (const QJsonObject &one : records)
        packages.append(one);
    const QJsonObject runObject { { u"started"_s, run.started },
        { u"ended"_s, run.ended.isEmpty() ? QJsonValue() : QJsonValue(run.ended) }, { u"complete"_s, run.complete },
        { u"compiler"_s, run.compiler }, { u"jobs"_s, 2 }, { u"logs"_s, u"/results/shard/"_s }, { u"host"_s, run.host },
        { u"shard"_s, u"1/2"_s } };
    return QJsonObject { { u"format"_s, u"zembrix-run-report"_s }, { u"version"_s, 1 }, { u"run"_s, runObject },
        { u"packages"_s, packages }, { u"futureKey"_s, u"ignored"_s } };
}

// Hands the path back so that a report can be written right inside the initializer of the list of
// reports.
QString writeReport(const QString &path, const QJsonObject &object)
{
    // QVERIFY leaves its function with a plain return, which a function returning QString does not
    // allow, so it sits in a lambda of its own. The return ends only the lambda.
    [&] { QVERIFY(WriteBytes(path, QJsonDocument(object).toJson())); }();
    return path;
}

// When there is no JSON the result is an empty object, from which outcomes() makes an empty list.
QJsonObject parsed(const TRunReportMerge &merged)
{
    return QJsonDocument::fromJson(merged.json).object();
}

// "path outcome" of each record, in order.
QStringList outcomes(const QJsonObject &merged)
{
    QStringList result;
    for (const QJsonValue &value : merged.value(u"packages"_s).toArray()) {
        const QJsonObject one = value.toObject();
        result << one.value(u"path"_s).toString() + u' ' + one.value(u"outcome"_s).toString();
    }
    return result;
}

} // namespace

// Merging the machine reports of several shards: one run, every package once in the queue's order, counts that add
// up, failures pointed at the merged error logs, duplicates decided, and reports that cannot be merged.
class TestRunReportMerge : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row. Assigning the new folder deletes the one before, so
    // tests can reuse names such as 1.json without meeting old files.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_root = m_dir->path() + u"/"_s;
    }

    void shardReports_becomeOneRunPointingAtTheMergedLogs()
    {
        // Two shards' logs folders, as their runs left them, merged first.
        const QString one = u"/cat/Book One/OEBPS/content.opf"_s;
        const QString two = u"/cat/Book Two/OEBPS/content.opf"_s;
        // Both shards call their log content.err, so the two names clash when the folders are
        // merged. Each log holds just the path of its package.
        for (const auto &[shard, package] : { std::pair { u"shard-1/"_s, one }, std::pair { u"shard-2/"_s, two } }) {
            QVERIFY(WriteBytes(m_root + shard + u"content.err"_s, package.toUtf8()));
            TErrorLogIndex(m_root + shard).Record(u"content"_s, package);
        }
        const QString merged = m_root + u"merged/"_s;
        // Two added means that the clash of names lost neither log. This has to come before the
        // reports are merged, because the entries expected further down are the ones given here.
        QCOMPARE(MergeErrorLogs(merged, { m_root + u"shard-1"_s, m_root + u"shard-2"_s }).added, 2);

        TRun first;
        // Starts a minute before the first run and ends two and a half minutes after it, so both
        // outer times of the merged run must come from the second report. The host differs, while
        // the compiler keeps the common default.
        TRun second { u"2026-12-14T15:59:00.000Z"_s, u"2026-12-14T16:07:30.250Z"_s, true, u"node-2"_s };
        const QStringList reports { writeReport(m_root + u"shard-1.json"_s,
                                        report(first,
                                            { record(u"/cat/b.opf"_s, u"printed"_s),
                                                record(one, u"failed"_s, m_root + u"shard-1/content.err"_s) })),
            writeReport(m_root + u"shard-2.json"_s,
                report(second,
                    { record(u"/cat/A.opf"_s, u"printed"_s),
                        record(two, u"failed"_s, m_root + u"shard-2/content.err"_s),
                        record(u"/cat/z.opf"_s, u"not run"_s) })) };

        const TRunReportMerge result = MergeRunReports(reports, merged);
        QVERIFY2(result.problems.isEmpty(), qPrintable(result.problems.join(u'\n')));
        QCOMPARE(result.reports, 2);
        QCOMPARE(result.duplicates, 0);
        const QJsonObject root = parsed(result);
        QCOMPARE(root.value(u"format"_s).toString(), u"zembrix-run-report"_s);
        QCOMPARE(root.value(u"version"_s).toInt(), 1);
        // The order ignores letter case and does not follow the reports: /cat/b.opf comes before
        // /cat/Book One, whereas a case-sensitive order would put the capital B first.
        QCOMPARE(outcomes(root),
            (QStringList { u"/cat/A.opf printed"_s, u"/cat/b.opf printed"_s, one + u" failed"_s, two + u" failed"_s,
                u"/cat/z.opf not run"_s }));
        const QJsonObject counts = root.value(u"counts"_s).toObject();
        // The outcomes add up to the total, 2 + 2 + 0 + 1 = 5. An outcome that no record has is
        // still listed, with 0.
        QCOMPARE(counts,
            (QJsonObject {
                { u"total"_s, 5 }, { u"printed"_s, 2 }, { u"failed"_s, 2 }, { u"stopped"_s, 0 }, { u"notRun"_s, 1 } }));

        const QJsonObject run = root.value(u"run"_s).toObject();
        // The earliest start and the latest end of the sources: 15:59:00 beats 16:00:00, and
        // 16:07:30.250 beats 16:05:00.
        QCOMPARE(run.value(u"started"_s).toString(), u"2026-12-14T15:59:00.000Z"_s);
        QCOMPARE(run.value(u"ended"_s).toString(), u"2026-12-14T16:07:30.250Z"_s);
        QCOMPARE(run.value(u"complete"_s).toBool(), true);
        QCOMPARE(run.value(u"compiler"_s).toString(), u"/opt/quarvel/"_s);
        // Both runs had 2 jobs and the merged run says 2, so the values are not added up.
        QCOMPARE(run.value(u"jobs"_s).toInt(), 2);
        // The hosts node-1 and node-2 disagree, so the merged run names none. The shard is null
        // too, although both reports say 1/2.
        QVERIFY(run.value(u"host"_s).isNull());
        QVERIFY(run.value(u"shard"_s).isNull());
        QCOMPARE(run.value(u"logs"_s).toString(), QDir::toNativeSeparators(merged));
        // The sources are listed in the order in which they were passed, so index 1 is the second
        // report.
        QCOMPARE(run.value(u"merged"_s).toArray().size(), 2);
        QCOMPARE(run.value(u"merged"_s).toArray().at(1).toObject().value(u"report"_s).toString(), reports[1]);

        // The failures name their logs in the merged folder, under the entries they have there.
        const QJsonArray packages = root.value(u"packages"_s).toArray();
        // The log merged first keeps its name. The second gets the name of its book's folder
        // added, so its record must change from content to "content (Book Two)" in both the entry
        // and the file name.
        QCOMPARE(packages.at(2).toObject().value(u"entry"_s).toString(), u"content"_s);
        QCOMPARE(packages.at(2).toObject().value(u"errorLog"_s).toString(),
            QDir::toNativeSeparators(merged + u"content.err"_s));
        QCOMPARE(packages.at(3).toObject().value(u"entry"_s).toString(), u"content (Book Two)"_s);
        QCOMPARE(packages.at(3).toObject().value(u"errorLog"_s).toString(),
            QDir::toNativeSeparators(merged + u"content (Book Two).err"_s));
        // The log files hold only package paths, so this text can only have come from the record.
        QCOMPARE(packages.at(3).toObject().value(u"firstError"_s).toString(), u"ERROR: broken"_s);

        // The merged report merged again with its sources adds nothing.
        const QString mergedReport = writeReport(m_root + u"merged.json"_s, root);
        // The merged report brings 5 records and its sources bring the same 5 packages again, so 5
        // of the 10 are duplicates.
        const TRunReportMerge again = MergeRunReports(QStringList { mergedReport } + reports, merged);
        QCOMPARE(again.duplicates, 5);
        QCOMPARE(outcomes(parsed(again)), outcomes(root));
        // Counts taken before the duplicates are dropped would give a total of 10 here.
        QCOMPARE(parsed(again).value(u"counts"_s), root.value(u"counts"_s));
    }

    void samePackageInTwoReports_data()
    {
        QTest::addColumn<QString>("firstOutcome");
        QTest::addColumn<QString>("firstStarted");
        QTest::addColumn<QString>("secondOutcome");
        QTest::addColumn<QString>("secondStarted");
        QTest::addColumn<QString>("kept");
        const QString early = u"2026-12-14T10:00:00.000Z"_s;
        const QString late = u"2026-12-14T12:00:00.000Z"_s;
        // Between two real results, printed or failed, the run that started later decides,
        // wherever its report stands in the list. A late failure therefore outlasts an early
        // success in the next row.
        QTest::newRow("the later run") << u"failed"_s << early << u"printed"_s << late << u"printed"_s;
        QTest::newRow("not an earlier one") << u"failed"_s << late << u"printed"_s << early << u"failed"_s;
        // The kind of outcome weighs more than the time: a result beats a stop, and a stop beats
        // not run, even when the weaker one started two hours later.
        QTest::newRow("a result before a stop") << u"failed"_s << early << u"stopped"_s << late << u"failed"_s;
        QTest::newRow("a stop before not run") << u"not run"_s << late << u"stopped"_s << early << u"stopped"_s;
        // With equal starts and equally strong outcomes, the order of the reports is the only
        // thing left to decide.
        QTest::newRow("runs that started together: the first")
            << u"printed"_s << early << u"failed"_s << early << u"printed"_s;
    }

    void samePackageInTwoReports()
    {
        QFETCH(QString, firstOutcome);
        QFETCH(QString, firstStarted);
        QFETCH(QString, secondOutcome);
        QFETCH(QString, secondStarted);
        QFETCH(QString, kept);
        // Both runs end at the same time, so a difference in the outcome kept can only come from
        // the starts, the outcomes or the order.
        TRun first { firstStarted, u"2026-12-14T13:00:00.000Z"_s };
        TRun second { secondStarted, u"2026-12-14T13:00:00.000Z"_s };
        // Spelled in another letter case by the second run: the same package to the queue.
        const QStringList reports {
            writeReport(m_root + u"1.json"_s, report(first, { record(u"/cat/a.opf"_s, firstOutcome, u"/l/a.err"_s) })),
            writeReport(m_root + u"2.json"_s, report(second, { record(u"/cat/A.opf"_s, secondOutcome, u"/l/a.err"_s) }))
        };
        const TRunReportMerge result = MergeRunReports(reports, QString());
        QCOMPARE(result.duplicates, 1);
        const QStringList packages = outcomes(parsed(result));
        QCOMPARE(packages.size(), 1);
        // Takes everything after the first space, so "not run" stays whole. This works because the
        // path in this test has no space.
        QCOMPARE(packages[0].section(u' ', 1), kept);
        QCOMPARE(parsed(result).value(u"counts"_s).toObject().value(u"total"_s).toInt(), 1);
    }

    void runStillGoing_orMapped()
    {
        // One run without an end is enough to leave the merged run without an end and incomplete,
        // although the other report is complete.
        TRun running;
        running.ended.clear();
        running.complete = false;
        const QStringList reports { writeReport(m_root + u"1.json"_s,
                                        report(TRun(), { record(u"/mnt/x/cat/a.opf"_s, u"printed"_s) })),
            writeReport(m_root + u"2.json"_s, report(running, { record(u"Z:\\cat\\b.opf"_s, u"printed"_s) })) };
        // Two spellings of one folder are mapped to a common root. Z:\cat\b.opf becomes
        // /srv/cat/b.opf, so the separator after the replaced part is turned as well.
        const TRunReportMerge result = MergeRunReports(
            reports, QString(), { { u"/mnt/x/cat"_s, u"/srv/cat"_s }, { u"Z:\\cat"_s, u"/srv/cat"_s } });
        const QJsonObject root = parsed(result);
        QVERIFY(root.value(u"run"_s).toObject().value(u"ended"_s).isNull());
        QCOMPARE(root.value(u"run"_s).toObject().value(u"complete"_s).toBool(), false);
        QCOMPARE(outcomes(root), (QStringList { u"/srv/cat/a.opf printed"_s, u"/srv/cat/b.opf printed"_s }));
    }

    void reportsThatCannotBeMerged_areLeftOutWhole_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file
        QTest::addColumn<QString>("problem");
        QJsonObject base = report(TRun(), { record(u"/cat/x.opf"_s, u"printed"_s) });
        // Changes one key in a copy of a good report, so that each row made with it has a single
        // flaw and the problem reported must be about that one.
        const auto with = [&base](const QString &key, const QJsonValue &value) {
            QJsonObject changed = base;
            changed.insert(key, value);
            return QJsonDocument(changed).toJson();
        };
        QTest::newRow("no file") << QByteArray() << u"Cannot open file "_s;
        QTest::newRow("not JSON") << "{\"format\": "_ba << u"is not a JSON document"_s;
        QTest::newRow("another format") << with(u"format"_s, u"other"_s) << u"its format \"other\" is unknown"_s;
        // A default QJsonValue is null and not undefined, so the key stays in the object. Null is
        // expected to be reported like a missing format.
        QTest::newRow("no format") << with(u"format"_s, QJsonValue()) << u"it has no \"format\""_s;
        QTest::newRow("a newer version") << with(u"version"_s, 2) << u"is of version 2, and this program reads"_s;
        QTest::newRow("no packages") << with(u"packages"_s, 3) << u"no \"packages\" list"_s;
        // Records are counted from 1 in the message. The first record is good here, and still the
        // whole report must be left out.
        QTest::newRow("a record without path")
            << with(u"packages"_s, QJsonArray { record(u"/a.opf"_s, u"printed"_s), record(QString(), u"printed"_s) })
            << u"package record 2 has no path or an unknown outcome"_s;
        QTest::newRow("an unknown outcome")
            << with(u"packages"_s, QJsonArray { record(u"/a.opf"_s, u"odd"_s) }) << u"package record 1 has no path"_s;
    }

    void reportsThatCannotBeMerged_areLeftOutWhole()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        const QString bad = m_root + u"bad.json"_s;
        // Without this write bad.json does not exist, since init() made a new folder.
        if (!bytes.isEmpty())
            QVERIFY(WriteBytes(bad, bytes));
        const QString good
            = writeReport(m_root + u"good.json"_s, report(TRun(), { record(u"/cat/good.opf"_s, u"printed"_s) }));
        // The bad report comes first, so the merge must go on after a problem and not stop at it.
        const TRunReportMerge result = MergeRunReports({ bad, good }, QString());
        QCOMPARE(result.reports, 1);
        QCOMPARE(result.problems.size(), 1);
        QVERIFY2(
            result.problems[0].contains(problem) && result.problems[0].contains(bad), qPrintable(result.problems[0]));
        // The good records inside a bad report, such as /a.opf in the row without a path, must not
        // slip into the result.
        QCOMPARE(outcomes(parsed(result)), QStringList { u"/cat/good.opf printed"_s });

        // When no report can be used there is no JSON at all, not a report with an empty list.
        const TRunReportMerge none = MergeRunReports({ bad }, QString());
        QVERIFY(none.json.isEmpty());
        QCOMPARE(none.problems.size(), 1);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
};

QTEST_GUILESS_MAIN(TestRunReportMerge)
#include "tst_runreportmerge.moc"
