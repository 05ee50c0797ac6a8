/*
 * Hands the saved device state to JUCE only after isBoundedXml accepts its text, and refuses a
 * state whose channel-set attributes are too long; a missing attribute reads as empty and passes.
 */
#include "SavedDeviceState.h"

std::unique_ptr<juce::XmlElement> parseSavedDeviceState (const juce::String& text)
{
    if (!isBoundedXml (text.toRawUTF8(), kSavedDeviceStateBounds))
        return nullptr;

    auto state = juce::XmlDocument (text).getDocumentElement();
    if (state == nullptr)
        return nullptr;

    for (const char* channelSet : {"audioDeviceInChans", "audioDeviceOutChans"})
        if (state->getStringAttribute (channelSet).length() > kMaxSavedChannelSetLength)
            return nullptr;

    return state;
}
