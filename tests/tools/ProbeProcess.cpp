// SPDX-License-Identifier: BSD-2-Clause
#include "ProbeProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Starts the probe as a child process, waits for it with or without a time limit, and returns its
// exit code and what it wrote. Output and errors go to temporary files rather than pipes, so the
// parent can wait first and read afterwards without a full pipe blocking the child. The child gets
// this process's environment with D3D9SIM_MACHINE replaced or removed.
extern char** environ;

namespace probetest {

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Waits for the child for at most `seconds` (0: for as long as it runs), then kills it; true when
// it ended by itself.
bool WaitFor(pid_t child, int seconds, int& status)
{
    if (seconds > 0) {
        // A pidfd becomes readable when its process ends, which lets poll wait for the child with
        // a timeout.
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
        if (pidfd < 0)
            throw std::runtime_error(std::string("pidfd_open: ") + std::strerror(errno));
        pollfd ended{pidfd, POLLIN, 0};
        int ready;
        while ((ready = ::poll(&ended, 1, seconds * 1000)) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
        // Zero means the time ran out. The waitpid after the kill reaps the child and fills
        // status, which the caller still decodes.
        if (ready == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
    }
    ::waitpid(child, &status, 0);
    return true;
}

}  // namespace

ProbeRun RunProbe(
    const std::vector<std::string>& args, const std::optional<std::string>& machineVariable,
    const std::vector<std::string>& extraEnvironment)
{
    return RunProbeWithin(0, args, machineVariable, extraEnvironment);
}

ProbeRun RunProbeWithin(
    int seconds, const std::vector<std::string>& args, const std::optional<std::string>& machineVariable,
    const std::vector<std::string>& extraEnvironment)
{
    char outPath[] = "/tmp/probe-out-XXXXXX";
    char errPath[] = "/tmp/probe-err-XXXXXX";
    const int outFd = mkstemp(outPath);
    const int errFd = mkstemp(errPath);
    if (outFd < 0 || errFd < 0)
        throw std::runtime_error("cannot make the capture files");

    std::vector<std::string> environment;
    // The inherited setting is dropped even when machineVariable is empty, so the caller's shell
    // cannot influence the probe. The 16 is the length of the prefix with its equals sign.
    for (char** variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "D3D9SIM_MACHINE=", 16) != 0)
            environment.emplace_back(*variable);
    if (machineVariable)
        environment.push_back("D3D9SIM_MACHINE=" + *machineVariable);
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());

    std::vector<char*> argv{const_cast<char*>(D3D9PROBE_PATH)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // These pointers refer into the strings of environment, which must not change from here until
    // the spawn.
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, D3D9PROBE_PATH, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    close(errFd);

    ProbeRun run;
    if (spawned == 0) {
        int status = 0;
        run.finished = WaitFor(child, seconds, status);
        // A child ended by a signal gets 128 plus its number, as in a shell: SIGKILL, 9, gives
        // 137.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    run.out = ReadAll(outPath);
    run.err = ReadAll(errPath);
    std::remove(outPath);
    std::remove(errPath);
    // Thrown only after the capture files are removed, so a failed start leaves none behind.
    // posix_spawn returns its error number, hence spawned and not errno.
    if (spawned != 0)
        throw std::runtime_error(std::string("cannot start the probe: ") + std::strerror(spawned));
    return run;
}

std::string MachineFile(const std::string& name)
{
    return name.empty() ? std::string() : std::string(D3D9SIM_MACHINES_DIR) + "/" + name + ".json";
}

}  // namespace probetest
