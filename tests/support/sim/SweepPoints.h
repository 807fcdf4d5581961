// SPDX-License-Identifier: BSD-2-Clause
// A fault sweep: the points that a trace yields, the kinds of failure injected at each, the
// platform refusals the library keeps, the judgement of what a failed run raised, and the driver
// that fails every point of a scenario's trace with every kind in turn.
#pragma once

#include <sim/DeviceTestSupport.h>

#include <D3D9Sim/Machine.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport::sim {

// A call of the trace: the operation and how many calls of it came before, plus one.
struct Point {
    std::string operation;
    unsigned nth;
};

std::vector<Point> PointsOf(const std::vector<::sim::Call>& calls);

struct FaultKind {
    const char* name;
    HRESULT hr;
    DWORD lastError;
};

// Every kind the stand-in can inject: an operation that returns an HRESULT returns `hr` without
// doing anything (a success code leaves its results unset); one that fails with null or FALSE
// sets `lastError`.
const std::vector<FaultKind>& FaultKinds();

::sim::Fault FaultAt(const Point& point, const FaultKind& kind);

// Platform refusals that the library keeps as they are (real drivers do not refuse these calls in
// these states: EndScene in a scene, UnlockRect of a locked surface, the interop's unlock of
// locked objects): a sweep prints how the library ends up instead of failing on it.
bool IsKeptRefusal(const std::string& operation);

// A refused FreeLibrary leaves its module loaded, as it would on Windows: nobody can free it
// later but the sweep, which reads the handle of the nth FreeLibrary from the trace.
void FreeRefusedModule(const std::vector<::sim::Call>& calls, unsigned nth);

// Empty when what the run raised is acceptable (see JudgeError); a text that names the failing
// call must also report the code that the call returned (a later call may fail in turn, with a
// code of its own, and name itself).
std::string JudgeSweptError(
    const testsupport::errors::Caught& caught, const Point& point, const FaultKind& kind, bool padding);

// Clears the trace, arms `fault` (none when null), runs `act` and returns what it raised, with the
// faults cleared again; `trace` receives the calls that `act` made. A module whose FreeLibrary was
// refused is freed afterwards.
testsupport::errors::Caught RunArmed(
    const ::sim::Fault* fault, const std::function<void()>& act, std::vector<::sim::Call>* trace = nullptr);

// What one faulted run of a scenario showed: what it raised, and what did not hold afterwards with
// the faults gone.
struct SweptRun {
    testsupport::errors::Caught caught;
    std::vector<std::string> wrong;
};

// The driver of a sweep of the scenario `name`, whose fault-free run made `calls`: for every point
// of `calls` and every kind of fault, `run` sets up a fresh world, runs the scenario with that
// fault armed (RunArmed), checks what holds afterwards and releases the world. Every run's error
// is judged (JudgeSweptError with `padding`); what did not hold fails the test unless the refused
// call is one the library keeps (IsKeptRefusal), which is printed instead; after every run no
// more platform objects than `kept` are alive. Prints the tally of the sweep at the end.
void SweepEveryPoint(
    const std::string& name, const std::vector<::sim::Call>& calls, long kept, bool padding,
    const std::function<SweptRun(const ::sim::Fault&)>& run);

}  // namespace testsupport::sim
