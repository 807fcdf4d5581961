// The pieces of a fault sweep: the points that a trace yields, the kinds of failure injected at
// each, the platform refusals the library keeps, and the judgement of what a failed run raised.
#pragma once

#include <sim/DeviceTestSupport.h>

#include <D3D9Sim/Machine.h>

#include <string>
#include <vector>

namespace reliability {

// A call of the trace: the operation and how many calls of it came before, plus one.
struct Point {
    std::string operation;
    unsigned nth;
};

std::vector<Point> PointsOf(const std::vector<sim::Call>& calls);

struct FaultKind {
    const char* name;
    HRESULT hr;
    DWORD lastError;
};

// Every kind the stand-in can inject: an operation that returns an HRESULT returns `hr` without
// doing anything (a success code leaves its results unset); one that fails with null or FALSE
// sets `lastError`.
const std::vector<FaultKind>& FaultKinds();

sim::Fault FaultAt(const Point& point, const FaultKind& kind);

// Platform refusals that the library keeps as they are (real drivers do not refuse these calls in
// these states: EndScene in a scene, UnlockRect of a locked surface, the interop's unlock of
// locked objects): a sweep prints how the library ends up instead of failing on it.
bool IsKeptRefusal(const std::string& operation);

// A refused FreeLibrary leaves its module loaded, as it would on Windows: nobody can free it
// later but the sweep, which reads the handle of the nth FreeLibrary from the trace.
void FreeRefusedModule(const std::vector<sim::Call>& calls, unsigned nth);

// Empty when what the run raised is acceptable (see JudgeError); a text that names the failing
// call must also report the code that the call returned (a later call may fail in turn, with a
// code of its own, and name itself).
std::string JudgeSweptError(const devtest::Caught& caught, const Point& point, const FaultKind& kind, bool padding);

}  // namespace reliability
