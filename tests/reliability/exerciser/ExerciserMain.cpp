// SPDX-License-Identifier: BSD-2-Clause
// The randomized exerciser: runs seeded sequences (Sequence.h) one after another and reports
// what it did. A sequence that breaks an invariant prints its seed, which reruns it:
//   exerciser --seed N --sequences 1
// Options: --seed N (first sequence's seed; default: a random one), --sequences N (at least this
// many; default 200), --seconds S (and keep going until S seconds have passed). Numbers are
// decimal; a bad one (or any other argument) is named with exit code 2.
#include "Sequence.h"
#include <cli/StrictOptions.h>

#include <D3D9Sim/Machine.h>

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace {

// Parses the options, then runs sequences with consecutive seeds on the main thread while a
// watchdog thread times each one. The main loop brackets every sequence with the watchdog's Start
// and Stop, which share the seed, start time and running flag with that thread under one mutex.
// Results are summed for a closing report. The process ends with 0 when the invariants held, 1 at
// the first broken one and 3 when a sequence overran its time.
struct Options {
    // Drawn whenever Options is constructed, before parsing; a --seed argument then replaces it.
    uint64_t seed = std::random_device{}();
    uint64_t sequences = 200;
    double seconds = 0;
};

// Ends the process when a sequence does not end within its time: it holds a deadlock.
class Watchdog {
public:
    Watchdog()
        : thread([this] {
              std::unique_lock<std::mutex> lock(mutex);
              while (!stopping) {
                  // Read with the mutex held, so the seed and start time belong to the same
                  // sequence. The wait below releases the mutex, which lets Start and Stop in.
                  if (running && std::chrono::steady_clock::now() - started > limit) {
                      std::printf("FAIL: the sequence of seed %llu did not end (deadlock?)\n", seed);
                      std::fflush(stdout);
                      // Leaves without running destructors or joining threads, which could block
                      // on the stuck sequence. Buffered output may be lost this way, hence the
                      // flush before it.
                      std::_Exit(3);
                  }
                  // Start does not notify, so the thread looks again about once a second: an
                  // overrun is noticed roughly 120 to 121 seconds after the start.
                  changed.wait_for(lock, std::chrono::seconds(1));
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            // Setting the flag under the mutex keeps the notification from falling between the
            // thread's check and its wait, which would delay the join by up to a second.
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }
    void Start(uint64_t sequenceSeed)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        seed = static_cast<unsigned long long>(sequenceSeed);
        started = std::chrono::steady_clock::now();
        running = true;
    }
    void Stop()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        running = false;
    }

private:
    static constexpr std::chrono::seconds limit{120};
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    bool running = false;
    unsigned long long seed = 0;
    std::chrono::steady_clock::time_point started;
    // Must stay the last member: members are initialised in declaration order, and the thread uses
    // the ones above as soon as it starts.
    std::thread thread;
};

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    CLI::App app{"Runs seeded random sequences of the library's calls and checks their invariants.", "exerciser"};
    testsupport::cli::AddNumber(app, "--seed", options.seed, "The first sequence's seed (default: a random one)", "N");
    testsupport::cli::AddNumber(
        app, "--sequences", options.sequences, "Run at least this many sequences (default 200)", "N");
    testsupport::cli::AddNumber(
        app, "--seconds", options.seconds, "And keep going until this many seconds have passed", "S");
    // A negative result means that the run goes on; zero or more is the exit code to end with.
    if (const int exitCode = testsupport::cli::ParseCommandLine(app, argc, argv); exitCode >= 0)
        return exitCode;
    // Printed and flushed before any sequence runs, so that the seed is known even if the process
    // dies midway.
    std::printf("exerciser: seed %llu\n", static_cast<unsigned long long>(options.seed));
    std::fflush(stdout);
    const size_t operations = exerciser::LearnOperations();

    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    Watchdog watchdog;
    uint64_t sequences = 0, threads = 0, steps = 0, errors = 0, faults = 0, losses = 0, transfers = 0,
             transfersFailed = 0;
    unsigned mostThreads = 0, fewestThreads = 8;
    // Both minimums must be met. With the defaults, 200 sequences and 0 seconds, the count alone
    // decides. Time is checked only between sequences, so the last one may run past it.
    while (sequences < options.sequences || elapsed() < options.seconds) {
        // With --seed 10 the third sequence gets seed 12, and rerunning that one alone needs
        // --seed 12 --sequences 1.
        const uint64_t seed = options.seed + sequences;
        watchdog.Start(seed);
        const exerciser::SequenceResult result = exerciser::RunSequence(seed);
        watchdog.Stop();
        ++sequences;
        threads += result.threads;
        steps += result.steps;
        errors += result.errors;
        faults += result.faults;
        losses += result.losses;
        transfers += result.transfers;
        transfersFailed += result.transfersFailed;
        mostThreads = std::max(mostThreads, result.threads);
        fewestThreads = std::min(fewestThreads, result.threads);
        // The first failing sequence ends the run, so the totals below are printed only on a pass.
        if (!result.violations.empty()) {
            std::printf(
                "FAIL: the sequence of seed %llu (%u threads) broke an invariant:\n",
                static_cast<unsigned long long>(seed), result.threads);
            for (const std::string& violation : result.violations)
                std::printf("  %s\n", violation.c_str());
            std::printf("rerun: %s --seed %llu --sequences 1\n", argv[0], static_cast<unsigned long long>(seed));
            return 1;
        }
    }
    std::printf(
        "exerciser: %llu sequences (seeds %llu to %llu), %u to %u threads (%llu in all), %llu steps, %llu errors "
        "raised, %llu faults injected over %zu platform operations, %llu device losses, %llu bridge transfers (%llu "
        "refused), %.1f s\nPASS\n",
        static_cast<unsigned long long>(sequences), static_cast<unsigned long long>(options.seed),
        static_cast<unsigned long long>(options.seed + sequences - 1), fewestThreads, mostThreads,
        static_cast<unsigned long long>(threads), static_cast<unsigned long long>(steps),
        static_cast<unsigned long long>(errors), static_cast<unsigned long long>(faults), operations,
        static_cast<unsigned long long>(losses), static_cast<unsigned long long>(transfers),
        static_cast<unsigned long long>(transfersFailed), elapsed());
    return 0;
}
