// The queue journal against a real kill: the real program, on a program folder of its own, under a virtual X
// server with a window manager, queues the packages its journal offers (the question answered Yes from the
// keyboard), starts a print run from its menu, and is killed (SIGKILL) at a random moment of the run. The journal it
// leaves must hold every package that was not compiled yet, none that was not queued, and of the compiled ones
// only those finished in the last second before the kill. The next start picks the queue up from there, until it
// is empty. Needs Xvfb, openbox and xdotool; skipped without them.
#include "platform/SortedListModel.h"
#include "queue/QueueJournal.h"
#include "support/Standin.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

class TestJournalKill : public QObject
{
    Q_OBJECT

    QProcess m_xserver;
    QProcess m_windowManager;
    QString m_display;

    /// Runs xdotool with `arguments` on the virtual display; true when it succeeded within `timeoutMs`.
    bool xdotool(const QStringList &arguments, int timeoutMs = 20000, QString *output = nullptr, bool warn = true)
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, m_display);
        tool.setProcessEnvironment(environment);
        tool.start(u"xdotool"_s, arguments);
        if (!tool.waitForFinished(timeoutMs)) {
            tool.kill();
            tool.waitForFinished();
            return false;
        }
        if (output)
            *output = QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
        if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
            if (warn)
                qWarning("xdotool %s: exit code %d: %s", qPrintable(arguments.join(u' ')), tool.exitCode(),
                    tool.readAllStandardError().constData());
            return false;
        }
        return true;
    }

    /// The window whose title is exactly `title`, waited for. A window that goes away while xdotool looks at the
    /// windows (the question box closing) fails that one search, so the search is repeated.
    QString window(const QString &title)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000) {
            QString found;
            if (xdotool({ u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^%1$"_s.arg(title) }, 10000, &found, false)
                && !found.isEmpty())
                return found.section(u'\n', 0, 0);
            QThread::msleep(200);
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        for (const char *tool : { "Xvfb", "openbox", "xdotool" }) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(u"%1 is not installed"_s.arg(QString::fromLatin1(tool))));
        }
        // The server picks a free display and tells its number.
        m_xserver.start(u"Xvfb"_s, { u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1280x1024x24"_s, u"-nolisten"_s,
                                       u"tcp"_s });
        QVERIFY(m_xserver.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(m_xserver.canReadLine(), 20000);
        m_display = u":"_s + QString::fromLatin1(m_xserver.readLine()).trimmed();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, m_display);
        m_windowManager.setProcessEnvironment(environment);
        m_windowManager.start(u"openbox"_s, {});
        QVERIFY(m_windowManager.waitForStarted());
        QThread::msleep(500);
    }

    void cleanupTestCase()
    {
        for (QProcess *process : { &m_windowManager, &m_xserver }) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
                process->waitForFinished();
            }
        }
    }

    void killedDuringPrintRun_losesAtMostTheLastSecond()
    {
        const QString program = QCoreApplication::applicationDirPath() + u"/zembrix"_s;
        QVERIFY2(QFileInfo(program).isExecutable(), "the zembrix executable is not built beside the tests");

        // The program lives in a folder of its own: that is where it keeps its settings, error logs and journal.
        QTemporaryDir dir;
        const QString programFolder = dir.filePath(u"program/"_s);
        const QString compilerFolder = dir.filePath(u"compiler/"_s);
        const QString books = dir.filePath(u"books/"_s);
        QVERIFY(QDir().mkpath(programFolder) && QDir().mkpath(compilerFolder) && QDir().mkpath(books));
        QVERIFY(QFile::copy(program, programFolder + u"zembrix"_s));
        QVERIFY(!InstallStandin(compilerFolder).isEmpty());
        {
            QFile settings(programFolder + u"Zembrix.ini"_s);
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write(u"IncludeSubfolders=True\r\nPath=%1\r\nquarVelPath=%2\r\n"_s.arg(books, compilerFolder)
                               .toLocal8Bit());
        }
        // Packages that fail (empty files): each leaves an error log, whose time tells when it was compiled.
        QStringList all;
        for (int i = 0; i < 600; ++i) {
            const QString path = books + u"book %1.opf"_s.arg(i, 3, 10, QLatin1Char('0'));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            all << path;
        }
        // The journal a program killed with all of them queued would have left.
        const QString journalPath = programFolder + TQueueJournal::FileName();
        {
            TSortedListModel model;
            TQueueJournal journal;
            QVERIFY(journal.Claim(journalPath));
            journal.Attach(&model);
            model.AddBatch(all, true);
        }

        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        QSet<QString> waiting(all.cbegin(), all.cend());
        int kills = 0;
        while (!waiting.isEmpty() && kills < 6) {
            QProcess zembrix;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(u"DISPLAY"_s, m_display);
            environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
            environment.insert(u"QUARVEL_SLEEP_MS"_s, u"5"_s);
            zembrix.setProcessEnvironment(environment);
            zembrix.setWorkingDirectory(programFolder);
            zembrix.start(programFolder + u"zembrix"_s, {});
            QVERIFY(zembrix.waitForStarted());

            // "Zembrix did not close normally. Queue the N packages that were waiting again?" Yes (the default).
            const QString question = window(u"Zembrix 2.0"_s);
            QVERIFY2(!question.isEmpty(), "the question was not asked");
            QVERIFY(xdotool({ u"windowactivate"_s, u"--sync"_s, question, u"key"_s, u"Return"_s }));
            // Packages > Publish Ebooks: the menu opens on Add; Add Folder, Delete and Publish follow.
            const QString main = window(u"Zembrix"_s);
            QVERIFY(!main.isEmpty());
            QVERIFY(xdotool({ u"windowactivate"_s, u"--sync"_s, main }));
            QThread::msleep(300);
            QVERIFY(xdotool({ u"key"_s, u"--delay"_s, u"100"_s, u"alt+p"_s, u"Down"_s, u"Down"_s, u"Down"_s,
                u"Return"_s }));

            QThread::msleep(200 + random.bounded(1500));
            const QDateTime killed = QDateTime::currentDateTimeUtc();
            zembrix.kill();
            QVERIFY(zembrix.waitForFinished(10000));
            ++kills;

            // Compiled in this run: the packages that left an error log.
            QSet<QString> compiled;
            QSet<QString> recent; // of those, the ones finished in the last second before the kill
            const QFileInfoList logs = QDir(programFolder).entryInfoList({ u"*.err"_s }, QDir::Files);
            for (const QFileInfo &log : logs) {
                const QString package = books + log.completeBaseName() + u".opf"_s;
                compiled << package;
                if (log.lastModified().toUTC().msecsTo(killed) <= 1000)
                    recent << package;
                QFile::remove(log.filePath());
            }
            QVERIFY2(!compiled.isEmpty(), "the print run did not start");

            const TQueueJournal::TContents left = TQueueJournal::Read(journalPath);
            const QSet<QString> journalled(left.packages.cbegin(), left.packages.cend());
            qInfo("kill %d: %lld waiting, %lld compiled (%lld in the last second), %lld journalled (%lld of them "
                  "compiled), %d lines skipped",
                kills, static_cast<long long>(waiting.size()), static_cast<long long>(compiled.size()),
                static_cast<long long>(recent.size()), static_cast<long long>(journalled.size()),
                static_cast<long long>((journalled & compiled).size()), left.skipped);
            // Nothing appears that was not waiting, nothing not yet compiled is lost, and a compiled package stays
            // journalled only if it finished in the last second.
            QVERIFY((journalled - waiting).isEmpty());
            QVERIFY((waiting - compiled - journalled).isEmpty());
            QVERIFY(((journalled & compiled) - recent).isEmpty());
            waiting = journalled;
        }
        QVERIFY(kills > 0);
    }
};

QTEST_GUILESS_MAIN(TestJournalKill)
#include "tst_journalkill.moc"
