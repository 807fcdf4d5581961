// SPDX-License-Identifier: BSD-2-Clause
// GetCallStack for Visual C++ builds: Boost.Stacktrace's default Windows backend reads the PDB.
#include <Tarsil/Core/Exception.h>

#include <boost/config.hpp>
#include <boost/stacktrace.hpp>

#include <algorithm>

namespace Tarsil {

namespace {
// Deep enough for any real call chain; bounds the cost of symbolising a runaway recursion.
constexpr std::size_t maxFrames = 128;
}  // namespace

// Not inlined, so that skipping one frame skips exactly this function.
BOOST_NOINLINE std::string GetCallStack()
{
    try {
        return boost::stacktrace::to_string(boost::stacktrace::stacktrace(1, maxFrames));
    } catch (...) {
        return std::string();
    }
}

BOOST_NOINLINE std::string GetCallStack(unsigned skip)
{
    try {
        return boost::stacktrace::to_string(boost::stacktrace::stacktrace(1 + std::min(skip, 1024u), maxFrames));
    } catch (...) {
        return std::string();
    }
}

}  // namespace Tarsil
