// The update tool's adapter list on a host with a 10-gigabit function of every generation and
// on the default host: the 10-gigabit functions are listed beside the gigabit, 40- and
// 100-gigabit adapters, with exit code 0.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// Runs the inventory list on a new host of the preset.
lumora_e2e::RunResult ListOn(lumora_test::TempDir& tmp, const char* preset) {
    const std::string host = tmp.str() + "/host";
    lumora_e2e::RunResult made = lumora_e2e::MakeHost(host, {"--preset", preset});
    EXPECT_EQ(made.exitCode, 0) << made.out << made.err;
    return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-l"}, lumora_e2e::HostRunOptions(tmp.str(), host));
}

// The device lines of the report, in order.
std::vector<std::string> devices(const std::string& console) {
    std::vector<std::string> out;
    for (size_t at = console.find("\tDevice "); at != std::string::npos; at = console.find("\tDevice ", at + 1)) {
        out.push_back(console.substr(at, console.find('\n', at) - at));
    }
    return out;
}

TEST(LumoraTengigHost, ListsEveryTenGigabitGenerationBesideTheOtherFamilies) {
    // Every generation's physical function, the admin-command ones (0x57B0, 0x126F) through
    // their tools command interface, beside the default preset's gigabit, 40- and 100-gigabit ones.
    lumora_test::TempDir tmp;
    lumora_e2e::RunResult run = ListOn(tmp, "tengig");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<std::string> seen = headings(run.out);
    const std::set<std::string> listed = {
        "[00:024:00:00]: Gigabit Ethernet Controller (gqai)",
        "[00:059:00:00]: Ethernet Controller 10G",         "[00:060:00:00]: Ethernet Controller 10G",
        "[00:061:00:00]: Ethernet Controller 10G",         "[00:062:00:00]: Ethernet Controller 10G",
        "[00:063:00:00]: Ethernet Connection 10G",         "[00:064:00:00]: Ethernet Connection 10G",
        "[00:065:00:00]: Ethernet Controller 10G",         "[00:066:00:00]: Ethernet Controller 10G",
        "[00:094:00:00]: Ethernet Controller 40G for SFP", "[00:175:00:00]: Ethernet Controller 100G for QSFP"};
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), listed) << run.out;
    const std::vector<std::string> expected = {"1521", "1563", "10C8", "10FB", "1528", "15AB",
                                               "15C2", "57B0", "126F", "1572", "1592"};
    const std::vector<std::string> lines = devices(run.out);
    ASSERT_EQ(lines.size(), expected.size()) << run.out;
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(lines[i], "\tDevice                 : " + expected[i]) << run.out;
    }
}

TEST(LumoraTengigHost, DefaultHostListsItsTenGigabitFunctionAndKeepsTheOthers) {
    lumora_test::TempDir tmp;
    lumora_e2e::RunResult run = ListOn(tmp, "default");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<std::string> seen = headings(run.out);
    const std::set<std::string> listed = {"[00:024:00:00]: Gigabit Ethernet Controller (gqai)",
                                          "[00:059:00:00]: Ethernet Controller 10G",
                                          "[00:094:00:00]: Ethernet Controller 40G for SFP",
                                          "[00:175:00:00]: Ethernet Controller 100G for QSFP"};
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), listed) << run.out;
    EXPECT_NE(run.out.find("[00:059:00:00]: Ethernet Controller 10G\n\tVendor                 : 1E6C\n"
                           "\tDevice                 : 1563\n"),
              std::string::npos)
        << run.out;
    // The 100-gigabit report is the one it always was.
    for (const char* line : {"\tLAN MAC                : 0200AF000003\n", "\tETrackId               : 80018A5C\n",
                             "\tNVM Version            : 4.40(4.28)\n"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    }
}

// The report block of one adapter heading, up to the next heading.
std::string block(const std::string& console, const std::string& heading) {
    const size_t at = console.find(heading + "\n\tVendor");
    if (at == std::string::npos) {
        return "";
    }
    const size_t end = console.find("\n[", at + heading.size());
    return console.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The value of one "\tName   : value" line of a block.
std::string field(const std::string& text, const std::string& name) {
    const size_t at = text.find("\t" + name + " ");
    if (at == std::string::npos) {
        return "<missing>";
    }
    const size_t colon = text.find(": ", at);
    return text.substr(colon + 2, text.find('\n', colon) - colon - 2);
}

TEST(LumoraTengigHost, InventoryOfTheDualBankGenerationsReadsTheirFirmwareNvm) {
    // Tqk and Vqh: identity, checksum and part number from the shadow RAM, the serial number
    // from the configuration space, the option ROM and the netlist from their flash copies.
    lumora_test::TempDir tmp;
    lumora_e2e::RunResult run = ListOn(tmp, "tengig");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const struct {
        const char* location;
        const char* heading;
    } functions[] = {{"0000:41:00.0", "[00:065:00:00]: Ethernet Controller 10G"},
                     {"0000:42:00.0", "[00:066:00:00]: Ethernet Controller 10G"}};
    for (const auto& f : functions) {
        SCOPED_TRACE(f.location);
        lumora_e2e::RunResult shown =
            lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"show", tmp.str() + "/host", f.location}, {});
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        const nlohmann::json device = nlohmann::json::parse(shown.out);
        const nlohmann::json& firmware = device["parvox"]["firmware"];
        const std::string report = block(run.out, f.heading);
        ASSERT_FALSE(report.empty()) << run.out;
        std::string etrack = firmware["etrack"].get<std::string>().substr(2);
        for (char& c : etrack) {
            c = (char)toupper((unsigned char)c);
        }
        EXPECT_EQ(field(report, "ETrackId"), etrack) << report;
        EXPECT_EQ(field(report, "NVM Version").substr(0, 5), firmware["nvm_version"].get<std::string>() + "(")
            << report;
        std::string mac = device["mac_address"].get<std::string>();
        std::string lanMac;
        for (char c : mac) {
            if (c != ':') {
                lanMac += (char)toupper((unsigned char)c);
            }
        }
        EXPECT_EQ(field(report, "LAN MAC"), lanMac) << report;
        // The serial number is the configuration space's, built around the port address.
        const std::string serial = field(report, "SerialNumber");
        EXPECT_EQ(serial, lanMac.substr(0, 6) + "FFFE" + lanMac.substr(6)) << report;
        EXPECT_EQ(field(report, "PBA"), "K12345-001") << report;
        EXPECT_EQ(field(report, "  checksum"), "Valid") << report;
        EXPECT_EQ(field(report, "OROM update"), "No config file entry") << report;
        EXPECT_EQ(field(report, "Netlist update"), "No config file entry") << report;
        EXPECT_NE(field(report, "  Netlist version"), "0.0.0") << report;
        EXPECT_NE(field(report, "  Netlist version"), "<missing>") << report;
    }
}

// The Tqk at 0000:41:00.0 with one firmware or mailbox fault: a live foreign owner of the tools
// command interface keeps it from coming up (a warning, exit code 8); a stale owner is taken
// over, a blank flash comes up without the firmware's API check, and an API too new is only
// warned about under the update tool's flags.
TEST(LumoraTengigHost, TqkFaultsAtBringUp) {
    const struct {
        const char* knob;
        const char* value;
        int exitCode;
    } cases[] = {
        {"tools_owner", "30", 8}, {"tools_owner", "206", 0}, {"blank_flash", "1", 0}, {"fw_api", "131072", 0},  // 2.0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.knob) + " " + c.value);
        lumora_test::TempDir tmp;
        const std::string host = tmp.str() + "/host";
        lumora_e2e::RunResult made = lumora_e2e::MakeHost(host, {"--preset", "tengig"});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        lumora_e2e::RunResult set = lumora_e2e::runProgram(
            HOSTSIM_PROGRAM_PATH, {"set", host, "0000:41:00.0", std::string("fault.") + c.knob, c.value}, {});
        ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
        lumora_e2e::RunResult run =
            lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i", "-l"}, lumora_e2e::HostRunOptions(tmp.str(), host));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        const bool refused = c.exitCode != 0;
        EXPECT_EQ(run.out.find("Warning: Cannot initialize port: [00:065:00:00] Ethernet Controller 10G\n") !=
                      std::string::npos,
                  refused)
            << run.out;
        // The refused function drops out of both the list and the report.
        EXPECT_EQ(headings(run.out).size(), refused ? 20u : 22u) << run.out;
    }
}

}  // namespace
