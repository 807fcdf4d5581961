// SPDX-License-Identifier: BSD-2-Clause
// The device's OpenGL bridge as the probe meets it: whether it opens and why not (what
// GetConnection logs, explained with the adapter's and the OpenGL context's vendors), and the
// OpenGL side of the round trip (frames and pictures on the OpenGL thread). Each call that queues
// OpenGL work ends with glFinish on the OpenGL thread, so that the work is charged to the step that
// asked for it, not to the next one that waits for OpenGL.
#pragma once

#include "Picture.h"

#include <D3D9Core/ConnectD3D92OpenGL.h>
#include <D3D9Core/DeviceD3D9.h>
#include <Tarsil/Ogl/Frame.h>
#include <Tarsil/Ogl/ShaderStorage.h>

#include <boost/intrusive_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

namespace d3d9probe {

struct BridgeOpening {
    Tarsil::Proc::ConnectD3D92OpenGL* bridge = nullptr;  // owned by the device
    std::vector<std::string> log;                        // what GetConnection logged
    std::string reason;                                  // why there is no bridge, in the probe's words
};

// Asks `device` for its bridge, capturing the log lines that say how it went.
BridgeOpening OpenBridge(Tarsil::Proc::DeviceD3D9& device);

// The OpenGL objects of the round trip, made and destroyed on the OpenGL thread.
class OpenGLSide {
public:
    // A frame that receives NV12 surfaces of this size and one that holds `picture`.
    OpenGLSide(Tarsil::PixFmt receivedFormat, unsigned width, unsigned height, const Picture& picture);
    ~OpenGLSide();
    OpenGLSide(const OpenGLSide&) = delete;
    OpenGLSide& operator=(const OpenGLSide&) = delete;

    // source (NV12) -> the received frame, and the held picture -> target (32-bit RGB).
    void MoveIn(Tarsil::Proc::ConnectD3D92OpenGL& bridge, const CComPtr<IDirect3DSurface9>& source);
    void MoveOut(Tarsil::Proc::ConnectD3D92OpenGL& bridge, const CComPtr<IDirect3DSurface9>& target);
    // The received frame's picture, read back from its texture.
    Picture Received() const;
    unsigned ReceivedWidth() const;
    unsigned ReceivedHeight() const;

private:
    std::unique_ptr<Tarsil::Ogl::ShaderStorage> shaders;
    boost::intrusive_ptr<Tarsil::Ogl::Frame> received;
    boost::intrusive_ptr<Tarsil::Ogl::Frame> held;
};

}  // namespace d3d9probe
