// The update tool's adapter list on a host with a 10-gigabit function of every generation:
// until the 10-gigabit family is registered, the tool lists only the 100-gigabit adapter,
// on that host as on the default one, and ends with exit code 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_runner.h"
#include "support.h"

namespace {

// The adapter headings of the console ("[SS:BBB:DD:FF]: name").
std::vector<std::string> headings(const std::string& console) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < console.size()) {
        size_t end = console.find('\n', start);
        if (end == std::string::npos) {
            end = console.size();
        }
        const std::string line = console.substr(start, end - start);
        if (!line.empty() && line[0] == '[') {
            out.push_back(line);
        }
        start = end + 1;
    }
    return out;
}

TEST(LumoraTengigHost, ListsOnlyTheHundredGigabitAdapter) {
    for (const char* preset : {"tengig", "default"}) {
        SCOPED_TRACE(preset);
        lumora_test::TempDir tmp;
        const std::string host = tmp.str() + "/host";
        lumora_e2e::RunResult made = lumora_e2e::MakeHost(host, {"--preset", preset});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        lumora_e2e::RunResult run =
            lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-l"}, lumora_e2e::HostRunOptions(tmp.str(), host));
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        for (const std::string& heading : headings(run.out)) {
            EXPECT_EQ(heading, "[00:175:00:00]: Ethernet Controller 100G for QSFP");
        }
        EXPECT_FALSE(headings(run.out).empty()) << run.out;
        // Every adapter the tool reports is the 100-gigabit one.
        for (size_t at = run.out.find("\tDevice "); at != std::string::npos; at = run.out.find("\tDevice ", at + 1)) {
            EXPECT_EQ(run.out.substr(at, run.out.find('\n', at) - at), "\tDevice                 : 1592");
        }
    }
}

}  // namespace
