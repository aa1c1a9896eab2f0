// The update tool on the dual-bank 10-gigabit functions (Tqk 0x57B0 at 41:00.0, Vqh 0x126F at
// 42:00.0, as a `tengig` host places them), with packages that hostsim image writes for them: the
// inventory and its verdict on a package, the update through the firmware with the exit code
// and closing line of the reset the firmware asks for, the new firmware after a power cycle
// with the adapter's own settings kept, the package it runs written no more, the firmware's
// refusals, and a backup that puts the old firmware back.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "lumora_exit_codes.h"
#include "program_runner.h"
#include "support.h"

using namespace lumora_exit;

namespace {

using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;

struct TenGigPort {
    const char* location;
    const char* device;
    const char* heading;  // the adapter's heading in the console and the log
    const char* mac;      // its MAC address as the inventory prints it
    const char* serial;   // the serial number of its configuration space
    const char* interfaceName;
    const char* macAddress;  // as the host description gives it
};
constexpr TenGigPort kTqk = {"0000:41:00.0",     "57B0",   "[00:065:00:00]: ", "020041000009",
                             "020041FFFE000009", "vmnic9", "02:00:41:00:00:09"};
constexpr TenGigPort kVqh = {"0000:42:00.0",     "126F",    "[00:066:00:00]: ", "02004200000A",
                             "020042FFFE00000A", "vmnic10", "02:00:42:00:00:0a"};
constexpr const char* kNewETrack = "0x80020000";

class LumoraTqkUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        // A host of the two functions as the tengig preset places them (with the addresses it
        // gives them), so that every run brings up only the adapters under test.
        nlohmann::json functions = nlohmann::json::array();
        for (const TenGigPort& port : {kTqk, kVqh}) {
            functions.push_back({{"location", port.location},
                                 {"family", "10g"},
                                 {"device_id", std::string("0x") + port.device},
                                 {"subsystem_id", "0x0001"},
                                 {"revision", "0x01"},
                                 {"driver", "parvoxn"},
                                 {"interface", port.interfaceName},
                                 {"mac_address", port.macAddress}});
        }
        const nlohmann::json description = {{"settings",
                                             {{"loaded_drivers", {"parvoxn"}},
                                              {"driver_versions", {{"parvoxn", "1.13.1.0"}}},
                                              {"time_mode", "virtual"}}},
                                            {"functions", functions}};
        tmp.write("host.json", description.dump());
        host = tmp.str() + "/host";
        const RunResult made = lumora_e2e::MakeHost(host, {"--from", tmp.str() + "/host.json"});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        // An inventory makes the adapters' flash chips.
        const RunResult first = Run({"-i"});
        ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    }
    RunOptions Options() const { return lumora_e2e::HostRunOptions(tmp.str(), host); }
    RunResult Run(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, Options());
    }
    void Hostsim(const std::vector<std::string>& arguments) const {
        const RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    void Image(const TenGigPort& port, const std::string& name, std::vector<std::string> arguments) const {
        std::vector<std::string> command = {"image", host, port.location};
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.insert(command.end(), {"-o", tmp.str() + "/" + name});
        Hostsim(command);
    }
    void Set(const TenGigPort& port, const std::string& knob, const std::string& value) const {
        Hostsim({"set", host, port.location, "fault." + knob, value});
    }
    // A package of one section for the function naming its NVM image.
    void Package(const TenGigPort& port, const std::string& image, const std::vector<std::string>& lines = {}) {
        std::string text =
            std::string("CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n") +
            "\tDEVICE: " + port.device + "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tNVM IMAGE: " + image + "\n";
        for (const std::string& line : lines) {
            text += "\t" + line + "\n";
        }
        tmp.write("package.cfg", text + "END DEVICE\n");
    }
    // Runs -u with package.cfg and the log update.log; the log is read into `log`.
    RunResult Update(std::vector<std::string> extra = {}) {
        std::remove((tmp.str() + "/update.log").c_str());
        std::vector<std::string> arguments = {"-u", "-c", "package.cfg", "-l", "update.log"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const RunResult run = Run(arguments);
        log = lumora_test::readFile(tmp.str() + "/update.log");
        return run;
    }
    nlohmann::json Firmware(const TenGigPort& port) const {
        const RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"show", host, port.location}, {});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out, nullptr, false)["parvox"]["firmware"];
    }
    std::string Flash(const TenGigPort& port) const {
        return lumora_test::readFile(host + "/functions/" + port.location + "/memory/flash.bin");
    }
    // The inventory block of the function: its lines from its heading to the next heading.
    static std::string Block(const std::string& console, const TenGigPort& port) {
        const size_t at = console.find(std::string("\tDevice                 : ") + port.device);
        if (at == std::string::npos) {
            return "";
        }
        const size_t end = console.find("\n[", at);
        return console.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    // The lines of an inventory block that name what the adapter keeps across an update.
    static std::vector<std::string> OwnSettings(const std::string& block) {
        std::vector<std::string> lines;
        std::istringstream text(block);
        for (std::string line; std::getline(text, line);) {
            for (const char* name :
                 {"LAN MAC", "Alt MAC", "SAN MAC", "SerialNumber", "PBA", "VPD status", "VPD size"}) {
                if (line.rfind(std::string("\t") + name + " ", 0) == 0) {
                    lines.push_back(line);
                }
            }
        }
        return lines;
    }
    std::string Inventory() const {
        const RunResult r = Run({"-i", "-l"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return r.out;
    }

    lumora_test::TempDir tmp;
    std::string host;
    std::string log;
};

TEST_F(LumoraTqkUpdate, InventoryListsTheFirmwareNvmAndJudgesAPackage) {
    const std::string console = Inventory();
    for (const TenGigPort& port : {kTqk, kVqh}) {
        SCOPED_TRACE(port.device);
        const std::string block = Block(console, port);
        for (const std::string& line :
             {std::string("\tLAN MAC                : ") + port.mac,
              std::string("\tETrackId               : 8000") + port.device,
              std::string("\tNVM Version            : 4.40(4.28)"),
              std::string("\tPBA                    : K12345-001"), std::string("\tVPD status             : Valid"),
              std::string("\t  checksum             : Valid"), std::string("\t  CIVD                 : 1.515.0"),
              std::string("\t  Netlist version      : 2.1.0")}) {
            EXPECT_NE(block.find(line + "\n"), std::string::npos) << line << "\n" << block;
        }
        EXPECT_NE(block.find(std::string("\tSerialNumber           : ") + port.serial + "\n"), std::string::npos)
            << block;
    }

    // A newer image is required; the one the adapter runs and an older one are not.
    struct Case {
        std::vector<std::string> image;
        int exitCode;
        const char* verdict;
    };
    const Case cases[] = {
        {{"--etrack", kNewETrack}, kUpdateAvailable, "Update Required"},
        {{"--same-as-factory"}, kSuccess, "Update Not Available"},
        {{"--etrack", "0x80001000"}, kSuccess, "Update Not Available"},
    };
    for (const Case& c : cases) {
        Image(kTqk, "check.bin", c.image);
        Package(kTqk, "check.bin");
        const RunResult r = Run({"-i", "-c", "package.cfg", "-l"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_NE(Block(r.out, kTqk).find(std::string("\tNVM update             : ") + c.verdict + "\n"),
                  std::string::npos)
            << r.out;
    }
}

TEST_F(LumoraTqkUpdate, AnUpdateStartsTheNewFirmwareAndKeepsTheAdaptersOwnSettings) {
    for (const TenGigPort& port : {kTqk, kVqh}) {
        SCOPED_TRACE(port.device);
        const std::vector<std::string> own = OwnSettings(Block(Inventory(), port));
        ASSERT_FALSE(own.empty());
        Image(port, "newer.bin", {"--etrack", kNewETrack, "--nvm-version", "4.50"});
        Package(port, "newer.bin");
        const RunResult run = Update();
        EXPECT_EQ(run.exitCode, kSuccess) << run.out << log;
        EXPECT_NE(log.find("\tFlash update successful.\n"), std::string::npos) << log;
        // The firmware answers the NVM's last page with an EMP reset, but the write does not
        // ask to keep every setting (only the activation does), so the adapter takes that
        // answer as a PCIe reset: the run asks for a reboot although its EMP reset already
        // started the new firmware.
        EXPECT_NE(log.find("A reboot is required to complete the update process.\n"), std::string::npos) << log;
        EXPECT_EQ(Firmware(port)["etrack"], kNewETrack) << "the EMP reset started the new firmware";

        Hostsim({"power-cycle", host});
        const std::string block = Block(Inventory(), port);
        EXPECT_NE(block.find("\tETrackId               : 80020000\n"), std::string::npos) << block;
        EXPECT_NE(block.find("\tNVM Version            : 4.80(4.50)\n"), std::string::npos) << block;
        EXPECT_EQ(OwnSettings(block), own);

        // The package the adapter now runs writes nothing.
        const std::string before = Flash(port);
        const uint32_t steps = Firmware(port)["flash_steps"].get<uint32_t>();
        const RunResult again = Update();
        EXPECT_EQ(again.exitCode, kSuccess) << again.out << log;
        EXPECT_EQ(Firmware(port)["flash_steps"].get<uint32_t>(), steps);
        EXPECT_TRUE(Flash(port) == before);
    }
}

TEST_F(LumoraTqkUpdate, TheResetTheFirmwareAsksForNamesTheClosingLine) {
    struct Case {
        const char* level;  // the reset the last page of the NVM asks for
        const char* line;
    };
    const Case cases[] = {
        {"0", "A power cycle is required to complete the update process.\n"},
        {"1", "A reboot is required to complete the update process.\n"},
    };
    uint32_t etrack = 0x80020000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        char text[16];
        snprintf(text, sizeof text, "0x%08X", etrack++);
        Image(kTqk, "newer.bin", {"--etrack", text});
        Package(kTqk, "newer.bin");
        Set(kTqk, "update_reset_level", c.level);
        const RunResult run = Update();
        EXPECT_EQ(run.exitCode, kSuccess) << run.out << log;
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        Hostsim({"power-cycle", host});
    }
}

// The firmware withdraws the EMP reset after the activation (and restricts the reset): the new
// firmware waits for the reboot the run asks for.
TEST_F(LumoraTqkUpdate, WithoutTheEmpResetTheNewFirmwareWaitsForTheReboot) {
    Image(kTqk, "newer.bin", {"--etrack", kNewETrack});
    Package(kTqk, "newer.bin");
    Set(kTqk, "activation_no_empr", "1");
    const RunResult run = Update();
    EXPECT_EQ(run.exitCode, kSuccess) << run.out << log;
    EXPECT_NE(log.find("A reboot is required to complete the update process.\n"), std::string::npos) << log;
    const nlohmann::json waiting = Firmware(kTqk);
    EXPECT_EQ(waiting["etrack"], "0x800057b0") << "no EMP reset started the new firmware";
    EXPECT_FALSE(waiting["pending_activation"].empty());
    Hostsim({"power-cycle", host});
    EXPECT_EQ(Firmware(kTqk)["etrack"], kNewETrack);
}

TEST_F(LumoraTqkUpdate, TheFirmwaresRefusalsEndWithTheirExitCodes) {
    struct Case {
        const char* what;
        std::vector<std::string> image;
        const char* knob;
        const char* value;
        int exitCode;
    };
    const Case cases[] = {
        {"a lower security revision",
         {"--etrack", kNewETrack, "--srev", "0"},
         nullptr,
         nullptr,
         kLowerSecurityRevision},
        {"a component the firmware refuses as unsupported",
         {"--etrack", kNewETrack},
         "component_answer",
         "0x206",
         kFlashBadImage},
        // Code 7 of a refusal is the firmware's security-revision verdict.
        {"a component the firmware refuses for its security revision",
         {"--etrack", kNewETrack},
         "component_answer",
         "0x207",
         kLowerSecurityRevision},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = Flash(kTqk);
        Image(kTqk, "refused.bin", c.image);
        Package(kTqk, "refused.bin");
        if (c.knob != nullptr) {
            Set(kTqk, c.knob, c.value);
        }
        const RunResult run = Update();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << log;
        EXPECT_EQ(Firmware(kTqk)["etrack"], "0x800057b0");
        EXPECT_TRUE(Firmware(kTqk)["pending_activation"].empty());
        if (c.knob != nullptr) {
            Set(kTqk, c.knob, "0");
        }
    }
}

// -optinminsrev after the adapter runs modules of a higher security revision raises the stored
// minimums once; the netlist's needs a firmware that signs the netlist.
TEST_F(LumoraTqkUpdate, OptInRaisesTheMinimumsToTheRunningRevisions) {
    Image(kTqk, "newer.bin", {"--etrack", kNewETrack, "--srev", "2"});
    Package(kTqk, "newer.bin");
    ASSERT_EQ(Update().exitCode, kSuccess) << log;
    Hostsim({"power-cycle", host});
    const RunResult unsigned_ = Run({"-optinminsrev", "-c", "package.cfg", "-l"});
    EXPECT_EQ(unsigned_.exitCode, 30) << unsigned_.out;
    EXPECT_NE(unsigned_.out.find("\tMinimum security revision update fail.\n"), std::string::npos) << unsigned_.out;
    Set(kTqk, "netlist_signed", "1");
    const RunResult first = Run({"-optinminsrev", "-c", "package.cfg", "-l"});
    EXPECT_EQ(first.exitCode, kSuccess) << first.out;
    EXPECT_NE(first.out.find(std::string(kTqk.heading) + "Ethernet Controller 10G\n"
                                                         "\tMinimum security revision update successful.\n"),
              std::string::npos)
        << first.out;
    const RunResult second = Run({"-optinminsrev", "-c", "package.cfg", "-l"});
    EXPECT_EQ(second.exitCode, kSuccess) << second.out;
    EXPECT_NE(second.out.find("\tSkipping update minimum security revisions.\n"), std::string::npos) << second.out;
    // An image below the raised minimum is refused now.
    Image(kTqk, "older.bin", {"--etrack", "0x80030000", "--srev", "1"});
    Package(kTqk, "older.bin");
    EXPECT_EQ(Update().exitCode, kLowerSecurityRevision) << log;
}

// -b: the folder named after the MAC address holds the whole flash and the netlist; that flash
// given back as the NVM image with a downgrade allowed puts the old firmware back.
TEST_F(LumoraTqkUpdate, ABackupTakenBeforeAnUpdatePutsTheOldFirmwareBack) {
    const nlohmann::json factory = Firmware(kTqk);
    const std::vector<std::string> own = OwnSettings(Block(Inventory(), kTqk));
    Image(kTqk, "newer.bin", {"--etrack", kNewETrack, "--nvm-version", "4.50"});
    Package(kTqk, "newer.bin");
    const RunResult run = Update({"-b"});
    EXPECT_EQ(run.exitCode, kSuccess) << run.out << log;
    EXPECT_NE(log.find("\tBackup images created.\n"), std::string::npos) << log;
    const std::string folder = std::string(kTqk.mac);
    const std::string saved = lumora_test::readFile(tmp.str() + "/" + folder + "/" + folder + ".bin");
    EXPECT_EQ(saved.size(), 16u << 20);
    EXPECT_TRUE(std::ifstream(tmp.str() + "/" + folder + "/" + folder + "_netlist.bin").good());
    Hostsim({"power-cycle", host});
    ASSERT_EQ(Firmware(kTqk)["etrack"], kNewETrack);

    Package(kTqk, folder + "/" + folder + ".bin", {"IMAGE DOWNGRADE: TRUE"});
    const RunResult restored = Update();
    EXPECT_EQ(restored.exitCode, kSuccess) << restored.out << log;
    Hostsim({"power-cycle", host});
    const nlohmann::json after = Firmware(kTqk);
    EXPECT_EQ(after["etrack"], factory["etrack"]);
    EXPECT_EQ(after["nvm_version"], factory["nvm_version"]);
    EXPECT_EQ(OwnSettings(Block(Inventory(), kTqk)), own);
}

}  // namespace
