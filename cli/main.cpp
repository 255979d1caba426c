// kestrel-cli: the Download command for scripted benches.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli/cli_options.h"
#include "cli/standard_streams.h"
#include "engine/language.h"
#include "report/exit_status.h"

int main(int argc, char** argv) {
    kestrel::cli::GuardStandardStreams();
    kestrel::UseLanguage(kestrel::LanguageOfEnvironment());
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        return kestrel::cli::RunCli(args);
    } catch (const std::exception& error) {
        const std::string_view name = kestrel::cli::PROGRAM_NAME;
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(name.size()), name.data(),
                     error.what());
        return kestrel::report::ExitStatus(kestrel::report::RunOutcome::InternalError, 0);
    }
}
