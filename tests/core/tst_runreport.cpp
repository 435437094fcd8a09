/*
 * Writes run reports and JUnit reports from sample data and checks both the exact text and what a
 * reader gets back from it. Most tests start from SampleReport, whose mix of outcomes and awkward
 * characters the expected counts, names and messages depend on, so a change there has to be
 * carried through to them. The run report is tested in memory and as a file on disk; the JUnit
 * report is parsed again with Qt's XML reader. The error log excerpt is tested by itself against
 * byte limits, and again as the text of JUnit failures.
 */
#include "printrun/JUnitReport.h"
#include "printrun/RunReport.h"
#include "support/Packages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace Qt::StringLiterals;

// The batch command's reports: the run report written and read back (as a resumed run and a merge read it), the
// readers' refusals, the file replaced in one step, and the JUnit report's counts and error log excerpts.
class TestRunReport : public QObject
{
    Q_OBJECT

private slots:
    void json_readsBackWhatWasWritten();
    void parse_refusesWhatItDoesNotKnow_data();
    void parse_refusesWhatItDoesNotKnow();
    void replaceFile_leavesTheOldFileOrTheNewOne();
    void junit_countsAddUpAndTextsAreValidXml();
    void junit_boundsEachFailuresText();
    void errorLogExcerpt_keepsWholeLinesWithinTheLimit_data();
    void errorLogExcerpt_keepsWholeLinesWithinTheLimit();

private:
    // Both failed packages get this error log path; a test that looks at no log passes an empty
    // one.
    static TRunReport SampleReport(const QString &errorLog);
};

// The order matters: packages[1] is the failure with a first error line and packages[2] the one
// without. The outcomes are one printed, two failed, one stopped and one not run.
TRunReport TestRunReport::SampleReport(const QString &errorLog)
{
    TRunReport report;
    // The 125 milliseconds show that the run report keeps fractions of a second, while the JUnit
    // timestamp is expected without them.
    report.started = QDateTime(QDate(2026, 12, 14), QTime(16, 0, 0, 125), Qt::UTC);
    report.ended = report.started.addSecs(300);
    report.complete = true;
    report.compiler = u"/opt/quarVEL/"_s;
    report.jobs = 2;
    report.logs = u"/srv/logs/"_s;
    report.host = u"build-07"_s;
    report.shard = u"3/8"_s;
    TReportPackage printed;
    // Quotes and a backslash have to be escaped in JSON and must come back unchanged.
    printed.path = u"/books/a \"quoted\" \\ name.opf"_s;
    printed.name = u"Book One/OEBPS/content.opf"_s;
    printed.outcome = TReportOutcome::Printed;
    printed.seconds = 1.25;
    printed.exitCode = 0;
    TReportPackage failed;
    failed.path = u"/books/b\u00e9.opf"_s;
    failed.name = u"b\u00e9.opf"_s;
    failed.outcome = TReportOutcome::Failed;
    failed.seconds = 0.5;
    // Larger than 2147483647, the maximum of a signed 32-bit integer, so a narrower type on the
    // way out or in would change it.
    failed.exitCode = 3221225477LL; // an exception code as a Windows compiler's exit code
    failed.errorLog = errorLog;
    failed.entry = u"b\u00e9"_s;
    // A tab is allowed in XML but the bell character is not, while JSON can hold both when
    // escaped. The two reports therefore treat this line differently.
    failed.firstError = u"ERROR: tab\there, bell \u0007, <xml> & \"quotes\""_s;
    TReportPackage crashed;
    crashed.path = u"/books/c.opf"_s;
    // The same name as the first package has, which makes the JUnit report add " (2)" to tell the
    // two cases apart.
    crashed.name = u"Book One/OEBPS/content.opf"_s; // as another PATH's package may be named
    crashed.outcome = TReportOutcome::Failed;
    crashed.seconds = 0.125;
    // Ended by a signal, so no exit code is set; nor is there a first error line, which leaves the
    // JUnit failure message empty.
    crashed.signal = 6;
    crashed.errorLog = errorLog;
    crashed.entry = u"c"_s;
    TReportPackage stopped;
    stopped.path = u"/books/d.opf"_s;
    stopped.outcome = TReportOutcome::Stopped;
    stopped.seconds = 2.0;
    // Only the path is set. The outcome is the type's default, which the checks expect to count
    // and be written as "not run", with null for seconds, exit code and signal.
    TReportPackage notRun;
    notRun.path = u"/books/e.opf"_s;
    report.packages = { printed, failed, crashed, stopped, notRun };
    return report;
}

void TestRunReport::json_readsBackWhatWasWritten()
{
    const TRunReport report = SampleReport(u"/srv/logs/b\u00e9.err"_s);
    QString error;
    const std::optional<TRunReport> read = ParseRunReport(RunReportJson(report), &error);
    // Ends the test here if parsing failed, before the value is used below.
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(read->started, report.started);
    QCOMPARE(read->ended, report.ended);
    QCOMPARE(read->complete, report.complete);
    QCOMPARE(read->compiler, report.compiler);
    QCOMPARE(read->jobs, report.jobs);
    QCOMPARE(read->logs, report.logs);
    QCOMPARE(read->host, report.host);
    QCOMPARE(read->shard, report.shard);
    // Compared before the loop, so that the index stays within both lists.
    QCOMPARE(read->packages.size(), report.packages.size());
    for (qsizetype i = 0; i < report.packages.size(); ++i)
        QVERIFY2(read->packages[i] == report.packages[i], qPrintable(report.packages[i].path));
    // Five in total: 1 printed + 2 failed + 1 stopped + 1 not run.
    const TReportCounts counts { 5, 1, 2, 1, 1 };
    QVERIFY(read->Counts() == counts);

    // The documented form: times in UTC with milliseconds, null for what is unknown, counts that add up.
    const QByteArray json = RunReportJson(report);
    // The text itself is compared as well, since a mistake shared by writer and reader would still
    // survive the round trip above.
    QVERIFY(json.contains(R"("started": "2026-12-14T16:00:00.125Z")"));
    QVERIFY(json.contains(R"("outcome": "not run", "seconds": null, "exitCode": null, "signal": null)"));
    QVERIFY(json.contains(R"("counts": {"total": 5, "printed": 1, "failed": 2, "stopped": 1, "notRun": 1})"));
    // While the run goes on: no end yet, not complete.
    TRunReport running = report;
    // The end time is optional: none is written as null, and null is read back as none.
    running.ended.reset();
    running.complete = false;
    // An empty shard is written as null, not as an empty string.
    running.shard.clear();
    QVERIFY(RunReportJson(running).contains(R"("ended": null, "complete": false)"));
    QVERIFY(RunReportJson(running).contains(R"("shard": null)"));
    QVERIFY(!ParseRunReport(RunReportJson(running))->ended);
}

void TestRunReport::parse_refusesWhatItDoesNotKnow_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("said");
    // A package with just a path and an outcome is enough; the rows that share this text differ
    // only in what stands before it.
    const QByteArray packages = R"("packages": [{"path": "/a.opf", "outcome": "printed"}])";
    QTest::newRow("the smallest report") << R"({"format": "zembrix-run-report", "version": 1, )" + packages + "}"
                                         << true << QString();
    // Unknown keys are passed over at the top level and inside "run", so a report may gain keys
    // without a new version number.
    QTest::newRow("keys it does not know")
        << R"({"format": "zembrix-run-report", "version": 1, "future": [1, 2], "run": {"new": true}, )" + packages + "}"
        << true << QString();
    // Apart from the number this equals the smallest accepted report, so the version alone is the
    // reason for the refusal.
    QTest::newRow("a newer version") << R"({"format": "zembrix-run-report", "version": 2, )" + packages + "}" << false
                                     << u"version 2"_s;
    QTest::newRow("another format") << R"({"format": "other-report", "version": 1, )" + packages + "}" << false
                                    << u"other-report"_s;
    QTest::newRow("no format") << R"({"version": 1, )" + packages + "}" << false << u"no \"format\""_s;
    QTest::newRow("no version") << QByteArray(R"({"format": "zembrix-run-report", "packages": []})") << false
                                << u"version"_s;
    // One package with an outcome the reader does not know makes it refuse the whole report, not
    // just that package.
    QTest::newRow("an unknown outcome") << QByteArray(
        R"({"format": "zembrix-run-report", "version": 1, "packages": [{"path": "/a", "outcome": "x"}]})")
                                        << false << u"unknown outcome"_s;
    QTest::newRow("not JSON") << QByteArray("{\"format\": ") << false << u"not a JSON document"_s;
}

void TestRunReport::parse_refusesWhatItDoesNotKnow()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, accepted);
    QFETCH(QString, said);
    QString error;
    const std::optional<TRunReport> report = ParseRunReport(json, &error);
    QCOMPARE(report.has_value(), accepted);
    if (!accepted)
        QVERIFY2(error.contains(said), qPrintable(error));
}

void TestRunReport::replaceFile_leavesTheOldFileOrTheNewOne()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"run.json"_s);
    QVERIFY(WriteRunReport(path, SampleReport(QString())));
    TRunReport second = SampleReport(QString());
    // The host tells the two reports apart: build-07 is the first, build-08 the second.
    second.host = u"build-08"_s;
    QVERIFY(WriteRunReport(path, second));
    QCOMPARE(ReadRunReport(path)->host, u"build-08"_s);
    // Nothing but the report is left in the folder, so the temporary file is gone after a
    // successful write.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { u"run.json"_s });

    // A folder in the way of the temporary file: nothing is replaced, the old report stays whole.
    QVERIFY(QDir().mkpath(path + u".tmp-%1"_s.arg(QCoreApplication::applicationPid())));
    QString error;
    // The temporary file's name contains this process's id, so the folder made above blocks
    // exactly the file this call wants to write.
    QVERIFY(!WriteRunReport(path, SampleReport(QString()), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(ReadRunReport(path)->host, u"build-08"_s);
}

void TestRunReport::junit_countsAddUpAndTextsAreValidXml()
{
    QTemporaryDir dir;
    const QString errorLog = dir.filePath(u"b.err"_s);
    // The log mixes CR LF line ends, an empty line and two control characters, \x01 and the escape
    // character that begins a terminal colour code.
    QVERIFY(WriteBytes(errorLog, "head\r\n\r\nERROR: control \x01\x1b[31m here\r\n"));
    const TRunReport report = SampleReport(errorLog);
    QXmlStreamReader xml(JUnitReportXml(report));
    QStringList cases;
    QStringList skipped;
    QStringList failures;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // A copy, which stays valid when readElementText below moves the reader on to the end of
        // the element.
        const QXmlStreamAttributes attributes = xml.attributes();
        // The outer and the inner element must carry the same totals, as there is one suite.
        if (xml.name() == u"testsuites"_s || xml.name() == u"testsuite"_s) {
            QCOMPARE(attributes.value(u"tests"_s).toInt(), 5);
            QCOMPARE(attributes.value(u"failures"_s).toInt(), 2);
            // A package that failed counts under failures even if a signal ended it, so errors
            // stays 0.
            QCOMPARE(attributes.value(u"errors"_s).toInt(), 0);
            // The stopped package and the one not run: 1 + 1.
            QCOMPARE(attributes.value(u"skipped"_s).toInt(), 2);
            // The run's length from start to end, 300 seconds, not the sum of the packages' own
            // times.
            QCOMPARE(attributes.value(u"time"_s).toString(), u"300.000"_s);
            if (xml.name() == u"testsuite"_s) {
                QCOMPARE(attributes.value(u"name"_s).toString(), u"zembrix publish"_s);
                QCOMPARE(attributes.value(u"hostname"_s).toString(), u"build-07"_s);
                QCOMPARE(attributes.value(u"timestamp"_s).toString(), u"2026-12-14T16:00:00"_s);
            }
        } else if (xml.name() == u"testcase"_s) {
            cases << attributes.value(u"classname"_s).toString() + u"|"_s + attributes.value(u"name"_s).toString();
        } else if (xml.name() == u"skipped"_s) {
            skipped << attributes.value(u"message"_s).toString();
        } else if (xml.name() == u"failure"_s) {
            failures << attributes.value(u"message"_s).toString();
            // Control characters, which XML cannot hold, are replaced; the rest of the log is there.
            QVERIFY(xml.readElementText().contains(u"ERROR: control \ufffd\ufffd[31m here"_s));
        }
    }
    // The loop also ends at the first XML error, so reaching this line does not yet prove the
    // document well formed.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Named by the name in the report, in the class of its folder, each name once; a record without a name (an
    // older report's) by its path.
    QCOMPARE(cases,
        (QStringList { u"Book One/OEBPS|Book One/OEBPS/content.opf"_s, u"zembrix|b\u00e9.opf"_s,
            u"Book One/OEBPS|Book One/OEBPS/content.opf (2)"_s, u"zembrix|/books/d.opf"_s,
            u"zembrix|/books/e.opf"_s }));
    QCOMPARE(skipped, (QStringList { u"stopped"_s, u"not run"_s }));
    // XML readers turn a literal tab in an attribute into a space, so the tab comes back only if
    // it was written as a character reference. The bell becomes U+FFFD. The second message is
    // empty because that package has no first error line.
    QCOMPARE(failures, (QStringList { u"ERROR: tab\there, bell \ufffd, <xml> & \"quotes\""_s, QString() }));
}

void TestRunReport::junit_boundsEachFailuresText()
{
    QTemporaryDir dir;
    const QString errorLog = dir.filePath(u"big.err"_s);
    // 2000 lines of 22 to 25 bytes, 48890 bytes in all. The log must stay larger than each limit
    // tried below, because the note about the cut is expected every time.
    QByteArray log;
    for (int i = 0; i < 2000; ++i)
        log += "ERROR: line " + QByteArray::number(i) + " \xc3\xa9\xc3\xa9\xc3\xa9\r\n";
    QVERIFY(WriteBytes(errorLog, log));
    TRunReport report = SampleReport(errorLog);
    // 5000 letters of two bytes each make 10000 bytes, well over the 1024 allowed for the message.
    // Counting characters instead of bytes would let too much through.
    report.packages[1].firstError = QString(5000, u'\u00e9');
    for (const qsizetype limit : { qsizetype(1024), qsizetype(4000), JUnitDefaultTextLimit }) {
        QXmlStreamReader xml(JUnitReportXml(report, limit));
        int failures = 0;
        while (!xml.atEnd()) {
            // The name is looked at only for start elements, so an end tag of the same name is not
            // counted as a second failure.
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"failure"_s)
                continue;
            ++failures;
            // A first error line from elsewhere is bounded too.
            QVERIFY(xml.attributes().value(u"message"_s).toUtf8().size() <= 1024);
            const QString text = xml.readElementText();
            // The reader makes CR LF one line break: the file held one byte more per line.
            QVERIFY2(text.toUtf8().size() + text.count(u'\n') <= limit, qPrintable(QString::number(limit)));
            QVERIFY(text.contains(u"[Zembrix: this error log holds %1 bytes"_s.arg(log.size())));
            QVERIFY(text.startsWith(u"ERROR: line 0 "_s));
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // Both failed packages must have been seen; without this count, a report with no failure
        // elements would pass the checks in the loop unnoticed.
        QCOMPARE(failures, 2);
    }
}

void TestRunReport::errorLogExcerpt_keepsWholeLinesWithinTheLimit_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<qsizetype>("limit");
    QTest::addColumn<bool>("cut");
    // 10 bytes against a limit of 1024: the log is returned as it is, with its CR LF line ends and
    // no note.
    QTest::newRow("fits") << QByteArray("one\r\ntwo\r\n") << qsizetype(1024) << false;
    QByteArray lines;
    for (int i = 0; i < 100; ++i)
        lines += "line " + QByteArray::number(i).rightJustified(3, '0') + "\r\n"; // 10 bytes each
    // 1000 bytes of log against 400. The note has to fit as well, so fewer than 40 of the 10-byte
    // lines can be kept.
    QTest::newRow("whole lines") << lines << qsizetype(400) << true;
    QTest::newRow("one endless line") << QByteArray(5000, 'x') << qsizetype(1024) << true;
    // Two bytes a letter and an odd limit: the cut falls between two letters, never inside one.
    QByteArray letters;
    // 6000 bytes without a line end.
    for (int i = 0; i < 3000; ++i)
        letters += "\xc3\xa9";
    QTest::newRow("one endless line of two-byte letters") << letters << qsizetype(1025) << true;
}

void TestRunReport::errorLogExcerpt_keepsWholeLinesWithinTheLimit()
{
    QFETCH(QByteArray, log);
    QFETCH(qsizetype, limit);
    QFETCH(bool, cut);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"book.err"_s);
    QVERIFY(WriteBytes(path, log));
    // The excerpt is text, while the limit counts bytes, so it is turned back into bytes before it
    // is measured.
    const QByteArray excerpt = ErrorLogExcerpt(path, limit).toLocal8Bit();
    QVERIFY(excerpt.size() <= limit);
    // Decoding half of a two-byte letter would give the replacement character, so its absence
    // shows that no letter was cut apart.
    QVERIFY(!QString::fromUtf8(excerpt).contains(QChar::ReplacementCharacter));
    if (!cut) {
        QCOMPARE(excerpt, log);
        return;
    }
    // The log's beginning, ending at a line end, then one line saying it was cut and where the whole log is.
    const qsizetype note
        = excerpt.indexOf("[Zembrix: this error log holds " + QByteArray::number(log.size()) + " bytes");
    // A position of -1 would mean there is no note, and 0 that nothing of the log was kept before
    // it.
    QVERIFY2(note > 0, excerpt.constData());
    QVERIFY(excerpt.endsWith(QFile::encodeName(path) + "]\r\n"));
    // What stands before the note. For a log without line ends, its last two bytes are a line
    // break that the excerpt adds itself, which is why they are chopped off before the comparison
    // with the log below.
    const QByteArray kept = excerpt.left(note);
    QVERIFY(kept.endsWith('\n'));
    if (log.contains('\n')) {
        QVERIFY(log.startsWith(kept));
        // As many whole lines as fit: the next one would not have.
        const qsizetype next = log.indexOf('\n', kept.size()) + 1;
        // The next line's length plus the whole excerpt must exceed the limit. With 10-byte lines
        // and a limit of 400, the excerpt must therefore have at least 391 bytes.
        QVERIFY(next - kept.size() + excerpt.size() > limit);
    } else {
        // A line longer than the limit is cut where it must be.
        QVERIFY(log.startsWith(kept.chopped(2)));
        // Keeping no text because no whole line fits would be wrong here: with a limit of 1024, at
        // least 513 bytes must remain.
        QVERIFY(kept.size() > limit / 2);
    }
}

QTEST_GUILESS_MAIN(TestRunReport)
#include "tst_runreport.moc"
