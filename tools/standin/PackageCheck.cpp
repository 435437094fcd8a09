/*
 * Checks an ebook's package document and collects the problems found as messages for a log. The
 * entry point first settles whether the file exists and can be read, then hands its text to a
 * checker that parses it and walks the root, manifest and spine. The manifest pass gathers the
 * item ids that the spine pass looks up, so it has to run first. Everything is appended to one
 * report, whose `checked` flag is set only once the text has been read.
 */
#include "PackageCheck.h"

#include "XmlParser.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

// On Windows the result is in the code page when that can spell the whole path, and in UTF-8
// otherwise. Elsewhere it is UTF-8, copied byte by byte because u8string() holds char8_t.
std::string LogText(const fs::path &path)
{
#ifdef _WIN32
    try {
        return path.string();
    } catch (const std::exception &) {
        // A name the code page cannot spell: UTF-8 keeps it legible rather than losing it.
    }
#endif
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

namespace {

// A manifest href is a URL: it may carry a fragment and percent-escapes, and a scheme when the
// resource is remote. Returns false for remote resources, which are not looked for on disk.
bool HrefToRelativePath(const std::string &href, std::string &relative)
{
    std::size_t i = 0;
    while (i < href.size()
        && (std::isalnum(static_cast<unsigned char>(href[i])) || href[i] == '+' || href[i] == '-' || href[i] == '.'))
        ++i;
    if (i > 1 && i < href.size() && href[i] == ':' && std::isalpha(static_cast<unsigned char>(href[0])))
        return false; // a one-letter "scheme" is a Windows drive, not a URL
    // The cut comes before the unescaping, so an escaped "%23" stays in the file name as '#' while
    // a plain '#' starts the fragment. "Text/a%20b.xhtml#top" becomes "Text/a b.xhtml".
    const std::string withoutFragment = href.substr(0, href.find_first_of("#?"));
    relative.clear();
    for (std::size_t k = 0; k < withoutFragment.size(); ++k) {
        const char c = withoutFragment[k];
        // An incomplete or non-hex escape is kept as written: in "a%4" the '%' is at 1 and 1 + 2
        // is not below the length 3. The digit checks also guarantee that stoi below cannot throw.
        if (c == '%' && k + 2 < withoutFragment.size()
            && std::isxdigit(static_cast<unsigned char>(withoutFragment[k + 1]))
            && std::isxdigit(static_cast<unsigned char>(withoutFragment[k + 2]))) {
            relative += static_cast<char>(std::stoi(withoutFragment.substr(k + 1, 2), nullptr, 16));
            k += 2;
        } else {
            relative += c;
        }
    }
    return true;
}

fs::path PathFromUtf8(const std::string &text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

// Looks at direct children only and returns the first match. The pointer leads into the parent's
// own list, so the parent must outlive it and stay unchanged.
const TXmlElement *FindChild(const TXmlElement &parent, std::string_view localName)
{
    for (const TXmlElement &child : parent.children) {
        if (child.LocalName() == localName)
            return &child;
    }
    return nullptr;
}

// Examines one package text and writes its findings into the caller's report. The parser is kept
// as a member because it is needed after parsing too, to turn element offsets into line and
// column. Hrefs are resolved against the folder of the package, while messages carry just its file
// name.
class TChecker
{
public:
    TChecker(const fs::path &package, const std::string &text)
        : m_folder(package.parent_path())
        , m_name(LogText(package.filename()))
        , m_parser(text)
    {
    }

    void Check(TPackageReport &report)
    {
        TXmlElement root;
        // Broken XML or a wrong root ends the check with that single problem, since the rest would
        // only be follow-up errors. Later findings do not stop it: a package lacking both metadata
        // and spine gets two messages.
        if (!m_parser.Parse(root)) {
            const TXmlError &error = m_parser.Error();
            Add(report,
                Where(error.line, error.column) + "The package document is not well-formed XML. " + error.message);
            return;
        }
        if (root.LocalName() != "package") {
            Add(report,
                At(root) + "The root element is <" + root.name
                    + ">, but the root element of a package document must be <package>.");
            return;
        }
        if (!FindChild(root, "metadata"))
            Add(report, At(root) + "The package has no <metadata>, so the ebook has no title or identifier.");
        // Filled by the manifest check and read by the spine check, wherever the two elements
        // stand in the document.
        std::set<std::string, std::less<>> ids;
        const TXmlElement *manifest = FindChild(root, "manifest");
        if (manifest)
            CheckManifest(*manifest, report, ids);
        else
            Add(report, At(root) + "The package has no <manifest>, so the ebook has no content.");
        // Without a manifest every spine entry would be reported again as unknown.
        if (const TXmlElement *spine = FindChild(root, "spine"))
            CheckSpine(*spine, manifest ? &ids : nullptr, report);
        else
            Add(report, At(root) + "The package has no <spine>, so the reading order of the ebook is unknown.");
    }

private:
    std::string Where(std::size_t line, std::size_t column) const
    {
        // Gives a prefix such as "book.opf(3,5): ", with the line before the column.
        return m_name + "(" + std::to_string(line) + "," + std::to_string(column) + "): ";
    }

    std::string At(const TXmlElement &element) const
    {
        const auto [line, column] = m_parser.Position(element.offset);
        return Where(line, column);
    }

    static void Add(TPackageReport &report, std::string message, std::vector<std::string> details = {})
    {
        report.problems.push_back({ std::move(message), std::move(details) });
    }

    // Goes on after each fault, so one item can be reported for both its id and its href. Items
    // with faults are counted too, and children other than <item> are passed over.
    void CheckManifest(const TXmlElement &manifest, TPackageReport &report, std::set<std::string, std::less<>> &ids)
    {
        for (const TXmlElement &item : manifest.children) {
            if (item.LocalName() != "item")
                continue;
            ++report.manifestItems;
            const std::string *id = item.Attribute("id");
            const std::string *href = item.Attribute("href");
            if (!id || id->empty())
                Add(report, At(item) + "A manifest item has no id.");
            else if (!ids.insert(*id).second)
                Add(report, At(item) + "The id \"" + *id + "\" is given to more than one manifest item.");
            const std::string label = id ? "The manifest item \"" + *id + "\"" : "A manifest item";
            if (!href || href->empty()) {
                Add(report, At(item) + label + " has no href.");
                continue;
            }
            std::string relative;
            // A remote resource counts as an item but is not looked for.
            if (!HrefToRelativePath(*href, relative))
                continue;
            // Joining with an absolute path replaces the folder, so such an href is looked for
            // where it points and not beside the package.
            const fs::path file = m_folder / PathFromUtf8(relative);
            // With an error code, status() reports a missing file through its result instead of
            // throwing. The folder test comes first because a folder also exists and would
            // otherwise pass as a file.
            std::error_code error;
            const fs::file_status status = fs::status(file, error);
            if (fs::is_directory(status))
                Add(report, At(item) + label + " refers to \"" + *href + "\", which is a folder, not a file.",
                    { "Looked for: " + LogText(file) });
            else if (!fs::exists(status))
                Add(report, At(item) + label + " refers to \"" + *href + "\", which was not found.",
                    { "Looked for: " + LogText(file) });
        }
    }

    // `ids` is null when there was no manifest; entries are then checked only for having an idref.
    void CheckSpine(const TXmlElement &spine, const std::set<std::string, std::less<>> *ids, TPackageReport &report)
    {
        for (const TXmlElement &itemref : spine.children) {
            if (itemref.LocalName() != "itemref")
                continue;
            // Counted before the idref is examined, so a spine whose entries are all faulty is not
            // also called empty.
            ++report.spineEntries;
            const std::string *idref = itemref.Attribute("idref");
            if (!idref || idref->empty())
                Add(report, At(itemref) + "A spine entry has no idref.");
            else if (ids && ids->find(*idref) == ids->end())
                Add(report, At(itemref) + "The spine refers to \"" + *idref + "\", which is not a manifest item.");
        }
        if (report.spineEntries == 0)
            Add(report, At(spine) + "The spine lists no content documents, so the ebook would be empty.");
    }

    fs::path m_folder;
    std::string m_name;
    TXmlParser m_parser;
};

} // namespace

TPackageReport CheckPackage(const fs::path &package, bool existenceOnly)
{
    TPackageReport report;
    std::error_code error;
    const fs::file_status status = fs::status(package, error);
    if (fs::is_directory(status)) {
        // Appended piece by piece: GCC 12 at -O3 takes "literal" + std::string&& for an overlapping copy
        // (-Wrestrict, a false alarm that stops a build with warnings as errors).
        std::string message = "\"";
        message += LogText(package);
        message += "\" is a folder, not a package file.";
        report.problems.push_back({ std::move(message), {} });
        return report;
    }
    if (!fs::exists(status)) {
        report.problems.push_back({ "The package file \"" + LogText(package) + "\" was not found.", {} });
        return report;
    }
    // Stops before the file is opened, so `checked` is not set and no content problem is reported.
    if (existenceOnly)
        return report;
    // Binary mode keeps CR LF as two bytes on Windows, so the offsets used for line and column
    // match the bytes in the file.
    std::ifstream in(package, std::ios::binary);
    const std::string text = in.is_open() ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
    if (!in.is_open() || in.bad()) {
        report.problems.push_back({ "The package file \"" + LogText(package) + "\" could not be read.", {} });
        return report;
    }
    // Set before the content is examined: it tells that the text was read, not that it was free of
    // problems, and so it also holds for malformed XML.
    report.checked = true;
    TChecker(package, text).Check(report);
    return report;
}
