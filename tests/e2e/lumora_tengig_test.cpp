// The update tool's adapter list on a host with a 10-gigabit function of every generation:
// until the 10-gigabit family is registered, the tool leaves those functions out and lists
// the gigabit, 40- and 100-gigabit adapters, on that host as on the default one, with exit
// code 0.
#include <gtest/gtest.h>

#include <set>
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

TEST(LumoraTengigHost, ListsNoTenGigabitAdapter) {
    // The 10-gigabit functions stay left out while the family has no module; the gigabit,
    // 40- and 100-gigabit functions of the default preset are listed on both hosts.
    const std::set<std::string> listed = {"[00:024:00:00]: Gigabit Ethernet Controller (gqai)",
                                          "[00:094:00:00]: Ethernet Controller 40G for SFP",
                                          "[00:175:00:00]: Ethernet Controller 100G for QSFP"};
    for (const char* preset : {"tengig", "default"}) {
        SCOPED_TRACE(preset);
        lumora_test::TempDir tmp;
        const std::string host = tmp.str() + "/host";
        lumora_e2e::RunResult made = lumora_e2e::MakeHost(host, {"--preset", preset});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        lumora_e2e::RunResult run =
            lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-l"}, lumora_e2e::HostRunOptions(tmp.str(), host));
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        const std::vector<std::string> seen = headings(run.out);
        EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), listed) << run.out;
        // Every adapter the tool reports is the gigabit, the 40- or the 100-gigabit one.
        for (size_t at = run.out.find("\tDevice "); at != std::string::npos; at = run.out.find("\tDevice ", at + 1)) {
            const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
            EXPECT_TRUE(line == "\tDevice                 : 1592" || line == "\tDevice                 : 1572" ||
                        line == "\tDevice                 : 1521")
                << line;
        }
    }
}

}  // namespace
