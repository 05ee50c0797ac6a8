#pragma once

#include <jack/jack.h>

#include <cstdint>
#include <string>
#include <vector>

// A private JACK server with the dummy driver, started for one test and
// stopped (and its /dev/shm files removed) when the object goes.
//
// Every JACK client of the test program (JUCE's JACK device included) reaches
// this program's own server and no other: JACK_DEFAULT_SERVER names it from
// the program's start on, so a user's own server is never used, and without a
// JackServer there is no JACK device at all. One JackServer at a time runs in
// a program, and one at a time on the machine (see acquireTestLock).
//
// The device of a test must be closed before its server stops: the destructor
// fails the test when a client other than this fixture's still has ports.
class JackServer
{
public:
    struct Options
    {
        int sampleRate = 48000;
        int period = 256;
        int captureChannels = 2;
        int playbackChannels = 2;
        int lockWaitSeconds = 300; // for the machine-wide test lock
    };

    JackServer();
    explicit JackServer (Options options);
    ~JackServer();

    JackServer (const JackServer&) = delete;
    JackServer& operator= (const JackServer&) = delete;

    bool isRunning() const;
    // Why the server is not running after the constructor: empty when it runs.
    const std::string& startError() const { return error; }
    const std::string& name() const { return serverName; }
    const Options& options() const { return opts; }

    // Ends the server at once (SIGKILL), as a crash would.
    void kill();

    // Opens a JACK client of this name on the server that JACK_DEFAULT_SERVER
    // names, as another program would: a refused open (a loaded server
    // answers late) is tried again for at most timeoutMs. nullptr when it
    // gives up, with error saying why.
    static jack_client_t* openClient (const std::string& name, std::string& error, int timeoutMs = 60000);

    // Full port names ("client:port") that contain pattern.
    std::vector<std::string> ports (const std::string& pattern = {}) const;
    bool connect (const std::string& source, const std::string& destination) const;

    // Removes every connection of the port ("client:port"), as a patchbay
    // program does. Returns how many it removed, or -1 when the port does not
    // exist or one would not go.
    int disconnectAll (const std::string& port) const;

    // JACK's freewheel mode, on or off: the server runs its graph as fast as
    // the machine allows, with no driver and no deadline, so a run is never
    // late and no dropout is reported. Enter it once the device is open and
    // connected: JUCE's JACK device opened in freewheel sees no recording
    // channels. Returns whether the server took the request.
    bool setFreewheel (bool on) const;

    // The server in freewheel mode while it lives (see setFreewheel), for a
    // run whose data a test checks whole: the dummy driver reports dropouts of
    // a few microseconds even on an idle machine, and a loaded one misses
    // whole periods.
    class Freewheel
    {
    public:
        explicit Freewheel (const JackServer& s) : server (s), on (s.setFreewheel (true)) {}
        ~Freewheel()
        {
            if (on)
                server.setFreewheel (false);
        }
        Freewheel (const Freewheel&) = delete;
        Freewheel& operator= (const Freewheel&) = delete;

        bool isOn() const { return on; }

    private:
        const JackServer& server;
        const bool on;
    };

    // Whether the port ("client:port") has a connection in the graph that the
    // server runs now.
    bool isConnected (const std::string& port) const;

    // The frame at which the server's current cycle began
    // (jack_last_frame_time): it moves only as cycles run. JACK shows a new
    // connection to its readers from the next cycle on.
    uint32_t cycleFrame() const;

    // Makes and undoes a connection between two of the server's own ports,
    // so that every client gets JACK's connection notifications and nothing
    // else changes. JUCE's JACK device counts its connected ports again on
    // each one: one it handled before JACK's next cycle counted the graph
    // that ran before, and keeps that count until the next notification.
    // Reaches the server that JACK_DEFAULT_SERVER names; false with error
    // set when it could not.
    static bool sendConnectionNotifications (std::string& error);

    // Waits until a port whose name contains pattern exists.
    bool waitForPort (const std::string& pattern, int timeoutMs = 30000) const;

    // The server's frame clock (jack_frame_time): how far it has played,
    // however slow the machine. 0 when it does not run.
    uint32_t frameTime() const;

    // The lock that orders the servers of all test programs that share
    // /dev/shm, of every user.
    static constexpr const char* testLockPath = "/dev/shm/tolvane-jack-test.lock";

    // Takes the lock at path, waiting at most waitSeconds. Returns its
    // descriptor (closing it releases the lock), or -1 with error set.
    static int takeTestLock (const std::string& path, int waitSeconds, std::string& error);

    // The "audioSettings" text that selects this server's JACK device.
    static std::string deviceSetupXml();

    // Connects client:out_N to client:in_N for every N both exist for
    // (JUCE's JACK device names its ports that way). Returns the pairs made.
    int loopback (const std::string& clientName) const;

private:
    bool start();
    void stop (int signal);
    bool openControlClient() const;
    void closeControlClient() const;

    Options opts;
    std::string serverName;
    std::string logPath;
    std::string error;
    int pid = -1;
    bool diedUnclean = false; // ended by SIGKILL: its registry slot must be freed
    bool onlyServerOfProgram = false;
    int testLock = -1;
    int olderTestLock = -1;
    // The fixture's own client, with a name of its own on the whole machine.
    mutable jack_client_t* control = nullptr;
};
