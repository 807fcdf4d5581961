// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// A view of one plane of a picture: it points into memory that someone else owns (for a
/// locked frame, the memory that the lock maps) and is valid only as long as that memory is.
#pragma once

#include <cstddef>
#include <type_traits>

namespace Tarsil::Proc::Details {

/// PlaneTemplate<0> is writable (unsigned char*), PlaneTemplate<1> read-only
/// (const unsigned char*). Row i starts at data() + i * stride(); the stride may exceed
/// rowBytes() (padding) and may be negative (bottom-up pictures).
template <int ReadOnly>
class PlaneTemplate {
    static_assert(ReadOnly == 0 || ReadOnly == 1, "PlaneTemplate<0> or PlaneTemplate<1>");

public:
    /// The type of a pointer to the plane's bytes.
    using pointer = std::conditional_t<ReadOnly != 0, const unsigned char*, unsigned char*>;

    constexpr PlaneTemplate() noexcept = default;

    /// `alignment`: every row start is aligned to that many bytes (0: not known). `padded`:
    /// whether the bytes after rowBytes up to the next row's start belong to the plane and may
    /// be written (false: leave them alone).
    constexpr PlaneTemplate(
        pointer data, long long stride, unsigned long long rowBytes, unsigned long long rows,
        unsigned long long alignment, bool padded) noexcept
        : planeData(data),
          planeStride(stride),
          planeRowBytes(rowBytes),
          planeRows(rows),
          planeAlignment(alignment),
          planePadded(padded)
    {
    }

    /// A writable view converts to a read-only one, never the reverse.
    template <int Other, typename = std::enable_if_t<(Other < ReadOnly)>>
    constexpr PlaneTemplate(const PlaneTemplate<Other>& other) noexcept  // NOLINT: implicit
        : PlaneTemplate(other.data(), other.stride(), other.rowBytes(), other.rows(), other.alignment(), other.padded())
    {
    }

    /// The first byte of the first row.
    constexpr pointer data() const noexcept { return planeData; }
    /// Bytes from one row's start to the next one's.
    constexpr long long stride() const noexcept { return planeStride; }
    /// Bytes of picture in each row.
    constexpr unsigned long long rowBytes() const noexcept { return planeRowBytes; }
    /// The number of rows.
    constexpr unsigned long long rows() const noexcept { return planeRows; }
    /// The alignment of every row start in bytes (0: not known).
    constexpr unsigned long long alignment() const noexcept { return planeAlignment; }
    /// Whether the bytes after rowBytes() up to the next row belong to the plane.
    constexpr bool padded() const noexcept { return planePadded; }
    /// True for a view of no bytes.
    constexpr bool empty() const noexcept { return planeData == nullptr || planeRowBytes == 0 || planeRows == 0; }

    /// The first byte of row `i`; `i` must be below rows().
    constexpr pointer row(unsigned long long i) const noexcept
    {
        return planeData + static_cast<std::ptrdiff_t>(static_cast<long long>(i) * planeStride);
    }

private:
    pointer planeData = nullptr;
    long long planeStride = 0;
    unsigned long long planeRowBytes = 0;
    unsigned long long planeRows = 0;
    unsigned long long planeAlignment = 0;
    bool planePadded = false;
};

}  // namespace Tarsil::Proc::Details
