// SPDX-License-Identifier: BSD-2-Clause
// Captures glog lines while it lives, with their severity, text and source location, so tests
// can check what was logged.
#pragma once

#include <glog/logging.h>

#include <mutex>
#include <string>
#include <vector>

namespace testsupport::errors {

struct LogLine {
    google::LogSeverity severity;
    std::string text;
    std::string file;  // the base name glog records
    int line;
};

class LogCapture : public google::LogSink {
public:
    LogCapture();
    ~LogCapture() override;
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    // The lines whose text is exactly `text`.
    std::vector<LogLine> Find(const std::string& text) const;
    // The texts only, in order.
    std::vector<std::string> Texts() const;
    void Clear();

    void send(
        google::LogSeverity severity, const char* fullFilename, const char* baseFilename, int line,
        const google::LogMessageTime& time, const char* message, size_t messageLen) override;

private:
    mutable std::mutex mutex;
    std::vector<LogLine> lines;
};

}  // namespace testsupport::errors
