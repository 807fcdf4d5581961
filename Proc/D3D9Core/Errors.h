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

namespace Tarsil::Proc {

// A std::logic_error whose text is error.what(), "\n" and the calling thread's call stack,
// starting at the function that called WithCallStack.
std::logic_error WithCallStack(const std::exception& error);

// The system's text for the calling thread's last Win32 error, line end included, or
// "Unknown error" when the system has none.
std::string LastErrorText();

// The same for the Win32 error `code`, for a caller that needs the code too and reads the last
// error once.
std::string SystemErrorText(unsigned long code);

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

// For D3D9CORE_CHECKED_CALL where there is no device whose loss a result could tell.
inline void NoLossToNote(long) {}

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

// The checked platform call, one statement at the raising site: `hr` takes the HRESULT of `call`,
// `note(hr)` notes it for device loss (the device's NoteResult, or Details::NoLossToNote), and a
// failure, or a success without the call's result (`made` false), raises the logic-error form with
// `parts`, which may stream `hr`. Expands at the site, whose function, file and line the error
// records.
#define D3D9CORE_CHECKED_CALL(note, hr, call, made, parts) \
    do {                                                   \
        (hr) = (call);                                     \
        note(hr);                                          \
        if (FAILED(hr) || !(made))                         \
            D3D9CORE_THROW_LOGIC_ERROR(parts);             \
    } while (0)
