/*
 * Runs a JACK client whose process callback counts cycles and, on request, sleeps through one
 * cycle. The test thread and JACK's process thread share three atomics. stallMs carries a request
 * in, while stallsDone and cyclesDone report back. The waiting methods poll those counters every
 * millisecond until a deadline.
 */
#include "support/StallingJackClient.h"

#include "support/JackServer.h"

#include <chrono>
#include <random>
#include <thread>

#include <unistd.h>

StallingJackClient::StallingJackClient (const std::string& name)
{
    // The process id plus a random number below 100000 keeps names apart between test programs,
    // e.g. "tolvane_staller_4242_1234".
    const std::string uniqueName =
        "tolvane_staller_" + std::to_string (getpid()) + "_" + std::to_string (std::random_device{}() % 100000);
    client = JackServer::openClient (name.empty() ? uniqueName : name, error);
    if (client == nullptr)
        return;

    jack_set_process_callback (client, process, this);
    // The callback is set before activation, as JACK requires. A failed activation leaves active
    // false, so both wait methods then return false at once.
    active = jack_activate (client) == 0;
}

StallingJackClient::~StallingJackClient()
{
    if (client == nullptr)
        return;

    if (active)
        jack_deactivate (client);
    jack_client_close (client);
}

bool StallingJackClient::stallOnce (int milliseconds, int timeoutMs)
{
    if (!active)
        return false;

    // The counter is read before the request is stored, so any later increase belongs to this
    // request.
    const int before = stallsDone.load();
    stallMs.store (milliseconds);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (stallsDone.load() == before)
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            // Withdraws the request, so a callback that has not yet run does not stall after the
            // caller gave up.
            stallMs.store (0);
            return false;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

bool StallingJackClient::waitForCycles (int cycles, int timeoutMs)
{
    if (!active)
        return false;

    const int target = cyclesDone.load() + cycles;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (cyclesDone.load() < target)
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

int StallingJackClient::process (jack_nframes_t, void* arg)
{
    auto& self = *static_cast<StallingJackClient*> (arg);
    ++self.cyclesDone;

    // Sleeping here is the point: this client is the overloaded one.
    if (const int ms = self.stallMs.exchange (0); ms > 0)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (ms));
        // Counted after the sleep, so stallOnce returns only once the stall has ended.
        ++self.stallsDone;
    }
    return 0;
}
