#include "SettingsFile.h"
#include "TolvaneApplication.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
juce::String nested (int levels)
{
    return juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels);
}

juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}
} // namespace

// The file keeps JUCE's form byte for byte, values that JUCE stores as
// elements included, so that files move freely between versions.
TEST (SettingsFile, WritesWhatJucesPropertiesFileWrites)
{
    TempHome home;
    const juce::File folder (home.path());
    const std::pair<const char*, juce::String> values[] = {
        {"plain", "5"},
        {"escaped", juce::String (juce::CharPointer_UTF8 ("a&b<c>\"d'\n\t\xe2\x82\xac"))},
        {"xml", "<a x=\"1\"><b/>text</a>"},
        {"xml and more text", "<a/>tail"},
        {"nested to the bound", nested (SettingsFile::kMaxDepth - 2)},
        {"long", juce::String::repeatedString ("5", 1 << 20)},
    };

    juce::PropertiesFile juceStore (folder.getChildFile ("juce.xml"), TolvaneApplication::getSettingsOptions());
    SettingsFile ours (folder.getChildFile ("ours.xml"), TolvaneApplication::getSettingsOptions());
    for (const auto& [key, value] : values)
    {
        juceStore.setValue (key, value);
        ours.setValue (key, value);
    }
    ASSERT_TRUE (juceStore.save());
    ASSERT_TRUE (ours.saveNow()) << ours.getSaveError();
    EXPECT_TRUE (contentsOf (ours.getSettingsFile()) == contentsOf (juceStore.getFile()));
    EXPECT_FALSE (ours.needsToBeSaved());
}

// A value nested deeper than a file may hold below its key is stored as text
// (JUCE would store elements that no start reads), and reads back unchanged.
TEST (SettingsFile, AValueNestedBeyondTheBoundIsStoredAsText)
{
    TempHome home;
    const auto file = juce::File (home.path()).getChildFile ("ours.xml");
    const auto value = nested (SettingsFile::kMaxDepth - 1);
    {
        SettingsFile ours (file, TolvaneApplication::getSettingsOptions());
        ours.setValue ("dir", value);
        ASSERT_TRUE (ours.saveNow()) << ours.getSaveError();
    }
    EXPECT_TRUE (SettingsFile::isSafeToRead (file));
    EXPECT_EQ (SettingsFile (file, TolvaneApplication::getSettingsOptions()).getValue ("dir"), value);
}
