// SPDX-License-Identifier: BSD-2-Clause
// Machine files as they may arrive from outside, each with the refusal the loader owes it: the
// loader's tests and the probe's run the same table.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace simtest {

struct UntrustedFile {
    std::string name;
    // Makes the file (or folder, or FIFO) in `folder` and returns its path.
    std::function<std::string(const std::string& folder)> make;
    std::string error;    // the message after "<path>: "
    bool prefix = false;  // `error` starts the message, which goes on with the parser's own words
};

std::vector<UntrustedFile> UntrustedMachineFiles();

// Whether a message may be shown on a terminal as it is: no control character but none at all,
// and no longer than a line or two.
bool PrintableMessage(const std::string& message);

// A folder of its own for this process, removed with the object.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string path;
};

}  // namespace simtest
