// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/Core/Exception.h>

#include <boost/exception/get_error_info.hpp>

namespace Tarsil {

// Out-of-line special members, and a what() that looks up the attached description on each call.
Exception::Exception() = default;

Exception::Exception(const Exception& other) = default;

Exception::~Exception() noexcept = default;

const char* Exception::what() const noexcept
{
    if (const std::string* description = boost::get_error_info<ErrorDescription>(*this)) {
        // Borrowed from the attached string: replacing that description can invalidate the
        // pointer.
        return description->c_str();
    }
    return "Tarsil::Exception";
}

}  // namespace Tarsil
