// d3d9demo [--adapter N] [--machine FILE]: lists the adapters, walks one 1920x1080 frame through
// the device of adapter N (0 by default) and ends with PASS (exit code 0) or FAIL (1).
#include "Demo.h"

#if defined(D3D9DEMO_SIMULATED_MACHINE)
#include <D3D9Sim/Machine.h>
#endif

#include <glog/logging.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

namespace {

int Usage(const char* message)
{
    std::cerr << message << "\nusage: d3d9demo [--adapter N]"
#if defined(D3D9DEMO_SIMULATED_MACHINE)
              << " [--machine FILE]"
#endif
              << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // The library's log lines go to standard error, beside the report on standard output.
    FLAGS_logtostderr = true;
    google::InitGoogleLogging(argv[0]);

    unsigned int adapter = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h")
            return Usage("Lists the Direct3D 9 adapters and checks one frame on the card.");
        if (i + 1 >= argc)
            return Usage(("missing value of " + option).c_str());
        const char* value = argv[++i];
        if (option == "--adapter") {
            char* end = nullptr;
            const unsigned long parsed = std::strtoul(value, &end, 10);
            if (end == value || *end != '\0')
                return Usage("--adapter takes an ordinal");
            adapter = static_cast<unsigned int>(parsed);
#if defined(D3D9DEMO_SIMULATED_MACHINE)
        } else if (option == "--machine") {
            try {
                sim::SetMachine(sim::LoadMachineFile(value));
            } catch (const std::exception& error) {
                std::cerr << error.what() << "\n";
                return 2;
            }
            std::cout << "Machine: " << value << "\n";
#endif
        } else {
            return Usage(("unknown option " + option).c_str());
        }
    }
    return d3d9demo::Run(adapter, std::cout).passed ? 0 : 1;
}
