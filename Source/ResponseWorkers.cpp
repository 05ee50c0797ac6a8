/*
 * Runs per-pair work on several threads. pairCount gives the number of pairs and
 * responseWorkerCount how many workers to use. forEachPair hands pair indices, one at a time, from
 * a shared atomic counter to worker 0 on the calling thread and to started threads 1 and up.
 * WorkerArrays keeps one set of buffers for each worker index.
 */
#include "ResponseWorkers.h"

#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "FailureCountdown.h"
#include "MeasureMemory.h"

namespace
{
// Counted down by every thread start of every forEachPair.
FailureCountdown threadRefusal;
} // namespace

int64_t pairCount (const RecordedRun& run)
{
    // Multiplied in 64 bits so that large channel counts cannot overflow int; zero when either
    // count is zero or negative.
    return run.numPlayChan > 0 && run.numRecChan > 0 ? (int64_t)run.numPlayChan * run.numRecChan : 0;
}

int responseWorkerCount (int64_t numPairs)
{
    const int64_t cores = (int64_t)std::thread::hardware_concurrency();
    const int64_t n = cores < numPairs ? cores : numPairs;
    // hardware_concurrency may report 0. For example, 8 cores and 3 pairs give 3, while 0 cores or
    // 0 pairs give 1.
    return n > 1 ? (int)n : 1;
}

bool forEachPair (int64_t numPairs, int numWorkers, const std::function<bool (int worker, int64_t pair)>& work)
{
    std::atomic<int64_t> nextPair{0};
    std::atomic<bool> failed{false};

    const auto runWorker = [&] (int worker)
    {
        // After any failure no worker takes a new pair, but pairs already in work still finish.
        while (!failed.load())
        {
            const int64_t pair = nextPair.fetch_add (1);

            if (pair >= numPairs)
                return;

            if (!work (worker, pair))
                failed.store (true);
        }
    };

    std::vector<std::thread> threads;

    for (int w = 1; w < numWorkers; ++w)
    {
        // A refused thread (std::thread reports one by throwing) leaves its pairs to the threads already running.
        try
        {
            // The test hook stands in for the system's refusal, so that it takes the same path.
            if (threadRefusal.fails())
                throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again));
            threads.emplace_back (runWorker, w);
        }
        catch (...)
        {
            // No further starts are tried once one is refused; the threads already running and
            // worker 0 share every pair.
            break;
        }
    }

    runWorker (0);

    for (auto& t : threads)
        t.join();

    return !failed.load();
}

void forEachPairRefuseThread (int n)
{
    threadRefusal.arm (n);
}

bool forEachPairRefusalPending()
{
    return threadRefusal.pending();
}

namespace
{
int clampedWorkerCount (int64_t numPairs, int numWorkers)
{
    const int64_t most = numPairs > 1 ? numPairs : 1;
    // For example, 0 pairs and 4 workers give 1, 3 pairs and 8 workers give 3, and 0 workers give
    // 1.
    return numWorkers < 1 ? 1 : (numWorkers > most ? (int)most : numWorkers);
}
} // namespace

WorkerArrays::WorkerArrays (int64_t numPairs, int numWorkers)
    : count (clampedWorkerCount (numPairs, numWorkers)), workers ((size_t)count)
{
}

WorkerArrays::~WorkerArrays()
{
    for (auto& w : workers)
    {
        std::free (w.window);
        std::free (w.signal);
        std::free (w.scratch);
    }
}

bool WorkerArrays::allocate (uint64_t windowLen, uint64_t signalLen, const block_filter* filter)
{
    const uint64_t scratchLen = filter != nullptr ? (uint64_t)block_filter_scratch_floats (filter) : 1;

    for (auto& w : workers)
    {
        w.window = measureAlloc<int16_t> (windowLen);
        // Each buffer is requested only if the one before it was obtained, so allocate returns
        // false at the first worker left without scratch.
        w.signal = w.window != nullptr ? measureAlloc<float> (signalLen) : nullptr;
        w.scratch = w.signal != nullptr ? measureAlloc<float> (scratchLen) : nullptr;

        if (w.scratch == nullptr)
            return false;
    }

    return true;
}
