// kestrel-devsim: simulated devices for the file form or as USB gadgets, until a quit signal
// (SIGINT, SIGTERM, SIGHUP); or the sample images, written once.
#include <pthread.h>
#include <signal.h>

#include <iostream>
#include <memory>

#include "kestrel_version.h"
#include "posix/quit_signal_set.h"
#include "sim/devsim_options.h"
#include "sim/devsim_usage.h"
#include "sim/gadget_devices.h"
#include "sim/sample_images.h"
#include "sim/simulated_devices.h"

namespace {

// One line that names the program, as kestrel-cli's errors do.
void SayError(const std::string& text) {
    std::cerr << kestrel::sim::DEVSIM_NAME << ": " << text << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrel::sim;
    const DevsimParse parse = ParseDevsimArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parse.command) {
        SayError(parse.error + " (--help shows the options)");
        return 2;
    }
    if (parse.command->help) {
        std::cout << DevsimUsage();
        return 0;
    }
    if (parse.command->version) {
        std::cout << DEVSIM_NAME << " " KESTREL_VERSION "\n";
        return 0;
    }
    if (const auto& folder = parse.command->samplesFolder) {
        const auto samples = MakeSampleImages(*folder);
        if (!samples) {
            SayError(samples.error());
            return 1;
        }
        for (const std::string& path : *samples) {
            std::cout << path << '\n';
        }
        return 0;
    }
    // Blocked before any thread starts, so that only the wait below takes them.
    const sigset_t endSignals = kestrel::QuitSignalSet();
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    std::string failure;
    std::unique_ptr<SimulatedDevices> files;
    std::unique_ptr<GadgetDevices> gadgets;
    std::vector<std::string> served;
    // One write a line: arrivals and departures are told from several threads.
    const DeviceNotice tell = [](const std::string& notice) {
        std::cout << notice + '\n' << std::flush;
    };
    if (parse.command->asGadgets) {
        gadgets =
            std::make_unique<GadgetDevices>(parse.command->gadget, parse.command->options, tell);
        failure = gadgets->Failure();
        served = gadgets->Descriptions();
    } else {
        files = std::make_unique<SimulatedDevices>(parse.command->deviceRoot,
                                                   parse.command->options, tell);
        failure = files->Failure();
        served = files->DevicePaths();
    }
    if (!failure.empty()) {
        SayError(failure);
        return 1;
    }
    for (const auto& device : served) {
        std::cout << "serving " << device << '\n';
    }
    if (parse.command->options.outDir) {
        std::cout << "keeping what they receive in " << *parse.command->options.outDir << '\n';
    }
    std::cout << "interrupt (Ctrl-C) to end" << std::endl;
    int received = 0;
    sigwait(&endSignals, &received);
    std::cout << "ending: removing the devices" << std::endl;
    return 0;
}
