#include "app/Unit1.h"
#include "platform/DesktopNotifier.h"
#include "platform/ListBox.h"
#include "support/Controls.h"
#include "support/Packages.h"
#include "support/ScopedEnv.h"
#include "support/SettingsVars.h"
#include "support/Standin.h"
#include "support/TestDialogs.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString serviceName = u"org.freedesktop.Notifications"_s;

/// A notification service of our own on the private bus: it keeps what it is sent.
class TFakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct TReceived
    {
        QString appName, appIcon, summary, body;
        QVariantMap hints;
    };
    QList<TReceived> received;

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
        const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        Q_UNUSED(replacesId)
        Q_UNUSED(actions)
        Q_UNUSED(expireTimeout)
        received.append({ appName, appIcon, summary, body, hints });
        return static_cast<uint>(received.size());
    }
};

} // namespace

// The word a user gets from the desktop when a print run ends while another window is active, through a
// notification service on a session bus of the test's own.
class TestRunEndNotice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void inactiveWindow_notifiesTheRunsFigures_data();
    void inactiveWindow_notifiesTheRunsFigures();
    void activeWindow_saysNothing();
    void realRuns_endWithTheirNotice();
    void noService_andNoTray_nothingAndNoWait();

private:
    /// A window that is not the active one: another window of the test is.
    void activateAnotherWindow();

    QTemporaryDir m_busFolder;
    QProcess m_bus;
    QString m_address;
    std::unique_ptr<TFakeNotifications> m_service;
    std::unique_ptr<QWidget> m_other;
};

void TestRunEndNotice::initTestCase()
{
    if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty())
        QSKIP("dbus-daemon is not installed");
    // A bus with nothing to start on demand, so the desktop's own notification service never answers here.
    QFile config(m_busFolder.filePath(u"bus.conf"_s));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>unix:tmpdir="
        + QFile::encodeName(m_busFolder.path())
        + "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
          "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    config.close();
    m_bus.start(u"dbus-daemon"_s, { u"--config-file="_s + config.fileName(), u"--nofork"_s, u"--print-address"_s });
    QVERIFY(m_bus.waitForStarted());
    while (!m_bus.canReadLine() && m_bus.waitForReadyRead(5000)) { }
    m_address = QString::fromLocal8Bit(m_bus.readLine()).trimmed();
    QVERIFY2(!m_address.isEmpty(), "the private bus gave no address");
    // Before anything asks for the session bus: from here on it is the private one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLocal8Bit());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestRunEndNotice::cleanupTestCase()
{
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.kill();
        m_bus.waitForFinished();
    }
}

void TestRunEndNotice::init()
{
    PackageFolder.clear();
    CompilerFolder.clear();
    m_service = std::make_unique<TFakeNotifications>();
    QDBusConnection fake = QDBusConnection::connectToBus(m_address, u"fake-notifications"_s);
    QVERIFY(fake.registerObject(u"/org/freedesktop/Notifications"_s, m_service.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(fake.registerService(serviceName));
    // The program's session bus and the fake's bus are one: otherwise the test would look in the wrong place.
    QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName));
}

void TestRunEndNotice::cleanup()
{
    m_other.reset();
    QDBusConnection fake(u"fake-notifications"_s);
    fake.unregisterService(serviceName);
    fake.unregisterObject(u"/org/freedesktop/Notifications"_s);
    QDBusConnection::disconnectFromBus(u"fake-notifications"_s);
    m_service.reset();
}

void TestRunEndNotice::activateAnotherWindow()
{
    m_other = std::make_unique<QWidget>();
    m_other->resize(100, 100);
    m_other->show();
    m_other->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_other.get()));
}

void TestRunEndNotice::inactiveWindow_notifiesTheRunsFigures_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<int>("printed");
    QTest::addColumn<int>("failed");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QString>("text");
    QTest::newRow("finished") << false << 12 << 3 << qint64(3723999) << u"Print run finished: 12 printed, 3 failed (01:02:03)"_s;
    QTest::newRow("cancelled") << true << 0 << 1 << qint64(59000) << u"Print run cancelled: 0 printed, 1 failed (00:00:59)"_s;
    QTest::newRow("longer than a day") << false << 9000 << 0 << qint64((25 * 3600 + 1) * 1000)
                                       << u"Print run finished: 9000 printed, 0 failed (25:00:01)"_s;
}

void TestRunEndNotice::inactiveWindow_notifiesTheRunsFigures()
{
    QFETCH(bool, cancelled);
    QFETCH(int, printed);
    QFETCH(int, failed);
    QFETCH(qint64, elapsedMs);
    QFETCH(QString, text);
    QTemporaryDir program;
    TTestDialogs dialogs;
    TForm1 form(nullptr, program.path());
    QVERIFY(!form.isActiveWindow());

    form.AnnounceRunEnd(cancelled, printed, failed, elapsedMs);

    QTRY_COMPARE(m_service->received.size(), 1);
    const auto &notice = m_service->received.first();
    QCOMPARE(notice.summary, u"Zembrix"_s);
    QCOMPARE(notice.body, text);
    QCOMPARE(notice.appIcon, u"org.zembrix.Zembrix"_s);
    QCOMPARE(notice.hints.value(u"desktop-entry"_s).toString(), u"org.zembrix.Zembrix"_s);
}

void TestRunEndNotice::activeWindow_saysNothing()
{
    QTemporaryDir program;
    TTestDialogs dialogs;
    TForm1 form(nullptr, program.path());
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.AnnounceRunEnd(false, 1, 0, 1000);

    // Once another window is active, a second end is announced: only that one arrives, and the bus delivers in order.
    activateAnotherWindow();
    form.AnnounceRunEnd(true, 2, 0, 2000);
    QTRY_COMPARE(m_service->received.size(), 1);
    QCOMPARE(m_service->received.first().body, u"Print run cancelled: 2 printed, 0 failed (00:00:02)"_s);
}

void TestRunEndNotice::realRuns_endWithTheirNotice()
{
    QTemporaryDir program;
    QTemporaryDir compiler;
    QTemporaryDir books;
    QVERIFY2(!InstallStandin(compiler.path()).isEmpty(), "ZEMBRIX_STANDIN is not set");
    const QString root = NativeFolder(books.path());
    for (const QString &name : { u"A.opf"_s, u"B.opf"_s, u"D.opf"_s, u"E.opf"_s })
        QVERIFY(WriteValidPackage(root + name));
    QVERIFY(WriteBrokenPackage(root + u"C.opf"_s, TPackageFault::NoSpine));
    TTestDialogs dialogs;
    TForm1 form(nullptr, program.path());
    CompilerFolder = NativeFolder(compiler.path());
    TListBox *list = FindControl<TListBox>(form, "lbPackages");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    activateAnotherWindow();

    // A run to its end: two printed, one failed.
    list->Items()->AddBatch({ root + u"A.opf"_s, root + u"B.opf"_s, root + u"C.opf"_s }, true);
    form.UpdatePackageCommands();
    FindControl<QAction>(form, "Publish1")->trigger();
    QTRY_COMPARE(m_service->received.size(), 1);
    QVERIFY2(QRegularExpression(u"^Print run finished: 2 printed, 1 failed \\(00:00:0\\d\\)$"_s)
                 .match(m_service->received.at(0).body)
                 .hasMatch(),
        qPrintable(m_service->received.at(0).body));

    // A run cancelled during its first package: that one is finished, the other stays queued.
    TScopedEnv slow("QUARVEL_SLEEP_MS", QByteArray("300"));
    list->Items()->AddBatch({ root + u"D.opf"_s, root + u"E.opf"_s }, true);
    form.UpdatePackageCommands();
    QTimer::singleShot(100, &form, [&] { FindControl<QAction>(form, "CancelPrintRun1")->trigger(); });
    FindControl<QAction>(form, "Publish1")->trigger();
    QTRY_COMPARE(m_service->received.size(), 2);
    QVERIFY2(QRegularExpression(u"^Print run cancelled: 1 printed, 0 failed \\(00:00:0\\d\\)$"_s)
                 .match(m_service->received.at(1).body)
                 .hasMatch(),
        qPrintable(m_service->received.at(1).body));
    QCOMPARE(list->Count(), 1);
}

void TestRunEndNotice::noService_andNoTray_nothingAndNoWait()
{
    QDBusConnection(u"fake-notifications"_s).unregisterService(serviceName);
    QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName));
    TDesktopNotifier notifier;
    QSignalSpy delivered(&notifier, &TDesktopNotifier::Delivered);

    notifier.Notify(u"Zembrix"_s, u"Print run finished: 1 printed, 0 failed (00:00:01)"_s);
    // Notify returns before the bus has answered: the window never waits for the desktop.
    QCOMPARE(delivered.size(), 0);
    QTRY_COMPARE(delivered.size(), 1);
    // The offscreen platform has no tray, so nothing can show it.
    QCOMPARE(delivered.at(0).at(0).value<TDesktopNotifier::TRoute>(), TDesktopNotifier::TRoute::None);
    QVERIFY(m_service->received.isEmpty());
}

QTEST_MAIN(TestRunEndNotice)
#include "tst_runendnotice.moc"
