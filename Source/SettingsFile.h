#pragma once

#include "BoundedXml.h"

#include <cstdint>

#include <juce_data_structures/juce_data_structures.h>

// The settings store: JUCE's properties file in its XML form, guarded at
// both ends.
//
// Reading: the file is handed to JUCE only when it holds no more than the
// program itself ever writes (kReadBounds). Any other file is read as no
// file at all, like one that is missing or damaged, so that no crafted file
// can crash or stall a start.
//
// Writing: the same XML text as JUCE writes, byte for byte, goes through a
// temporary that replaces the file only once every write of it has been
// checked. A save that cannot be completed (a full disk, a file-size limit)
// leaves the earlier file as it was and the changes still to be saved. JUCE's
// own save, which takes a short write for a complete one, never runs.
class SettingsFile : public juce::PropertiesFile
{
public:
    // The most the program ever writes, with room to spare:
    // - nesting: the document and a key's element, then a value that parses
    //   as XML, which JUCE stores as elements. The longest text the program
    //   writes is a folder (MainComponent::kMaxDirTextBytes, 4095 bytes); at
    //   6 bytes a level ("<a>" and "</>") it nests at most 682 elements, 684
    //   levels in the file. JUCE's parser, which recurses, overflows an 8 MB
    //   stack only beyond 4096 levels in the address-sanitizer build.
    // - keys: 19 (the 14 seeded defaults, "trueStereoFmt", "outFileFmt",
    //   "file", "dir", "audioSettings"), and "logFile" that users add.
    // - elements: a folder text holds at most about 1000 ("<a/>" each), the
    //   other texts and the device state a few hundred more.
    // - bytes: the deepest folder text, indented by JUCE, makes a file of
    //   about 1 MB. Longer texts that a person put in the file are kept as
    //   they are; tens of megabytes of them are still read.
    // - attribute work (references times length, see XmlBounds): a folder or
    //   file text of 4095 quotes, each written "&quot;", makes 10^8. The
    //   bound holds three such texts fifty times over, and JUCE reads a value
    //   at the bound in a few hundredths of a second; a value of 4 MB of
    //   references took 20 s, one of 64 MB would take hours.
    static constexpr int kMaxDepth = 1024;
    static constexpr int kMaxKeys = 1024;
    static constexpr int kMaxElements = 16384;
    static constexpr int64_t kMaxBytes = 64 << 20;
    static constexpr int64_t kMaxAttributeWork = int64_t (1) << 34;
    static constexpr XmlBounds kReadBounds{kMaxDepth, kMaxElements, kMaxKeys, kMaxAttributeWork};

    // A value is stored as XML only within what the file may hold below its
    // document and key elements; any other value is stored as text, which
    // reads back unchanged.
    static constexpr XmlBounds kValueBounds{kMaxDepth - 2, kMaxElements, kMaxElements, kMaxAttributeWork};

    // Reads file when it is safe to read (see isSafeToRead).
    SettingsFile (const juce::File& file, const Options& options);

    // Saves what is still to be saved; a failure is logged.
    ~SettingsFile() override;

    // Writes the whole store now. False when the file could not be replaced:
    // the earlier file is then exactly as it was, the store still to be
    // saved, and getSaveError() says why.
    bool saveNow();

    // Why the last save failed; empty when it succeeded.
    const juce::String& getSaveError() const { return saveError; }

    // Logs the last save's failure at level 1 (for a save made before the
    // log was opened).
    void logSaveFailure() const;

    // The file that the store is saved to.
    const juce::File& getSettingsFile() const { return settingsFile; }

    // True for a missing file, and for a regular file of at most kMaxBytes
    // that holds an XML document within kReadBounds (after an optional UTF-8
    // byte-order mark).
    // False for anything else: a file in JUCE's binary forms, which the
    // program never writes, other files and whatever cannot be read.
    static bool isSafeToRead (const juce::File& file);

protected:
    void propertyChanged() override;

private:
    juce::MemoryBlock createXmlText();
    juce::String writeFile (const juce::MemoryBlock& text) const;
    void saveIfPending();

    // Runs the save that follows a change.
    struct DelayedSave : juce::Timer
    {
        explicit DelayedSave (SettingsFile& o) : owner (o) {}
        void timerCallback() override;
        SettingsFile& owner;
    };

    const juce::File settingsFile;
    const int millisecondsBeforeSaving;
    juce::String saveError;
    DelayedSave delayedSave{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
