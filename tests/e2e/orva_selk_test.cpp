// The port configuration tool on a 40-gigabit QSFP+ adapter made by hostsim: the device list,
// the link-mode table with the current mode, the change of mode (its record and checksum in the
// NVM, the table afterwards) and the refusals of an unknown mode, of the 40-gigabit modes on a
// revision-1 part and of an NVM structure version without port options, with their exit codes.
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
    nlohmann::json Show() const {
        const RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"show", host, "0000:5e:00.0"}, {});
        const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
        return j.is_object() ? j : nlohmann::json::object();
    }
    // The value of the QSFP link-mode record (0xFFF1), "" when there is none.
    static std::string QsfpRecord(const nlohmann::json& shown) {
        for (const nlohmann::json& record : shown["flash"].value("feature_records", nlohmann::json::array())) {
            if (record.value("id", "") == "0xFFF1") {
                return record.value("value", "");
            }
        }
        return "";
    }
    // Gives the adapter's NVM another structure version (word 0x2B of the valid basic bank, its
    // checksum word moved by the same amount the other way), as if made so, and power-cycles it.
    void SetStructureVersion(uint16_t version) {
        ASSERT_TRUE(Show().contains("flash")) << "the chip is made when the adapter is first used";
        const std::string path = host + "/functions/0000:5e:00.0/memory/flash.bin";
        std::string flash = lumora_test::readFile(path);
        ASSERT_GE(flash.size(), 0x20000u);
        // The chip file holds every byte inverted.
        auto word = [&](uint32_t at) {
            const uint8_t low = (uint8_t) ~(uint8_t)flash[at];
            const uint8_t high = (uint8_t) ~(uint8_t)flash[at + 1];
            return (uint16_t)(low | high << 8);
        };
        auto put = [&](uint32_t at, uint16_t v) {
            flash[at] = (char)~(uint8_t)v;
            flash[at + 1] = (char)~(uint8_t)(v >> 8);
        };
        const uint32_t bank = (word(0) & 0xC0) == 0x40 ? 0 : 0x10000;
        ASSERT_EQ(word(bank) & 0xC0, 0x40) << "no valid bank";
        const uint16_t old = word(bank + 2 * 0x2B);
        put(bank + 2 * 0x2B, version);
        put(bank + 2 * 0x3F, (uint16_t)(word(bank + 2 * 0x3F) + old - version));
        std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << flash;
        ASSERT_EQ(lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"power-cycle", host}, {}).exitCode, 0);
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

    const nlohmann::json before = Show();
    r = run({"-nic", "1", "-set", "4x10"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "\nChanging the configuration...Done.\nNew configuration was set: 4x10\nRestart the "
                                "system to apply the changes.\n"))
        << r.out;

    // The table now marks the mode set; the record 0xFFF1 changed and the checksum is valid.
    r = run({"-nic", "1", "-get"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "\n    X    4x10")) << r.out;
    EXPECT_FALSE(Contains(r.out, "    X    1x40")) << r.out;
    const nlohmann::json after = Show();
    EXPECT_NE(QsfpRecord(after), QsfpRecord(before)) << after["flash"]["feature_records"].dump();
    EXPECT_NE(QsfpRecord(after), "") << "no record 0xFFF1";
    EXPECT_TRUE(after["flash"].value("checksum_valid", false));
}

// A structure version below 0x3000 has no port options: -get and -set end with 8.
TEST_F(OrvaSelkRun, AnOlderNvmStructureVersionIsRefused) {
    ASSERT_NO_FATAL_FAILURE(MakeQsfpHost("0x02"));
    ASSERT_NO_FATAL_FAILURE(SetStructureVersion(0x2FFF));
    ASSERT_EQ(Show()["flash"].value("structure_version", ""), "0x2FFF");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-nic", "1", "-get"}, std::vector<std::string>{"-nic", "1", "-set", "4x10"}}) {
        SCOPED_TRACE(arguments.back());
        const RunResult r = run(arguments);
        EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
        EXPECT_FALSE(Contains(r.out, "Changing the configuration")) << r.out;
    }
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
