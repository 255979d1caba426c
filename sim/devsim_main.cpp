// kestrel-devsim: simulated devices for the file form or as USB gadgets, until a quit signal
// (SIGINT, SIGTERM, SIGHUP); or the sample images, written once.
#include <pthread.h>
#include <signal.h>

#include <iostream>
#include <memory>

#include "kestrel_version.h"
#include "posix/quit_signal_set.h"
#include "report/exit_status.h"
#include "sim/devsim_options.h"
#include "sim/devsim_usage.h"
#include "sim/gadget_devices.h"
#include "sim/sample_images.h"
#include "sim/simulated_devices.h"

namespace {

using kestrel::report::DevsimOutcome;
using kestrel::report::ExitStatus;
using kestrel::sim::DevsimCommand;

// One line that names the program, as kestrel-cli's errors do.
void SayError(const std::string& text) {
    std::cerr << kestrel::sim::DEVSIM_NAME << ": " << text << '\n';
}

DevsimOutcome Run(const DevsimCommand& command) {
    using namespace kestrel::sim;
    if (command.help) {
        std::cout << DevsimUsage();
        return DevsimOutcome::Done;
    }
    if (command.version) {
        std::cout << DEVSIM_NAME << " " KESTREL_VERSION "\n";
        return DevsimOutcome::Done;
    }
    if (const auto& folder = command.samplesFolder) {
        const auto samples = MakeSampleImages(*folder);
        if (!samples) {
            SayError(samples.error());
            return DevsimOutcome::NotServed;
        }
        for (const std::string& path : *samples) {
            std::cout << path << '\n';
        }
        return DevsimOutcome::Done;
    }
    // Blocked before any thread starts, so that only the wait below takes them.
    const sigset_t endSignals = kestrel::QuitSignalSet();
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    kestrel::Expected<void, std::string> started;
    std::unique_ptr<SimulatedDevices> files;
    std::unique_ptr<GadgetDevices> gadgets;
    std::vector<std::string> served;
    // One write a line: arrivals and departures are told from several threads.
    const DeviceNotice tell = [](const std::string& notice) {
        std::cout << notice + '\n' << std::flush;
    };
    if (command.asGadgets) {
        gadgets = std::make_unique<GadgetDevices>(command.gadget, command.options, tell);
        started = gadgets->Started();
        served = gadgets->Descriptions();
    } else {
        files = std::make_unique<SimulatedDevices>(command.deviceRoot, command.options, tell);
        started = files->Started();
        served = files->DevicePaths();
    }
    if (!started) {
        SayError(started.error());
        return DevsimOutcome::NotServed;
    }
    for (const auto& device : served) {
        std::cout << "serving " << device << '\n';
    }
    if (command.options.outDir) {
        std::cout << "keeping what they receive in " << *command.options.outDir << '\n';
    }
    std::cout << "interrupt (Ctrl-C) to end" << std::endl;
    int received = 0;
    sigwait(&endSignals, &received);
    std::cout << "ending: removing the devices" << std::endl;
    return DevsimOutcome::Done;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrel::sim;
    const auto parse = ParseDevsimArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!parse) {
        SayError(parse.error().text + " (--help shows the options)");
        return ExitStatus(parse.error().outcome);
    }
    return ExitStatus(Run(*parse));
}
