// The run log's file: its place, its lines, its modes, and a failure said once.
#include "ui/run_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "tests/support/fifo_rescue.h"
#include "tests/support/temp_dir.h"

namespace kestrel::test {
namespace {

// Reports are sent through a real RunHistory into a temporary folder, and the file is then read
// back line by line. Log creates the history, pairs StartRun with EndRun for each report, and lets
// the history go before it returns, so the tests look only at finished work. Failure messages
// arrive through a callback and are gathered in failures. The tests cover where the log lives, how
// it grows, its access modes, and paths that cannot be written.
constexpr std::chrono::seconds RESCUE_DEADLINE{10};

class RunHistoryTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return folder.PathOf(name); }
    // Appends one report per program name, and returns once every one has been handled.
    void Log(const std::string& path, const std::vector<std::string>& programs) {
        // The callback locks because it may run on a thread other than the test's. The tests read
        // failures without the lock, which is sound only because the history is destroyed before
        // Log returns.
        RunHistory history(path, [this](std::string failure) {
            std::lock_guard lock(mutex);
            failures.push_back(std::move(failure));
        });
        for (const std::string& program : programs) {
            history.StartRun({});
            report::RunReport report;
            report.program = program;
            history.EndRun(std::move(report));
        }
    }
    std::vector<std::string> Lines(const std::string& path) const {
        std::ifstream file(path);
        std::vector<std::string> lines;
        // A file that cannot be opened gives an empty list, so a missing log shows up as a wrong
        // number of lines.
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    testing::TempDir folder;
    std::mutex mutex;
    std::vector<std::string> failures;
};

TEST_F(RunHistoryTest, PathFollowsTheStateHomeOrFallsBackUnderHome) {
    struct Case {
        const char* stateHome;
        const char* home;
        std::string expected;
    };
    // A null pointer means the variable is unset. An empty or relative state home is passed over
    // just like an unset one, and with no home either the path is empty, which the last test hands
    // to the history as a log that cannot be written.
    const Case cases[] = {
        {"/s", "/h", "/s/kestrel/runs.jsonl"},
        {nullptr, "/h", "/h/.local/state/kestrel/runs.jsonl"},
        {"", "/h", "/h/.local/state/kestrel/runs.jsonl"},
        {"relative", "/h", "/h/.local/state/kestrel/runs.jsonl"},
        {nullptr, nullptr, ""},
    };
    // The values are copied into strings before the loop, as setenv and unsetenv may invalidate
    // the pointers getenv returned.
    const std::string savedState = getenv("XDG_STATE_HOME") ? getenv("XDG_STATE_HOME") : "";
    const std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    for (const Case& item : cases) {
        item.stateHome ? setenv("XDG_STATE_HOME", item.stateHome, 1) : unsetenv("XDG_STATE_HOME");
        item.home ? setenv("HOME", item.home, 1) : unsetenv("HOME");
        EXPECT_EQ(RunHistoryPath(), item.expected);
    }
    setenv("XDG_STATE_HOME", savedState.c_str(), 1);
    setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(RunHistoryTest, AppendsOneObjectALineInPrivateFoldersAndFile) {
    const std::string path = Path("a/b/kestrel/runs.jsonl");
    Log(path, {"first"});
    // A second history opens the file the first one left, so 1 + 2 = 3 lines prove that it appends
    // and does not start the file over.
    Log(path, {"second", "third"});
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["program"], "first");
    EXPECT_EQ(nlohmann::json::parse(lines[2])["program"], "third");
    EXPECT_TRUE(failures.empty());
    for (const auto& [name, mode] :
         {std::pair{"a", 0700u}, {"a/b/kestrel", 0700u}, {"a/b/kestrel/runs.jsonl", 0600u}}) {
        struct stat facts {};
        ASSERT_EQ(stat(Path(name).c_str(), &facts), 0) << name;
        // The mask drops the file type bits from st_mode. The folder "a" is checked too, since
        // parents created on the way must be as private as the last one.
        EXPECT_EQ(facts.st_mode & 0777, mode) << name;
    }
}

TEST_F(RunHistoryTest, AnUnwritableLogIsSaidOnceAndNothingIsWrittenThroughALinkOrAFifo) {
    // The link's target does not exist, so a log that followed the link would create it; the last
    // check of the test looks for that.
    ASSERT_EQ(symlink(Path("elsewhere").c_str(), Path("runs.jsonl").c_str()), 0);
    std::ofstream(Path("file")) << "x";
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    ASSERT_TRUE(std::filesystem::create_directory(Path("folder")));
    for (const std::string& path : {Path("runs.jsonl"), Path("file/kestrel/runs.jsonl"),
                                    Path("fifo"), Path("folder"), std::string()}) {
        SCOPED_TRACE(path);
        // Each path starts with an empty list, because the count below is one failure per history,
        // not per test.
        failures.clear();
        {
            // A FIFO with no reader must not hold the log: nothing may wait for one to come.
            const testing::FifoRescue rescue(Path("fifo"), RESCUE_DEADLINE);
            // Three runs fail on the same path, but only the first may be reported.
            Log(path, {"one", "two", "three"});
            // Had the log waited on the FIFO, the rescue would have come at the deadline; it must
            // give up by itself.
            EXPECT_FALSE(rescue.Came());
        }
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find("run log"), std::string::npos) << failures[0];
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("elsewhere"))));
}

}  // namespace
}  // namespace kestrel::test
