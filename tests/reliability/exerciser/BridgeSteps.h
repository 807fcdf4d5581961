// SPDX-License-Identifier: BSD-2-Clause
// The exerciser's steps on the OpenGL bridge: a device's bridge asked for on a worker thread and
// again through an OpenGL task, and transfers run on the OpenGL thread between surfaces of the
// device and OpenGL frames, of valid and invalid formats and sizes and with null inputs.
#pragma once

#include <D3D9Core/DeviceD3D9.h>

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

namespace Tarsil::Ogl {
class ShaderStorage;
}

namespace exerciser {

// What a bridge step reports back to its sequence.
struct BridgeHooks {
    // Runs one call of the library, judging what it raises; the error's text when it raised.
    std::function<std::optional<std::string>(const char* operation, const std::function<void()>& action)> call;
    // Reports a broken invariant.
    std::function<void(const std::string& what)> violation;
    // Whether a platform refusal that the library keeps (see SweepPoints.h) has been injected in
    // this sequence: such a refusal may leave a surface locked for good.
    std::function<bool()> keptRefusalInjected;
    // Whether any platform fault has been injected in this sequence.
    std::function<bool()> faultInjected;
};

class BridgeSteps {
public:
    // Makes the shader storage on the OpenGL thread.
    BridgeSteps();
    // Releases it there.
    ~BridgeSteps();
    BridgeSteps(const BridgeSteps&) = delete;
    BridgeSteps& operator=(const BridgeSteps&) = delete;

    // GetConnection on this thread and, once it has answered a bridge, through an OpenGL task,
    // which must answer the same bridge.
    void Connect(
        std::mt19937_64& random, const boost::intrusive_ptr<Tarsil::Proc::DeviceD3D9>& device,
        const BridgeHooks& hooks);

    // One transfer on the device's bridge, either way, with a picture drawn at random; the
    // transfers that must fail are checked to fail. Afterwards every surface of the step can be
    // locked again.
    void Transfer(
        std::mt19937_64& random, const boost::intrusive_ptr<Tarsil::Proc::DeviceD3D9>& device,
        const BridgeHooks& hooks);

    uint64_t Transfers() const { return transfers.load(); }
    uint64_t TransfersFailed() const { return transfersFailed.load(); }

private:
    std::atomic<uint64_t> transfers{0};
    std::atomic<uint64_t> transfersFailed{0};
    std::unique_ptr<Tarsil::Ogl::ShaderStorage> shaders;
};

}  // namespace exerciser
