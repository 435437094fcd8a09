/*
 * Feeds error lines to MaskedCause, which swaps the parts that vary from book to book for
 * placeholders, and lists of packages to ReportCauses, which groups failures by the masked text.
 * The first two tests pin the masking from both sides: what must become equal and what must stay
 * apart. The last one follows the masked text on into the groups, their order and the JSON made
 * from the same list.
 */
#include "logs/FailureCauses.h"
#include "printrun/ReportCauses.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Failures grouped by cause: the first error lines of one reason in different books are one cause, lines of
// different reasons are not, and the groups come largest first.
class TestFailureCauses : public QObject
{
    Q_OBJECT

private slots:
    void maskedCause_sameReasonInOtherBooksIsOneCause_data();
    void maskedCause_sameReasonInOtherBooksIsOneCause();
    void maskedCause_otherReasonsStayApart();
    void reportCauses_largestGroupFirst();
};

// A row holds two lines about different books and the one text that both must become.
void TestFailureCauses::maskedCause_sameReasonInOtherBooksIsOneCause_data()
{
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("cause");
    // The pair 12,5 becomes a single <n>, not one for the line and one for the column.
    QTest::newRow("file name and position") << u"ERROR: alpha.opf(12,5): The package has no <spine>."_s
                                            << u"ERROR: Book-Two.OPF(3,17): The package has no <spine>."_s
                                            << u"ERROR: <path>(<n>): The package has no <spine>."_s;
    // The whole of "The Last Ferry.opf" is the path, blanks included. The colon style :12:5: has
    // to come out as (<n>): too, or the same reason would form two groups.
    QTest::newRow("file names with blanks, two styles of position")
        << u"ERROR: The Last Ferry.opf(3,2): The end tag </spine> does not match."_s
        << u"ERROR: Paper Moons.opf:12:5: The end tag </spine> does not match."_s
        << u"ERROR: <path>(<n>): The end tag </spine> does not match."_s;
    // Quoted text is replaced between its quotes, so a path inside quotes turns into the ellipsis
    // and not into <path>.
    QTest::newRow("quoted id and path")
        << u"ERROR: The manifest item \"c1\" refers to \"Text/ch1.xhtml\", which was not found."_s
        << u"ERROR: The manifest item \"cover image\" refers to \"Images/a b.png\", which was not found."_s
        << u"ERROR: The manifest item \"…\" refers to \"…\", which was not found."_s;
    // Digits that belong to a code such as E21018 tell reasons apart and must stay. 12,000 is one
    // number despite its comma.
    QTest::newRow("a code is kept, sizes are not")
        << u"ERROR: E21018 image too large: /srv/cat/a/img1.png (4000 px)"_s
        << u"ERROR: E21018 image too large: C:\\cat\\b\\cover.jpg (12,000 px)"_s
        << u"ERROR: E21018 image too large: <path> (<n> px)"_s;
    // If the apostrophe in "book's" opened a quotation, the words up to the next quote would be
    // lost from the cause.
    QTest::newRow("single quotes, an apostrophe is none")
        << u"ERROR: the book's font 'Garamond' is missing"_s << u"ERROR: the book's font 'DejaVu Sans' is missing"_s
        << u"ERROR: the book's font '…' is missing"_s;
    // A hex code counts as a number as a whole, so crashes with different exception codes share
    // one cause.
    QTest::newRow("names that are not ASCII, hex codes")
        << u"ERROR: quarVEL crashed with exception code 0xC0000005 on Caf\u00e9.opf"_s
        << u"ERROR: quarVEL crashed with exception code 0xC0000409 on \u00c5rbok.opf"_s
        << u"ERROR: quarVEL crashed with exception code <n> on <path>"_s;
    QTest::newRow("blanks") << u"ERROR:   line 7:\ttoo   long"_s << u"ERROR: line 8: too long"_s
                            << u"ERROR: line <n>: too long"_s;
}

void TestFailureCauses::maskedCause_sameReasonInOtherBooksIsOneCause()
{
    QFETCH(QString, one);
    QFETCH(QString, other);
    QFETCH(QString, cause);
    // Both are held against the written text and not just against each other: masking that removed
    // too much would also make them equal.
    QCOMPARE(MaskedCause(one), cause);
    QCOMPARE(MaskedCause(other), cause);
}

void TestFailureCauses::maskedCause_otherReasonsStayApart()
{
    // Neighbours differ in one telling detail, the code or the element in angle brackets. The null
    // string stands for a failure without an error line and must not fall together with a real
    // reason.
    const QStringList lines { u"ERROR: E21018 image too large: a.png"_s, u"ERROR: E21019 image too large: a.png"_s,
        u"ERROR: a.opf(1,1): The package has no <spine>."_s, u"ERROR: a.opf(1,1): The package has no <manifest>."_s,
        u"ERROR: quarVEL was stopped after 60 s (the time limit per package)"_s, QString() };
    // The set drops duplicates: if two of the six lines were masked alike, it would hold five.
    QSet<QString> causes;
    for (const QString &line : lines)
        causes.insert(MaskedCause(line));
    QCOMPARE(causes.size(), lines.size());
}

void TestFailureCauses::reportCauses_largestGroupFirst()
{
    QList<TReportPackage> packages;
    const auto add = [&packages](const QString &path, TReportOutcome outcome, const QString &firstError) {
        TReportPackage package;
        package.path = path;
        package.outcome = outcome;
        // A null text leaves the field as a new TReportPackage has it, which is how a failure
        // without a readable line is built below.
        if (!firstError.isNull())
            package.firstError = firstError;
        packages << package;
    };
    // The error names b.opf while the package is a.opf: the group follows from the text of the
    // error, not from the package's path.
    add(u"/c/a.opf"_s, TReportOutcome::Failed, u"ERROR: b.opf(1,1): The package has no <spine>."_s);
    add(u"/c/b.opf"_s, TReportOutcome::Printed, QString());
    add(u"/c/c.opf"_s, TReportOutcome::Failed, u"ERROR: E1 x"_s);
    add(u"/c/d.opf"_s, TReportOutcome::Failed, u"ERROR: d.opf(9,9): The package has no <spine>."_s);
    add(u"/c/e.opf"_s, TReportOutcome::Failed, QString()); // an error log that could not be read
    add(u"/c/f.opf"_s, TReportOutcome::NotRun, QString());
    const QList<TReportCause> causes = ReportCauses(packages);
    // Four of the six packages failed, and two of those share a reason, which leaves three groups.
    // Printed and NotRun packages form none.
    QCOMPARE(causes.size(), 3);
    QCOMPARE(causes[0].cause, u"ERROR: <path>(<n>): The package has no <spine>."_s);
    // The numbers are positions in the full package list, with the packages that did not fail
    // counted in: d.opf is at 3.
    QCOMPARE(causes[0].packages, (QList<qsizetype> { 0, 3 }));
    // Groups of one size in the order of their text.
    QCOMPARE(causes[1].cause, QString());
    // The empty cause still gets its group, and sorts before "ERROR: E1 x".
    QCOMPARE(causes[1].packages, QList<qsizetype> { 4 });
    QCOMPARE(causes[2].cause, u"ERROR: E1 x"_s);

    // The JSON form names packages by path where the list form has positions: the second of the
    // largest group is position 3, /c/d.opf.
    const QJsonArray json = ReportCausesArray(packages);
    QCOMPARE(json.size(), 3);
    QCOMPARE(json[0].toObject().value(u"count"_s).toInt(), 2);
    QCOMPARE(json[0].toObject().value(u"packages"_s).toArray().at(1).toString(), u"/c/d.opf"_s);
}

QTEST_GUILESS_MAIN(TestFailureCauses)
#include "tst_failurecauses.moc"
