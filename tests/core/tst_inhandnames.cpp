#include "logs/ErrorLogIndex.h"
#include "logs/InHandNames.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// The packages compiling now, named as their error logs name them: books of one layout ("content.opf" each) are
// told apart, each by the folder that is its own.
class TestInHandNames : public QObject
{
    Q_OBJECT

private slots:
    void inHand_booksOfOneLayoutAreToldApart_data();
    void inHand_booksOfOneLayoutAreToldApart();
};

void TestInHandNames::inHand_booksOfOneLayoutAreToldApart_data()
{
    QTest::addColumn<QStringList>("inHand"); // below the catalogue
    QTest::addColumn<QString>("failedBefore"); // a package whose error log is in the folder already, or empty
    QTest::addColumn<QStringList>("names");
    QTest::newRow("one of each name") << QStringList { u"Paper Moons/OEBPS/content.opf"_s, u"Misc/alpha.opf"_s }
                                      << QString() << QStringList { u"content"_s, u"alpha"_s };
    QTest::newRow("two of one layout") << QStringList {
        u"Paper Moons/OEBPS/content.opf"_s, u"Misc/alpha.opf"_s, u"The Last Ferry/OEBPS/content.opf"_s
    } << QString() << QStringList { u"content (Paper Moons)"_s, u"alpha"_s, u"content (The Last Ferry)"_s };
    QTest::newRow("one of a name that failed before")
        << QStringList { u"Paper Moons/OEBPS/content.opf"_s } << u"Old Book/OEBPS/content.opf"_s
        << QStringList { u"content (Paper Moons)"_s };
}

void TestInHandNames::inHand_booksOfOneLayoutAreToldApart()
{
    QFETCH(QStringList, inHand);
    QFETCH(QString, failedBefore);
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    const QString logs = NativeFolder(dir.filePath(u"logs"_s));
    QVERIFY(QDir().mkpath(logs));
    const auto package = [&dir](const QString &relative) {
        return QDir::toNativeSeparators(dir.filePath(u"catalogue/"_s + relative));
    };
    if (!failedBefore.isEmpty())
        KeepErrorLog(logs, package(failedBefore), { u"ERROR: no spine"_s });
    QStringList packages;
    for (const QString &relative : std::as_const(inHand))
        packages << package(relative);
    QCOMPARE(InHandNames(logs, packages), names);
}

QTEST_GUILESS_MAIN(TestInHandNames)
#include "tst_inhandnames.moc"
