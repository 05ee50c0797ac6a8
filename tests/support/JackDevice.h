#pragma once

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <string>

class ModalBoxRecorder;

// The JACK device of a test, opened, awaited and started as the program does,
// on a machine that may be loaded and shared with other JACK users. A server
// slow to answer, or JUCE's fixed client names ("JUCEJack", "JuceJackDummy")
// in use by a JUCE program on another server at that moment, make an open
// fail now and then, and JACK's notifications come late. Each call retries
// or waits within a deadline and, when it gives up, says what it saw.
namespace jackdevice
{
// Generous enough for a sanitizer build on a loaded machine.
constexpr int kOpenTimeoutMs = 120000;
constexpr int kNotificationTimeoutMs = 60000;

// The manager's device type, device, its state, channels and last error, and
// the JACK devices it lists: for a failure's message.
std::string describe (juce::AudioDeviceManager& manager);

// Calls build until the device manager that it returns has an open JACK
// device. build makes anew whatever holds the manager (a main component, a
// window), so that every attempt opens the device as a start does.
::testing::AssertionResult open (const std::function<juce::AudioDeviceManager&()>& build,
                                 int timeoutMs = kOpenTimeoutMs);

// Runs the message loop until the current device has inputs and outputs
// active channels (-1: any number), as JACK reports its connections. A device
// that keeps a count JACK has moved past is made to count again every few
// seconds (JackServer::sendConnectionNotifications).
::testing::AssertionResult waitForActiveChannels (juce::AudioDeviceManager& manager, int inputs, int outputs,
                                                  int timeoutMs = kNotificationTimeoutMs);

// Clicks Start until a run starts: the click shows no box and the device
// plays. A refusal that names the device or its channels (which JACK may not
// have settled yet) is clicked again until timeoutMs; any other box, or the
// deadline, fails with the box's text and the device's state. click must act
// at once (the component's buttonClicked, not an asynchronous triggerClick):
// its box is looked for when it returns. boxes must hold no box at the call;
// it keeps none of the refused clicks.
::testing::AssertionResult startRun (const std::function<void()>& click, ModalBoxRecorder& boxes,
                                     juce::AudioDeviceManager& manager, int timeoutMs = kOpenTimeoutMs);
} // namespace jackdevice
