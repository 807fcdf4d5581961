// SPDX-License-Identifier: BSD-2-Clause
// Threads that live for the whole run and take one job each per round. The library's call stacks
// are symbolised with state kept per thread, so a thread made anew for each sequence would pay
// for reading the debug information again at its first error.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace exerciser {

class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs jobs[i] on thread i (at most as many jobs as threads), all at once, and returns when
    // every job has ended.
    void RunRound(const std::vector<std::function<void()>>& jobs);

private:
    void Loop(unsigned index);

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    const std::vector<std::function<void()>>* round = nullptr;
    unsigned long long roundNumber = 0;
    unsigned running = 0;
    bool stopping = false;
    std::vector<std::thread> threads;
};

}  // namespace exerciser
