// SPDX-License-Identifier: BSD-2-Clause
// The OpenGL service's window on Windows: a message-only window (so no broadcast waits for it)
// whose thread answers a message sent to it while it waits for work and between two tasks of a
// backlog that lasts until the message is answered; and a system-wide broadcast returns promptly
// while the service runs. Prints each time, with the broadcast's time before the service started
// as the baseline.
#include <Tarsil/Ogl/IOglTask.h>
#include <Tarsil/Ogl/OglManager.h>
#include <Tarsil/Ogl/RunOnOpenGLThread.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>

namespace {

using Clock = std::chrono::steady_clock;
constexpr long long limitMs = 500;

// Keeps the OpenGL thread busy until the message has been answered: each link queues the next
// one until `answered` is set, so the queue never runs dry while the message waits. A thread that
// answered messages only when idle would never answer it (SendMessageTimeout's 3 s run out). At
// namespace scope, because a last link may still run in the service's drain at exit.
std::atomic<bool> answered{false};
std::atomic<long> links{0};
constexpr long linksBeforeSending = 100;
HANDLE chainsRunning = nullptr;  // set once the chains have run linksBeforeSending links

class ChainTask : public Tarsil::Ogl::IOglTask {
public:
    ChainTask() : IOglTask(Tarsil::Ogl::OglCapability::Context, nullptr) {}

protected:
    void Run() override
    {
        if (++links == linksBeforeSending) {
            SetEvent(chainsRunning);
        }
        if (!answered.load()) {
            Tarsil::Ogl::OglManager::GetInstance().DoBackgroundTask(new ChainTask());
        }
    }
};

long long Since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Sends `message` with a 3 s timeout; the time it took, or -1 when it timed out or failed.
long long TimedSend(HWND to, UINT message)
{
    DWORD_PTR result = 0;
    const auto start = Clock::now();
    if (SendMessageTimeoutW(to, message, 0, 0, SMTO_BLOCK, 3000, &result) == 0) {
        return -1;
    }
    return Since(start);
}

bool Check(const char* what, long long ms)
{
    const bool ok = ms >= 0 && ms <= limitMs;
    std::fprintf(stderr, "%s: %lld ms (limit %lld) %s\n", what, ms, limitMs, ok ? "ok" : "FAIL");
    return ok;
}

}  // namespace

int main()
{
    try {
        const long long baseline = TimedSend(HWND_BROADCAST, WM_SETTINGCHANGE);
        std::fprintf(stderr, "broadcast before the service: %lld ms\n", baseline);

        HWND window = nullptr;
        Tarsil::Ogl::RunOnOpenGLThread([&] { window = WindowFromDC(wglGetCurrentDC()); });
        bool ok = window != nullptr;
        const bool messageOnly = ok && GetAncestor(window, GA_PARENT) != GetDesktopWindow();
        std::fprintf(stderr, "service window %p, message-only %d\n", static_cast<void*>(window), int(messageOnly));
        ok = ok && messageOnly;

        ok = Check("message to the waiting service", TimedSend(window, WM_NULL)) && ok;

        // Two chains of tasks keep the queue full until the message is answered between two of
        // them; it is sent once they are seen running.
        chainsRunning = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        for (int i = 0; i < 2; ++i) {
            Tarsil::Ogl::OglManager::GetInstance().DoBackgroundTask(new ChainTask());
        }
        if (WaitForSingleObject(chainsRunning, 3000) != WAIT_OBJECT_0) {
            std::fprintf(stderr, "the chains of tasks did not run\n");
            ok = false;
        }
        const long long busy = TimedSend(window, WM_NULL);
        answered = true;
        const long before = links.load();
        ok = Check("message to the service busy with a chain of tasks", busy) && ok;
        std::fprintf(stderr, "  tasks run before the answer: %ld (sent after %ld)\n", before, linksBeforeSending);
        // The links ahead of this task end the chains; one queued just after it runs in the drain at
        // exit.
        Tarsil::Ogl::RunOnOpenGLThread([] {});
        ok = Check("broadcast while the service runs", TimedSend(HWND_BROADCAST, WM_SETTINGCHANGE)) && ok;
        std::fprintf(stderr, "%s\n", ok ? "messages: PASS" : "messages: FAIL");
        return ok ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
}
