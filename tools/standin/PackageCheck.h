#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

/// One problem found in a package: the message (it becomes an "ERROR: " paragraph of the log) and
/// optional detail lines shown indented below it.
struct TPackageProblem
{
    std::string message;
    std::vector<std::string> details;
};

/// What checking one package found.
struct TPackageReport
{
    std::vector<TPackageProblem> problems;
    bool checked = false; // false when only the file's existence was tested
    std::size_t manifestItems = 0;
    std::size_t spineEntries = 0;
};

/// Checks the package document at `package`: it must exist and, unless `existenceOnly`, be
/// well-formed XML whose root is a <package> with <metadata>, a <manifest> whose items' files exist
/// (relative to the package's folder) and a <spine> that lists manifest items.
TPackageReport CheckPackage(const std::filesystem::path &package, bool existenceOnly);

/// A path as log text: UTF-8 here; the ANSI code page on Windows, where the log is read as such.
std::string LogText(const std::filesystem::path &path);
