#include "soak/FaultSoak.h"
#include "support/Standin.h"
#include "support/TestDialogs.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

#ifdef Q_OS_WIN
// Under Wine each compiler start costs about 0.4 s (the compiler and the console of its own), so a thousand
// packages would not fit QtTest's five minutes for one test function.
constexpr int Packages = 300;
#else
constexpr int Packages = 1000;
#endif

} // namespace

// A thousand packages (fewer on Windows) against a compiler that fails in every way it can: no package is lost or
// counted twice.
class TestFaultSoak : public QObject
{
    Q_OBJECT

private slots:
    void everyPackage_endsInExactlyOnePlace();
};

void TestFaultSoak::everyPackage_endsInExactlyOnePlace()
{
    QVERIFY2(!StandinPath().isEmpty(), "ZEMBRIX_STANDIN is not set");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TTestDialogs dialogs;

    const TSoakResult soak = RunFaultSoak(dir.path(), StandinPath(), Packages, "soak-1", Packages / 2);

    qInfo("printed %d, failed %d, queued %d in %lld ms", soak.printed, soak.failed, soak.queued, soak.elapsedMs);
    QCOMPARE(soak.printed + soak.failed + soak.queued, Packages);
    QCOMPARE(soak.queued, 0);
    // Each failure is listed under its own entry, with its error log file; nothing else is listed.
    QCOMPARE(soak.failedWithFile, soak.failed);
    QCOMPARE(soak.listed, soak.failed);
    QCOMPARE(soak.errorLogFiles, soak.failed);
    // The faults did strike: a fifth of the files are missing, and the compiler failed on some of the others.
    QVERIFY(soak.failed > Packages / 5 && soak.printed > Packages / 2);
    QVERIFY(dialogs.errorReports.isEmpty() && dialogs.informations.isEmpty());
}

QTEST_MAIN(TestFaultSoak)
#include "tst_faultsoak.moc"
