#pragma once

#include <cstdint>

// How much an XML text may hold before it is handed to JUCE's parser, which
// recurses once per nesting level, whose DOCTYPE entities can read files and
// expand without end, and which reads an attribute value in time that grows
// with its length times its references: it measures the whole value again
// after each reference (a few megabytes of "&lt;" took hours).
struct XmlBounds
{
    int maxDepth;            // nesting of elements, the document element being 1
    int maxElements;         // elements in all
    int maxDocumentChildren; // elements directly inside the document element
    // The sum, over the attribute values, of each value's references times
    // its length in bytes.
    int64_t maxAttributeWork;
};

// True when text (UTF-8, up to its first NUL) is an XML document that JUCE's
// XmlDocument reads within the bounds: read up to the end of its document
// element, as JUCE reads it, it holds nothing but elements, attributes,
// character data, comments, CDATA sections and processing instructions,
// with no DOCTYPE or other declaration, no entity but the five predefined
// ones and character references, and no markup that this check does not
// understand (false then, as for text that is no XML at all). Runs in time
// linear in the text and constant stack, whatever it holds.
bool isBoundedXml (const char* text, const XmlBounds& bounds);
