#include "printrun/PrintRun.h"

#include "platform/FileError.h"
#include "platform/SortedListModel.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>

TPrintRun::TPrintRun(TSortedListModel *queue, TSortedListModel *logs, QObject *parent)
    : QObject(parent)
    , m_queue(queue)
    , m_logs(logs)
{
}

TPrintRun::~TPrintRun() = default;

void TPrintRun::Start(const TPrintRunConfig &config)
{
    Q_ASSERT(!m_running && !config.compilerFolders.isEmpty());
    m_config = config;
    m_running = true;
    m_cancelRequested = false;
    m_stopping = false;
    m_fileError.reset();
    m_workers.clear();
    for (const QString &folder : config.compilerFolders) {
        auto worker = std::make_unique<TWorker>();
        worker->folder = folder;
        worker->process = std::make_unique<TCompilerProcess>();
        TWorker *raw = worker.get();
        // Queued: a compiler that cannot even start reports so from inside Start, and the run must not judge a
        // package before it has finished starting it.
        connect(
            raw->process.get(), &TCompilerProcess::ended, this,
            [this, raw](const TCompilerEnd &end) { onCompilerEnded(raw, end); }, Qt::QueuedConnection);
        m_workers.push_back(std::move(worker));
    }
    scheduleNext();
}

void TPrintRun::RequestCancel()
{
    if (m_running)
        m_cancelRequested = true;
}

void TPrintRun::StopNow()
{
    if (!m_running)
        return;
    m_cancelRequested = true;
    m_stopping = true;
    for (const auto &worker : m_workers) {
        if (worker->step)
            worker->process->Stop();
    }
    scheduleNext();
}

QStringList TPrintRun::PackagesInHand() const
{
    QStringList packages;
    for (const auto &worker : m_workers) {
        if (worker->step)
            packages << worker->step->packagePath;
    }
    return packages;
}

QStringList TPrintRun::packagesTaken() const
{
    QStringList packages = PackagesInHand();
    for (const auto &worker : m_workers) {
        if (worker->copy)
            packages << worker->copied.result.PackagePath;
    }
    return packages;
}

bool TPrintRun::anyBusy() const
{
    return std::any_of(m_workers.begin(), m_workers.end(),
        [](const auto &worker) { return worker->step.has_value() || worker->copy != nullptr; });
}

void TPrintRun::scheduleNext()
{
    // Posted, so that everything already pending (a click on Cancel, the timer, a repaint) has its turn between
    // two packages.
    if (m_nextPending)
        return;
    m_nextPending = true;
    QTimer::singleShot(0, this, &TPrintRun::startNext);
}

void TPrintRun::startNext()
{
    m_nextPending = false;
    if (!m_running)
        return;
    if (!m_cancelRequested && !m_stopping) {
        const QStringList inHand = packagesTaken();
        int row = 0;
        for (const auto &worker : m_workers) {
            if (worker->step || worker->copy)
                continue;
            // The first queued package that no compiler has in hand. The queue is taken afresh each time, so
            // packages added or removed meanwhile are simply part of what is left.
            while (row < m_queue->Count() && inHand.contains(m_queue->Item(row)))
                ++row;
            if (row >= m_queue->Count())
                break;
            startOn(*worker, m_queue->Item(row));
            ++row;
        }
    }
    if (anyBusy())
        return;
    m_running = false;
    // The folders are free for other runs now that no compiler of this one works in them.
    m_config.folderLocks.reset();
    // An emptied queue ends the run normally, even when a cancel came in while its last package was in hand.
    // The compilers are kept until the next run: an end still queued for one of them finds it there.
    const bool completed = !m_stopping && !m_fileError && m_queue->Count() == 0;
    emit ended(completed);
    if (m_fileError) {
        const QString message = *m_fileError;
        m_fileError.reset();
        emit fileError(message);
    }
}

void TPrintRun::startOn(TWorker &worker, const QString &package)
{
    worker.step = BeginPrintStep(worker.folder, package, m_config.wineCommand);
    const TCompilerCommand &command = worker.step->command;
    emit packageStarted(package);
    if (const std::optional<QString> problem = PathProblemForCompiler(command, package)) {
        // Nothing is started: the package fails with the reason, judged from the event loop like any other end.
        TCompilerEnd end;
        end.kind = TCompilerEndKind::FailedToStart;
        end.startError = problem->startsWith(QStringLiteral("ERROR: ")) ? problem->mid(7) : *problem;
        TWorker *raw = &worker;
        QTimer::singleShot(0, this, [this, raw, end] { onCompilerEnded(raw, end); });
        return;
    }
    worker.process->Start(
        command.program, command.arguments, CompilerProcessEnvironment(command), m_config.timeLimitSeconds);
}

namespace {

// A log up to this size is copied where the compiler's end is handled: that takes a millisecond or so, less than
// handing the copy to a thread of its own would.
constexpr qint64 largestLogCopiedInPlace = 1 << 20;

} // namespace

TListedEntry TPrintRun::listedEntry() const
{
    return [this](const QString &name) {
        const int listed = m_logs->Find(name);
        return listed >= 0 ? m_logs->Item(listed) : name;
    };
}

void TPrintRun::onCompilerEnded(TWorker *worker, const TCompilerEnd &end)
{
    const bool ours = std::any_of(
        m_workers.begin(), m_workers.end(), [worker](const auto &candidate) { return candidate.get() == worker; });
    if (!ours || !worker->step)
        return;
    const TPrintStep step = *worker->step;
    worker->step.reset();

    TPackageResult result;
    // What is known of the package should its log not be kept: at least its path, and how its compiler ended.
    TPackageResult judged;
    judged.PackagePath = step.packagePath;
    judged.EndKind = end.kind;
    judged.ExitCode = end.exitCode;
    judged.CrashCode = end.crashCode;
    judged.Seconds = static_cast<double>(step.clock.elapsed()) / 1000.0;
    try {
        TStepJudgement judgement = JudgePrintStep(step, end, m_config.programFolder);
        judged = judgement.result;
        // The verdict is read: nothing the compiler left running may touch the folder (or the log about to be
        // kept) while the log is copied or the next package compiles there.
        worker->process->EndLeftovers();
        if (judgement.result.Outcome == TPackageOutcome::Failed && !judgement.compilerLog.isEmpty()
            && QFileInfo(judgement.compilerLog).size() > largestLogCopiedInPlace) {
            // A large log is copied on a thread of its own, so that the window and the other compilers go on
            // meanwhile; it is put in place here once copied. The name is only for a message about the copy.
            worker->copy = std::make_unique<TErrorLogCopyJob>(judgement.compilerLog, m_config.programFolder,
                PlannedErrorLogPath(m_config.programFolder, step.packagePath, listedEntry()));
            worker->copied = std::move(judgement);
            connect(
                worker->copy.get(), &QThread::finished, this, [this, worker] { onLogCopied(worker); },
                Qt::QueuedConnection);
            worker->copy->start();
            return;
        }
        result = judgement.result.Outcome == TPackageOutcome::Failed
            ? KeepFailedStep(judgement, m_config.programFolder, listedEntry())
            : judgement.result;
    } catch (const EFileError &error) {
        worker->process->EndLeftovers();
        if (m_config.failWithoutLog)
            failWithoutLog(judged, error.Message());
        else
            failOnFile(error.Message());
        return;
    }
    finishPackage(result);
}

void TPrintRun::onLogCopied(TWorker *worker)
{
    const bool ours = std::any_of(
        m_workers.begin(), m_workers.end(), [worker](const auto &candidate) { return candidate.get() == worker; });
    if (!ours || !worker->copy)
        return;
    const std::unique_ptr<TErrorLogCopyJob> job = std::move(worker->copy);
    const TStepJudgement judgement = std::move(worker->copied);
    const QString copy = job->TakeTemporaryPath();
    if (copy.isEmpty()) {
        if (m_config.failWithoutLog)
            failWithoutLog(judgement.result, job->Error());
        else
            failOnFile(job->Error());
        return;
    }
    TPackageResult result;
    try {
        result = KeepFailedStep(judgement, m_config.programFolder, listedEntry(), copy);
    } catch (const EFileError &error) {
        if (m_config.failWithoutLog)
            failWithoutLog(judgement.result, error.Message());
        else
            failOnFile(error.Message());
        return;
    }
    finishPackage(result);
}

void TPrintRun::failWithoutLog(TPackageResult base, const QString &message)
{
    base.Outcome = TPackageOutcome::Failed;
    base.PackageName.clear();
    base.ErrorLogPath.clear();
    base.LogError = message;
    finishPackage(base);
}

void TPrintRun::failOnFile(const QString &message)
{
    // Nothing is recorded and the package stays queued; the other compilers are stopped, their packages stay queued
    // too, and the run ends before the error is reported.
    if (!m_fileError)
        m_fileError = message;
    StopNow();
}

void TPrintRun::finishPackage(const TPackageResult &result)
{
    if (result.Outcome != TPackageOutcome::Stopped) {
        // The file is written by now, so the entry never stands without a log behind it.
        if (result.Outcome == TPackageOutcome::Failed && !result.ErrorLogPath.isEmpty()
            && m_logs->Find(result.PackageName) < 0)
            m_logs->Add(result.PackageName);
        removeFromQueue(result.PackagePath);
        emit packageFinished(result);
    } else {
        emit packageStopped(result);
    }
    scheduleNext();
}

void TPrintRun::removeFromQueue(const QString &package)
{
    // Usually the top entry; commands run meanwhile may have added packages above it.
    const int row = m_queue->Count() > 0 && m_queue->Item(0) == package ? 0 : m_queue->Find(package);
    if (row >= 0)
        m_queue->Delete(row);
}
