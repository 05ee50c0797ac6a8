/*
 * Runs a whole measurement on a live JACK server with the program's outputs looped back into its
 * inputs, once with a sweep and once with MLS, and checks the four impulse-response files written.
 * Each case builds the component on the server, wires the loopback, waits until the device counts
 * two inputs and two outputs, switches freewheel on, starts the run and waits for the "Impulse
 * response written" box. Each file must be mono and of the expected length; the direct pairs must
 * reach 1 at frame 256 and the crossed pairs stay near silence.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MeasureComponentTest.h"
#include "support/MessageLoop.h"
#include "support/WavReadBack.h"

namespace
{
class ComputeOnJack : public MeasureComponentTest
{
};
} // namespace

// Outputs looped back to the inputs of the same number on a real JACK server,
// which adds exactly one period: every direct pair gives 1 at lag 256, every
// crossed pair silence.
TEST_F (ComputeOnJack, LoopBackGivesUnitImpulseAtOnePeriod)
{
    auto& server = startJackServer();
    ASSERT_TRUE (server.isRunning()) << server.startError();
    const auto out = folder.getChildFile ("out");
    out.createDirectory();

    struct Case
    {
        const char* type;
        // The number of frames each written file must hold.
        size_t responseLen;
    };

    // At 48 kHz the 0.5 s sweep is 24000 frames and the 0.2 s gap 9600; 13 MLS bits give 2^13 - 1
    // = 8191.
    for (const Case c : {Case{"Sweep", 24000 + 9600}, Case{"MLS", 8191}})
    {
        // Normalising and cropping are off, so the files' length and level come from the
        // measurement alone.
        ASSERT_TRUE (buildOnJack ({{"numPlayChan", "2"},
                                   {"numRecChan", "2"},
                                   {"type", c.type},
                                   {"sweepTime", "0.5"},
                                   {"gapDelay", "0.2"},
                                   {"initDelay", "0"},
                                   {"ampDb", "-6"},
                                   {"mlsBits", "13"},
                                   {"numReps", "3"},
                                   {"file", "ir"},
                                   {"dir", out.getFullPathName()},
                                   {"fmt", "WAV 32-bit float"},
                                   {"outFileFmt", "2"},
                                   {"normalize", "0"},
                                   {"autoCrop", "0"},
                                   {"audioSettings", JackServer::deviceSetupXml()}}))
            << c.type;
        auto& manager = peer().deviceManager();

        const auto outs = server.ports (":out_1");
        ASSERT_FALSE (outs.empty()) << c.type;
        // The client name is the part of the port name before ':'; both of its outputs must be
        // looped back.
        ASSERT_EQ (server.loopback (outs[0].substr (0, outs[0].find (':'))), 2) << c.type;
        // The device learns of the new connections from the message loop, so its counts lag behind
        // the wiring.
        ASSERT_TRUE (jackdevice::waitForActiveChannels (manager, 2, 2)) << c.type;

        // Freewheel: every period of the run on time however loaded the
        // machine, so that the loop carries the run's data whole.
        const JackServer::Freewheel freewheel (server);
        // Held for the rest of this case.
        ASSERT_TRUE (freewheel.isOn()) << c.type;
        ModalBoxRecorder recorder;
        ASSERT_TRUE (jackdevice::startRun (
            [&] { component->buttonClicked (harness::findChildAs<juce::Button> (*component, "startButton")); },
            recorder, manager))
            << c.type;
        // The run must be under way before the wait for its result box.
        ASSERT_TRUE (peer().state().measuring) << c.type;
        ASSERT_TRUE (runMessageLoopUntil ([&] { return !recorder.boxes().empty(); }, 120000)) << c.type;
        ASSERT_EQ (recorder.boxes()[0].title, "Impulse response written") << c.type;

        // Equal letters name a direct pair, different letters a crossed one.
        for (const auto& [name, direct] : {std::pair{"ir_LL.wav", true}, std::pair{"ir_LR.wav", false},
                                           std::pair{"ir_RL.wav", false}, std::pair{"ir_RR.wav", true}})
        {
            const auto w = readWavBack (out.getChildFile (name));
            ASSERT_TRUE (w.ok) << c.type << " " << name;
            ASSERT_EQ (w.info.channels, 1) << c.type << " " << name;
            // Every file holds the full response length, whichever pair it belongs to.
            ASSERT_EQ ((size_t)w.info.frames, c.responseLen) << c.type << " " << name;

            if (direct)
            {
                EXPECT_EQ (w.peakFrame (0), 256) << c.type << " " << name;
                EXPECT_NEAR (w.at (256, 0), 1.0f, 0.01f) << c.type << " " << name;
            }
            else
            {
                // Read at the frame peakFrame reports, which must be almost zero for a crossed
                // pair.
                EXPECT_LT (std::fabs (w.at (w.peakFrame (0), 0)), 1.0e-4f) << c.type << " " << name;
            }
        }
    }
}
