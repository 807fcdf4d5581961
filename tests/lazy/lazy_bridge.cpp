// SPDX-License-Identifier: BSD-2-Clause
// The bridge's libraries load when first needed. A program that opens a device, makes frames,
// locks one and copies a surface has not loaded OpenGL, GLEW, the OpenGL service or the bridge's
// module; its first GetConnection loads the module from the library's folder, never the one of
// that name planted in the current folder. Then the bridge works, or, where the machine offers no
// WGL_NV_DX_interop ("expect-none"), there is none, but the module and OpenGL were loaded to
// find that out; where the library's folder lacks the module ("expect-missing"), there is no
// bridge and nothing of OpenGL loads. Prints "lazy: PASS" and exits 0 when everything held.
#include <D3D9Core/ConnectD3D92OpenGL.h>
#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>

#include <windows.h>

#if !defined(_WIN32)
#include <link.h>
#endif

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Tarsil::PixFmt;

// The libraries that only the bridge needs, by the start of their file names, and the library.
#if defined(_WIN32)
const char* const libraryFile = D3D9CORE_LIBRARY_FILE;
const std::vector<std::string> bridgeLibraries = {
    "opengl32.dll", "glew32.dll", D3D9CORE_OGL_FILE, D3D9CORE_BRIDGE_FILE};
#else
const char* const libraryFile = "libD3D9Core.so";
const std::vector<std::string> bridgeLibraries = {"libGL.so",          "libOpenGL.so",    "libGLEW.so",
                                                  "libopengl32sim.so", "libTarsilOgl.so", D3D9CORE_BRIDGE_FILE};
#endif

// The full path of the loaded library whose file name starts with `name`; empty when none is.
std::string LoadedPath(const std::string& name)
{
#if defined(_WIN32)
    const HMODULE module = GetModuleHandleA(name.c_str());
    if (!module)
        return {};
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    return length == 0 ? std::string("?") : std::string(path, length);
#else
    struct Search {
        const std::string& name;
        std::string path;
    } search{name, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* search = static_cast<Search*>(data);
            const char* file = info->dlpi_name ? std::strrchr(info->dlpi_name, '/') : nullptr;
            if (file && std::strncmp(file + 1, search->name.c_str(), search->name.size()) == 0) {
                search->path = info->dlpi_name;
                return 1;
            }
            return 0;
        },
        &search);
    return search.path;
#endif
}

// Whether the program runs on Wine, whose ntdll.dll tells its version.
bool OnWine()
{
#if defined(_WIN32)
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

std::string Folder(const std::string& path)
{
    return std::filesystem::path(path).parent_path().lexically_normal().string();
}

int failures = 0;

void Check(bool ok, const std::string& what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    failures += ok ? 0 : 1;
}

// The work of a program that never asks for a bridge.
void UseDevice(Tarsil::Proc::DeviceD3D9& device)
{
    // Frames on render targets of the library's, which Wine makes as Windows does (Wine's video
    // decoder service makes no surfaces).
    const Tarsil::Conf::FrameInfo info{64, 32, 1, 1};
    const D3DFORMAT format = Tarsil::Proc::DeviceD3D9::PixFmt2d3dfmt(PixFmt::BGRA);
    const auto source = device.CreateDataVideoD3D9(
        PixFmt::BGRA, info, device.CreateRenderTargetSurface(info.width, info.height, format));
    const auto target = device.CreateDataVideoD3D9(
        PixFmt::BGRA, info, device.CreateRenderTargetSurface(info.width, info.height, format));
    {
        const Tarsil::Proc::DataVideoD3D9::AutoLock lock(*source, 0);
        const auto luma = static_cast<Tarsil::Proc::IDataVideo&>(*source).GetPlane(0);
        for (unsigned long long row = 0; row < luma.rows(); ++row)
            std::memset(luma.row(row), 0x50, luma.rowBytes());
    }
    const RECT all{0, 0, static_cast<LONG>(info.width), static_cast<LONG>(info.height)};
    device.SurfaceCopy(all, source->GetSurface(), target->GetSurface());
    const Tarsil::Proc::DataVideoD3D9::AutoLock lock(*target, D3DLOCK_READONLY);
    const auto luma = static_cast<const Tarsil::Proc::IDataVideo&>(*target).GetPlaneConst(0);
    Check(luma.row(0)[0] == 0x50, "the frame was copied on the card");
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string expect = argc == 2 ? argv[1] : "";
    const bool expectBridge = expect == "expect-bridge";
    // Where the library's folder lacks the module.
    const bool expectMissing = expect == "expect-missing";
    if (!expectBridge && !expectMissing && expect != "expect-none") {
        std::fprintf(stderr, "usage: lazy_bridge expect-bridge|expect-none|expect-missing\n");
        return 2;
    }
    try {
        // A module of the bridge's name in the current folder, which a search by name would take.
        const std::filesystem::path planted = std::filesystem::current_path() / "lazy_bridge_planted";
        std::filesystem::create_directories(planted);
        std::ofstream(planted / D3D9CORE_BRIDGE_FILE) << "not a library\n";
        std::filesystem::current_path(planted);

        const auto device = Tarsil::Proc::OpenDeviceD3D9(0);
        UseDevice(*device);
        for (const std::string& name : bridgeLibraries) {
            if (name == "opengl32.dll" && OnWine()) {
                std::printf("note: Wine's Direct3D runs on OpenGL: its d3d9.dll loads opengl32.dll\n");
                continue;
            }
            Check(LoadedPath(name).empty(), name + " is not loaded before GetConnection");
        }

        Tarsil::Proc::ConnectD3D92OpenGL* bridge = device->GetConnection();
        if (expectMissing) {
            Check(bridge == nullptr, "the device has no bridge");
            Check(device->GetConnection() == nullptr, "a second GetConnection gives none either");
            for (const std::string& name : bridgeLibraries)
                Check(LoadedPath(name).empty(), name + " is not loaded without the module");
            UseDevice(*device);
            std::filesystem::current_path(planted.parent_path());
            std::filesystem::remove_all(planted);
            std::printf("lazy: %s\n", failures == 0 ? "PASS" : "FAIL");
            return failures == 0 ? 0 : 1;
        }
        const std::string module = LoadedPath(D3D9CORE_BRIDGE_FILE);
        Check(!module.empty(), std::string(D3D9CORE_BRIDGE_FILE) + " is loaded by GetConnection");
        Check(
            Folder(module) == Folder(LoadedPath(libraryFile)), "the module comes from the library's folder: " + module);
#if defined(_WIN32)
        for (const char* name : {"opengl32.dll", "glew32.dll", D3D9CORE_OGL_FILE})
#else
        for (const char* name : {"libGLEW.so", "libTarsilOgl.so"})
#endif
            Check(!LoadedPath(name).empty(), std::string(name) + " is loaded by GetConnection");

        if (expectBridge) {
            Check(bridge != nullptr, "the device has a bridge");
            if (bridge)
                Check(bridge->PixFmtD3D92Ogl(PixFmt::NV12) == PixFmt::RGB24, "the bridge answers");
        } else {
            Check(bridge == nullptr, "the device has no bridge");
        }
        Check(device->GetConnection() == bridge, "a second GetConnection gives the same bridge");
        UseDevice(*device);
        std::filesystem::current_path(planted.parent_path());
        std::filesystem::remove_all(planted);
    } catch (const std::exception& error) {
        std::printf("FAIL: %s\n", error.what());
        ++failures;
    }
    std::printf("lazy: %s\n", failures == 0 ? "PASS" : "FAIL");
    return failures == 0 ? 0 : 1;
}
