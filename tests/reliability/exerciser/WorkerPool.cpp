// SPDX-License-Identifier: BSD-2-Clause
#include "WorkerPool.h"

namespace exerciser {

// Runs rounds of jobs on a fixed set of threads: RunRound publishes the list and raises
// roundNumber under the mutex, each Loop runs the job at its own index, and the last to finish
// wakes the caller.
WorkerPool::WorkerPool(unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        threads.emplace_back([this, i] { Loop(i); });
}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (auto& thread : threads)
        thread.join();
}

void WorkerPool::RunRound(const std::vector<std::function<void()>>& jobs)
{
    std::unique_lock<std::mutex> lock(mutex);
    round = &jobs;
    // Threads without a job count too: with 8 threads and 3 jobs, all 8 must check in.
    running = static_cast<unsigned>(threads.size());
    ++roundNumber;
    wake.notify_all();
    done.wait(lock, [this] { return running == 0; });
    round = nullptr;
}

void WorkerPool::Loop(unsigned index)
{
    unsigned long long seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return stopping || roundNumber != seen; });
        if (stopping)
            return;
        seen = roundNumber;
        const std::function<void()>* job = index < round->size() ? &(*round)[index] : nullptr;
        // Unlocked so that jobs overlap; the list outlives them because RunRound waits for running
        // to reach 0.
        lock.unlock();
        if (job)
            (*job)();
        lock.lock();
        if (--running == 0)
            done.notify_all();
    }
}

}  // namespace exerciser
