#pragma once

#include <juce_core/juce_core.h>

// Every name in a folder, hidden ones too, sorted: what a test expects a
// folder to hold after a write, a failure or a clean-up.
inline juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
