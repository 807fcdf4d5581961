// SPDX-License-Identifier: BSD-2-Clause
// Helpers of the OpenGL service tests: tasks made from functions and test pictures.
#pragma once

#include <Tarsil/Ogl/IOglTask.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace testsupport::ogl {

// A task that runs a function; what the function throws reaches the waiter. For tests that queue
// without waiting at once, and for OnGL.
class FunctionTask : public Tarsil::Ogl::IOglTask {
public:
    explicit FunctionTask(
        std::function<void()> work, const boost::intrusive_ptr<Tarsil::Ogl::TaskTimer>& timer = nullptr)
        : IOglTask(Tarsil::Ogl::OglCapability::Context, timer), work(std::move(work))
    {
    }

protected:
    void Run() override { work(); }

private:
    std::function<void()> work;
};

inline boost::intrusive_ptr<Tarsil::Ogl::IOglTask> MakeTask(std::function<void()> work)
{
    return new FunctionTask(std::move(work));
}

// Rows of `bytesPerPixel`-byte pixels, `pitch` bytes apart, where every byte of the picture
// depends on its row, column and channel, so that a flip, a shift or a channel swap shows.
// Alpha (the fourth byte) runs through 0 to 255 as well.
inline std::vector<std::uint8_t> Picture(unsigned width, unsigned height, unsigned bytesPerPixel, std::size_t pitch)
{
    std::vector<std::uint8_t> pixels(pitch * height, 0xEE);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            for (unsigned c = 0; c < bytesPerPixel; ++c) {
                pixels[y * pitch + x * bytesPerPixel + c] = static_cast<std::uint8_t>(y * 37 + x * 11 + c * 71 + 5);
            }
        }
    }
    return pixels;
}

}  // namespace testsupport::ogl
