// SPDX-License-Identifier: BSD-2-Clause
#include <errors/LogCapture.h>

namespace testsupport::errors {

// Registers itself with glog for its own lifetime and collects the lines glog sends, which may
// come from several threads, so one mutex guards the list. Find and Texts filter the copy that
// Lines returns, and so do their work after the lock is released.
LogCapture::LogCapture()
{
    google::AddLogSink(this);
}

LogCapture::~LogCapture()
{
    google::RemoveLogSink(this);
}

std::vector<LogLine> LogCapture::Lines() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
}

std::vector<LogLine> LogCapture::Find(const std::string& text) const
{
    std::vector<LogLine> found;
    for (auto& line : Lines())
        if (line.text == text)
            found.push_back(line);
    return found;
}

std::vector<std::string> LogCapture::Texts() const
{
    std::vector<std::string> texts;
    for (auto& line : Lines())
        texts.push_back(line.text);
    return texts;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    lines.clear();
}

void LogCapture::send(
    google::LogSeverity severity, const char*, const char* baseFilename, int line, const google::LogMessageTime&,
    const char* message, size_t messageLen)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The message is taken by its length, since glog does not promise a terminating null.
    lines.push_back({severity, std::string(message, messageLen), baseFilename, line});
}

}  // namespace testsupport::errors
