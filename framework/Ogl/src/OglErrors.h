// SPDX-License-Identifier: BSD-2-Clause
// How the OpenGL service raises errors: a std::logic_error whose text is the message, a line
// feed and the raising thread's call stack, with the function, file and line recorded.
#pragma once

#include <Tarsil/Core/Exception.h>

#include <boost/throw_exception.hpp>

#include <sstream>
#include <stdexcept>
#include <string>

namespace Tarsil::Ogl::Details {

// The error of `message`; its call stack starts at the raising function, not here.
std::logic_error WithCallStack(const std::string& message);

// Refuses a call that would touch the context from a thread other than the OpenGL thread.
void RequireOpenGLThread(const char* operation);

}  // namespace Tarsil::Ogl::Details

// `parts` is a stream-insertion chain: "text " << value << ...
#define TARSIL_OGL_THROW(parts)                                                               \
    do {                                                                                      \
        std::ostringstream tarsilOglMessage;                                                  \
        tarsilOglMessage << parts;                                                            \
        BOOST_THROW_EXCEPTION(::Tarsil::Ogl::Details::WithCallStack(tarsilOglMessage.str())); \
    } while (false)
