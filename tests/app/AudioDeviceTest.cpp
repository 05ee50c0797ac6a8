#include "MainComponentHarness.h"
#include "SavedDeviceState.h"

#include "support/JackServer.h"
#include "support/ModalBoxRecorder.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
const auto seeded = harness::seededWith();

JackServer::Options fourByFour()
{
    JackServer::Options options;
    options.captureChannels = 4;
    options.playbackChannels = 4;
    return options;
}

juce::Label* findLabel (juce::Component& parent, const juce::String& text)
{
    for (auto* c : parent.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (c))
            if (label->getText() == text)
                return label;
        if (auto* label = findLabel (*c, text))
            return label;
    }
    return nullptr;
}

// The channel list of the selector that the given caption stands beside.
juce::ListBox* channelList (juce::Component& dialog, const juce::String& caption)
{
    auto* label = findLabel (dialog, caption);
    return label != nullptr ? dynamic_cast<juce::ListBox*> (label->getAttachedComponent()) : nullptr;
}

// Unticks and ticks the first output pair in the dialog again, as a user
// would: one click at a time, each on a device that has settled. A click
// starts from the device manager's channels, which JUCE's JACK device counts
// from JACK's connections as it opens and on each connection notification;
// JACK shows a connection only from its next cycle on, so a count taken
// sooner is short. Before each click and before the dialog closes, the
// server must have run two cycles since the last click and the device and
// the manager must count what JACK's graph holds; a device that keeps a short
// count is made to count again (JackServer::sendConnectionNotifications).
class FirstOutputsReticker
{
public:
    FirstOutputsReticker (const JackServer& s, juce::AudioDeviceManager& m) : server (s), manager (m) {}

    // For the dialog's handler: false while there is more to do (the dialog
    // is offered again), true when done. Fails the test when the device has
    // not settled within a minute.
    bool step (juce::Component& dialog)
    {
        auto* outputs = channelList (dialog, "Active output channels:");
        hadList = outputs != nullptr;
        if (outputs == nullptr)
            return true;
        if (!settled())
        {
            const auto now = juce::Time::getMillisecondCounter();
            if (now - lastClickMs > kGiveUpMs)
            {
                ADD_FAILURE() << "the device did not settle after click " << clicks << ": "
                              << jackdevice::describe (manager);
                return true;
            }
            if (now - lastNotifyMs > kNotifyAgainMs)
            {
                std::string ignored;
                JackServer::sendConnectionNotifications (ignored);
                lastNotifyMs = now;
            }
            return false;
        }
        if (clicks == 2)
            return true;
        outputs->getModel()->returnKeyPressed (0);
        ++clicks;
        lastClickMs = lastNotifyMs = juce::Time::getMillisecondCounter();
        clickFrame = server.cycleFrame();
        return false;
    }

    // Whether the dialog had an output list to click.
    bool hadOutputList() const { return hadList; }

private:
    static constexpr juce::uint32 kGiveUpMs = 60000, kNotifyAgainMs = 1000;

    bool settled() const
    {
        auto* device = manager.getCurrentAudioDevice();
        if (device == nullptr || !device->isOpen())
            return false;
        if (clicks > 0 && (juce::uint32)(server.cycleFrame() - clickFrame) < 2u * (juce::uint32)server.options().period)
            return false;
        const auto setup = manager.getAudioDeviceSetup();
        const auto inJack = [this] (const char* prefix, int count)
        {
            juce::BigInteger connected;
            for (int i = 0; i < count; ++i)
                connected.setBit (i, server.isConnected (std::string ("JUCEJack:") + prefix + std::to_string (i + 1)));
            return connected;
        };
        const auto outputs = inJack ("out_", device->getOutputChannelNames().size());
        const auto inputs = inJack ("in_", device->getInputChannelNames().size());
        return device->getActiveOutputChannels() == outputs && setup.outputChannels == outputs &&
               device->getActiveInputChannels() == inputs && setup.inputChannels == inputs;
    }

    const JackServer& server;
    juce::AudioDeviceManager& manager;
    int clicks = 0;
    juce::uint32 clickFrame = 0;
    juce::uint32 lastClickMs = juce::Time::getMillisecondCounter(), lastNotifyMs = lastClickMs;
    bool hadList = false;
};

class AudioDeviceTest : public harness::MainComponentTest
{
protected:
    juce::AudioIODevice* device() { return component->getDeviceManager().getCurrentAudioDevice(); }

    // JUCE's JACK device counts the connected ports as active, and learns of
    // new connections from the message loop: wait for the counts (-1: any).
    ::testing::AssertionResult activeChannels (int inputs, int outputs)
    {
        return jackdevice::waitForActiveChannels (component->getDeviceManager(), inputs, outputs);
    }

    // Clicks the Audio Settings button and waits until its dialog has been
    // shown and dismissed by the recorder.
    void openAudioSettings (const ModalBoxRecorder& recorder)
    {
        const auto before = recorder.boxes().size();
        harness::findChildAs<juce::Button> (*component, "audioSettingsButton")->triggerClick();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return recorder.boxes().size() > before; }, 60000));
        EXPECT_TRUE (deliverPostedMessages());
    }
};
} // namespace

TEST_F (AudioDeviceTest, NoSavedStateOpensTheDefaultDeviceWithEveryChannel)
{
    auto& server = startJackServer (fourByFour());
    ASSERT_TRUE (server.isRunning()) << server.startError();
    ASSERT_TRUE (buildOnJack (seeded));
    EXPECT_TRUE (activeChannels (4, 4));
}

TEST_F (AudioDeviceTest, ASavedDeviceSetupIsRestoredAndAForeignOneIgnored)
{
    auto& server = startJackServer (fourByFour());
    ASSERT_TRUE (server.isRunning()) << server.startError();

    struct Case
    {
        const char* what;
        juce::String xml;
        int outputs;
    };
    auto attributesWith = [] (const juce::String& outChans, const juce::String& inChans = "11")
    {
        return "deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\" "
               "audioDeviceOutChans=\"" +
               outChans + "\" audioDeviceInChans=\"" + inChans + "\"";
    };
    const auto attributes = attributesWith ("1");
    // Output 0 alone, spelt out in as many digits as no device has channels:
    // within the bound it is used, beyond it the whole state is not.
    auto firstOutputIn = [] (int digits) { return juce::String::repeatedString ("0", digits - 1) + "1"; };
    // A state whose DEVICESETUP holds elements nested to a depth of levels in all.
    auto nestedTo = [&attributes] (int levels)
    {
        return "<DEVICESETUP " + attributes + ">" + juce::String::repeatedString ("<a>", levels - 1) +
               juce::String::repeatedString ("</a>", levels - 1) + "</DEVICESETUP>";
    };
    const Case cases[] = {
        {"DEVICESETUP", "<?xml version=\"1.0\"?>\n<DEVICESETUP " + attributes + "/>", 1},
        {"channel set at the bound",
         "<DEVICESETUP " + attributesWith (firstOutputIn (kMaxSavedChannelSetLength)) + "/>", 1},
        {"channel set beyond the bound",
         "<DEVICESETUP " + attributesWith (firstOutputIn (kMaxSavedChannelSetLength + 1)) + "/>", 4},
        {"input channel set beyond the bound",
         "<DEVICESETUP " + attributesWith ("1", firstOutputIn (kMaxSavedChannelSetLength + 1)) + "/>", 4},
        {"lower case", "<devicesetup " + attributes + "/>", 1},
        {"other root element", "<AUDIOSETUP " + attributes + "/>", 4},
        {"malformed", "<DEVICESETUP " + attributes + "><MIDIINPUT></DEVICESETUP>", 4},
        // Beyond what the device manager writes, the text is not parsed at all.
        {"nested to the bound", nestedTo (kSavedDeviceStateBounds.maxDepth), 1},
        {"nested one level beyond", nestedTo (kSavedDeviceStateBounds.maxDepth + 1), 4},
        {"nested 10,000 levels", nestedTo (10000), 4},
        {"with a DOCTYPE", "<!DOCTYPE DEVICESETUP [<!ENTITY e \"x\">]><DEVICESETUP " + attributes + "/>", 4},
        {"empty", "", 4},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (buildOnJack (harness::seededWith ("audioSettings", c.xml)));
        EXPECT_TRUE (activeChannels (-1, c.outputs));
        // The saved text is never rewritten by a start.
        EXPECT_EQ (stored ("audioSettings"), c.xml);
    }
}

TEST_F (AudioDeviceTest, ClosingTheDialogStoresTheDeviceStateAndTheNextStartOpensIt)
{
    auto& server = startJackServer (fourByFour());
    ASSERT_TRUE (server.isRunning()) << server.startError();
    auto start = seeded;
    start["numPlayChan"] = "2";
    start["numRecChan"] = "1";
    ASSERT_TRUE (buildOnJack (start));

    bool sawLists = false;
    FirstOutputsReticker reticker (server, component->getDeviceManager());
    ModalBoxRecorder recorder (
        [&] (juce::Component& dialog)
        {
            sawLists = channelList (dialog, "Active output channels:") != nullptr &&
                       channelList (dialog, "Active input channels:") != nullptr;
            // With at most two outputs only the first pair stays on.
            return reticker.step (dialog);
        });
    openAudioSettings (recorder);

    ASSERT_EQ (recorder.titles().joinIntoString (","), "Audio Settings");
    EXPECT_TRUE (sawLists);
    EXPECT_TRUE (activeChannels (-1, 2));

    auto xml = juce::parseXML (stored ("audioSettings"));
    ASSERT_NE (xml, nullptr) << stored ("audioSettings");
    EXPECT_EQ (xml->getTagName(), "DEVICESETUP");
    EXPECT_EQ (xml->getStringAttribute ("deviceType"), "JACK");
    EXPECT_TRUE (stored ("audioSettings").startsWith ("<?xml"));

    // JUCE stores the outputs its device counted right after the last click:
    // the first pair, or on a loaded machine the part of it that JACK showed
    // by then. The next start opens the device as stored.
    const auto saved = stored ("audioSettings");
    juce::BigInteger savedOutputs;
    savedOutputs.parseString (xml->getStringAttribute ("audioDeviceOutChans", "<absent>"), 2);
    EXPECT_TRUE (xml->hasAttribute ("audioDeviceOutChans")) << saved;
    EXPECT_LT (savedOutputs.getHighestBit(), 2) << saved;
    start["audioSettings"] = saved;
    ASSERT_TRUE (buildOnJack (start));
    EXPECT_TRUE (activeChannels (-1, savedOutputs.countNumberOfSetBits())) << saved;
}

TEST_F (AudioDeviceTest, TheDialogsChannelLimitsFollowTheChannelSettings)
{
    auto& server = startJackServer (fourByFour());
    ASSERT_TRUE (server.isRunning()) << server.startError();

    struct Case
    {
        const char* numPlayChan;
        const char* numRecChan;
        bool outputList;
        bool inputList;
        int outputsAfterRetick; // -1: no list to tick
    };
    const Case cases[] = {
        {"2", "1", true, true, 2},      {"4", "2", true, true, 4},    {"0", "2", false, true, -1},
        {"abc", "0", false, false, -1}, {"-3", "1", false, true, -1}, {"4294967296", "1", true, true, 4},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("numPlayChan ") + c.numPlayChan + ", numRecChan " + c.numRecChan);
        auto start = seeded;
        start["numPlayChan"] = c.numPlayChan;
        start["numRecChan"] = c.numRecChan;
        ASSERT_TRUE (buildOnJack (start));

        bool hadOutputs = false, hadInputs = false;
        FirstOutputsReticker reticker (server, component->getDeviceManager());
        ModalBoxRecorder recorder (
            [&] (juce::Component& dialog)
            {
                hadInputs = channelList (dialog, "Active input channels:") != nullptr;
                const bool done = reticker.step (dialog);
                hadOutputs = reticker.hadOutputList();
                return done;
            });
        openAudioSettings (recorder);

        ASSERT_EQ (recorder.titles().joinIntoString (","), "Audio Settings");
        EXPECT_EQ (hadOutputs, c.outputList);
        EXPECT_EQ (hadInputs, c.inputList);
        if (c.outputsAfterRetick >= 0)
        {
            EXPECT_TRUE (activeChannels (-1, c.outputsAfterRetick));
        }
    }
}

TEST_F (AudioDeviceTest, ClosingTheDialogWithoutAChoiceLeavesTheSettingUnset)
{
    auto& server = startJackServer (fourByFour());
    ASSERT_TRUE (server.isRunning()) << server.startError();
    ASSERT_TRUE (buildOnJack (seeded));

    ModalBoxRecorder recorder;
    openAudioSettings (recorder);

    ASSERT_EQ (recorder.titles().joinIntoString (","), "Audio Settings");
    EXPECT_EQ (stored ("audioSettings"), "<absent>");
    // The device was reopened with its last settings.
    ASSERT_NE (device(), nullptr);
    EXPECT_TRUE (device()->isOpen());
}

TEST_F (AudioDeviceTest, WithNoDeviceAtAllTheProgramStartsAndShowsNothing)
{
    // No JACK server and no sound card.
    ModalBoxRecorder recorder;
    build (harness::seededWith ("audioSettings", JackServer::deviceSetupXml()));
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (device(), nullptr);
    EXPECT_TRUE (recorder.boxes().empty());
    EXPECT_EQ (component->getNumChildComponents(), 39);

    // The dialog still opens and closes.
    openAudioSettings (recorder);
    EXPECT_EQ (recorder.titles().joinIntoString (","), "Audio Settings");
}

// The dialog during a run closes the run's device and reopens it without the
// main component: the run can no longer end by itself, the button keeps
// "Stop", and Stop then ends it with nothing computed and nothing shown.
TEST_F (AudioDeviceTest, TheDialogDuringARunLeavesItToStop)
{
    auto& server = startJackServer();
    ASSERT_TRUE (server.isRunning()) << server.startError();
    const auto out = folder.getChildFile ("out");
    ASSERT_TRUE (out.createDirectory());
    ASSERT_TRUE (buildOnJack ({{"numRecChan", "1"},
                               {"numPlayChan", "1"},
                               {"type", "Sweep"},
                               {"sweepTime", "1"},
                               {"gapDelay", "0.5"},
                               {"initDelay", "0"},
                               {"ampDb", "-6"},
                               {"fmt", "WAV 24-bit"},
                               {"file", "ir"},
                               {"dir", out.getFullPathName()}}));
    ASSERT_TRUE (activeChannels (2, 2));

    ModalBoxRecorder recorder;
    auto* start = harness::findChildAs<juce::Button> (*component, "startButton");
    ASSERT_TRUE (
        jackdevice::startRun ([&] { component->buttonClicked (start); }, recorder, component->getDeviceManager()));
    ASSERT_TRUE (runMessageLoopUntil ([start] { return start->getButtonText() == "Stop"; }, 60000));

    openAudioSettings (recorder);
    ASSERT_EQ (recorder.titles().joinIntoString (","), "Audio Settings");

    // The server plays on past the end of the whole run of 1.5 s (and a
    // second more): the run has not ended by itself.
    ASSERT_TRUE (harness::runMessageLoopForFrames (server, 48000 * 5 / 2));
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (start->getButtonText(), "Stop");
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFiles), 0);

    start->triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([start] { return start->getButtonText() == "Start"; }, 60000));
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (recorder.titles().joinIntoString (","), "Audio Settings");
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFiles), 0);
    ASSERT_NE (device(), nullptr);
    EXPECT_TRUE (device()->isOpen());
}
