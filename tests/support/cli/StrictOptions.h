// SPDX-License-Identifier: BSD-2-Clause
// Command lines of the test programs through CLI11, strictly: a number option takes only a whole
// decimal number, and any error is one line naming the program and exit code 2.
#pragma once

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>

namespace testsupport::cli {

// A whole decimal number of type T (no sign, space or other base; a finite number not below 0
// for a floating-point T); throws CLI::ValidationError naming the option.
template <class T>
T StrictNumber(const std::string& option, const std::string& text)
{
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    bool ok = !text.empty() && error == std::errc() && stop == end;
    if constexpr (std::is_floating_point_v<T>)
        ok = ok && std::isfinite(value) && value >= 0 && text.find_first_not_of("0123456789.") == std::string::npos;
    if (!ok)
        throw CLI::ValidationError(
            option, std::string("expected ") +
                        (std::is_floating_point_v<T> ? "a decimal number not below 0" : "an unsigned decimal number") +
                        ", got '" + text + "'");
    return value;
}

template <class T>
CLI::Option* AddNumber(
    CLI::App& app, const std::string& option, T& value, const std::string& help, const std::string& type)
{
    return app
        .add_option_function<std::string>(
            option, [&value, option](const std::string& text) { value = StrictNumber<T>(option, text); }, help)
        ->type_name(type);
}

// Parses the command line into the options bound to `app`; returns the exit code of an error or
// of --help (printed), or -1 to go on.
inline int ParseCommandLine(CLI::App& app, int argc, char** argv)
{
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0)
            return app.exit(error);
        const std::string name = app.get_name();
        std::fprintf(stderr, "%s: %s (see %s --help)\n", name.c_str(), error.what(), name.c_str());
        return 2;
    }
    return -1;
}

}  // namespace testsupport::cli
