// SPDX-License-Identifier: BSD-2-Clause
#include "MachineFileBytes.h"

#include "MachineText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sim {
namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& what)
{
    throw std::runtime_error(Printable(path, 4096) + ": " + what);
}

// Why a file of this type cannot be a machine file, or null for a regular file.
const char* TypeProblem(const struct stat& status)
{
    if (S_ISDIR(status.st_mode))
        return "is a folder";
    if (!S_ISREG(status.st_mode))
        return "is not a regular file";
    return nullptr;
}

const std::string tooLarge = "is larger than 1 MiB (a machine file has at most 1048576 bytes)";

class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const int fd;
};

}  // namespace

std::string ReadMachineFileBytes(const std::string& path)
{
    // A device, a FIFO or a socket is refused before it is opened (opening some has effects);
    // the descriptor is checked again in case the path changed in between, and is opened without
    // blocking, so that a FIFO put there meanwhile cannot hold the caller.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            Fail(path, "cannot open the file");
        Fail(path, std::string("cannot open the file: ") + std::strerror(errno));
    }
    if (const char* problem = TypeProblem(status))
        Fail(path, problem);
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0)
        Fail(path, std::string("cannot open the file: ") + std::strerror(errno));
    if (::fstat(file.fd, &status) != 0)
        Fail(path, std::string("cannot read the file: ") + std::strerror(errno));
    if (const char* problem = TypeProblem(status))
        Fail(path, problem);
    if (status.st_size > static_cast<off_t>(machineFileMaxBytes))
        Fail(path, tooLarge);

    // The size can change while reading (and some file systems report none): read one byte beyond
    // the limit at most.
    std::string bytes(static_cast<size_t>(status.st_size) + 1, '\0');
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > machineFileMaxBytes)
                Fail(path, tooLarge);
            bytes.resize(std::min(bytes.size() * 2, machineFileMaxBytes + 1));
        }
        const ssize_t n = ::read(file.fd, &bytes[filled], bytes.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(path, std::string("cannot read the file: ") + std::strerror(errno));
        if (n == 0)
            break;
        filled += static_cast<size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace sim
