// The stand-in ebook compiler: a small program that speaks the real compiler's contract, so that
// Zembrix can be run, tested and measured without the real one.
//
// Contract
//   zembrix-standin-compiler "<package path>"
//   Checks the package and writes two files into the folder of its own executable (whatever the
//   current directory is): "quarVel.log" and "log.txt", both replacing earlier ones. The log's
//   first line is exactly "[ERROR_NONE]" when the package passed; otherwise the log is paragraphs
//   separated by empty lines: a header, one paragraph per problem starting "ERROR: ", a summary.
//   Lines end in CR LF. Exit code: 0 passed, 1 the package has errors, 2 not exactly one argument,
//   4 the log could not be written.
//
// Checks: the file exists; it is well-formed XML; its root is <package> holding <metadata>, a
// <manifest> whose <item> hrefs name existing files (relative to the package's folder) and a
// <spine> whose <itemref>s name manifest items.
//
// Fault switches, read from the environment only (a switch is on when set, non-empty and not "0"):
//   QUARVEL_SLEEP_MS=<ms>      wait this long before doing anything
//   QUARVEL_SPIN_MS=<ms>       keep one core busy this long before doing anything (a compile's CPU work)
//   QUARVEL_HANG=1|child       never end (until killed); "child" first starts a child process that never
//                              ends either and writes its process id to "hang-child.pid" in its own folder
//   QUARVEL_LEAVE_CHILD=1      start a child process that never ends, add its process id as a line to
//                              "leftover-child.pid" in its own folder, then compile as usual and end
//   QUARVEL_CRASH=1|after      die by abort() before writing anything, or ("after") once the logs are written
//   QUARVEL_CRASH=fault        die by an unhandled access violation before writing anything (what a
//                              crashing Windows program does; SIGSEGV elsewhere)
//   QUARVEL_EXIT_CODE=<n>      end with this exit code whatever the result
//   QUARVEL_NO_LOG=1           write neither file (an earlier "quarVel.log" stays as it is)
//   QUARVEL_EMPTY_LOG=1        write "quarVel.log" with no bytes at all
//   QUARVEL_HUGE_LOG=<bytes>   pad the log with trace lines until it holds at least this many bytes
//   QUARVEL_NUL_IN_LOG=1       follow the log with a NUL byte and text that readers must ignore
//   QUARVEL_LOG_FROM=<file>    write this file's bytes as "quarVel.log" in place of the real log
//   QUARVEL_ECHO=1             add the argument count, each argument and the current folder to the
//                              log's header ("Argument 1: <text>", "Current folder: <path>")
//   QUARVEL_FAST=1             skip every check except that the package file exists
//   QUARVEL_CHAOS=<seed>       pick one of the faults above at random for this package (crash before or after
//                              the logs, no log, empty log, NUL in the log, a 5 MB log, an exit code, a hang),
//                              or none; the same seed and package always give the same pick
//
// Plain C++ with no library beyond the standard one, so that starting it costs about what starting
// any small process costs.

#include "PackageCheck.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h> // needs <windows.h> before it
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

const char *const CrLf = "\r\n";

const char *Env(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value ? value : nullptr;
}

bool Switch(const char *name)
{
    const char *value = Env(name);
    return value && std::string_view(value) != "0";
}

std::optional<long long> Number(const char *name)
{
    const char *value = Env(name);
    if (!value)
        return std::nullopt;
    char *end = nullptr;
    const long long number = std::strtoll(value, &end, 10);
    if (end == value || *end != '\0')
        return std::nullopt;
    return number;
}

[[noreturn]] void Crash()
{
#ifdef _MSC_VER
    _set_abort_behavior(0, _WRITE_ABORT_MSG | _CALL_REPORTFAULT); // no dialog: it would hold the caller
#endif
    std::cerr << "quarVEL stand-in: aborting on request (QUARVEL_CRASH)" << std::endl;
    std::abort();
}

// Busy work rather than a sleep, so that a figure taken with it is about cores.
void Spin(long long milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    volatile unsigned long long sink = 0;
    while (std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < 10000; ++i)
            sink = sink + static_cast<unsigned long long>(i);
    }
}

[[noreturn]] void HangForever()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

// Starts a second process that never ends, as a compiler that hands work to a helper of its own would.
// Returns its process id, or 0 when it could not be started.
long long StartHangingChild(const char *argv0)
{
#ifdef _WIN32
    (void)argv0;
    wchar_t self[32768] = {};
    if (GetModuleFileNameW(nullptr, self, 32768) == 0)
        return 0;
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\"";
    SetEnvironmentVariableW(L"QUARVEL_HANG", L"1");
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long long>(process.dwProcessId);
#else
    (void)argv0;
    const pid_t child = fork();
    if (child == 0)
        HangForever();
    return child > 0 ? static_cast<long long>(child) : 0;
#endif
}

[[noreturn]] void Fault()
{
#ifdef _WIN32
#ifdef _MSC_VER
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX); // no error box: it would hold the caller
#endif
    RaiseException(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), EXCEPTION_NONCONTINUABLE, 0, nullptr);
#else
    std::raise(SIGSEGV);
#endif
    std::abort(); // never reached
}

std::vector<fs::path> Arguments(int argc, char **argv)
{
    std::vector<fs::path> arguments;
#ifdef _WIN32
    // The narrow argv has already lost the letters the code page cannot spell.
    (void)argc;
    (void)argv;
    int count = 0;
    if (wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            arguments.emplace_back(wide[i]);
        LocalFree(wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
#endif
    return arguments;
}

// The logs belong beside the executable, wherever the caller's current directory is.
fs::path OwnFolder(const char *argv0)
{
    std::error_code error;
#ifdef _WIN32
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length > 0 && length < buffer.size()) {
        buffer.resize(length);
        return fs::path(buffer).parent_path();
    }
#else
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        return self.parent_path();
#endif
    return fs::absolute(fs::path(argv0), error).parent_path();
}

std::string Now()
{
    const std::time_t now = std::time(nullptr);
    char text[32] = {};
    const std::tm *local = std::localtime(&now);
    if (!local || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local) == 0)
        return "unknown";
    return text;
}

std::string ComposeLog(const std::vector<fs::path> &arguments, const TPackageReport &report, bool usageError)
{
    std::vector<std::string> lines;
    const bool passed = report.problems.empty();
    if (passed)
        lines.emplace_back("[ERROR_NONE]");
    lines.emplace_back("quarVEL stand-in compiler 1.0 (checks the package, builds no ebook)");
    lines.push_back("Package: " + (arguments.empty() ? std::string("(none)") : LogText(arguments.front())));
    lines.push_back("Started: " + Now());
    if (Switch("QUARVEL_ECHO")) {
        lines.push_back("Arguments: " + std::to_string(arguments.size()));
        for (std::size_t i = 0; i < arguments.size(); ++i)
            lines.push_back("Argument " + std::to_string(i + 1) + ": " + LogText(arguments[i]));
        std::error_code error;
        lines.push_back("Current folder: " + LogText(fs::current_path(error)));
    }
    lines.emplace_back();

    for (const TPackageProblem &problem : report.problems) {
        lines.push_back("ERROR: " + problem.message);
        for (const std::string &detail : problem.details)
            lines.push_back("       " + detail);
        lines.emplace_back();
    }

    if (passed) {
        if (report.checked) {
            lines.emplace_back("Package document: well-formed, root element <package>.");
            lines.push_back("Manifest: " + std::to_string(report.manifestItems) + " items, all present.");
            lines.push_back("Spine: " + std::to_string(report.spineEntries) + " entries.");
        } else {
            lines.emplace_back("Fast mode: only the package file's existence was checked.");
        }
        lines.emplace_back("Compiled without errors.");
    } else if (usageError) {
        lines.emplace_back("Usage: quarvel.exe \"<package file>\"");
    } else {
        const std::size_t count = report.problems.size();
        lines.push_back("Compilation failed with " + std::to_string(count) + (count == 1 ? " error" : " errors")
            + "; no ebook was written.");
    }

    std::string text;
    for (const std::string &line : lines)
        text += line + CrLf;
    return text;
}

bool ReadWhole(const char *path, std::string &bytes)
{
    std::ifstream in(fs::path(path), std::ios::binary);
    if (!in.is_open())
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// Writes the log, padded and followed by the NUL tail as the switches ask. Padding is written in
// blocks, so a log of hundreds of megabytes needs no more memory than a small one.
bool WriteLog(const fs::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return false;
    out << text;
    if (const auto huge = Number("QUARVEL_HUGE_LOG")) {
        long long written = static_cast<long long>(text.size());
        std::string block;
        long long reference = 0;
        while (written < *huge) {
            block.clear();
            while (block.size() < 65536) {
                block += "TRACE: pass 2, resolving reference " + std::to_string(++reference)
                    + " of the package's link table" + CrLf;
            }
            out << block;
            written += static_cast<long long>(block.size());
        }
    }
    if (Switch("QUARVEL_NUL_IN_LOG")) {
        out << '\0' << "TEXT AFTER A NUL BYTE: a reader must stop at the NUL." << CrLf
            << "ERROR: this line follows the NUL and must never be shown." << CrLf;
    }
    out.close();
    return !out.fail();
}

void SetSwitch(const char *name, const std::string &value)
{
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// Turns QUARVEL_CHAOS into one of the fault switches, chosen by a hash of the seed and the package, so that a
// soak run is random and yet repeatable.
void PickChaos(int argc, char **argv)
{
    const char *seed = Env("QUARVEL_CHAOS");
    if (!seed)
        return;
    std::uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](std::string_view text) {
        for (const unsigned char c : text) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
    };
    mix(seed);
    mix(std::string_view("\0", 1));
    for (int i = 1; i < argc; ++i)
        mix(argv[i]);
    const unsigned roll = static_cast<unsigned>(hash % 1000);
    const unsigned detail = static_cast<unsigned>((hash / 1000) % 255) + 1;
    if (roll < 30)
        SetSwitch("QUARVEL_CRASH", "1");
    else if (roll < 50)
        SetSwitch("QUARVEL_CRASH", "after");
    else if (roll < 100)
        SetSwitch("QUARVEL_NO_LOG", "1");
    else if (roll < 130)
        SetSwitch("QUARVEL_EMPTY_LOG", "1");
    else if (roll < 160)
        SetSwitch("QUARVEL_NUL_IN_LOG", "1");
    else if (roll < 165)
        SetSwitch("QUARVEL_HUGE_LOG", "5242880");
    else if (roll < 215)
        SetSwitch("QUARVEL_EXIT_CODE", std::to_string(detail));
    else if (roll < 218)
        SetSwitch("QUARVEL_HANG", "1");
}

} // namespace

int main(int argc, char **argv)
{
    PickChaos(argc, argv);
    if (const auto sleepMs = Number("QUARVEL_SLEEP_MS"); sleepMs && *sleepMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(*sleepMs));
    if (const auto spinMs = Number("QUARVEL_SPIN_MS"); spinMs && *spinMs > 0)
        Spin(*spinMs);
    if (const char *hang = Env("QUARVEL_HANG"); hang && std::string_view(hang) != "0") {
        if (std::string_view(hang) == "child") {
            const long long child = StartHangingChild(argc > 0 ? argv[0] : "");
            std::ofstream pidFile(OwnFolder(argc > 0 ? argv[0] : "") / "hang-child.pid", std::ios::trunc);
            pidFile << child << '\n';
        }
        std::cerr << "quarVEL stand-in: hanging on request (QUARVEL_HANG)" << std::endl;
        HangForever();
    }
    if (Switch("QUARVEL_LEAVE_CHILD")) {
        // A helper the compiler does not wait for: it keeps running after the compiler has ended.
        const long long child = StartHangingChild(argc > 0 ? argv[0] : "");
        std::ofstream pidFile(OwnFolder(argc > 0 ? argv[0] : "") / "leftover-child.pid", std::ios::app);
        pidFile << child << '\n';
    }
    const char *crash = Env("QUARVEL_CRASH");
    const bool crashAfter = crash && std::string_view(crash) == "after";
    if (crash && std::string_view(crash) == "fault")
        Fault();
    if (crash && !crashAfter && std::string_view(crash) != "0")
        Crash();

    const std::vector<fs::path> arguments = Arguments(argc, argv);
    const bool usageError = arguments.size() != 1;
    TPackageReport report;
    if (usageError) {
        report.problems.push_back(
            { "Expected exactly one argument, the package file, but got " + std::to_string(arguments.size()) + ".",
                {} });
    } else {
        report = CheckPackage(arguments.front(), Switch("QUARVEL_FAST"));
    }
    int exitCode = report.problems.empty() ? 0 : (usageError ? 2 : 1);

    if (!Switch("QUARVEL_NO_LOG")) {
        std::string log;
        if (Switch("QUARVEL_EMPTY_LOG")) {
            // the log exists but holds nothing at all
        } else if (const char *from = Env("QUARVEL_LOG_FROM")) {
            if (!ReadWhole(from, log)) {
                std::cerr << "quarVEL stand-in: cannot read QUARVEL_LOG_FROM file " << from << '\n';
                return 4;
            }
        } else {
            log = ComposeLog(arguments, report, usageError);
        }
        const fs::path folder = OwnFolder(argc > 0 ? argv[0] : "");
        if (!WriteLog(folder / "quarVel.log", log)) {
            std::cerr << "quarVEL stand-in: cannot write " << LogText(folder / "quarVel.log") << '\n';
            exitCode = 4;
        }
        std::ofstream trace(folder / "log.txt", std::ios::binary | std::ios::trunc);
        trace << "quarVEL stand-in: " << (arguments.empty() ? std::string() : LogText(arguments.front())) << " -> "
              << (report.problems.empty() ? "compiled" : "failed") << CrLf;
    }
    if (crashAfter)
        Crash();
    if (const auto forced = Number("QUARVEL_EXIT_CODE"))
        return static_cast<int>(*forced);
    return exitCode;
}
