// SPDX-License-Identifier: BSD-2-Clause
// The bridge's module, loaded by the first GetConnection that needs it: when one of the loader's
// calls fails, that device gets no bridge and one warning says why; a later device of the process
// loads the module again and gets a bridge that carries pixels. The loader keeps a loaded module
// for the whole process, so every case runs in a child process of its own.
#include <errors/LogCapture.h>
#include <ogl/BridgeTestSupport.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

using namespace testsupport::ogl;

namespace {

struct LoaderFault {
    const char* name;
    sim::Fault fault;  // armed just before the device's first GetConnection
    bool bridgeAllTheSame;
};

void PrintTo(const LoaderFault& c, std::ostream* os)
{
    *os << c.name;
}

const char* const notLoaded = "OpenGL bridge module not loaded: ";

bool IsLoaderLine(const testsupport::errors::LogLine& line)
{
    return line.text.compare(0, std::string(notLoaded).size(), notLoaded) == 0;
}

// Whether an NV12 picture moved through `bridge` arrives with its colours.
bool CarriesPixels(ConnectD3D92OpenGL* bridge, DeviceD3D9& device, std::ostringstream& failures)
{
    const Nv12Picture picture = BarsAndGradient(64, 32);
    CComPtr<IDirect3DSurface9> source = device.CreateRenderTargetSurface(picture.width, picture.height, nv12);
    Write(source, picture);
    std::vector<uint8_t> rgb(picture.width * picture.height * 3);
    OnGL([&] {
        const ShaderStorage shaders;
        const FramePtr target = Frame::Create();
        target->Allocate(bridge->PixFmtD3D92Ogl(PixFmt::NV12), picture.width, picture.height);
        bridge->MoveData2OGL(source, target, shaders);
        target->ReadBack(rgb.data(), picture.width * 3);
    });
    for (unsigned row = 0; row < picture.height; ++row)
        for (unsigned x = 0; x < picture.width; ++x) {
            const Rgb want = picture.Reference(x, row);
            const uint8_t* got = &rgb[(row * picture.width + x) * 3];
            if (std::abs(got[0] - want.r) > 2 || std::abs(got[1] - want.g) > 2 || std::abs(got[2] - want.b) > 2) {
                failures << "pixel (" << x << ", " << row << ") is " << int(got[0]) << ", " << int(got[1]) << ", "
                         << int(got[2]) << ", not " << want.r << ", " << want.g << ", " << want.b << "\n";
                return false;
            }
        }
    return true;
}

// Runs in the child: every mismatch is written to stderr; the exit code says whether any was.
void RunCase(const LoaderFault& c)
{
    std::ostringstream failures;
    testsupport::errors::LogCapture log;
    {
        const DevicePtr first = Tarsil::Proc::OpenDeviceD3D9(0);
        sim::InjectFault(c.fault);
        ConnectD3D92OpenGL* bridge = first->GetConnection();
        sim::ClearFaults();
        std::vector<testsupport::errors::LogLine> lines;
        for (const testsupport::errors::LogLine& line : log.Lines())
            if (IsLoaderLine(line))
                lines.push_back(line);
        if (c.bridgeAllTheSame) {
            if (!bridge)
                failures << "no bridge\n";
            if (!lines.empty())
                failures << "logged \"" << lines.front().text << "\"\n";
        } else {
            if (bridge)
                failures << "a bridge from a module that failed to load\n";
            if (lines.size() != 1 || lines.front().severity != google::GLOG_WARNING)
                failures << lines.size() << " lines of the loader, expected one warning\n";
            // The device's one attempt is over: no second try, no second line.
            log.Clear();
            if (first->GetConnection() || !log.Lines().empty())
                failures << "the same device tried again\n";
        }
        if (bridge && !CarriesPixels(bridge, *first, failures))
            failures << "the first device's bridge does not carry pixels\n";
    }
    if (!c.bridgeAllTheSame) {
        log.Clear();
        const DevicePtr later = Tarsil::Proc::OpenDeviceD3D9(0);
        ConnectD3D92OpenGL* bridge = later->GetConnection();
        if (!bridge)
            failures << "a later device gets no bridge once the faults are gone\n";
        else if (!CarriesPixels(bridge, *later, failures))
            failures << "the later device's bridge does not carry pixels\n";
        for (const testsupport::errors::LogLine& line : log.Lines())
            if (IsLoaderLine(line))
                failures << "the later load logged \"" << line.text << "\"\n";
    }
    const std::string text = failures.str();
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(text.empty() ? 0 : 1);
}

class BridgeModuleLoad : public testsupport::sim::SimTest, public ::testing::WithParamInterface<LoaderFault> {};

TEST_P(BridgeModuleLoad, FailsForThatDeviceOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunCase(GetParam()), ::testing::ExitedWithCode(0), "");
}

// The loader's calls in their order: the library's own module and its file name (for its folder),
// the module's load by full path, its entry point, and its pinning.
INSTANTIATE_TEST_SUITE_P(
    LoaderCalls, BridgeModuleLoad,
    ::testing::Values(
        LoaderFault{"OwnModuleUnknown", {"GetModuleHandleExA", 1, E_FAIL, ERROR_MOD_NOT_FOUND}, false},
        LoaderFault{"OwnFileNameUnknown", {"GetModuleFileNameA", 1, E_FAIL, ERROR_ACCESS_DENIED}, false},
        LoaderFault{"ModuleDoesNotLoad", {"LoadLibraryExA", 1, E_FAIL, ERROR_NOT_ENOUGH_MEMORY}, false},
        LoaderFault{"NoEntryPoint", {"GetProcAddress", 1, E_FAIL, ERROR_PROC_NOT_FOUND}, false},
        // The load's own reference keeps the module where it cannot be pinned.
        LoaderFault{"NotPinned", {"GetModuleHandleExA", 2, E_FAIL, ERROR_ACCESS_DENIED}, true}),
    testsupport::sim::ByName());

}  // namespace
