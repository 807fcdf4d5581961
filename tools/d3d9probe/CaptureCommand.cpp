// SPDX-License-Identifier: BSD-2-Clause
#include "CaptureCommand.h"

#include "Capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace d3d9probe {

// Renders the whole machine document to text in memory, sends that text to `out` or to a file, and
// then reports the adapter count and the notes, on `err` when the document itself went to `out` so
// that the JSON can be piped. A failed file write returns 2 before the report, so no success line
// appears.
int RunCapture(const std::string& path, std::ostream& out, std::ostream& err)
{
    const Capture capture = CaptureMachine(std::string("d3d9probe ") + D3D9PROBE_VERSION);
    // Texts that are not UTF-8 after all (a driver's own bytes) are written with U+FFFD.
    const std::string text =
        capture.machine.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::ostream& report = path == "-" ? err : out;
    if (path == "-") {
        out << text;
        out.flush();
    } else {
        errno = 0;
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
        // The flush pushes out buffered bytes while a failure can still be seen, since the deleter
        // drops the result of fclose. A null `file` stops the chain first.
        const bool written =
            file && std::fwrite(text.data(), 1, text.size(), file.get()) == text.size() && std::fflush(file.get()) == 0;
        if (!written) {
            err << "d3d9probe: --out " << path << ": cannot write the file"
                << (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()) << "\n";
            return 2;
        }
    }
    report << "Captured " << capture.adapters << (capture.adapters == 1 ? " adapter" : " adapters") << " into "
           << (path == "-" ? "standard output" : path) << "\n";
    for (const std::string& note : capture.notes)
        report << "  note: " << note << "\n";
    return 0;
}

}  // namespace d3d9probe
