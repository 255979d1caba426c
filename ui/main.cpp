// kestrel: the operator's window over the USB devices, or over simulated ones with --demo.
#include <QApplication>
#include <QTextStream>
#include <cstdio>
#include <optional>

#include "bench_memory.h"
#include "c_kestrel_app.h"
#include "demo_devices.h"
#include "device/device_access.h"
#include "engine/language.h"
#include "engine/real_pacer.h"
#include "launch_options.h"
#include "program_name.h"
#include "qt_translation.h"
#include "quit_signals.h"
#include "report/exit_status.h"

namespace {

kestrel::report::RunOutcome Run(const kestrel::LaunchOptions& options) {
    std::optional<kestrel::DemoDevices> demo;
    std::optional<kestrel::BenchMemory> bench;
    std::optional<kestrel::PortList> ports = options.ports;
    std::optional<std::string> station = options.station;
    std::optional<kestrel::publish::PublishOptionTexts> publishing = options.publish;
    kestrel::DeviceAccessOptions accessOptions;
    accessOptions.deviceRoot = options.deviceRoot;
    if (options.demoDevices) {
        demo.emplace(*options.demoDevices, options.pace, options.demoNakGroup,
                     options.demoArriveEvery);
        if (const auto started = demo->Started(); !started) {
            kestrel::TellOnStandardError("the demo's devices cannot start: " + started.error());
            return kestrel::report::RunOutcome::InternalError;
        }
        accessOptions.useUsb = false;
        accessOptions.deviceRoot = demo->DeviceRoot();
    } else {
        // A bench alone is remembered: the demo's device root and devices are private to its run,
        // and it starts the same every time, so it neither reads nor writes the bench's memory.
        bench.emplace(kestrel::BenchMemoryPath());
        ports = bench->PortsToUse(options.ports);
        station = bench->StationToUse(options.station);
        publishing = bench->PublishToUse(options.publish);
    }
    auto line = kestrel::MakeWindowLine(std::move(station), std::move(publishing));
    if (!line) {
        kestrel::TellOnStandardError(std::string(kestrel::WINDOW_PROGRAM_NAME) + ": " +
                                     line.error());
        return kestrel::report::RunOutcome::UsageError;
    }
    kestrel::DeviceAccess access(accessOptions, ports);
    kestrel::RealPacer pacer(options.pace);
    // The demo opens with its samples in the slots, so that its first Download shows every kind.
    kestrel::CKestrelApp app(access, pacer, options.replyTimeoutSeconds, bench ? &*bench : nullptr,
                             options.watch, demo ? demo->SamplePaths() : std::vector<std::string>{},
                             std::move(*line));
    app.InitInstance();
    return kestrel::report::RunOutcome::Done;
}

}  // namespace

int main(int argc, char** argv) {
    kestrel::QuitSignals quitSignals;
    kestrel::UseLanguage(kestrel::LanguageOfEnvironment());
    // Read before the application starts, so that --help and mistakes need no display.
    QStringList arguments;
    for (int index = 0; index < argc; ++index) {
        arguments.append(QString::fromLocal8Bit(argv[index]));
    }
    const auto launch = kestrel::ParseLaunchOptions(arguments);
    if (!launch) {
        const kestrel::LaunchRefusal& refusal = launch.error();
        const bool shown = refusal.outcome == kestrel::report::RunOutcome::Done;
        QTextStream(shown ? stdout : stderr) << refusal.text << '\n';
        return kestrel::report::ExitStatus(refusal.outcome, 0);
    }
    QApplication application(argc, argv);
    const kestrel::QtTranslation qtTexts(kestrel::UsedLanguage());
    quitSignals.CloseMainWindowOnSignal();
    const kestrel::report::RunOutcome outcome = Run(*launch);
    // Ended by a signal: the status says which, as kestrel-cli's does.
    const int stopSignal = quitSignals.StopSignal();
    return kestrel::report::ExitStatus(
        stopSignal != 0 ? kestrel::report::RunOutcome::Interrupted : outcome, stopSignal);
}
