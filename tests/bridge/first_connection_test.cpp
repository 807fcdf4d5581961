// SPDX-License-Identifier: BSD-2-Clause
// The first GetConnection of a device met by other calls while it opens the bridge: a task of the
// OpenGL thread that asks while a worker's open task is queued behind it, the OpenGL thread
// asking first while a worker asks, and eight threads with four OpenGL tasks at once. For an
// attempt that connects and for one that fails: every caller gets the same answer within a
// second, one attempt is made, and its lines are logged once, in order.
#include <ogl/BridgeTestSupport.h>
#include "ConnectionLines.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport::ogl;
using namespace std::chrono_literals;
using ::testing::ElementsAreArray;

namespace {

using Clock = std::chrono::steady_clock;
using Answer = std::future<ConnectD3D92OpenGL*>;

// How long the callers may take, all together, once the last of them has been let go.
constexpr auto answerLimit = 1s;
// Bound of a step that the test arranges itself (a thread or a task getting to its place).
constexpr auto stepLimit = 30s;

// Counts arrivals; a waiter is let go once `expected` have arrived, or when its time is up.
class Arrivals {
public:
    explicit Arrivals(int expected) : expected(expected) {}

    void Arrive()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        ++arrived;
        changed.notify_all();
    }

    // True when all arrived within `limit`.
    bool Wait(Clock::duration limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [this] { return arrived >= expected; });
    }

private:
    const int expected;
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
};

// A glog sink that, the first time `text` is logged, runs `action` on the logging thread before
// the line goes on: a point inside the attempt where the test can hold it.
class HoldAtLine : public google::LogSink {
public:
    HoldAtLine(std::string text, std::function<void()> action) : text(std::move(text)), action(std::move(action))
    {
        google::AddLogSink(this);
    }
    ~HoldAtLine() override { google::RemoveLogSink(this); }
    HoldAtLine(const HoldAtLine&) = delete;
    HoldAtLine& operator=(const HoldAtLine&) = delete;

    void send(
        google::LogSeverity, const char*, const char*, int, const google::LogMessageTime&, const char* message,
        size_t length) override
    {
        if (std::string(message, length) == text && !held.exchange(true))
            action();
    }

private:
    const std::string text;
    const std::function<void()> action;
    std::atomic<bool> held{false};
};

// The references to a COM object, as its own count gives them.
ULONG References(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// Every answer, each given by `deadline`. A caller that has not answered waits for ever and its
// thread cannot be joined: that ends the program at once, as a failure.
std::vector<ConnectD3D92OpenGL*> AnswersBy(std::vector<Answer>& answers, Clock::time_point deadline)
{
    std::vector<ConnectD3D92OpenGL*> got;
    for (size_t i = 0; i < answers.size(); ++i) {
        if (answers[i].wait_until(deadline) != std::future_status::ready) {
            std::fprintf(
                stderr, "deadlock: caller %zu of %zu gave no answer within %lld ms\n", i, answers.size(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(answerLimit).count()));
            std::fflush(stderr);
            std::_Exit(3);
        }
        got.push_back(answers[i].get());
    }
    return got;
}

// GetConnection from a task of the OpenGL thread that first runs `before` there.
Answer AskOnGL(
    DeviceD3D9& device, std::function<void()> before = [] {})
{
    return std::async(std::launch::async, [&device, before = std::move(before)] {
        ConnectD3D92OpenGL* got = nullptr;
        OnGL([&] {
            before();
            got = device.GetConnection();
        });
        return got;
    });
}

// GetConnection from a thread of its own that first runs `before`.
Answer AskOnWorker(
    DeviceD3D9& device, std::function<void()> before = [] {})
{
    return std::async(std::launch::async, [&device, before = std::move(before)] {
        before();
        return device.GetConnection();
    });
}

struct Outcome {
    std::string name;
    std::function<void(sim::Machine&)> machine;
    std::vector<std::string> lines;
    bool connects;
};

void PrintTo(const Outcome& outcome, std::ostream* os)
{
    *os << outcome.name;
}

const std::vector<Outcome> outcomes = {
    {"connects", [](sim::Machine&) {}, {trying, succeeded, created}, true},
    {"vendor_mismatch", [](sim::Machine& m) { m.adapters[0].vendorId = 0x8086; }, {trying, skipped, cannotOpen}, false},
};

class FirstConnection : public BridgeTest, public ::testing::WithParamInterface<Outcome> {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        sim::Machine machine = sim::BuiltinMachine();
        GetParam().machine(machine);
        sim::SetMachine(machine);
        device = Tarsil::Proc::OpenDeviceD3D9(0);
        OnGL([this] { glThread = std::this_thread::get_id(); });
        sim::ClearTrace();
    }

    // All callers got the outcome of one attempt, whose lines were logged once.
    void ExpectOneAttempt(const std::vector<ConnectD3D92OpenGL*>& answers, const testsupport::errors::LogCapture& log)
    {
        const Outcome& outcome = GetParam();
        for (size_t i = 0; i < answers.size(); ++i)
            EXPECT_EQ(answers[i], answers.front()) << "caller " << i;
        EXPECT_EQ(answers.front() != nullptr, outcome.connects);
        EXPECT_THAT(BridgeLines(log), ElementsAreArray(outcome.lines));
        EXPECT_EQ(testsupport::sim::CountCalls("IDirect3D9::GetAdapterIdentifier"), 1u) << "one attempt";
        const auto opens = testsupport::sim::CallsOf("wglDXOpenDeviceNV");
        EXPECT_EQ(opens.size(), outcome.connects ? 1u : 0u);
        for (const auto& open : opens)
            EXPECT_EQ(open.thread, glThread);
        EXPECT_EQ(sim::Live(sim::Object::InteropDevice), outcome.connects ? 1 : 0);
        EXPECT_EQ(device->GetConnection(), answers.front()) << "a later call";
    }

    std::thread::id glThread;
};

// The OpenGL thread is busy with a task when a worker makes the first call, which queues its
// open task behind that one and waits; the busy task then asks for the bridge too.
TEST_P(FirstConnection, TaskOfTheOpenGLThreadAsksWhileTheWorkersOpenIsQueuedBehindIt)
{
    auto* d3dDevice = static_cast<IDirect3DDevice9*>(device->DeviceHandle());
    const ULONG withoutTask = References(d3dDevice);
    testsupport::errors::LogCapture log;
    Arrivals glBusy(1);
    std::atomic<bool> sawOpenTask{false};
    std::vector<Answer> answers;
    answers.push_back(AskOnGL(*device, [&] {
        glBusy.Arrive();
        // The worker's open task holds a reference of the device of its own.
        const Clock::time_point until = Clock::now() + answerLimit;
        while (References(d3dDevice) == withoutTask && Clock::now() < until)
            std::this_thread::yield();
        sawOpenTask = References(d3dDevice) > withoutTask;
    }));
    ASSERT_TRUE(glBusy.Wait(stepLimit)) << "the OpenGL thread did not start the task";
    const Clock::time_point start = Clock::now();
    answers.push_back(AskOnWorker(*device));

    ExpectOneAttempt(AnswersBy(answers, start + answerLimit), log);
    EXPECT_TRUE(sawOpenTask) << "the worker's call made no open task";
}

// A task of the OpenGL thread makes the first call and opens the bridge itself; a worker asks
// while that open is under way (held at its first line).
TEST_P(FirstConnection, TaskOfTheOpenGLThreadAsksFirstWhileAWorkerAsks)
{
    testsupport::errors::LogCapture log;
    Arrivals opening(1);
    Arrivals workerAsks(1);
    bool workerAsked = false;
    const HoldAtLine hold(trying, [&] {
        opening.Arrive();
        workerAsked = workerAsks.Wait(stepLimit);
    });
    std::vector<Answer> answers;
    answers.push_back(AskOnGL(*device));
    ASSERT_TRUE(opening.Wait(stepLimit)) << "the attempt did not start";
    const Clock::time_point start = Clock::now();
    answers.push_back(AskOnWorker(*device, [&] { workerAsks.Arrive(); }));

    ExpectOneAttempt(AnswersBy(answers, start + answerLimit), log);
    EXPECT_TRUE(workerAsked);
}

// Eight threads and four OpenGL tasks let go at once; the first task holds the OpenGL thread
// until then, so an open task queued by a worker waits behind it and the three other tasks.
TEST_P(FirstConnection, EightThreadsAndFourOpenGLTasksAtOnce)
{
    testsupport::errors::LogCapture log;
    Arrivals ready(1 + 8);
    Arrivals go(1);
    std::vector<Answer> answers;
    for (int task = 0; task < 4; ++task) {
        answers.push_back(AskOnGL(*device, [&, task] {
            if (task == 0) {
                ready.Arrive();
                go.Wait(stepLimit);
            }
        }));
    }
    for (int thread = 0; thread < 8; ++thread) {
        answers.push_back(AskOnWorker(*device, [&] {
            ready.Arrive();
            go.Wait(stepLimit);
        }));
    }
    ASSERT_TRUE(ready.Wait(stepLimit)) << "the callers did not get to the start";
    const Clock::time_point start = Clock::now();
    go.Arrive();

    ExpectOneAttempt(AnswersBy(answers, start + answerLimit), log);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, FirstConnection, ::testing::ValuesIn(outcomes), testsupport::sim::ByName());

// A first call whose open task cannot run (the OpenGL service has shut down, at process exit):
// that caller gets the service's error, and the attempt is over all the same: a later call
// answers null at once instead of waiting for an attempt that never ends.
TEST_F(BridgeTest, AttemptWhoseTaskCannotRunEndsForLaterCallersToo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Made before the service starts, so destroyed after it has shut down.
            struct AfterShutdown {
                DevicePtr device;
                ~AfterShutdown()
                {
                    const testsupport::errors::Caught first =
                        testsupport::errors::Capture([this] { device->GetConnection(); });
                    auto later = std::async(std::launch::async, [this] { return device->GetConnection(); });
                    if (later.wait_for(stepLimit) != std::future_status::ready) {
                        std::fprintf(stderr, "the later call waits for the ended attempt\n");
                        std::fflush(stderr);
                        std::_Exit(3);
                    }
                    const bool ok = first.form == testsupport::errors::Form::LogicError && later.get() == nullptr;
                    if (!ok)
                        std::fprintf(
                            stderr, "first call: %s %s\n", testsupport::errors::FormName(first.form),
                            first.message.c_str());
                    std::fflush(stderr);
                    std::_Exit(ok ? 0 : 1);
                }
            };
            static AfterShutdown kept{Tarsil::Proc::OpenDeviceD3D9(0)};
            (void)OglManager::GetInstance();
            std::exit(2);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
