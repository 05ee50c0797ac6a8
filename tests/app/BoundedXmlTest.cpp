#include "BoundedXml.h"
#include "SettingsFile.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
const XmlBounds small{4, 8, 3, 1000};

juce::String nested (int levels, const juce::String& inner = {})
{
    return juce::String::repeatedString ("<a>", levels) + inner + juce::String::repeatedString ("</a>", levels);
}

int depthOf (const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child : e.getChildIterator())
        deepest = std::max (deepest, depthOf (*child));
    return deepest + 1;
}

struct Case
{
    const char* what;
    juce::String text;
    bool bounded;
};

const Case cases[] = {
    // What JUCE writes, and what a person may add to it.
    {"JUCE's settings form",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n  <VALUE name=\"a&amp;b\" "
     "val=\"&lt;&gt;&quot;&apos;&#10;&#x1F600;\"/>\r\n  <VALUE name='x'>\r\n    <a>t</a>\r\n  </VALUE>\r\n"
     "</PROPERTIES>\r\n",
     true},
    {"comments, CDATA and processing instructions",
     "<!-- a --><?pi x?><r><!-- <a><a><a><a><a> --><![CDATA[<a><a><a><a><a>]]><?pi <a><a><a><a>?></r>", true},
    {"letters of other scripts in names (JUCE refuses some)", juce::String (juce::CharPointer_UTF8 ("<r\xc3\xa9 \xc3\xa9=\"1\"/>")), true},
    {"what follows the document element is not read", "<r/><a><a><a><a><a><!DOCTYPE x>", true},
    {"an end tag is whatever reaches the next '>'", "<r></ r x=\">", true},
    {"nested to the depth bound", nested (4), true},
    {"one level deeper", nested (5), false},
    {"empty elements count as levels", nested (4, "<a/>"), false},
    {"elements up to the bound", "<r><a><b/><b/><b/></a><a><b/><b/></a></r>", true},
    {"one element more", "<r><a><b/><b/><b/></a><a><b/><b/><b/></a></r>", false},
    {"document children up to the bound", "<r><a/><a/><a/></r>", true},
    {"one document child more", "<r><a/><a/><a/><a/></r>", false},
    // References in attribute values, each of which makes JUCE measure the
    // value again: counted as references times length, over all values.
    {"attribute work at the bound", "<r a=\"" + juce::String::repeatedString ("&lt;", 15) + "x\"/>", true},
    {"attribute work beyond the bound", "<r a=\"" + juce::String::repeatedString ("&lt;", 16) + "\"/>", false},
    {"two values within the bound each, beyond it together",
     "<r a=\"" + juce::String::repeatedString ("&#60;", 11) + "\" b='" +
         juce::String::repeatedString ("&#60;", 11) + "'/>",
     false},
    {"values of two elements beyond it together",
     "<r a=\"" + juce::String::repeatedString ("&amp;", 11) + "\"><b a=\"" +
         juce::String::repeatedString ("&amp;", 11) + "\"/></r>",
     false},
    {"references in character data are not counted", "<r>" + juce::String::repeatedString ("&lt;", 100) + "</r>", true},
    // Declarations and references that make JUCE read files or parse again.
    {"a DOCTYPE", "<!DOCTYPE r SYSTEM \"/dev/zero\"><r>&e;</r>", false},
    {"a DOCTYPE after a comment", "<!-- x --><!DOCTYPE r><r/>", false},
    {"a declaration inside", "<r><!ENTITY e \"x\"></r>", false},
    {"an undeclared entity", "<r>&e;</r>", false},
    {"an entity name that JUCE parses as markup", "<r>&<a><a><a><a><a>;</r>", false},
    {"an undeclared entity in an attribute", "<r a=\"&e;\"/>", false},
    {"a character reference without digits", "<r>&#x;</r>", false},
    {"a character reference of too many digits", "<r>&#1234567890123;</r>", false},
    // Texts that are no XML, or that JUCE reads in ways this check does not follow.
    {"empty", "", false},
    {"plain text", "5", false},
    {"JUCE's binary form", "PROP", false},
    {"a byte-order mark", juce::String (juce::CharPointer_UTF8 ("\xef\xbb\xbf<r/>")), false},
    {"an element left open", "<r><a>", false},
    {"an end tag without '>'", "<r><a></", false},
    {"an unclosed comment", "<r><!-- ", false},
    {"an unclosed CDATA section", "<r><![CDATA[", false},
    {"an unclosed attribute value", "<r a=\"x/>", false},
    {"an attribute without a quoted value", "<r a=x/>", false},
    {"a space after '<'", "< r/>", false},
    {"a comment between attributes", "<r <!-- c --> a=\"1\"/>", false},
};
} // namespace

TEST (BoundedXml, TellsWhatJuceMayParseWithinTheBounds)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.what) + ": " + c.text.substring (0, 80));
        EXPECT_EQ (isBoundedXml (c.text.toRawUTF8(), small), c.bounded);

        // What passes, JUCE parses no deeper than the check counted (or
        // refuses itself, as it does some letters of other scripts in names).
        const auto parsed = c.bounded ? juce::parseXML (c.text) : nullptr;
        if (parsed != nullptr)
        {
            EXPECT_LE (depthOf (*parsed), small.maxDepth);
        }
    }
}

// The texts that used to crash or stall JUCE's parser are refused at once:
// the check itself keeps to a constant stack and linear time.
TEST (BoundedXml, RefusesDeepAndLongTextsWithoutRecursing)
{
    const auto settings = SettingsFile::kReadBounds;
    EXPECT_FALSE (isBoundedXml (nested (100000).toRawUTF8(), settings));
    EXPECT_TRUE (isBoundedXml (nested (1024).toRawUTF8(), settings));
    EXPECT_FALSE (isBoundedXml (("<r>" + juce::String::repeatedString ("<v/>", 100000) + "</r>").toRawUTF8(), settings));
    EXPECT_TRUE (isBoundedXml (("<r v=\"" + juce::String::repeatedString ("5", 10 << 20) + "\"/>").toRawUTF8(), settings));
    // A megabyte of references in one value would keep JUCE busy for hours.
    EXPECT_FALSE (isBoundedXml (("<r v=\"" + juce::String::repeatedString ("&lt;", 1 << 18) + "\"/>").toRawUTF8(), settings));
}
