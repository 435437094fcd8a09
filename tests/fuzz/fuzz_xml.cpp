// The stand-in compiler's package check over any document: the well-formedness checker on the bytes, then the
// whole check of a package file holding them, in a folder with one content file and one subfolder.
#include "FuzzCheck.h"

#include "PackageCheck.h"
#include "XmlParser.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// Walks the tree with its own stack instead of recursion, so deeply nested input cannot exhaust
// the call stack here. The pointers stay valid because the tree is not changed during the walk.
std::size_t countElements(const TXmlElement &root)
{
    std::size_t count = 0;
    std::vector<const TXmlElement *> pending { &root };
    while (!pending.empty()) {
        const TXmlElement *element = pending.back();
        pending.pop_back();
        ++count;
        FUZZ_CHECK(!element->name.empty());
        for (const TXmlElement &child : element->children)
            pending.push_back(&child);
    }
    return count;
}

const fs::path &packageFolder()
{
    // Runs once per process; the process id in the name keeps fuzzers running side by side from
    // overwriting each other's book.opf.
    static const fs::path folder = [] {
        const fs::path made = fs::temp_directory_path() / ("zembrix-fuzz-xml-" + std::to_string(::getpid()));
        fs::create_directories(made / "images");
        std::ofstream(made / "chapter1.xhtml") << "<html/>";
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    TXmlParser parser(text);
    TXmlElement root;
    if (parser.Parse(root)) {
        FUZZ_CHECK(countElements(root) >= 1);
    } else {
        const TXmlError &error = parser.Error();
        FUZZ_CHECK(error.line >= 1 && error.column >= 1 && !error.message.empty());
        FUZZ_CHECK(error.line <= 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    }

    const fs::path package = packageFolder() / "book.opf";
    {
        // Binary mode writes the bytes unaltered, and the end of the block closes the file before
        // CheckPackage reads it.
        std::ofstream out(package, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        FUZZ_CHECK(out.good());
    }
    const TPackageReport report = CheckPackage(package, false);
    // The check must count as carried out even when the document is malformed; problems are
    // allowed, but each needs a message.
    FUZZ_CHECK(report.checked);
    for (const TPackageProblem &problem : report.problems)
        FUZZ_CHECK(!problem.message.empty());
    return 0;
}
