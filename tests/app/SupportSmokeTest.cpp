/*
 * Exercises the shared test fixtures on their own, so a broken fixture fails here before the tests
 * that use it. TempHome must point HOME, XDG_CONFIG_HOME and JUCE's application data directory at
 * one temporary root and remove it on destruction. ModalBoxRecorder must capture an alert's title,
 * message, icon and button count. JackServer must start with two capture ports and let a JUCE
 * device open on it, with its outputs looped back.
 */
#include <gtest/gtest.h>

#include "support/JackDevice.h"
#include "support/JackServer.h"
#include "support/MessageLoop.h"
#include "support/ModalBoxRecorder.h"
#include "support/TempHome.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

// The shared fixtures themselves, so a broken fixture fails here first.
TEST (TestFixtures, TempHomeRedirectsAndCleansUp)
{
    // Declared outside the inner block so the path outlives TempHome, and its removal can be
    // checked after the destructor has run.
    std::string root;
    {
        TempHome home;
        root = home.path();
        EXPECT_EQ (std::string (getenv ("HOME")), root);
        EXPECT_EQ (std::string (getenv ("XDG_CONFIG_HOME")), root + "/.config");
        EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName(),
                   juce::String (root + "/.config"));
    }
    EXPECT_FALSE (std::filesystem::exists (root));
}

TEST (TestFixtures, ModalBoxRecorderDismissesAndRecords)
{
    ModalBoxRecorder recorder;
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Error", "Please enter a filename", {},
                                        {}, nullptr, nullptr);
    // No message loop runs between the call and this check, so the box is recorded by the time
    // showOkCancelBox returns.
    ASSERT_EQ (recorder.boxes().size(), 1u);
    EXPECT_EQ (recorder.boxes()[0].title, "Error");
    EXPECT_EQ (recorder.boxes()[0].message, "Please enter a filename");
    EXPECT_EQ (recorder.boxes()[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (recorder.boxes()[0].numButtons, 2);
}

TEST (TestFixtures, JackServerLoopsJuceDevicePortsBack)
{
    JackServer server;
    ASSERT_TRUE (server.isRunning()) << server.startError();
    EXPECT_EQ (server.ports ("system:capture_").size(), 2u);

    auto setup = juce::parseXML (JackServer::deviceSetupXml());
    ASSERT_NE (setup, nullptr);
    std::unique_ptr<juce::AudioDeviceManager> manager;
    juce::String error;
    ASSERT_TRUE (jackdevice::open (
        [&]() -> juce::AudioDeviceManager&
        {
            // Any manager from an earlier call is destroyed before the next is made, so two never
            // exist at once.
            manager = nullptr;
            manager = std::make_unique<juce::AudioDeviceManager>();
            error = manager->initialise (2, 2, setup.get(), false);
            return *manager;
        }))
        << error;
    EXPECT_TRUE (error.isEmpty()) << error;
    auto* device = manager->getCurrentAudioDevice();
    EXPECT_EQ ((int)device->getCurrentSampleRate(), 48000);

    const auto outs = server.ports (":out_1");
    ASSERT_FALSE (outs.empty());
    // A port name such as "client:out_1" gives "client", the text before its first ':'; loopback
    // then connects each out/in pair, two here.
    const std::string client = outs[0].substr (0, outs[0].find (':'));
    EXPECT_EQ (server.loopback (client), 2);
    manager->closeAudioDevice();
}
