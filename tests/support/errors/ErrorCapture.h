// SPDX-License-Identifier: BSD-2-Clause
// Reading a raised error in either of the library's two forms: its text, its throw location and,
// for the logic-error form, whether the call stack follows the text.
#pragma once

#include <Tarsil/Core/Exception.h>

#include <boost/exception/get_error_info.hpp>
#include <boost/throw_exception.hpp>

#include <stdexcept>
#include <string>

namespace testsupport::errors {

enum class Form { None, LogicError, Exception, Other };

inline const char* FormName(Form form)
{
    switch (form) {
        case Form::None:
            return "no error";
        case Form::LogicError:
            return "std::logic_error";
        case Form::Exception:
            return "Tarsil::Exception";
        case Form::Other:
            return "another exception";
    }
    return "?";
}

// What a raised error carried.
struct Caught {
    Form form = Form::None;
    std::string message;  // logic_error: what() up to the first line feed; Exception: its description
    std::string what;     // the whole what() text
    std::string function;
    std::string file;
    bool hasLineFeed = false;  // logic_error: what() holds the line feed before the call stack
};

template <class F>
Caught Capture(F&& action)
{
    Caught caught;
    try {
        action();
        return caught;
    } catch (const std::exception& error) {
        caught.what = error.what();
        if (auto* logic = dynamic_cast<const std::logic_error*>(&error)) {
            (void)logic;
            caught.form = Form::LogicError;
            const auto feed = caught.what.find('\n');
            caught.hasLineFeed = feed != std::string::npos;
            caught.message = caught.what.substr(0, feed);
        } else if (auto* exception = dynamic_cast<const Tarsil::Exception*>(&error)) {
            caught.form = Form::Exception;
            if (auto* text = boost::get_error_info<Tarsil::ErrorDescription>(*exception))
                caught.message = *text;
        } else {
            caught.form = Form::Other;
            caught.message = caught.what;
        }
        if (auto* boostError = dynamic_cast<const boost::exception*>(&error)) {
            if (auto* function = boost::get_error_info<boost::throw_function>(*boostError))
                caught.function = *function;
            if (auto* file = boost::get_error_info<boost::throw_file>(*boostError))
                caught.file = *file;
        }
    } catch (...) {
        caught.form = Form::Other;
    }
    return caught;
}

}  // namespace testsupport::errors
