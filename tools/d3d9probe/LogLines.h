// SPDX-License-Identifier: BSD-2-Clause
// The log lines (glog) written by any thread while an instance lives, for reports that say why
// something did not work.
#pragma once

#include <glog/logging.h>

#include <mutex>
#include <string>
#include <vector>

namespace d3d9probe {

class LogLines : public google::LogSink {
public:
    LogLines();
    ~LogLines() override;
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // The messages so far, each "SEVERITY: text" (without glog's prefix).
    std::vector<std::string> Lines() const;

    void send(
        google::LogSeverity severity, const char* fullFilename, const char* baseFilename, int line,
        const struct ::tm* time, const char* message, size_t messageLength) override;

private:
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

}  // namespace d3d9probe
