// SPDX-License-Identifier: BSD-2-Clause
// The two forms in which the library raises errors, and the text of the last Win32 error.
//
// Logic-error form: a boost::wrapexcept<std::logic_error> whose what() is the message, "\n" and
// the raising thread's call stack. Exception form: a boost::wrapexcept<Tarsil::Exception> holding
// the message (TagDescription) and the call stack (TagCallStack). Both record the function, file
// and line of the raising statement, because the macros expand there.
#pragma once

#include <Tarsil/Core/Exception.h>

#include <boost/exception/error_info.hpp>
#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include <exception>
#include <sstream>
#include <stdexcept>
#include <string>

// The texts that the library raises through the macros below.
#include "ErrorTexts.h"

namespace Tarsil::Proc {

// A std::logic_error whose text is error.what(), "\n" and the calling thread's call stack,
// starting at the function that called WithCallStack.
std::logic_error WithCallStack(const std::exception& error);

// The system's text for the calling thread's last Win32 error, line end included, or
// "Unknown error" when the system has none.
std::string LastErrorText();

namespace Details {

// Composes a message with default stream formatting: decimal numbers, bool as 0 or 1.
class Message {
public:
    template <class T>
    Message& operator<<(const T& value)
    {
        stream << value;
        return *this;
    }
    std::string str() const { return stream.str(); }

private:
    std::ostringstream stream;
};

}  // namespace Details
}  // namespace Tarsil::Proc

// Raises the logic-error form; `parts` is a stream-insertion chain: "text " << value << ...
#define D3D9CORE_THROW_LOGIC_ERROR(parts) \
    BOOST_THROW_EXCEPTION(                \
        ::Tarsil::Proc::WithCallStack(std::logic_error((::Tarsil::Proc::Details::Message() << parts).str())))

// Raises the Exception form; `parts` as above. The description is attached before the call
// stack is taken.
#define D3D9CORE_THROW_EXCEPTION(parts)                                                       \
    BOOST_THROW_EXCEPTION(                                                                    \
        (::Tarsil::Exception() << ::boost::error_info<::Tarsil::TagDescription, std::string>( \
                                      (::Tarsil::Proc::Details::Message() << parts).str())    \
                               << ::boost::error_info<::Tarsil::TagCallStack, std::string>(::Tarsil::GetCallStack())))
