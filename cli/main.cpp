// kestrel-cli: the Download command for scripted benches.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli/standard_streams.h"
#include "report/exit_status.h"

int main(int argc, char** argv) {
    kestrel::cli::GuardStandardStreams();
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        return kestrel::cli::RunCli(args);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrel-cli: %s\n", error.what());
        return kestrel::report::ExitStatus(kestrel::report::RunOutcome::INTERNAL_ERROR, 0);
    }
}
