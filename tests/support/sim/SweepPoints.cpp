#include <sim/SweepPoints.h>

#include <errors/ErrorJudge.h>

#include <d3d9.h>

#include <cstdio>
#include <map>
#include <sstream>

namespace reliability {

std::vector<Point> PointsOf(const std::vector<sim::Call>& calls)
{
    std::map<std::string, unsigned> seen;
    std::vector<Point> points;
    for (const sim::Call& call : calls)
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

sim::Fault FaultAt(const Point& point, const FaultKind& kind)
{
    return sim::Fault{point.operation, point.nth, kind.hr, kind.lastError};
}

bool IsKeptRefusal(const std::string& operation)
{
    return operation == "IDirect3DDevice9::EndScene" || operation == "IDirect3DSurface9::UnlockRect" ||
           operation == "wglDXUnlockObjectsNV";
}

void FreeRefusedModule(const std::vector<sim::Call>& calls, unsigned nth)
{
    unsigned seen = 0;
    for (const sim::Call& call : calls) {
        if (call.operation != "FreeLibrary" || ++seen != nth)
            continue;
        void* module = nullptr;
        if (std::sscanf(call.arguments.c_str(), "module=%p", &module) == 1)
            FreeLibrary(static_cast<HMODULE>(module));
    }
}

std::string JudgeSweptError(const devtest::Caught& caught, const Point& point, const FaultKind& kind, bool padding)
{
    const std::string judged = JudgeError(caught, padding);
    if (!judged.empty())
        return judged;
    const std::string method = point.operation.substr(point.operation.rfind(':') + 1);
    const auto reported = ReportedHr(caught.message);
    if (reported && *reported != kind.hr && caught.message.find(method) != std::string::npos) {
        std::ostringstream text;
        text << "the text reports hr " << *reported << ", the call returned " << kind.hr << ": " << caught.message;
        return text.str();
    }
    return "";
}

}  // namespace reliability
