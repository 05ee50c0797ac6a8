/*
 * Opens, awaits and starts a JACK device through a juce::AudioDeviceManager, retrying while JACK
 * settles. open rebuilds the manager's holder until an open JACK device appears.
 * waitForActiveChannels runs the message loop in slices of at most kNotifyAgainMs and has JACK
 * resend connection notifications between slices. startRun clicks Start again after each refusal
 * that refusedForTheDevice accepts. Each gives up at its deadline with describe's snapshot of the
 * manager, and open adds what a fresh manager reports.
 */
#include "support/JackDevice.h"

#include "support/JackServer.h"
#include "support/MessageLoop.h"
#include "support/ModalBoxRecorder.h"

#include <sstream>

namespace
{
// How long a failed attempt waits before the next: JACK's answers and
// notifications come through the message loop meanwhile.
constexpr int kRetryPauseMs = 250;

// How long a wait for the device's channels lets it be before it has JACK
// send connection notifications again (see sendConnectionNotifications).
constexpr int kNotifyAgainMs = 2000;

bool isJackDeviceOpen (juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device->getTypeName() == "JACK" && device->isOpen();
}

// The Start refusals that a device whose channels JACK has not settled yet
// gives: anything else is the test's or the program's fault.
bool refusedForTheDevice (const juce::String& message)
{
    // The texts are compared exactly, so a change in the program's wording turns every such
    // refusal into an immediate failure.
    return message == "No audio devices selected, check Audio Settings" ||
           message == "Error, audio device is not open!" || message.endsWith (" available, check Audio Settings");
}

std::string listed (juce::AudioIODeviceType* type, bool inputs)
{
    const auto names = type->getDeviceNames (inputs);
    // "none" makes an empty scan visible in the failure message instead of leaving a blank.
    return names.isEmpty() ? "none" : names.joinIntoString (", ").toStdString();
}

// A fresh manager's own error text for opening the JACK device now.
std::string errorOfAFreshOpen()
{
    // A separate manager, so its error text does not depend on the manager under test; it is
    // closed before returning so it does not keep the device.
    juce::AudioDeviceManager probe;
    const auto setup = juce::parseXML (JackServer::deviceSetupXml());
    const auto error = probe.initialise (2, 2, setup.get(), false);
    const bool opened = isJackDeviceOpen (probe);
    probe.closeAudioDevice();
    if (opened)
        return "opens it now";
    // For example, an empty error with no open device gives: says "(nothing)".
    return "says \"" + (error.isEmpty() ? juce::String ("(nothing)") : error).toStdString() + "\"";
}

std::string secondsSince (juce::uint32 startMs)
{
    // The unsigned subtraction stays right across a wrap of the millisecond counter; with one
    // decimal, 2345 ms gives "2.3".
    return juce::String ((juce::Time::getMillisecondCounter() - startMs) / 1000.0, 1).toStdString();
}
} // namespace

namespace jackdevice
{
std::string describe (juce::AudioDeviceManager& manager)
{
    std::ostringstream text;
    text << "device type \"" << manager.getCurrentAudioDeviceType() << "\"";
    if (auto* device = manager.getCurrentAudioDevice())
    {
        text << ", device \"" << device->getName() << "\" (" << device->getTypeName() << ") "
             << (device->isOpen() ? "open" : "closed") << ", " << (device->isPlaying() ? "playing" : "not playing")
             << ", active inputs " << device->getActiveInputChannels().countNumberOfSetBits() << " of "
             << device->getInputChannelNames().size() << ", active outputs "
             << device->getActiveOutputChannels().countNumberOfSetBits() << " of "
             << device->getOutputChannelNames().size() << ", dropouts " << device->getXRunCount() << ", last error \""
             << device->getLastError() << "\"";
    }
    else
    {
        text << ", no device";
    }
    // JACK lists no device when its scan client did not open.
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
            text << "; JACK lists inputs: " << listed (type, true) << ", outputs: " << listed (type, false);
    return text.str();
}

::testing::AssertionResult open (const std::function<juce::AudioDeviceManager&()>& build, int timeoutMs)
{
    const auto started = juce::Time::getMillisecondCounter();
    std::string seen;
    for (int attempt = 1;; ++attempt)
    {
        // build runs before the deadline is checked, so there is always at least one attempt, even
        // with timeoutMs 0.
        auto& manager = build();
        if (isJackDeviceOpen (manager))
            return ::testing::AssertionSuccess();

        // Taken before the deadline check, so the failure reports the last attempt's state.
        seen = describe (manager);
        if (juce::Time::getMillisecondCounter() - started >= (juce::uint32)timeoutMs)
            return ::testing::AssertionFailure()
                   << "the JACK device did not open in " << attempt << " attempts over " << secondsSince (started)
                   << " s; the last saw " << seen << "; a fresh device manager " << errorOfAFreshOpen();
        // Lets JACK's answers and notifications arrive before the next build.
        runMessageLoopFor (kRetryPauseMs);
    }
}

::testing::AssertionResult waitForActiveChannels (juce::AudioDeviceManager& manager, int inputs, int outputs,
                                                  int timeoutMs)
{
    // A negative expected count matches any number of active channels.
    const auto counts = [] (const juce::BigInteger& channels, int expected)
    { return expected < 0 || channels.countNumberOfSetBits() == expected; };
    const auto reached = [&]
    {
        auto* device = manager.getCurrentAudioDevice();
        return device != nullptr && counts (device->getActiveInputChannels(), inputs) &&
               counts (device->getActiveOutputChannels(), outputs);
    };
    const auto started = juce::Time::getMillisecondCounter();
    std::string notifyError;
    for (;;)
    {
        const auto elapsed = (int)(juce::Time::getMillisecondCounter() - started);
        // Each slice is capped by kNotifyAgainMs and by the time left: with timeoutMs 5000,
        // elapsed 4200 gives 800 ms, and an elapsed time past the deadline gives 0, so the check
        // runs once more.
        if (runMessageLoopUntil (reached, juce::jlimit (0, kNotifyAgainMs, timeoutMs - elapsed)))
            return ::testing::AssertionSuccess();
        // Checked after the slice, so no notification is sent once the deadline has passed.
        if (juce::Time::getMillisecondCounter() - started >= (juce::uint32)timeoutMs)
            break;
        // The device may hold a count JACK has moved past: make it count again.
        JackServer::sendConnectionNotifications (notifyError);
    }
    // notifyError holds only the latest failed notification. The integer division shows 1500 ms as
    // 1 s.
    return ::testing::AssertionFailure() << "the device's active channels were not " << inputs << " inputs and "
                                         << outputs << " outputs (-1: any) after " << timeoutMs / 1000
                                         << " s: " << describe (manager)
                                         << (notifyError.empty() ? "" : "; JACK's notifications: " + notifyError);
}

::testing::AssertionResult startRun (const std::function<void()>& click, ModalBoxRecorder& boxes,
                                     juce::AudioDeviceManager& manager, int timeoutMs)
{
    // A box left from before would be taken as the click's answer.
    if (!boxes.boxes().empty())
        return ::testing::AssertionFailure() << "boxes seen before Start: " << boxes.titles().joinIntoString (", ");

    const auto started = juce::Time::getMillisecondCounter();
    for (int attempt = 1;; ++attempt)
    {
        click();
        // No box but no playing device fails at once with no retry, since Start raised no refusal
        // to wait out.
        if (boxes.boxes().empty())
        {
            auto* device = manager.getCurrentAudioDevice();
            if (device != nullptr && device->isPlaying())
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "Start showed no box, yet no device plays: " << describe (manager);
        }

        // Only the first box is judged; later ones are cleared with it.
        const auto box = boxes.boxes()[0];
        // Measured after the click, so a refusal past the deadline fails with the box's own text.
        const bool timeLeft = juce::Time::getMillisecondCounter() - started < (juce::uint32)timeoutMs;
        if (box.title != "Error" || !refusedForTheDevice (box.message) || !timeLeft)
            return ::testing::AssertionFailure()
                   << "Start did not start a run (click " << attempt << ", after " << secondsSince (started)
                   << " s): box \"" << box.title << "\" says \"" << box.message << "\"; " << describe (manager);
        // Clearing makes the next click's box the first again, and it is why boxes keeps none of
        // the refused clicks.
        boxes.clear();
        runMessageLoopFor (kRetryPauseMs);
    }
}
} // namespace jackdevice
