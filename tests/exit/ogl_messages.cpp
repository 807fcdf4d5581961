// The OpenGL service's window on Windows: a message-only window (so no broadcast waits for it)
// whose thread answers a message sent to it while it waits for work and between two tasks of a
// long backlog; and a system-wide broadcast returns promptly while the service runs. Prints each
// time, with the broadcast's time before the service started as the baseline.
#include <Tarsil/Ogl/IOglTask.h>
#include <Tarsil/Ogl/OglManager.h>
#include <Tarsil/Ogl/RunOnOpenGLThread.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <exception>

namespace {

using Clock = std::chrono::steady_clock;
constexpr long long limitMs = 500;

class SleepTask : public Tarsil::Ogl::IOglTask {
public:
    SleepTask() : IOglTask(Tarsil::Ogl::OglCapability::Context, nullptr) {}

protected:
    void Run() override { Sleep(5); }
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

        // About 2 s of 5 ms tasks: the message is answered between two of them.
        boost::intrusive_ptr<Tarsil::Ogl::IOglTask> last;
        for (int i = 0; i < 400; ++i) {
            last = new SleepTask();
            Tarsil::Ogl::OglManager::GetInstance().DoBackgroundTask(last);
        }
        ok = Check("message to the service busy with 400 tasks", TimedSend(window, WM_NULL)) && ok;
        last->WaitForComplete();

        ok = Check("broadcast while the service runs", TimedSend(HWND_BROADCAST, WM_SETTINGCHANGE)) && ok;
        std::fprintf(stderr, "%s\n", ok ? "messages: PASS" : "messages: FAIL");
        return ok ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
}
