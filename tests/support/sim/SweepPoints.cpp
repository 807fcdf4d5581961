// SPDX-License-Identifier: BSD-2-Clause
#include <sim/SweepPoints.h>

#include <errors/ErrorJudge.h>

#include <d3d9.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>

namespace testsupport::sim {

// Turns the call trace of a fault-free run into injection points, then runs a scenario once for
// each pairing of point and fault kind. SweepEveryPoint builds the fault with FaultAt and hands it
// to the caller's callback, which can arm it through RunArmed; the error that comes back goes to
// JudgeSweptError. Armed faults, trace and live-object count belong to the simulator and are
// shared by successive runs, so each run must release what it made before the next.
std::vector<Point> PointsOf(const std::vector<::sim::Call>& calls)
{
    std::map<std::string, unsigned> seen;
    std::vector<Point> points;
    // The count is raised before it is stored, so nth starts at 1: calls A, B, A give A #1, B #1,
    // A #2.
    for (const ::sim::Call& call : calls)
        points.push_back({call.operation, ++seen[call.operation]});
    return points;
}

const std::vector<FaultKind>& FaultKinds()
{
    static const std::vector<FaultKind> kinds = {
        {"error HRESULT", D3DERR_INVALIDCALL, 0},
        {"S_FALSE without a result", S_FALSE, 0},
        {"S_OK without a result", S_OK, 0},
        {"null or FALSE with a last error", E_OUTOFMEMORY, ERROR_ACCESS_DENIED},
    };
    return kinds;
}

::sim::Fault FaultAt(const Point& point, const FaultKind& kind)
{
    return ::sim::Fault{point.operation, point.nth, kind.hr, kind.lastError};
}

bool IsKeptRefusal(const std::string& operation)
{
    // Whole names are compared, interface included, so UnlockRect of another interface would not
    // be kept.
    return operation == "IDirect3DDevice9::EndScene" || operation == "IDirect3DSurface9::UnlockRect" ||
           operation == "wglDXUnlockObjectsNV";
}

void FreeRefusedModule(const std::vector<::sim::Call>& calls, unsigned nth)
{
    unsigned seen = 0;
    for (const ::sim::Call& call : calls) {
        // Only FreeLibrary calls raise the count, because the first test short-circuits; once past
        // nth, no later call matches.
        if (call.operation != "FreeLibrary" || ++seen != nth)
            continue;
        void* module = nullptr;
        if (std::sscanf(call.arguments.c_str(), "module=%p", &module) == 1)
            FreeLibrary(static_cast<HMODULE>(module));
    }
}

std::string JudgeSweptError(
    const testsupport::errors::Caught& caught, const Point& point, const FaultKind& kind, bool padding)
{
    const std::string judged = errors::JudgeError(caught, padding);
    if (!judged.empty())
        return judged;
    // Cuts off the interface: "IDirect3DDevice9::EndScene" gives "EndScene". Without a colon, npos
    // + 1 wraps to 0 and the whole name stays, as for "FreeLibrary".
    const std::string method = point.operation.substr(point.operation.rfind(':') + 1);
    const auto reported = errors::ReportedHr(caught.message);
    if (reported && *reported != kind.hr && caught.message.find(method) != std::string::npos) {
        std::ostringstream text;
        text << "the text reports hr " << *reported << ", the call returned " << kind.hr << ": " << caught.message;
        return text.str();
    }
    return "";
}

testsupport::errors::Caught RunArmed(
    const ::sim::Fault* fault, const std::function<void()>& act, std::vector<::sim::Call>* trace)
{
    ::sim::ClearTrace();
    if (fault)
        ::sim::InjectFault(*fault);
    const testsupport::errors::Caught caught = testsupport::errors::Capture(act);
    ::sim::ClearFaults();
    const std::vector<::sim::Call> calls = ::sim::Trace();
    // This comes after ClearFaults, so the fault that refused the first attempt is no longer armed
    // against this one.
    if (fault && fault->operation == "FreeLibrary")
        FreeRefusedModule(calls, fault->nth);
    if (trace)
        *trace = calls;
    return caught;
}

void SweepEveryPoint(
    const std::string& name, const std::vector<::sim::Call>& calls, long kept, bool padding,
    const std::function<SweptRun(const ::sim::Fault&)>& run)
{
    const std::vector<Point> points = PointsOf(calls);
    // Without points the loops would not run and the sweep would pass having tested nothing.
    ASSERT_FALSE(points.empty());

    const auto started = std::chrono::steady_clock::now();
    unsigned injected = 0, errors = 0, successes = 0, refusalsKept = 0;
    for (const Point& point : points) {
        for (const FaultKind& kind : FaultKinds()) {
            SCOPED_TRACE(point.operation + " #" + std::to_string(point.nth) + ", " + kind.name);
            const SweptRun swept = run(FaultAt(point, kind));
            const testsupport::errors::Caught& caught = swept.caught;
            ++injected;
            EXPECT_EQ(JudgeSweptError(caught, point, kind, padding), "");
            caught.form == testsupport::errors::Form::None ? ++successes : ++errors;
            // A kept refusal excuses only what is in swept.wrong; the error judgement above and
            // the leak check below still apply to it.
            if (IsKeptRefusal(point.operation) && !swept.wrong.empty()) {
                ++refusalsKept;
                const std::string outcome =
                    caught.form == testsupport::errors::Form::None ? "success" : "\"" + caught.message + "\"";
                std::printf(
                    "[sweep] %s: %s #%u refused (%s): %s; then %s\n", name.c_str(), point.operation.c_str(), point.nth,
                    kind.name, outcome.c_str(), swept.wrong.front().c_str());
            } else {
                for (const std::string& text : swept.wrong)
                    ADD_FAILURE() << text;
            }
            // Checked after each run, so a leak is reported under the fault that caused it. The
            // comparison is for equality: fewer live objects than kept fail too.
            EXPECT_EQ(::sim::LiveTotal(), kept) << "leaked: " << ::sim::LiveReport();
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Every run counts as either an error or a success, so those two add up to the injected
    // faults: 5 points with 4 kinds give 20.
    std::printf(
        "[sweep] %s: %zu points, %u faults injected, %u errors, %u successes, %u kept refusals, %.2f s\n", name.c_str(),
        points.size(), injected, errors, successes, refusalsKept, seconds);
}

}  // namespace testsupport::sim
