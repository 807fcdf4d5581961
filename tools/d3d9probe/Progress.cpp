// SPDX-License-Identifier: BSD-2-Clause
#include "Progress.h"

#include <string>

namespace d3d9probe {

Progress::Progress(std::ostream& out, bool terminal) : out(out), terminal(terminal) {}

void Progress::Update(unsigned done, unsigned total)
{
    // Leaves a walk of one frame silent and keeps a total of 0 out of the divisions below.
    if (total < 2)
        return;
    if (terminal) {
        constexpr unsigned width = 40;
        // `done` must not exceed `total`, or the padding's width would wrap. 50 of 200 frames fill
        // 10 of 40 cells.
        const unsigned filled = static_cast<unsigned>(static_cast<unsigned long long>(width) * done / total);
        out << "\r[" << std::string(filled, '#') << std::string(width - filled, ' ') << "] " << done << "/" << total
            << " frames" << (done == total ? "\n" : "") << std::flush;
        return;
    }
    const unsigned tenth = static_cast<unsigned>(10ull * done / total);
    // With 25 frames, frame 3 gives 30 / 25 = 1 and prints; frame 4 gives 1 again and doesn't.
    if (tenth > lastTenth || done == total) {
        lastTenth = tenth;
        out << "walked " << done << " of " << total << " frames\n" << std::flush;
    }
}

}  // namespace d3d9probe
