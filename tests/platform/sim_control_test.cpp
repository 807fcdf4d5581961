// SPDX-License-Identifier: BSD-2-Clause
// The simulated machine's control API: fault injection, the call trace, live counts and Reset,
// observed through the Win32 calls that honour them.
#include <D3D9Sim/Machine.h>
#include <windows.h>

#include <sim/SimTest.h>
#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <set>
#include <thread>

namespace {

// Counts operator new calls in this process, to show that a path does not allocate.
std::atomic<long> newCalls{0};

// True when the simulated WindowFromPoint finds a window at the origin. Each use is a real
// simulated call: it advances the count of an armed fault and, with tracing on, adds a record to
// the trace. On the default machine the desktop window covers the origin, so false there means
// that a fault fired.
bool WindowFound()
{
    return WindowFromPoint(POINT{0, 0}) != nullptr;
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Replacing operator new is enough: a path that allocates through the standard library does so
// through it. The replacement keeps its own storage scheme (malloc) for every form it replaces.
void* operator new(size_t size)
{
    // Counted before the allocation is tried, so a failing attempt counts as well.
    ++newCalls;
    // malloc(0) may return null, which would look like exhausted memory here; asking for one byte
    // keeps a zero-size new non-null.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, std::align_val_t align)
{
    ++newCalls;
    size_t a = static_cast<size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 20 bytes at alignment 16 become (20 + 15) / 16 * 16 = 32.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
// The nothrow forms report failure by passing malloc's or aligned_alloc's null straight on.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    ++newCalls;
    return std::malloc(size ? size : 1);
}
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    ++newCalls;
    size_t a = static_cast<size_t>(align);
    return std::aligned_alloc(a, (size + a - 1) / a * a);
}
// The array forms forward to the single-object ones and do not count themselves, so one array
// allocation adds one to the counter, not two.
void* operator new[](size_t size)
{
    return operator new(size);
}
void* operator new[](size_t size, std::align_val_t align)
{
    return operator new(size, align);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t& tag) noexcept
{
    return operator new(size, align, tag);
}
// Memory from malloc and from aligned_alloc is released by the same free, so every delete form can
// ignore the size, alignment and nothrow tag it is given. A change of allocator in one of the new
// forms has to be matched in all of these.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

using SimControl = testsupport::sim::SimTest;

struct FaultCase {
    const char* name;
    // The number after the operation picks the failing call, counted from the injection: 1 is the
    // next call, 3 the third, and 0 makes every call fail.
    std::vector<sim::Fault> faults;
    unsigned callsBefore;       // calls made before the faults are injected
    std::vector<bool> outcome;  // for each call after injection: true = it succeeds
};

class FaultSchedule : public testsupport::sim::SimTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultSchedule, FailsExactlyTheChosenCalls)
{
    const FaultCase& c = GetParam();
    // These calls must succeed and must not advance the schedule: the faults are injected only
    // after them.
    for (unsigned i = 0; i < c.callsBefore; ++i)
        ASSERT_TRUE(WindowFound());
    for (const sim::Fault& fault : c.faults)
        sim::InjectFault(fault);
    // All results are collected before the comparison, so a failure prints the whole pattern and
    // not just the first wrong call. The length of the expected outcome decides how many calls are
    // made.
    std::vector<bool> outcome;
    for (size_t i = 0; i < c.outcome.size(); ++i)
        outcome.push_back(WindowFound());
    EXPECT_EQ(outcome, c.outcome);
}

// In countsFromInjection three calls pass first, then fault 2 fails the second call after the
// injection, the fifth overall. In twoFaultsOneOperation both faults count from the injection, so
// calls 1 and 3 fail; if the second fault started counting when the first fired, call 4 would fail
// instead.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultSchedule,
    ::testing::Values(
        FaultCase{"next", {{"WindowFromPoint", 1}}, 0, {false, true, true}},
        FaultCase{"third", {{"WindowFromPoint", 3}}, 0, {true, true, false, true}},
        FaultCase{"every", {{"WindowFromPoint", 0}}, 0, {false, false, false}},
        FaultCase{"countsFromInjection", {{"WindowFromPoint", 2}}, 3, {true, false, true}},
        FaultCase{
            "twoFaultsOneOperation", {{"WindowFromPoint", 1}, {"WindowFromPoint", 3}}, 0, {false, true, false, true}},
        FaultCase{"otherOperation", {{"LoadLibraryExA", 0}, {"IDirect3DDevice9::StretchRect", 1}}, 0, {true, true}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(SimControl, InjectedCodesReachTheCaller)
{
    sim::InjectFault({"IDirect3DDevice9::BeginScene", 2, static_cast<HRESULT>(0x8876086C), 0});
    sim::InjectFault({"WindowFromPoint", 1, E_FAIL, ERROR_ACCESS_DENIED});

    // Calling Enter directly shows which codes a Direct3D method would be handed, without creating
    // a device.
    sim::detail::Injected first = sim::detail::Enter("IDirect3DDevice9::BeginScene");
    sim::detail::Injected second = sim::detail::Enter("IDirect3DDevice9::BeginScene");
    EXPECT_FALSE(first.fail);
    EXPECT_TRUE(second.fail);
    // HRESULT is signed: 0x8876086C is 2289436780 unsigned, and less 2^32 that is -2005530516.
    EXPECT_EQ(second.hr, -2005530516);  // D3DERR_INVALIDCALL

    // Cleared first, so that the error read below can only come from the failed call.
    SetLastError(0);
    EXPECT_EQ(WindowFromPoint(POINT{0, 0}), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(SimControl, ClearFaultsAndResetDisarm)
{
    // Count 0 would fail every later call, so a success afterwards proves that the fault is gone
    // and not merely used up.
    sim::InjectFault({"WindowFromPoint", 0});
    sim::ClearFaults();
    EXPECT_TRUE(WindowFound());

    sim::InjectFault({"WindowFromPoint", 0});
    sim::Reset();
    EXPECT_TRUE(WindowFound());
}

TEST_F(SimControl, TraceKeepsOrderArgumentsAndSequence)
{
    // Starts from an empty trace, so that the three calls below are all it holds.
    sim::ClearTrace();
    WindowFromPoint(POINT{3, -4});
    sim::detail::Enter("IDirect3DSurface9::LockRect", "flags=%u", 16u);
    // A load that fails is recorded like any other call.
    HMODULE none = LoadLibraryExA("nothing.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    EXPECT_EQ(none, nullptr);

    std::vector<sim::Call> calls = sim::Trace();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].operation, "WindowFromPoint");
    EXPECT_EQ(calls[0].arguments, "x=3 y=-4");
    EXPECT_EQ(calls[1].operation, "IDirect3DSurface9::LockRect");
    EXPECT_EQ(calls[1].arguments, "flags=16");
    EXPECT_EQ(calls[2].operation, "LoadLibraryExA");
    EXPECT_EQ(calls[2].arguments, "name=nothing.dll flags=0x800");
    // Only the steps between sequence numbers are checked, not the number the first call gets.
    EXPECT_EQ(calls[1].sequence, calls[0].sequence + 1);
    EXPECT_EQ(calls[2].sequence, calls[1].sequence + 1);
    for (const sim::Call& call : calls)
        EXPECT_EQ(call.thread, std::this_thread::get_id());

    sim::ClearTrace();
    EXPECT_TRUE(sim::Trace().empty());
}

TEST_F(SimControl, TraceShowsEachCallersThread)
{
    std::thread::id other;
    std::thread worker([&] {
        other = std::this_thread::get_id();
        sim::detail::Enter("Worker::Call");
    });
    // Joining before the main thread's call fixes the order of the two records and lets `other` be
    // read without a race.
    worker.join();
    sim::detail::Enter("Main::Call");

    std::vector<sim::Call> calls = sim::Trace();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].operation, "Worker::Call");
    EXPECT_EQ(calls[0].thread, other);
    EXPECT_EQ(calls[1].operation, "Main::Call");
    EXPECT_EQ(calls[1].thread, std::this_thread::get_id());
}

TEST_F(SimControl, ConcurrentCallsAreAllRecordedWithUniqueSequence)
{
    constexpr int kThreads = 4;
    constexpr int kCalls = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < kCalls; ++i)
                sim::detail::Enter("Concurrent::Call", "i=%d", i);
        });
    for (std::thread& t : threads)
        t.join();

    std::vector<sim::Call> calls = sim::Trace();
    // 4 threads of 2000 calls make 8000 records, well under the 65536 that the trace keeps, so
    // none may be missing.
    ASSERT_EQ(calls.size(), size_t{kThreads * kCalls});
    std::set<std::thread::id> seen;
    for (size_t i = 0; i < calls.size(); ++i) {
        seen.insert(calls[i].thread);
        if (i > 0) {
            // Steps of exactly one prove at once that the numbers are unique, have no gaps and are
            // returned in order.
            EXPECT_EQ(calls[i].sequence, calls[i - 1].sequence + 1);
        }
    }
    // All the threads are started before the first is joined, so no thread id can be reused and
    // four distinct ids must appear.
    EXPECT_EQ(seen.size(), size_t{kThreads});
}

TEST_F(SimControl, TraceKeepsTheMostRecentCallsAndCutsLongArguments)
{
    constexpr int kCapacity = 1 << 16;
    // The loop makes 65546 calls and the long one below is number 65547. With 65536 kept, the
    // oldest 11 (i=0 to i=10) drop out, so the trace starts at i=11.
    for (int i = 0; i < kCapacity + 10; ++i)
        sim::detail::Enter("Ring::Call", "i=%d", i);
    std::string longText(1000, 'x');
    sim::detail::Enter("Ring::Long", "%s", longText.c_str());

    std::vector<sim::Call> calls = sim::Trace();
    ASSERT_EQ(calls.size(), size_t{kCapacity});
    EXPECT_EQ(calls.front().arguments, "i=11");
    EXPECT_EQ(calls[calls.size() - 2].arguments, "i=" + std::to_string(kCapacity + 9));
    EXPECT_EQ(calls.back().operation, "Ring::Long");
    // The exact cut is left open: more than 100 characters must survive, and they must be the
    // beginning of the original text.
    EXPECT_GT(calls.back().arguments.size(), 100u);
    EXPECT_THAT(longText, ::testing::StartsWith(calls.back().arguments));
}

TEST_F(SimControl, DisabledTraceRecordsNothingButFaultsStillFire)
{
    sim::SetTraceEnabled(false);
    // The fault is armed while tracing is off, to show that counting and firing do not depend on
    // recording.
    sim::InjectFault({"WindowFromPoint", 1});
    EXPECT_FALSE(WindowFound());
    EXPECT_TRUE(WindowFound());
    EXPECT_TRUE(sim::Trace().empty());
    sim::SetTraceEnabled(true);
    EXPECT_TRUE(WindowFound());
    // Only the call made after tracing came back on is there; the two before it are not added
    // later.
    EXPECT_EQ(sim::Trace().size(), 1u);
}

TEST_F(SimControl, EnterDoesNotAllocate)
{
    sim::InjectFault({"Other::Operation", 5});  // armed, so the fault list is searched too
    // Anything set up on first use is allocated here, before the counter is read.
    sim::detail::Enter("Warm::Up", "%d", 1);
    long before = newCalls.load();
    for (int i = 0; i < 1000; ++i)
        sim::detail::Enter("IDirect3DSurface9::LockRect", "surface=%p flags=%u", static_cast<void*>(&i), 0u);
    EXPECT_EQ(newCalls.load(), before);
}

TEST_F(SimControl, LiveCountsAndReport)
{
    EXPECT_EQ(sim::LiveReport(), "none");
    sim::detail::Created(sim::Object::Device);
    sim::detail::Created(sim::Object::Surface);
    sim::detail::Created(sim::Object::Surface);
    EXPECT_EQ(sim::Live(sim::Object::Surface), 2);
    EXPECT_EQ(sim::LiveTotal(), 3);
    // Kinds with a count of zero are left out of the report, and with nothing alive it reads
    // "none".
    EXPECT_EQ(sim::LiveReport(), "Device=1 Surface=2");

    sim::Reset();  // counts real objects: not cleared
    EXPECT_EQ(sim::LiveTotal(), 3);

    // The counts survive Reset, so what was created by hand must be destroyed by hand, or it would
    // show up in later tests of this process.
    sim::detail::Destroyed(sim::Object::Device);
    sim::detail::Destroyed(sim::Object::Surface);
    sim::detail::Destroyed(sim::Object::Surface);
    EXPECT_EQ(sim::LiveTotal(), 0);
}

TEST_F(SimControl, SetMachineAppliesToLaterCallsAndResetRestoresTheDefault)
{
    // Held across SetMachine to show that the machine is replaced and not edited in place.
    auto before = sim::detail::CurrentMachine();
    sim::Machine machine = sim::BuiltinMachine();
    machine.hasDesktopWindow = false;
    machine.adapters.push_back(sim::Adapter{});
    sim::SetMachine(machine);

    EXPECT_FALSE(WindowFound());
    EXPECT_EQ(sim::GetMachine().adapters.size(), 2u);
    EXPECT_TRUE(before->hasDesktopWindow);  // a machine taken before stays as it was

    sim::Reset();
    EXPECT_TRUE(WindowFound());
    EXPECT_EQ(sim::GetMachine().adapters.size(), 1u);
}

TEST_F(SimControl, DesktopWindowCoversTheScreens)
{
    HWND desktop = WindowFromPoint(POINT{0, 0});
    ASSERT_NE(desktop, nullptr);
    // The screen is 1920 by 1080 with exclusive right and bottom edges: 1919,1079 is its last
    // pixel and x=1920 is already outside.
    EXPECT_EQ(WindowFromPoint(POINT{1919, 1079}), desktop);
    EXPECT_EQ(WindowFromPoint(POINT{1920, 0}), nullptr);
    EXPECT_EQ(WindowFromPoint(POINT{-1, 0}), nullptr);

    sim::Machine two = sim::BuiltinMachine();
    two.adapters.push_back(sim::Adapter{});
    sim::SetMachine(two);
    // x=3000 lies beyond the first screen's 1920 columns, so only the second adapter can make it
    // part of the desktop. The window handle stays the same.
    EXPECT_EQ(WindowFromPoint(POINT{3000, 10}), desktop);
}

TEST_F(SimControl, ArgumentsAreFormattedAsPrintfDoes)
{
    std::vector<std::string> expected;
    char buffer[256];
    int local = 0;
    // Records the call and what snprintf makes of the same format and arguments.
#define RECORD(...)                                         \
    do {                                                    \
        sim::detail::Enter("Format::Case", __VA_ARGS__);    \
        std::snprintf(buffer, sizeof(buffer), __VA_ARGS__); \
        expected.push_back(buffer);                         \
    } while (false)
    // The lowest int is written as a difference because 2147483648 does not fit an int. It is a
    // case of its own, since negating it overflows.
    RECORD("d=%d i=%i neg=%d min=%d", 42, -7, -2147483647 - 1, 0);
    // The alternate form puts 0x before 0x1300 but leaves a zero as plain "0".
    RECORD("u=%u x=%x X=%X alt=%#x zero=%#x", 4294967295u, 0xbeefu, 0xbeefu, 0x1300u, 0u);
    RECORD("l=%ld ll=%lld lu=%lu llx=%llx z=%zu", -5L, -9000000000LL, 7UL, 0x123456789abcULL, size_t{12345});
    // The sign counts towards the width: -42 in %05d gives "-0042".
    RECORD("w=[%5d] [%-5d] [%05d] [%08x] [%3s] [%-4s]", 42, 42, -42, 0xabcu, "ab", "cd");
    // How %p shows null is up to the C library, which is why the expected text comes from snprintf
    // and is not written out.
    RECORD("p=%p null=%p", static_cast<void*>(&local), static_cast<void*>(nullptr));
    RECORD("s=%s c=%c pct=%% end", "text", 'Q');
    RECORD("hr=%d float=%.2f", static_cast<int>(E_FAIL), 1.5);  // precision: left to vsnprintf
#undef RECORD

    std::vector<std::string> recorded;
    for (const sim::Call& call : sim::Trace())
        recorded.push_back(call.arguments);
    // The whole trace is compared, so it must be empty when the test begins and nothing but RECORD
    // may make a simulated call in this body.
    EXPECT_EQ(recorded, expected);
}
