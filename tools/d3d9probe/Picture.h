// SPDX-License-Identifier: BSD-2-Clause
// A picture for a person to look at: 8-bit RGBA pixels read out of a frame, written as PNG.
#pragma once

#include <D3D9Core/DataVideoD3D9.h>

#include <cstdint>
#include <string>
#include <vector>

namespace d3d9probe {

struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    bool hasAlpha = false;      // whether the alpha channel means anything (written as RGBA)
    std::vector<uint8_t> rgba;  // width * height pixels, bytes R, G, B, A, rows top down
};

// The visible picture of an NV12 frame, converted on the CPU with BT.601 limited range, read
// under a read-only lock.
Picture PictureOfNv12(Tarsil::Proc::DataVideoD3D9& frame);

// The visible picture of a 32-bit frame with bytes B, G, R, X (or A when `hasAlpha`), read under
// a read-only lock.
Picture PictureOfBgra(Tarsil::Proc::DataVideoD3D9& frame, bool hasAlpha);

// The top left `width` x `height` pixels of `picture` (at most all of it).
Picture Cropped(const Picture& picture, unsigned width, unsigned height);

// Writes `picture` as an 8-bit RGB (or RGBA) PNG file; throws std::runtime_error naming the file
// when it cannot.
void WritePng(const std::string& path, const Picture& picture);

}  // namespace d3d9probe
