#include "support/ProcessRunner.h"
#include "support/ScopedEnv.h"
#include "support/Standin.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#ifdef ZEMBRIX_HAVE_QPA
#include <qpa/qwindowsysteminterface.h>
#endif

// While RunAndWait waits for the compiler, the window answers as at any other time: it is painted,
// timers tick, and the user's clicks, keys and close requests are handled during the wait.
class TInputCounter : public QWidget
{
public:
    int keys = 0;
    int clicks = 0;
    int paints = 0;
    int closeRequests = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closeRequests;
        // Refusing the close keeps the window visible, so it can go on being painted for the rest
        // of the wait.
        event->ignore();
    }
    void keyPressEvent(QKeyEvent *) override { ++keys; }
    void mousePressEvent(QMouseEvent *) override { ++clicks; }
    void paintEvent(QPaintEvent *) override { ++paints; }
};

class TestRunAndWaitInput : public QObject
{
    Q_OBJECT

private slots:
    void userInput_paintsAndTimers_areHandledDuringTheWait();
};

void TestRunAndWaitInput::userInput_paintsAndTimers_areHandledDuringTheWait()
{
#ifndef ZEMBRIX_HAVE_QPA
    QSKIP("Queuing input like the window system needs Qt's platform headers (qt6-base-private-dev).");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString compiler = InstallStandin(dir.path());
    QVERIFY2(!compiler.isEmpty(), "ZEMBRIX_STANDIN is not set");

    TInputCounter window;
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    window.setFocus();
    // Key presses go to the widget with the focus, so the key is queued only once the window has
    // it.
    QTRY_VERIFY(window.hasFocus());

    // Real input arrives through the window system's queue, so that is where the test puts it.
    QWindow *handle = window.windowHandle();
    using Delivery = QWindowSystemInterface::AsynchronousDelivery;
    // Asynchronous delivery only puts the event in the queue. Synchronous delivery would raise the
    // counters here, before the wait has begun.
    QWindowSystemInterface::handleKeyEvent<Delivery>(
        handle, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QWindowSystemInterface::handleMouseEvent<Delivery>(handle, QPointF(10, 10), window.mapToGlobal(QPointF(10, 10)),
        Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleCloseEvent<Delivery>(handle);

    int ticks = 0;
    bool allInputDuringWait = false;
    // Showing the window has already painted it, so only paints beyond this number count.
    const int paintsBefore = window.paints;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&] {
        ++ticks;
        // Latches once a tick sees all three kinds of input handled. The timer runs only around
        // the RunAndWait call, so a true value means they arrived during it.
        allInputDuringWait = allInputDuringWait || (window.keys > 0 && window.clicks > 0 && window.closeRequests > 0);
        window.update();
    });
    timer.start();

    const TScopedEnv sleep("QUARVEL_SLEEP_MS", QByteArray("400"));
    RunAndWait(compiler, { QStringLiteral("x.opf") }, false);
    timer.stop();

    // At 20 ms a tick, a 400 ms wait has room for about 20; asking for 3 leaves slack for a slow
    // machine.
    QVERIFY2(ticks >= 3, qPrintable(QStringLiteral("only %1 ticks during the wait").arg(ticks)));
    QVERIFY(window.paints > paintsBefore);
    QVERIFY2(allInputDuringWait, "the key, the click and the close request were not all handled during the wait");
    // Exact counts also catch an event delivered twice.
    QCOMPARE(window.keys, 1);
    QCOMPARE(window.clicks, 1);
    QCOMPARE(window.closeRequests, 1);
#endif
}

QTEST_MAIN(TestRunAndWaitInput)
#include "tst_runandwaitinput.moc"
