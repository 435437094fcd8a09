/*
 * Walks a UTF-8 document from front to back, checking that it is well-formed and building the tree
 * of its elements. The parsing methods share one cursor, m_pos: they start on the markup their
 * caller has recognised and, on success, leave the cursor just past it. A false result from them
 * means that Fail has recorded the error and parsing must stop, except that ParseName leaves the
 * message to its caller. Parse handles what surrounds the root, ParseElementTree the root and its
 * contents. The DOCTYPE has to come first, because later references are checked against the
 * entities it declared.
 */
#include "XmlParser.h"

#include <algorithm>
#include <cstdint>

namespace {

// Narrower than std::isspace, which also accepts vertical tab and form feed. CheckChar relies on
// this set to decide which control characters may pass.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Takes an unsigned char so that the bytes of a multi-byte UTF-8 sequence compare as 0x80 and up;
// as plain char they could be negative. Accepting them all lets non-ASCII names through without
// decoding.
bool IsNameStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The characters XML 1.0 allows in a document.
bool IsXmlChar(std::uint32_t c)
{
    // The gaps leave out the surrogates 0xD800 to 0xDFFF and the values 0xFFFE and 0xFFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Expects a value that has passed IsXmlChar, since nothing is checked here. For example 0x20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string &out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

// The default destructor would recurse as deep as the document nests, which a hostile or broken
// package can make deep enough to overflow the stack: take the tree apart level by level instead.
TXmlElement::~TXmlElement()
{
    std::vector<TXmlElement> pending = std::move(children);
    while (!pending.empty()) {
        // Moved into a local first, because pop_back destroys the slot and the push_back calls
        // below may reallocate the vector.
        TXmlElement last = std::move(pending.back());
        pending.pop_back();
        for (TXmlElement &child : last.children)
            pending.push_back(std::move(child));
        last.children.clear(); // only emptied shells remain, whose destructors do not recurse
    }
}

std::string_view TXmlElement::LocalName() const
{
    // The result is a view into `name`, so it must not outlive the element. Only the first colon
    // splits: "a:b:c" gives "b:c".
    const std::string_view full(name);
    const auto colon = full.find(':');
    return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

const std::string *TXmlElement::Attribute(std::string_view attributeName) const
{
    // The first match is enough, because ParseStartTag refuses a repeated name. The returned
    // pointer refers into `attributes` and is invalidated if that vector reallocates.
    for (const auto &[key, value] : attributes) {
        if (key == attributeName)
            return &value;
    }
    return nullptr;
}

// Keeps a view and no copy, so the text must outlive the parser, including later calls to
// Position.
TXmlParser::TXmlParser(std::string_view text)
    : m_text(text)
{
}

// Scans from the start of the text on each call, which is acceptable because parsing asks for
// positions only when it builds an error message.
std::pair<std::size_t, std::size_t> TXmlParser::Position(std::size_t offset) const
{
    offset = std::min(offset, m_text.size());
    const std::string_view before = m_text.substr(0, offset);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const auto lastBreak = before.rfind('\n');
    const std::size_t column = lastBreak == std::string_view::npos ? offset + 1 : offset - lastBreak;
    return { line, column };
}

// The constant false lets callers write "return Fail(...)". A second call would overwrite the
// first error, which is why callers give up as soon as something has failed.
bool TXmlParser::Fail(std::size_t offset, std::string message)
{
    const auto [line, column] = Position(offset);
    m_error = { line, column, std::move(message) };
    return false;
}

void TXmlParser::SkipSpace()
{
    while (!AtEnd() && IsSpace(m_text[m_pos]))
        ++m_pos;
}

// Control characters other than tab and the line breaks are not allowed anywhere, not even escaped
// in text; a NUL byte in a package is the usual sign of a file saved as UTF-16 or truncated.
bool TXmlParser::CheckChar(std::size_t offset)
{
    const auto c = static_cast<unsigned char>(m_text[offset]);
    if (c < 0x20 && !IsSpace(static_cast<char>(c))) {
        static const char hex[] = "0123456789ABCDEF";
        return Fail(offset, std::string("Invalid character 0x") + hex[c >> 4] + hex[c & 0xF] + " in the document.");
    }
    return true;
}

// On failure both the cursor and `name` are unchanged and no error is recorded, so the caller must
// supply the message that suits its context.
bool TXmlParser::ParseName(std::string &name)
{
    const std::size_t start = m_pos;
    if (AtEnd() || !IsNameStart(static_cast<unsigned char>(m_text[m_pos])))
        return false;
    while (!AtEnd() && IsNameChar(static_cast<unsigned char>(m_text[m_pos])))
        ++m_pos;
    name.assign(m_text.substr(start, m_pos - start));
    return true;
}

// At '&'. Appends the referenced text to `decoded` when given. Entities declared in a DTD that we do
// not read are kept as written.
bool TXmlParser::ParseReference(std::string *decoded)
{
    const std::size_t start = m_pos;
    ++m_pos;
    if (!AtEnd() && m_text[m_pos] == '#') {
        ++m_pos;
        // Only a lowercase 'x' marks hexadecimal. In "&#X41;" the 'X' is not a digit, so the digit
        // count stays 0 and the reference is refused.
        const bool hex = !AtEnd() && m_text[m_pos] == 'x';
        if (hex)
            ++m_pos;
        std::uint32_t value = 0;
        std::size_t digits = 0;
        for (; !AtEnd(); ++m_pos, ++digits) {
            const char c = m_text[m_pos];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                break;
            // Capped at 0x110000, one past the last code point. The next step then reaches at most
            // 0x110000F, which fits in 32 bits, so a long run of digits cannot wrap round to a
            // permitted character.
            value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
        }
        if (digits == 0 || AtEnd() || m_text[m_pos] != ';')
            return Fail(start, "A character reference must have the form &#NNN; or &#xHHH;.");
        ++m_pos;
        // Tested after the ';' is consumed so that the message can quote the whole reference, such
        // as "&#0;" or "&#xD800;".
        if (!IsXmlChar(value))
            return Fail(start,
                "The character reference " + std::string(m_text.substr(start, m_pos - start))
                    + " names a character that XML does not allow.");
        if (decoded)
            AppendUtf8(*decoded, value);
        return true;
    }
    std::string name;
    if (!ParseName(name) || AtEnd() || m_text[m_pos] != ';')
        return Fail(start, "An '&' must begin an entity reference such as &amp; (write a lone '&' as &amp;).");
    ++m_pos;
    // These five need no declaration, so they are tried before the DOCTYPE's entities are
    // consulted.
    static const std::pair<const char *, char> predefined[]
        = { { "lt", '<' }, { "gt", '>' }, { "amp", '&' }, { "quot", '"' }, { "apos", '\'' } };
    for (const auto &[entity, character] : predefined) {
        if (name == entity) {
            if (decoded)
                *decoded += character;
            return true;
        }
    }
    // An unknown name is an error only if no declaration could be hiding elsewhere. Without a
    // DOCTYPE "&nbsp;" fails; with an external DTD it passes and stays in the value as "&nbsp;".
    if (!m_externalDtd && m_declaredEntities.find(name) == m_declaredEntities.end())
        return Fail(start, "The entity \"" + name + "\" was referenced, but not declared.");
    if (decoded)
        decoded->append(m_text.substr(start, m_pos - start));
    return true;
}

bool TXmlParser::ParseXmlDeclaration()
{
    const std::size_t start = m_pos;
    const auto end = m_text.find("?>", m_pos);
    if (end == std::string_view::npos)
        return Fail(start, "The XML declaration is not closed with \"?>\".");
    const std::string_view declaration = m_text.substr(start, end - start);
    if (declaration.find("version") == std::string_view::npos)
        return Fail(start, "The XML declaration must give the version.");
    // The search for the closing "?>" jumped over these characters, so they still have to be
    // checked one by one.
    for (std::size_t i = start; i < end; ++i) {
        if (!CheckChar(i))
            return false;
    }
    m_pos = end + 2;
    return true;
}

bool TXmlParser::ParseComment()
{
    const std::size_t start = m_pos;
    // Steps over the opening "<!--" so that its own dashes cannot serve as the closing ones:
    // "<!-->" is still an open comment.
    m_pos += 4;
    const auto dashes = m_text.find("--", m_pos);
    if (dashes == std::string_view::npos)
        return Fail(start, "The comment is not closed with \"-->\".");
    // The first "--" must be the one that closes the comment, so both "<!-- a -- b -->" and "<!--
    // a --->" are refused.
    if (dashes + 2 >= m_text.size() || m_text[dashes + 2] != '>')
        return Fail(dashes, "\"--\" is not allowed inside a comment.");
    for (std::size_t i = m_pos; i < dashes; ++i) {
        if (!CheckChar(i))
            return false;
    }
    m_pos = dashes + 3;
    return true;
}

bool TXmlParser::ParseProcessingInstruction()
{
    const std::size_t start = m_pos;
    m_pos += 2;
    std::string target;
    if (!ParseName(target))
        return Fail(start, "A processing instruction must begin with a name after \"<?\".");
    // Compared in lower case because the name is reserved in any casing. A target such as
    // "xml-stylesheet" is read as one whole name and passes.
    std::string lower(target);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (lower == "xml")
        return Fail(start, "The XML declaration is allowed only at the very start of the document.");
    const auto end = m_text.find("?>", m_pos);
    if (end == std::string_view::npos)
        return Fail(start, "The processing instruction is not closed with \"?>\".");
    for (std::size_t i = m_pos; i < end; ++i) {
        if (!CheckChar(i))
            return false;
    }
    m_pos = end + 2;
    return true;
}

// The DOCTYPE is skipped rather than interpreted; we only note which general entities it makes legal.
bool TXmlParser::ParseDoctype()
{
    const std::size_t start = m_pos;
    if (m_hasDoctype)
        return Fail(start, "Only one DOCTYPE declaration is allowed.");
    m_hasDoctype = true;
    m_pos += 9;
    if (AtEnd() || !IsSpace(m_text[m_pos]))
        return Fail(m_pos, "Expected whitespace after \"<!DOCTYPE\".");
    SkipSpace();
    std::string name;
    if (!ParseName(name))
        return Fail(m_pos, "Expected the root element's name in the DOCTYPE declaration.");
    SkipSpace();
    if (LookingAt("SYSTEM") || LookingAt("PUBLIC"))
        m_externalDtd = true;
    // A '>' ends the DOCTYPE only outside quotes and brackets. In <!DOCTYPE a [<!ENTITY b "x>y">]>
    // the first '>' is quoted and the second is at depth 1, so the third ends it.
    char quote = 0;
    int depth = 0;
    while (!AtEnd()) {
        const char c = m_text[m_pos];
        if (!CheckChar(m_pos))
            return false;
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (depth > 0 && LookingAt("<!--")) {
            // Comments are jumped over whole, because an apostrophe inside one would otherwise be
            // taken for an opening quote.
            const auto end = m_text.find("-->", m_pos + 4);
            if (end == std::string_view::npos)
                break;
            m_pos = end + 3;
            continue;
        } else if (depth > 0 && LookingAt("<!ENTITY")) {
            m_pos += 8;
            SkipSpace();
            if (!AtEnd() && m_text[m_pos] == '%') {
                m_externalDtd = true; // parameter entities can pull in declarations we do not read
                continue;
            }
            std::string entity;
            // Only the name is kept. The cursor now stands on the character after it, which the
            // loop must examine itself, hence the `continue` without a step; the entity's quoted
            // value is then skipped like any other.
            if (ParseName(entity))
                m_declaredEntities.insert(entity);
            continue;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        } else if (c == '>' && depth == 0) {
            ++m_pos;
            return true;
        }
        ++m_pos;
    }
    return Fail(start, "The DOCTYPE declaration is not closed.");
}

bool TXmlParser::ParseCData()
{
    const std::size_t start = m_pos;
    m_pos += 9;
    // The first "]]>" ends the section. '<' and '&' have no special meaning before it, so the
    // content needs no parsing beyond the character check.
    const auto end = m_text.find("]]>", m_pos);
    if (end == std::string_view::npos)
        return Fail(start, "The CDATA section is not closed with \"]]>\".");
    for (std::size_t i = m_pos; i < end; ++i) {
        if (!CheckChar(i))
            return false;
    }
    m_pos = end + 3;
    return true;
}

bool TXmlParser::ParseStartTag(TXmlElement &element, bool &empty)
{
    // Recorded before the cursor moves, so that later messages about an unclosed or mismatched
    // element can point back to its '<'.
    element.offset = m_pos;
    ++m_pos;
    if (!ParseName(element.name))
        return Fail(m_pos, "Expected an element name after '<'.");
    for (;;) {
        const std::size_t before = m_pos;
        SkipSpace();
        const bool hadSpace = m_pos != before;
        if (AtEnd())
            return Fail(element.offset, "The start tag of <" + element.name + "> is not closed.");
        if (LookingAt("/>")) {
            m_pos += 2;
            empty = true;
            return true;
        }
        if (m_text[m_pos] == '>') {
            ++m_pos;
            empty = false;
            return true;
        }
        // Tested after the two closers, because whitespace is needed before an attribute but not
        // before '>' or "/>": <a b="1"/> passes, <a b="1"c="2"> fails at the 'c'.
        if (!hadSpace)
            return Fail(m_pos, "Expected whitespace, '>' or \"/>\" in the start tag of <" + element.name + ">.");
        const std::size_t attributeStart = m_pos;
        std::string name;
        if (!ParseName(name))
            return Fail(m_pos, "Expected an attribute name in the start tag of <" + element.name + ">.");
        SkipSpace();
        if (AtEnd() || m_text[m_pos] != '=')
            return Fail(m_pos, "Expected '=' after the attribute \"" + name + "\".");
        ++m_pos;
        SkipSpace();
        if (AtEnd() || (m_text[m_pos] != '"' && m_text[m_pos] != '\''))
            return Fail(m_pos, "The value of the attribute \"" + name + "\" must be in quotes.");
        // Remembering which quote opened the value lets the other kind appear inside it.
        const char quote = m_text[m_pos++];
        std::string value;
        for (;;) {
            if (AtEnd())
                return Fail(attributeStart, "The value of the attribute \"" + name + "\" is not closed.");
            const char c = m_text[m_pos];
            if (c == quote) {
                ++m_pos;
                break;
            }
            if (c == '<')
                return Fail(m_pos, "The value of the attribute \"" + name + "\" must not contain '<'.");
            if (c == '&') {
                // The resolved text goes straight into the value, past the tests in this loop:
                // "&quot;" does not close it, "&lt;" is allowed, and "&#10;" stays a line feed
                // where a literal one becomes a space.
                if (!ParseReference(&value))
                    return false;
                continue;
            }
            if (!CheckChar(m_pos))
                return false;
            value += IsSpace(c) ? ' ' : c; // attribute-value normalisation
            ++m_pos;
        }
        // Names are compared as written, prefix included, so "a:x" and "b:x" may stand side by
        // side.
        if (element.Attribute(name))
            return Fail(attributeStart, "The attribute \"" + name + "\" appears twice in <" + element.name + ">.");
        element.attributes.emplace_back(std::move(name), std::move(value));
    }
}

bool TXmlParser::ParseEndTag(const TXmlElement &open)
{
    const std::size_t start = m_pos;
    m_pos += 2;
    std::string name;
    if (!ParseName(name))
        return Fail(m_pos, "Expected an element name after \"</\".");
    SkipSpace();
    if (AtEnd() || m_text[m_pos] != '>')
        return Fail(m_pos, "The end tag </" + name + "> is not closed with '>'.");
    ++m_pos;
    // Compares the qualified names exactly, so case and prefix must agree with the start tag.
    if (name != open.name) {
        return Fail(start,
            "The end tag </" + name + "> does not match the start tag <" + open.name + "> on line "
                + std::to_string(Position(open.offset).first) + ".");
    }
    return true;
}

bool TXmlParser::ParseText()
{
    while (!AtEnd() && m_text[m_pos] != '<') {
        if (m_text[m_pos] == '&') {
            // The null pointer asks for the checks alone, since text is not stored.
            if (!ParseReference(nullptr))
                return false;
            continue;
        }
        if (LookingAt("]]>"))
            return Fail(m_pos, "\"]]>\" is not allowed in text.");
        if (!CheckChar(m_pos))
            return false;
        ++m_pos;
    }
    return true;
}

bool TXmlParser::ParseElementTree(TXmlElement &root)
{
    bool empty = false;
    if (!ParseStartTag(root, empty))
        return false;
    if (empty)
        return true;
    // Pointers stay valid: an element's children grow only while it is the innermost open one, and
    // by then every earlier sibling (the only thing a reallocation moves) has been closed.
    std::vector<TXmlElement *> open { &root };
    // `open` holds the path from the root to the innermost open element. For <a><b/><c></c></a>, b
    // is added to a but not pushed, c is pushed and popped, and </a> empties the stack. Whatever
    // follows the root is left to Parse.
    while (!open.empty()) {
        if (AtEnd()) {
            const TXmlElement &inner = *open.back();
            return Fail(m_pos,
                "The document ends before <" + inner.name + "> (opened on line "
                    + std::to_string(Position(inner.offset).first) + ") is closed.");
        }
        bool ok = true;
        // Longer openings are tested before the shorter ones they begin with: "<!--" and
        // "<![CDATA[" before "<!", and the plain "<" last.
        if (LookingAt("</")) {
            ok = ParseEndTag(*open.back());
            open.pop_back();
        } else if (LookingAt("<!--")) {
            ok = ParseComment();
        } else if (LookingAt("<![CDATA[")) {
            ok = ParseCData();
        } else if (LookingAt("<?")) {
            ok = ParseProcessingInstruction();
        } else if (LookingAt("<!")) {
            ok = Fail(m_pos, "Markup declarations are not allowed inside an element.");
        } else if (LookingAt("<")) {
            // Parsed into a local, so a faulty tag never enters the tree. The address for `open`
            // is taken after the push_back, because the move gives the element its final place.
            TXmlElement child;
            ok = ParseStartTag(child, empty);
            if (ok) {
                open.back()->children.push_back(std::move(child));
                if (!empty)
                    open.push_back(&open.back()->children.back());
            }
        } else {
            ok = ParseText();
        }
        if (!ok)
            return false;
    }
    return true;
}

// `root` should be empty on entry, because attributes and children are appended to it. After a
// failure it may hold a partial tree.
bool TXmlParser::Parse(TXmlElement &root)
{
    m_pos = 0;
    if (LookingAt("\xEF\xBB\xBF"))
        m_pos = 3;
    else if (LookingAt("\xFE\xFF") || LookingAt("\xFF\xFE"))
        return Fail(0, "The document is encoded in UTF-16; only UTF-8 documents can be read.");
    // The whitespace test leaves "<?xml-stylesheet" to the loop below. No space is skipped
    // beforehand, so a declaration after a blank line reaches ParseProcessingInstruction and is
    // refused there.
    if (LookingAt("<?xml") && m_pos + 5 < m_text.size() && IsSpace(m_text[m_pos + 5])) {
        if (!ParseXmlDeclaration())
            return false;
    }
    // Reads the prolog. The loop is left only at a '<' followed by a name start, with the cursor
    // still on that '<' as ParseStartTag expects.
    for (;;) {
        SkipSpace();
        if (AtEnd())
            return Fail(m_pos, "The document has no root element.");
        bool ok = true;
        if (LookingAt("<!--"))
            ok = ParseComment();
        else if (LookingAt("<!DOCTYPE"))
            ok = ParseDoctype();
        else if (LookingAt("<?"))
            ok = ParseProcessingInstruction();
        else if (m_text[m_pos] == '<' && m_pos + 1 < m_text.size()
            && IsNameStart(static_cast<unsigned char>(m_text[m_pos + 1])))
            break;
        else
            ok = Fail(m_pos, "Content is not allowed before the root element.");
        if (!ok)
            return false;
    }
    if (!ParseElementTree(root))
        return false;
    // Reaching the end here is the only success. A second root element, stray text or a late
    // DOCTYPE falls through to the error.
    for (;;) {
        SkipSpace();
        if (AtEnd())
            return true;
        bool ok = true;
        if (LookingAt("<!--"))
            ok = ParseComment();
        else if (LookingAt("<?"))
            ok = ParseProcessingInstruction();
        else
            ok = Fail(m_pos, "Content is not allowed after the root element.");
        if (!ok)
            return false;
    }
}
