// SPDX-License-Identifier: BSD-2-Clause
// Progress of a long walk on standard error: a bar redrawn in place on a terminal, otherwise a
// plain line at every tenth of the way.
#pragma once

#include <ostream>

namespace d3d9probe {

class Progress {
public:
    Progress(std::ostream& out, bool terminal);
    // Frame `done` of `total` has been walked.
    void Update(unsigned done, unsigned total);

private:
    std::ostream& out;
    bool terminal;
    unsigned lastTenth = 0;
};

}  // namespace d3d9probe
