// SPDX-License-Identifier: BSD-2-Clause
#include "WorkerPlatform.h"

#include "OglErrors.h"

#include <windows.h>

namespace Tarsil::Ogl::Details {
namespace {

// The wake-up is an auto-reset event, waited for together with the thread's message queue, so
// that messages sent to the thread's window (and to any window of the thread) are answered
// while it waits for work, and between tasks.
class WindowsWorkerPlatform : public WorkerPlatform {
public:
    WindowsWorkerPlatform() : event(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    {
        if (event == nullptr) {
            TARSIL_OGL_THROW("CreateEventW failed: " << GetLastError());
        }
    }

    ~WindowsWorkerPlatform() override
    {
        if (thread != nullptr) {
            CloseHandle(thread);
        }
        CloseHandle(event);
    }

    void Enter() override
    {
        // A real handle of the thread (GetCurrentThread gives a pseudo-handle): signalled once
        // the thread has ended, however it ended.
        HANDLE self = nullptr;
        if (!DuplicateHandle(
                GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, SYNCHRONIZE, FALSE, 0)) {
            TARSIL_OGL_THROW("DuplicateHandle of the OpenGL thread failed: " << GetLastError());
        }
        thread = self;
        // The thread runs this module's code and cannot be waited for from the module's detach
        // (under the loader lock the thread cannot end). So the module stays loaded until the
        // process exits, when Windows has ended the thread before detaching the module.
        HMODULE module = nullptr;
        GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
            reinterpret_cast<LPCWSTR>(&WorkerPlatform::Create), &module);
    }

    bool HasEnded() const noexcept override
    {
        return thread != nullptr && WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    }

    void Wake() noexcept override { SetEvent(event); }

    void Wait() noexcept override
    {
        for (;;) {
            ServeMessages();
            const DWORD woke = MsgWaitForMultipleObjectsEx(1, &event, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            if (woke == WAIT_OBJECT_0) {
                return;
            }
            if (woke != WAIT_OBJECT_0 + 1) {
                // Cannot wait for messages: wait for work alone; messages are served between tasks.
                WaitForSingleObject(event, INFINITE);
                return;
            }
        }
    }

    void ServeMessages() noexcept override
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
    }

private:
    const HANDLE event;
    HANDLE thread = nullptr;  // written by Enter before the thread reports its start
};

}  // namespace

std::unique_ptr<WorkerPlatform> WorkerPlatform::Create()
{
    return std::make_unique<WindowsWorkerPlatform>();
}

}  // namespace Tarsil::Ogl::Details
