// SPDX-License-Identifier: BSD-2-Clause
#include "LogLines.h"

namespace d3d9probe {

LogLines::LogLines()
{
    // From here on send() can be called from other threads; the mutex and the vector are already
    // constructed.
    google::AddLogSink(this);
}

LogLines::~LogLines()
{
    google::RemoveLogSink(this);
}

std::vector<std::string> LogLines::Lines() const
{
    // The copy is made under the lock, as send() may be appending meanwhile.
    const std::lock_guard<std::mutex> lock(mutex);
    return lines;
}

void LogLines::send(
    google::LogSeverity severity, const char*, const char*, int, const struct ::tm*, const char* message,
    size_t messageLength)
{
    const std::lock_guard<std::mutex> lock(mutex);
    // glog's message is not null-terminated, so its length must be passed.
    lines.push_back(std::string(google::GetLogSeverityName(severity)) + ": " + std::string(message, messageLength));
}

}  // namespace d3d9probe
