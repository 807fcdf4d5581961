// SPDX-License-Identifier: BSD-2-Clause
// A data race made on purpose in this project's code while Mesa draws: two threads write the
// first row of one locked frame's luma plane with nothing ordering them, while the OpenGL thread
// moves frames through the bridge. Built in the ThreadSanitizer build only. Its CTest entry
// passes when ThreadSanitizer reports the race in WritePixelsWithoutSynchronisation, both
// accesses named: the Mesa settings and the suppressions that the other tests of that build run
// with must leave races of ours visible.
#include <ogl/OnGL.h>

#include <D3D9Core/ConnectD3D92OpenGL.h>
#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>

#include <Tarsil/Ogl/Frame.h>
#include <Tarsil/Ogl/ShaderStorage.h>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <thread>

using Tarsil::PixFmt;
using Tarsil::Conf::FrameInfo;
using Tarsil::Proc::DataVideoD3D9;
using Tarsil::Proc::IDataVideo;
using testsupport::ogl::OnGL;

namespace {

// A one-way signal between two threads that ThreadSanitizer does not see: a relaxed atomic and raw
// futex calls through syscall(), which it does not intercept (it does intercept semaphores, pipes
// and condition variables, and orders their two sides). Waiting records no event, so a thread
// waiting here keeps its last accesses in ThreadSanitizer's bounded per-thread history however
// long it waits; a thread that spins (yield and load) overruns that history when the machine is
// loaded, and the report then shows its access as "[failed to restore the stack]".
class UnseenSignal {
public:
    void Set()
    {
        state.store(1, std::memory_order_relaxed);
        syscall(SYS_futex, &state, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }

    // False when the signal was not set within about a minute: the other side failed.
    bool Wait()
    {
        const timespec second{1, 0};
        for (int i = 0; i < 60 && state.load(std::memory_order_relaxed) == 0; ++i)
            syscall(SYS_futex, &state, FUTEX_WAIT_PRIVATE, 0, &second, nullptr, 0);
        return state.load(std::memory_order_relaxed) != 0;
    }

private:
    static_assert(sizeof(std::atomic<int>) == sizeof(int), "the futex word is the atomic's int");
    std::atomic<int> state{0};
};

// Writes `value` over one row of pixels, four luma samples a store; run by two threads on the
// same row, the first writer's run before the second's, with nothing that ThreadSanitizer sees
// ordering them. The first writer stays alive until the second has written (the accesses of a
// finished thread may be taken for ordered before a later thread's), and stores of four bytes
// keep every store of the first writer in ThreadSanitizer's shadow memory (it keeps at most four
// accesses per eight bytes), so that the race is reported on every run, both writes named.
UnseenSignal firstWrote;
UnseenSignal secondWrote;

__attribute__((noinline)) void WritePixelsWithoutSynchronisation(
    std::uint32_t* row, unsigned words, std::uint32_t value)
{
    for (unsigned x = 0; x < words; ++x)
        row[x] = value;
}

void FirstWriter(std::uint32_t* row, unsigned words)
{
    WritePixelsWithoutSynchronisation(row, words, 0x10101010u);
    firstWrote.Set();
    secondWrote.Wait();
}

void SecondWriter(std::uint32_t* row, unsigned words)
{
    if (firstWrote.Wait())
        WritePixelsWithoutSynchronisation(row, words, 0xEBEBEBEBu);
    secondWrote.Set();
}

int Run()
{
    const char* threads = std::getenv("LP_NUM_THREADS");
    if (threads == nullptr || std::strcmp(threads, "0") != 0) {
        std::fprintf(stderr, "deliberate_race: run with the tsan test preset's environment (LP_NUM_THREADS=0)\n");
        return 2;
    }
    const auto device = Tarsil::Proc::OpenDeviceD3D9(0);
    Tarsil::Proc::ConnectD3D92OpenGL* const bridge = device->GetConnection();
    if (bridge == nullptr) {
        std::fprintf(stderr, "deliberate_race: no bridge on the default machine\n");
        return 2;
    }
    const FrameInfo info{640, 360, 1, 1};
    const auto frame = device->CreateDataVideoD3D9(PixFmt::NV12, info);
    const auto other = device->CreateDataVideoD3D9(PixFmt::NV12, info);
    std::unique_ptr<Tarsil::Ogl::ShaderStorage> shaders;
    boost::intrusive_ptr<Tarsil::Ogl::Frame> target;
    OnGL([&] {
        shaders = std::make_unique<Tarsil::Ogl::ShaderStorage>();
        target = Tarsil::Ogl::Frame::Create();
        target->Allocate(PixFmt::RGB24, info.width, info.height);
    });
    const auto transfer = [&](const boost::intrusive_ptr<DataVideoD3D9>& source) {
        OnGL([&] { bridge->MoveData2OGL(source->GetSurface(), target, *shaders); });
    };
    transfer(other);
    {
        const DataVideoD3D9::AutoLock lock(*frame, 0);
        const auto luma = static_cast<IDataVideo&>(*frame).GetPlane(0);
        // The plane's rows start at the surface's pitch alignment: at least four bytes.
        auto* const row = reinterpret_cast<std::uint32_t*>(luma.row(0));
        const auto words = static_cast<unsigned>(luma.rowBytes() / 4);
        std::thread first(FirstWriter, row, words);
        std::thread second(SecondWriter, row, words);
        // The OpenGL thread draws while the two write.
        std::exception_ptr failed;
        try {
            transfer(other);
        } catch (...) {
            failed = std::current_exception();
        }
        first.join();
        second.join();
        if (failed)
            std::rethrow_exception(failed);
    }
    transfer(frame);
    OnGL([&] {
        target.reset();
        shaders.reset();
    });
    std::fprintf(stderr, "deliberate_race: finished without a report\n");
    return 0;
}

}  // namespace

int main()
{
    try {
        return Run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "deliberate_race: %s\n", error.what());
        return 1;
    }
}
