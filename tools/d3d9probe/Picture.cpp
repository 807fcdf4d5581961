// SPDX-License-Identifier: BSD-2-Clause
#include "Picture.h"

#include <windows.h>
#include <d3d9.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace d3d9probe {

using Tarsil::Proc::DataVideoD3D9;
using Tarsil::Proc::IDataVideo;

namespace {

uint8_t Clamp(double value)
{
    // Clamping comes before the narrowing cast, which would otherwise wrap: 258.6 rounds to 259
    // and becomes 255, not 3.
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

// hasAlpha keeps its default, false, so WritePng stores the result as RGB although the alpha bytes
// are set to 255.
Picture PictureOfNv12(DataVideoD3D9& frame)
{
    const IDataVideo& video = frame;
    Picture picture;
    picture.width = video.GetFrameInfo().width;
    picture.height = video.GetFrameInfo().height;
    picture.rgba.resize(4ull * picture.width * picture.height);
    const DataVideoD3D9::AutoLock lock(frame, D3DLOCK_READONLY);
    const auto luma = video.GetPlaneConst(0);
    const auto chroma = video.GetPlaneConst(1);
    for (unsigned row = 0; row < picture.height; ++row)
        for (unsigned x = 0; x < picture.width; ++x) {
            const double y = 1.164 * (luma.row(row)[x] - 16);
            // Four pixels share one U, V pair: rows 6 and 7 both use chroma row 3, and clearing
            // the lowest bit of x sends columns 4 and 5 to bytes 4 (U) and 5 (V).
            const unsigned char* uv = chroma.row(row / 2) + (x & ~1u);
            const double u = uv[0] - 128.0, v = uv[1] - 128.0;
            uint8_t* pixel = &picture.rgba[4ull * (static_cast<size_t>(row) * picture.width + x)];
            // The red bar's Y 65, U 100, V 212 give y = 57.04, u = -28, v = 84, hence R 191.1, G
            // -0.31 and B 0.53, stored as 191, 0, 1. The rounding explains why the bars don't come
            // back exactly.
            pixel[0] = Clamp(y + 1.596 * v);
            pixel[1] = Clamp(y - 0.813 * v - 0.391 * u);
            pixel[2] = Clamp(y + 2.018 * u);
            pixel[3] = 0xFF;
        }
    return picture;
}

Picture PictureOfBgra(DataVideoD3D9& frame, bool hasAlpha)
{
    const IDataVideo& video = frame;
    Picture picture;
    picture.width = video.GetFrameInfo().width;
    picture.height = video.GetFrameInfo().height;
    picture.hasAlpha = hasAlpha;
    picture.rgba.resize(4ull * picture.width * picture.height);
    const DataVideoD3D9::AutoLock lock(frame, D3DLOCK_READONLY);
    const auto plane = video.GetPlaneConst(0);
    for (unsigned row = 0; row < picture.height; ++row)
        for (unsigned x = 0; x < picture.width; ++x) {
            // Each row is located through the plane, as surface rows may be padded, while the
            // picture's rows are packed.
            const unsigned char* source = plane.row(row) + 4 * x;
            uint8_t* pixel = &picture.rgba[4ull * (static_cast<size_t>(row) * picture.width + x)];
            pixel[0] = source[2];
            pixel[1] = source[1];
            pixel[2] = source[0];
            // The fourth byte of an X format carries no defined value, so it is replaced by
            // opaque.
            pixel[3] = hasAlpha ? source[3] : 0xFF;
        }
    return picture;
}

Picture Cropped(const Picture& picture, unsigned width, unsigned height)
{
    Picture cropped;
    // A crop never enlarges: asking for 64 x 64 of a 40 x 100 picture gives 40 x 64.
    cropped.width = std::min(width, picture.width);
    cropped.height = std::min(height, picture.height);
    cropped.hasAlpha = picture.hasAlpha;
    cropped.rgba.resize(4ull * cropped.width * cropped.height);
    // Rows are copied singly because the two pictures have different row lengths; each offset uses
    // its own picture's width.
    for (unsigned row = 0; row < cropped.height; ++row)
        std::copy_n(
            &picture.rgba[4ull * row * picture.width], 4ull * cropped.width, &cropped.rgba[4ull * row * cropped.width]);
    return cropped;
}

void WritePng(const std::string& path, const Picture& picture)
{
    // libpng's simplified interface expects the structure zeroed and the version set before use.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = picture.hasAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // A picture without alpha is written as RGB, from rows of 3 bytes a pixel.
    std::vector<uint8_t> rgb;
    // `rows` borrows from the picture or from `rgb`, which is declared outside the branch so that
    // it outlives the write.
    const void* rows = picture.rgba.data();
    if (!picture.hasAlpha) {
        rgb.resize(3ull * picture.width * picture.height);
        for (size_t i = 0, n = static_cast<size_t>(picture.width) * picture.height; i < n; ++i)
            std::copy_n(&picture.rgba[4 * i], 3, &rgb[3 * i]);
        rows = rgb.data();
    }
    // The stride of 0 tells libpng that the rows are packed without gaps.
    if (!png_image_write_to_file(&image, path.c_str(), 0, rows, 0, nullptr)) {
        // The message is copied out before the image is released, then used in the exception.
        const std::string message = image.message;
        png_image_free(&image);
        throw std::runtime_error("cannot write " + path + ": " + message);
    }
}

}  // namespace d3d9probe
