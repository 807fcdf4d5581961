// SPDX-License-Identifier: BSD-2-Clause
#include "MachineFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace d3d9probe {

namespace {

// The length of the UTF-8 sequence that starts with `lead`, or 0 for a byte that cannot start one
// (a continuation byte, an overlong lead 0xC0 or 0xC1, or a lead beyond U+10FFFF).
size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

}  // namespace

bool IsText(const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if ((lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') || lead == 0x7F)
            return false;
        const size_t length = SequenceLength(lead);
        if (length == 0 || i + length > bytes.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        // Overlong three- and four-byte forms, surrogates and code points beyond U+10FFFF.
        const auto second = static_cast<unsigned char>(length > 1 ? bytes[i + 1] : 0);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
            (lead == 0xF4 && second > 0x8F))
            return false;
        i += length;
    }
    return true;
}

std::string MachineFileProblem(const std::string& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return "";
    if (error)
        return error.message();
    if (status.type() == std::filesystem::file_type::directory)
        return "is a folder";
    if (status.type() != std::filesystem::file_type::regular)
        return "is not a regular file";

    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return errno != 0 ? std::strerror(errno) : "cannot open the file";
    std::string bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0;)
        bytes.append(buffer, n);
    if (std::ferror(file.get()))
        return errno != 0 ? std::strerror(errno) : "cannot read the file";
    return IsText(bytes) ? "" : "is not a text file";
}

}  // namespace d3d9probe
