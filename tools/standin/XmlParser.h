#pragma once
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// One element of a parsed document: its qualified name, its attributes with references resolved,
/// and its child elements. Text content is checked for well-formedness but not kept: the package
/// check never needs it.
struct TXmlElement
{
    TXmlElement() = default;
    TXmlElement(TXmlElement &&) noexcept = default;
    TXmlElement &operator=(TXmlElement &&) noexcept = default;
    TXmlElement(const TXmlElement &) = delete;
    TXmlElement &operator=(const TXmlElement &) = delete;
    ~TXmlElement();

    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<TXmlElement> children;
    std::size_t offset = 0; // of the '<' that opens it, for line numbers in messages

    /// The name without its namespace prefix ("opf:package" -> "package").
    std::string_view LocalName() const;
    /// The value of the attribute with this qualified name, or nullptr.
    const std::string *Attribute(std::string_view attributeName) const;
};

/// Where the first well-formedness error of a document lies and what it is.
struct TXmlError
{
    std::size_t line = 0;
    std::size_t column = 0;
    std::string message;
};

/// A small, strict well-formedness checker for XML 1.0 in UTF-8 (or ASCII). It reports the first
/// fatal error as a conforming parser would and builds the element tree otherwise. Nesting depth is
/// unbounded: elements are parsed with an explicit stack, never by recursion.
class TXmlParser
{
public:
    explicit TXmlParser(std::string_view text);

    /// Parses the whole document into `root`. Returns false and fills Error() on the first error.
    bool Parse(TXmlElement &root);
    const TXmlError &Error() const { return m_error; }
    /// 1-based line and column (in bytes) of an offset into the text.
    std::pair<std::size_t, std::size_t> Position(std::size_t offset) const;

private:
    bool Fail(std::size_t offset, std::string message);
    bool AtEnd() const { return m_pos >= m_text.size(); }
    bool LookingAt(std::string_view s) const { return m_text.substr(m_pos, s.size()) == s; }
    void SkipSpace();
    bool CheckChar(std::size_t offset);
    bool ParseName(std::string &name);
    bool ParseReference(std::string *decoded);
    bool ParseXmlDeclaration();
    bool ParseComment();
    bool ParseProcessingInstruction();
    bool ParseDoctype();
    bool ParseCData();
    bool ParseStartTag(TXmlElement &element, bool &empty);
    bool ParseEndTag(const TXmlElement &open);
    bool ParseText();
    bool ParseElementTree(TXmlElement &root);

    std::string_view m_text;
    std::size_t m_pos = 0;
    TXmlError m_error;
    bool m_hasDoctype = false;
    bool m_externalDtd = false; // entities may be declared where we cannot see them
    std::set<std::string, std::less<>> m_declaredEntities;
};
