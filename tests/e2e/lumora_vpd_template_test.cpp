// The update tool's VPD update from the VPD template of an option-ROM FLB file, on a gigabit
// adapter (gqs 0x150E) whose EEPROM holds a VPD behind word 0x2F: after the option ROM, the
// template's fields are written into the VPD and the inventory shows them; a template of a
// version the tool does not know leaves the VPD as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::RunResult;

constexpr const char* kGqs = "0000:1a:00.0";
constexpr const char* kGqsBus = "00:026";
constexpr uint32_t kVpdAt = 0x200;  // an erased area of the factory EEPROM

class LumoraVpdTemplate : public ::testing::Test {
protected:
    void SetUp() override {
        host = tmp.str() + "/host";
        const nlohmann::json description = {
            {"settings",
             {{"loaded_drivers", {"voskn"}}, {"driver_versions", {{"voskn", "1.14.2.0"}}}, {"time_mode", "virtual"}}},
            {"functions",
             {{{"location", kGqs},
               {"family", "gigabit"},
               {"device_id", "0x150E"},
               {"subsystem_id", "0x0001"},
               {"revision", "0x01"},
               {"driver", "voskn"},
               {"interface", "vmnic8"},
               {"mac_address", "02:00:1a:00:00:08"}}}}};
        tmp.write("host.json", description.dump());
        ASSERT_EQ(lumora_e2e::MakeHost(host, {"--from", tmp.str() + "/host.json"}).exitCode, 0);
        tmp.write("pkg.cfg", "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Gigabit\n\tVENDOR: 1E6C\n\tDEVICE: "
                             "150E\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tOROM IMAGE: " +
                                 tmp.str() + "/new.flb\nEND DEVICE\n");
        // The adapter's memories are laid out by its first power-on.
        ASSERT_EQ(lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"power-cycle", host}, {}).exitCode, 0);
        WriteFactoryVpd();
    }

    // The board maker's VPD (identifier, PN, RV, end tag) at kVpdAt, word 0x2F pointing at it
    // and the EEPROM checksum word made right, as a programmed board carries it.
    void WriteFactoryVpd() {
        const std::string path = host + "/functions/" + kGqs + "/memory/eeprom.bin";
        std::vector<uint8_t> bytes = lumora_test::readFileBytes(path);
        ASSERT_GE(bytes.size(), 2 * (kVpdAt + 64));
        const std::string identifier = "Gigabit Adapter";
        std::vector<uint8_t> vpd = {0x82, (uint8_t)identifier.size(), 0};
        vpd.insert(vpd.end(), identifier.begin(), identifier.end());
        const std::string readOnly = std::string("PN\x0A") + "G12345-001" + "RV\x01" + std::string(1, '\0');
        vpd.insert(vpd.end(), {0x90, (uint8_t)readOnly.size(), 0});
        vpd.insert(vpd.end(), readOnly.begin(), readOnly.end());
        uint8_t sum = 0;
        for (uint8_t b : vpd) {
            sum = (uint8_t)(sum + b);
        }
        vpd.back() = (uint8_t)(0x100 - sum);
        vpd.push_back(0x78);
        std::copy(vpd.begin(), vpd.end(), bytes.begin() + 2 * kVpdAt);
        auto word = [&](uint32_t i) { return (uint16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8); };
        auto put = [&](uint32_t i, uint16_t v) {
            bytes[2 * i] = (uint8_t)v;
            bytes[2 * i + 1] = (uint8_t)(v >> 8);
        };
        put(0x2F, (uint16_t)kVpdAt);
        uint16_t total = 0;
        for (uint32_t i = 0; i < 0x3F; ++i) {
            total = (uint16_t)(total + word(i));
        }
        put(0x3F, (uint16_t)(0xBABA - total));
        std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    }

    RunResult Lumora(const std::vector<std::string>& arguments) {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, lumora_e2e::HostRunOptions(tmp.str(), host));
    }
    void MakeFlb(const char* templateVersion) {
        const RunResult made = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH,
                                                      {"image", host, kGqs, "--orom", "--orom-version", "1.5.0",
                                                       "--vpd-template", templateVersion, "-o", tmp.str() + "/new.flb"},
                                                      {});
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    // The VPD element of an XML inventory.
    std::string InventoryVpd() {
        const RunResult inventory = Lumora({"-i", "-c", "pkg.cfg", "-location", kGqsBus, "-o", tmp.str() + "/inv.xml"});
        const std::string xml = lumora_test::readFile(tmp.str() + "/inv.xml");
        const size_t from = xml.find("<VPD>");
        const size_t to = xml.find("</VPD>");
        if (from == std::string::npos || to == std::string::npos) {
            return "no VPD: " + inventory.out;
        }
        return xml.substr(from, to - from);
    }

    lumora_test::TempDir tmp;
    std::string host;
};

TEST_F(LumoraVpdTemplate, TheTemplatesFieldsAreWrittenAfterTheOptionRom) {
    MakeFlb("2.0.0");
    const RunResult update = Lumora({"-u", "-c", "pkg.cfg", "-location", kGqsBus, "-l"});
    EXPECT_EQ(update.exitCode, 0) << update.out;
    EXPECT_NE(update.out.find("\tVPD update with VPD template successful.\n"), std::string::npos) << update.out;

    // The FLB's PXE and UEFI versions in the read-only section, the NVM version in the
    // read-write one; the board's own fields stay.
    const std::string after = InventoryVpd();
    EXPECT_NE(after.find("<VPDField type=\"String\">Gigabit Adapter<"), std::string::npos) << after;
    EXPECT_NE(after.find("key=\"PN\">G12345-001<"), std::string::npos) << after;
    EXPECT_NE(after.find("<VPDField type=\"Readable\" key=\"V1\">PXE 2.4.16<"), std::string::npos) << after;
    EXPECT_NE(after.find("<VPDField type=\"Readable\" key=\"V2\">UEFI 1.7.21<"), std::string::npos) << after;
    EXPECT_NE(after.find("<VPDField type=\"Writable\" key=\"V3\">NVM 1.06<"), std::string::npos) << after;
}

TEST_F(LumoraVpdTemplate, ATemplateOfAnUnknownVersionLeavesTheVpdAsItWas) {
    MakeFlb("2.1.0");
    const std::string before = InventoryVpd();
    ASSERT_NE(before.find("key=\"PN\""), std::string::npos) << before;

    const RunResult update = Lumora({"-u", "-c", "pkg.cfg", "-location", kGqsBus, "-l"});
    EXPECT_NE(update.exitCode, 0) << update.out;
    EXPECT_NE(update.out.find("Unknown VPD image version in FLB file [2.1.0.0].\n"), std::string::npos) << update.out;
    EXPECT_NE(update.out.find("\tVPD update with VPD template failed.\n"), std::string::npos) << update.out;
    EXPECT_EQ(InventoryVpd(), before);
}

}  // namespace
