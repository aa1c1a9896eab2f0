// The port configuration tool on a 40-gigabit QSFP+ adapter made by hostsim: the device list,
// the link-mode table with the current mode, the change of mode and the refusals of an unknown
// mode and of the 40-gigabit modes on a revision-1 part, with their exit codes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::RunResult;

constexpr const char* kTableHead = "Available Port Options:\n"
                                   "======================================\n"
                                   " Active  Port                         \n"
                                   " Option  Option (Gbps)                \n"
                                   "======== =============================\n";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class OrvaSelkRun : public ::testing::Test {
protected:
    // A host whose one function is a QSFP+ part of the PCI revision given.
    void MakeQsfpHost(const std::string& revision) {
        const nlohmann::json description = {
            {"settings", {{"loaded_drivers", {"selkn"}}, {"driver_versions", {{"selkn", "2.10.19.30"}}}}},
            {"functions",
             {{{"location", "0000:5e:00.0"},
               {"family", "40g"},
               {"device_id", "0x1583"},
               {"subsystem_id", "0x0001"},
               {"revision", revision},
               {"mac_type", "0x50001"},
               {"driver", "selkn"},
               {"interface", "vmnic2"},
               {"bar0_size", "0x400000"}}}}};
        const std::string file = tmp.str() + "/host.json";
        std::ofstream(file) << description.dump();
        RunResult made = lumora_e2e::MakeHost(host, {"--from", file});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    }
    RunResult run(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(ORVA_PROGRAM_PATH, arguments, lumora_e2e::HostRunOptions(tmp.str(), host));
    }

    lumora_test::TempDir tmp;
    std::string host = tmp.str() + "/host";
};

TEST_F(OrvaSelkRun, TheQsfpPartIsListedAndTheDefaultHostsFortyGigabitPartIsNot) {
    ASSERT_NO_FATAL_FAILURE(MakeQsfpHost("0x02"));
    RunResult r = run({"-devices"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "1e6c-1583 QSFP")) << r.out;

    const std::string other = tmp.str() + "/default";
    ASSERT_EQ(lumora_e2e::MakeHost(other).exitCode, 0);
    r = lumora_e2e::runProgram(ORVA_PROGRAM_PATH, {"-devices"}, lumora_e2e::HostRunOptions(tmp.str(), other));
    EXPECT_FALSE(Contains(r.out, "1e6c-1572")) << r.out;
}

TEST_F(OrvaSelkRun, TheTableMarksTheCurrentModeAndASetReportsTheChange) {
    ASSERT_NO_FATAL_FAILURE(MakeQsfpHost("0x02"));
    RunResult r = run({"-nic", "1", "-get"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, std::string(kTableHead) + "    X    1x40")) << r.out;
    EXPECT_TRUE(Contains(r.out, "\n         4x10                         \n")) << "the remark is cut: " << r.out;
    EXPECT_TRUE(Contains(r.out, "\n         2x2x10")) << r.out;

    r = run({"-nic", "1", "-set", "4x10"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "\nChanging the configuration...Done.\nNew configuration was set: 4x10\nRestart the "
                                "system to apply the changes.\n"))
        << r.out;
}

TEST_F(OrvaSelkRun, AnUnknownModeExitsWithSeven) {
    ASSERT_NO_FATAL_FAILURE(MakeQsfpHost("0x02"));
    const RunResult r = run({"-nic", "1", "-set", "8x5"});
    EXPECT_EQ(r.exitCode, 7) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "Error: Requested port configuration is not supported by this adapter.")) << r.out;
    EXPECT_FALSE(Contains(r.out, "Changing the configuration")) << r.out;
}

TEST_F(OrvaSelkRun, ARevisionOnePartHidesAndRefusesTheFortyGigabitModes) {
    ASSERT_NO_FATAL_FAILURE(MakeQsfpHost("0x01"));
    RunResult r = run({"-nic", "1", "-get"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, std::string(kTableHead) + "         4x10")) << r.out;
    EXPECT_FALSE(Contains(r.out, "x40")) << r.out;

    r = run({"-nic", "1", "-set", "2x40"});
    EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "\nAdapter supports QSFP+ Configuration modification.\nCurrent Configuration: "
                                "Invalid\n\nSupported Configurations: \n 4x10\n 2x2x10\n"))
        << r.out;
    EXPECT_FALSE(Contains(r.out, "Changing the configuration")) << r.out;
}

}  // namespace
