// SPDX-License-Identifier: BSD-2-Clause
// The current machine and the live-object counts.
#include <D3D9Sim/Machine.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace sim {
namespace {

std::mutex machineMutex;
std::shared_ptr<const Machine> current;  // null until first needed

std::array<std::atomic<long>, static_cast<size_t>(Object::Count)> live{};

const char* const objectNames[] = {
    "Direct3D9",   "Device",     "Surface", "DeviceManager", "DecoderService", "ProcessorService", "DxgiFactory",
    "DxgiAdapter", "DxgiOutput", "Module",  "InteropDevice", "InteropObject",  "LocalMemory",
};
static_assert(
    sizeof(objectNames) / sizeof(objectNames[0]) == static_cast<size_t>(Object::Count),
    "a name for every kind of object");

struct DefaultMachineResult {
    Machine machine;
    std::string error;  // non-empty when the file named by D3D9SIM_MACHINE could not be used
};

const DefaultMachineResult& LoadDefault()
{
    static const DefaultMachineResult result = [] {
        DefaultMachineResult r;
        const char* path = std::getenv("D3D9SIM_MACHINE");
        if (path == nullptr || *path == '\0') {
            r.machine = BuiltinMachine();
            return r;
        }
        try {
            r.machine = LoadMachineFile(path);
        } catch (const std::exception& e) {
            r.error = std::string("D3D9SIM_MACHINE: ") + e.what();
        }
        return r;
    }();
    return result;
}

// Mesa takes the GL_VENDOR text of a context from its driconf option force_gl_vendor, which it
// reads from the environment when the context is created. Setting the variable only when it
// changes keeps repeated Reset() calls from touching the environment while other threads run.
void PutGlVendorInEnvironment(const Machine& machine)
{
    const char* now = std::getenv("force_gl_vendor");
    if (machine.glVendor.empty()) {
        if (now != nullptr)
            unsetenv("force_gl_vendor");
    } else if (now == nullptr || machine.glVendor != now) {
        setenv("force_gl_vendor", machine.glVendor.c_str(), 1);
    }
}

// The default machine's vendor is in the environment from load on, before any OpenGL context
// can exist. The file is read here without keeping the result: the default machine itself is
// still read at its first use, and a bad file is reported then. The loader neither waits on the
// path (a FIFO) nor reads more than a machine file's limit, so this cannot hold a program
// before main.
const bool vendorAtLoad = [] {
    const char* path = std::getenv("D3D9SIM_MACHINE");
    try {
        PutGlVendorInEnvironment(path == nullptr || *path == '\0' ? BuiltinMachine() : LoadMachineFile(path));
    } catch (const std::exception&) {
    }
    return true;
}();

}  // namespace

Machine BuiltinMachine()
{
    return Machine{};
}

Machine DefaultMachine()
{
    const DefaultMachineResult& result = LoadDefault();
    if (!result.error.empty())
        throw std::runtime_error(result.error);
    return result.machine;
}

void SetMachine(const Machine& machine)
{
    auto next = std::make_shared<const Machine>(machine);
    std::lock_guard<std::mutex> lock(machineMutex);
    PutGlVendorInEnvironment(machine);
    current.swap(next);
}

Machine GetMachine()
{
    return *detail::CurrentMachine();
}

void Reset()
{
    SetMachine(DefaultMachine());
    ClearFaults();
    ClearTrace();
    SetTraceEnabled(true);
}

long Live(Object kind)
{
    auto index = static_cast<size_t>(kind);
    return index < live.size() ? live[index].load(std::memory_order_relaxed) : 0;
}

long LiveTotal()
{
    long total = 0;
    for (const auto& count : live)
        total += count.load(std::memory_order_relaxed);
    return total;
}

std::string LiveReport()
{
    std::string report;
    for (size_t i = 0; i < live.size(); ++i) {
        long count = live[i].load(std::memory_order_relaxed);
        if (count == 0)
            continue;
        if (!report.empty())
            report += ' ';
        report += objectNames[i];
        report += '=';
        report += std::to_string(count);
    }
    return report.empty() ? "none" : report;
}

namespace detail {

void Created(Object kind)
{
    auto index = static_cast<size_t>(kind);
    if (index < live.size())
        live[index].fetch_add(1, std::memory_order_relaxed);
}

void Destroyed(Object kind)
{
    auto index = static_cast<size_t>(kind);
    if (index < live.size())
        live[index].fetch_sub(1, std::memory_order_relaxed);
}

std::shared_ptr<const Machine> CurrentMachine()
{
    {
        std::lock_guard<std::mutex> lock(machineMutex);
        if (current)
            return current;
    }
    // First use without a Reset or SetMachine: the process's default machine. A bad machine
    // file must not be silently replaced by another machine, so that ends the process.
    const DefaultMachineResult& result = LoadDefault();
    if (!result.error.empty()) {
        std::fprintf(stderr, "%s\n", result.error.c_str());
        std::abort();
    }
    auto first = std::make_shared<const Machine>(result.machine);
    std::lock_guard<std::mutex> lock(machineMutex);
    if (!current) {
        PutGlVendorInEnvironment(result.machine);
        current = std::move(first);
    }
    return current;
}

}  // namespace detail
}  // namespace sim
