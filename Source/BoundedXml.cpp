#include "BoundedXml.h"

#include <cstring>
#include <initializer_list>

namespace
{
using Text = const unsigned char*;

bool isSpace (unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Letters of other scripts are taken as name characters too: where JUCE
// disagrees it fails the parse, which is no danger.
bool isNameChar (unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == ':' || c == '.' || c >= 0x80;
}

bool startsWith (Text p, const char* prefix)
{
    return std::strncmp (reinterpret_cast<const char*> (p), prefix, std::strlen (prefix)) == 0;
}

// Just past the first end marker at or after p, or null when there is none.
Text pastMarker (Text p, const char* marker)
{
    const char* found = std::strstr (reinterpret_cast<const char*> (p), marker);
    return found != nullptr ? reinterpret_cast<Text> (found) + std::strlen (marker) : nullptr;
}

bool startsWithIgnoringCase (Text p, const char* prefix)
{
    return strncasecmp (reinterpret_cast<const char*> (p), prefix, std::strlen (prefix)) == 0;
}

// p is at '&'. Just past the reference when it is one of those JUCE expands
// to a single character without a DTD, else null: any other name is looked
// up as far as the next ';' anywhere in the text, and what it gives may be
// parsed again as markup.
Text pastReference (Text p)
{
    ++p;
    for (const char* name : {"amp;", "quot;", "apos;", "lt;", "gt;"})
        if (startsWithIgnoringCase (p, name))
            return p + std::strlen (name);

    if (*p++ != '#')
        return nullptr;

    const bool hex = *p == 'x' || *p == 'X';
    if (hex)
        ++p;

    // JUCE reads at most 8 hexadecimal or 12 decimal digits.
    const int maxDigits = hex ? 8 : 12;
    int digits = 0;
    while (digits < maxDigits && (hex ? std::strchr ("0123456789abcdefABCDEF", *p) != nullptr && *p != 0
                                      : *p >= '0' && *p <= '9'))
    {
        ++p;
        ++digits;
    }
    return digits > 0 && *p == ';' ? p + 1 : nullptr;
}

Text skipSpace (Text p)
{
    while (isSpace (*p))
        ++p;
    return p;
}

// Before the document element: white space, comments and processing
// instructions (the XML declaration among them). Null when one is not closed.
Text skipProlog (Text p)
{
    for (;;)
    {
        p = skipSpace (p);
        if (startsWith (p, "<!--"))
            p = pastMarker (p + 4, "-->");
        else if (startsWith (p, "<?"))
            p = pastMarker (p + 2, "?>");
        else
            return p;

        if (p == nullptr)
            return nullptr;
    }
}

// p is at '<' of a start tag. Reads the name and the attributes, as far as
// "/>" or ">"; sets empty for "/>" and adds the attribute values' work (see
// XmlBounds). Null for anything else.
Text pastStartTag (Text p, bool& empty, int64_t& attributeWork)
{
    ++p;
    if (!isNameChar (*p))
        return nullptr;
    while (isNameChar (*p))
        ++p;

    for (;;)
    {
        p = skipSpace (p);
        if (p[0] == '/' && p[1] == '>')
        {
            empty = true;
            return p + 2;
        }
        if (*p == '>')
        {
            empty = false;
            return p + 1;
        }
        if (!isNameChar (*p))
            return nullptr;

        while (isNameChar (*p))
            ++p;
        p = skipSpace (p);
        if (*p++ != '=')
            return nullptr;
        p = skipSpace (p);

        const unsigned char quote = *p++;
        if (quote != '"' && quote != '\'')
            return nullptr;
        const Text valueStart = p;
        int64_t references = 0;
        while (*p != quote)
        {
            if (*p == 0)
                return nullptr;
            if (*p == '&')
            {
                ++references;
                p = pastReference (p);
            }
            else
            {
                ++p;
            }
            if (p == nullptr)
                return nullptr;
        }
        attributeWork += references * (p - valueStart);
        ++p;
    }
}
} // namespace

bool isBoundedXml (const char* text, const XmlBounds& bounds)
{
    auto p = skipProlog (reinterpret_cast<Text> (text));
    if (p == nullptr || p[0] != '<' || !isNameChar (p[1]))
        return false;

    int depth = 0;
    int elements = 0;
    int documentChildren = 0;
    int64_t attributeWork = 0;

    // At each turn p is at a start tag, then in the content of the element
    // that is open at depth.
    for (;;)
    {
        if (*p == '&')
        {
            if ((p = pastReference (p)) == nullptr)
                return false;
        }
        else if (*p != '<')
        {
            if (*p++ == 0)
                return false;
        }
        else if (isNameChar (p[1]))
        {
            if (++elements > bounds.maxElements || ++depth > bounds.maxDepth ||
                (depth == 2 && ++documentChildren > bounds.maxDocumentChildren))
                return false;

            bool empty = false;
            p = pastStartTag (p, empty, attributeWork);
            if (p == nullptr || attributeWork > bounds.maxAttributeWork)
                return false;
            if (empty && --depth == 0)
                return true;
        }
        else if (p[1] == '/')
        {
            // JUCE takes whatever comes up to the next '>' as the end tag.
            if ((p = pastMarker (p + 2, ">")) == nullptr)
                return false;
            if (--depth == 0)
                return true;
        }
        else
        {
            if (startsWith (p, "<!--"))
                p = pastMarker (p + 4, "-->");
            else if (startsWith (p, "<![CDATA["))
                p = pastMarker (p + 9, "]]>");
            else if (startsWith (p, "<?"))
                p = pastMarker (p + 2, "?>");
            else
                return false; // a declaration, or markup that JUCE reads otherwise

            if (p == nullptr)
                return false;
        }
    }
}
