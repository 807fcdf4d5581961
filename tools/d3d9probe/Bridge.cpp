// SPDX-License-Identifier: BSD-2-Clause
#include "Bridge.h"

#include "BridgeReason.h"
#include "LogLines.h"

#include <Tarsil/Ogl/RunOnOpenGLThread.h>

#include <GL/glew.h>
#include <atlbase.h>
#include <d3d9.h>

#include <cstring>
#include <exception>
#include <optional>

namespace d3d9probe {

using Tarsil::Ogl::Frame;
using Tarsil::Ogl::RunOnOpenGLThread;

namespace {

// The PCI vendor of the device's adapter, as Direct3D 9 describes it; 0 when it cannot.
unsigned AdapterVendorId(Tarsil::Proc::DeviceD3D9& device)
{
    auto* const d3dDevice = static_cast<IDirect3DDevice9*>(device.DeviceHandle());
    CComPtr<IDirect3D9> d3d;
    // GetDirect3D hands out a counted reference, which the CComPtr releases on every way out of
    // the function.
    if (d3dDevice == nullptr || FAILED(d3dDevice->GetDirect3D(&d3d)) || !d3d)
        return 0;
    D3DADAPTER_IDENTIFIER9 identifier;
    std::memset(&identifier, 0, sizeof(identifier));
    if (FAILED(d3d->GetAdapterIdentifier(device.GetAdapter(), 0, &identifier)))
        return 0;
    return identifier.VendorId;
}

// GL_VENDOR of the OpenGL service's context; none when it gives none or cannot be asked.
std::optional<std::string> OpenGLVendor()
{
    std::optional<std::string> vendor;
    try {
        // glGetString needs a current context, hence the OpenGL thread. The text is copied into a
        // string there, and the task must have ended before vendor is returned, as it writes to
        // that local.
        RunOnOpenGLThread([&] {
            if (const GLubyte* text = glGetString(GL_VENDOR))
                vendor = reinterpret_cast<const char*>(text);
        });
    } catch (const std::exception&) {
    }
    return vendor;
}

}  // namespace

BridgeOpening OpenBridge(Tarsil::Proc::DeviceD3D9& device)
{
    BridgeOpening opening;
    // Has to exist before GetConnection is called, so that the lines logged by the attempt are
    // collected.
    const LogLines log;
    try {
        opening.bridge = device.GetConnection();
    } catch (const std::exception& error) {
        const std::string what = error.what();
        opening.reason = what.substr(0, what.find('\n'));
    }
    std::string said;
    for (std::string line : log.Lines()) {
        // Cuts the severity prefix up to the first colon and space: "WARNING: no context" becomes
        // "no context".
        line = line.substr(line.find(": ") + 2);
        opening.log.push_back(line);
        // Every line but the one that announces the attempt says something of why.
        if (line.rfind("Trying to open", 0) != 0)
            said += (said.empty() ? "" : "; ") + line;
    }
    // On success the reason stays empty, while the log lines are still handed back.
    if (opening.bridge)
        return opening;
    // The text of an exception takes precedence, then the joined log lines, then a fixed sentence,
    // so the explanation below always starts from a non-empty reason.
    if (opening.reason.empty())
        opening.reason = said;
    if (opening.reason.empty())
        opening.reason = "GetConnection gave no bridge and logged no reason";
    // The two vendors are looked up only on this failure path, as input for the explanation.
    opening.reason = ExplainNoBridge({opening.reason, opening.log, AdapterVendorId(device), OpenGLVendor()});
    return opening;
}

OpenGLSide::OpenGLSide(Tarsil::PixFmt receivedFormat, unsigned width, unsigned height, const Picture& picture)
{
    // Swaps red and blue for the BGRA frame: 10, 20, 30, 255 becomes 30, 20, 10, 255. The
    // picture's byte count must be a multiple of four, since each round reads four bytes.
    std::vector<uint8_t> bgra(picture.rgba.size());
    for (size_t i = 0; i < bgra.size(); i += 4) {
        bgra[i] = picture.rgba[i + 2];
        bgra[i + 1] = picture.rgba[i + 1];
        bgra[i + 2] = picture.rgba[i];
        bgra[i + 3] = picture.rgba[i + 3];
    }
    RunOnOpenGLThread([&] {
        shaders = std::make_unique<Tarsil::Ogl::ShaderStorage>();
        received = Frame::Create();
        received->Allocate(receivedFormat, width, height);
        held = Frame::Create();
        held->Allocate(Tarsil::PixFmt::BGRA, picture.width, picture.height);
        held->Upload(bgra.data(), 4ull * picture.width);
        // Returns only when OpenGL has completed the commands before it, so the held frame
        // contains the picture once construction ends.
        glFinish();
    });
}

OpenGLSide::~OpenGLSide()
{
    // The objects are released on the OpenGL thread, where they were created. An exception must
    // not leave a destructor, as that would end the process.
    try {
        RunOnOpenGLThread([&] {
            received.reset();
            held.reset();
            shaders.reset();
        });
    } catch (const std::exception&) {
        // The OpenGL thread has gone (process exit): the frames free their textures there.
    }
}

void OpenGLSide::MoveIn(Tarsil::Proc::ConnectD3D92OpenGL& bridge, const CComPtr<IDirect3DSurface9>& source)
{
    RunOnOpenGLThread([&] {
        bridge.MoveData2OGL(source, received, *shaders);
        // Waits for the transfer to complete, so a caller that continues after MoveIn finds the
        // received frame filled.
        glFinish();
    });
}

void OpenGLSide::MoveOut(Tarsil::Proc::ConnectD3D92OpenGL& bridge, const CComPtr<IDirect3DSurface9>& target)
{
    RunOnOpenGLThread([&] {
        // Sends the picture uploaded by the constructor; the received frame takes no part, so
        // MoveIn and MoveOut do not disturb each other.
        bridge.MoveData2D3D(target, held, *shaders);
        glFinish();
    });
}

unsigned OpenGLSide::ReceivedWidth() const
{
    return received->GetWidth();
}

unsigned OpenGLSide::ReceivedHeight() const
{
    return received->GetHeight();
}

Picture OpenGLSide::Received() const
{
    Picture picture;
    picture.width = received->GetWidth();
    picture.height = received->GetHeight();
    // The 3ull makes the product 64-bit, so large sizes do not wrap. Rows are packed without
    // padding: 640 pixels take 1920 bytes, the same stride that ReadBack is given.
    std::vector<uint8_t> rgb(3ull * picture.width * picture.height);
    RunOnOpenGLThread([&] { received->ReadBack(rgb.data(), 3ull * picture.width); });
    picture.rgba.resize(4ull * picture.width * picture.height);
    // Widens three bytes to four: pixel 1 moves from bytes 3 to 5 into bytes 4 to 6, and byte 7
    // becomes 0xFF, opaque, because the read-back carries no alpha.
    for (size_t i = 0, n = static_cast<size_t>(picture.width) * picture.height; i < n; ++i) {
        picture.rgba[4 * i] = rgb[3 * i];
        picture.rgba[4 * i + 1] = rgb[3 * i + 1];
        picture.rgba[4 * i + 2] = rgb[3 * i + 2];
        picture.rgba[4 * i + 3] = 0xFF;
    }
    return picture;
}

}  // namespace d3d9probe
