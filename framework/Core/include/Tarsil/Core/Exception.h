// SPDX-License-Identifier: BSD-2-Clause
// The framework's exception class and the call-stack text stored in raised errors.
#pragma once

#include <Tarsil/Core/CoreExport.h>

#include <boost/exception/exception.hpp>
#include <boost/exception/info.hpp>

#include <exception>
#include <string>

namespace Tarsil {

// Tags of the two texts that an Exception carries, each as boost::error_info<Tag, std::string>:
// the message, and the call stack of the raising thread.
struct TARSIL_CORE_API TagDescription {};
struct TARSIL_CORE_API TagCallStack {};

using ErrorDescription = boost::error_info<TagDescription, std::string>;
using ErrorCallStack = boost::error_info<TagCallStack, std::string>;

// The framework's exception: information is attached with operator<< and read with
// boost::get_error_info. what() gives the description when one is attached, otherwise a fixed
// text; callers that need the message read the ErrorDescription instead.
class TARSIL_CORE_API Exception : public virtual std::exception, public virtual boost::exception {
public:
    Exception();
    Exception(const Exception& other);
    ~Exception() noexcept override;

    const char* what() const noexcept override;
};

// A symbolised description of the calling thread's stack, innermost frame (the caller of
// GetCallStack) first, one frame a line: " 0# function at file:line", the file and line where
// debug information has them (a call inlined by the compiler is a line of its own, above the
// function it was inlined into), otherwise " 0# function in module". A frame that no symbol is
// known to cover is written as its address (on Windows as the module's file name and the offset in
// it, "name.dll+0x1A2B in module"), never as a nearby function's name. At most 128 frames. Never
// throws; returns an empty string when the stack cannot be captured. Every thread shares what
// symbolising reads, so a thread's first call costs what any other call costs.
TARSIL_CORE_API std::string GetCallStack();

// The same, leaving out `skip` more frames above the caller: a function that raises errors for
// its callers passes 1 so that the stack starts at the function that called it.
TARSIL_CORE_API std::string GetCallStack(unsigned skip);

}  // namespace Tarsil
