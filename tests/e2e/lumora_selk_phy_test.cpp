// The update tool and the external PHYs of 40-gigabit boards: a host with a function whose PHY
// keeps its firmware in a flash behind its NVR interface (0x1589) and one whose PHY keeps it in
// an I2C EEPROM (0x37D3). The inventory shows each PHY's NVM version in its own form; a package
// whose PHY IMAGE sections name newer images from `hostsim image --phy-firmware` needs an
// update, the update writes both PHY memories and verifies them, the PHYs run the new versions
// after a power cycle, and the same package then finds both up to date.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "lumora_exit_codes.h"
#include "program_runner.h"
#include "support.h"

using namespace lumora_exit;

namespace {

using lumora_e2e::RunResult;

constexpr const char* kFlashPhy = "0000:5e:00.0";
constexpr const char* kEepromPhy = "0000:5f:00.0";
constexpr const char* kRaskPhy = "0000:60:00.0";
constexpr const char* kWindowPhy = "0000:61:00.0";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class LumoraSelkPhyTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = tmp.str() + "/host";
        auto function = [](const char* location, const char* deviceId, const char* macType, const char* nic) {
            return nlohmann::json{{"location", location},     {"family", "40g"},        {"device_id", deviceId},
                                  {"subsystem_id", "0x0001"}, {"mac_type", macType},    {"driver", "selkn"},
                                  {"interface", nic},         {"bar0_size", "0x400000"}};
        };
        const nlohmann::json description = {
            {"settings", {{"loaded_drivers", {"selkn"}}, {"driver_versions", {{"selkn", "2.10.19.30"}}}}},
            {"functions",
             {function(kFlashPhy, "0x1589", "0x50001", "vmnic2"), function(kEepromPhy, "0x37D3", "0x50003", "vmnic3"),
              function(kRaskPhy, "0x158A", "0x50001", "vmnic4"), function(kWindowPhy, "0x15FF", "0x50001", "vmnic5")}}};
        const std::string file = tmp.str() + "/host.json";
        std::ofstream(file) << description.dump();
        RunResult made = lumora_e2e::MakeHost(host, {"--from", file});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    }
    RunResult Lumora(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, lumora_e2e::HostRunOptions(tmp.str(), host));
    }
    RunResult Hostsim(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
    }
    nlohmann::json Phy(const char* location) const {
        const nlohmann::json j = nlohmann::json::parse(Hostsim({"show", host, location}).out, nullptr, false);
        return j.is_object() ? j.value("phy", nlohmann::json::object()) : nlohmann::json::object();
    }
    // The "version" line under the function's "PHY NVM update" line of a -l listing.
    static std::string PhyVersion(const std::string& listing, const std::string& device) {
        const size_t at = listing.find("Device                 : " + device);
        const size_t phy = listing.find("PHY NVM update", at == std::string::npos ? 0 : at);
        const size_t version = listing.find("version              : ", phy);
        if (at == std::string::npos || phy == std::string::npos || version == std::string::npos) {
            return "";
        }
        const size_t start = version + 23;
        return listing.substr(start, listing.find('\n', start) - start);
    }
    // The package's sections name the PHY images; a section of `versioned` also gives its
    // image's version, so that the tool decides by versions without reading the PHY NVM back.
    void Package(const std::string& name, bool flashVersioned, bool eepromVersioned) const {
        std::string text = "CONFIG VERSION: 1.27.0\n";
        for (const auto& [device, version, versioned] :
             {std::tuple{"1589", "3.6.1.2.9", flashVersioned}, std::tuple{"37D3", "1.3.0", eepromVersioned}}) {
            text += std::string("BEGIN DEVICE\n\tDEVICENAME: Adapter40\n\tVENDOR: 1E6C\n\tDEVICE: ") + device +
                    "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tPHY IMAGE: phy" + device + ".bin\n" +
                    (versioned ? std::string("\tPHY VERSION: ") + version + " phy" + device + ".bin\n" : "") +
                    "\tRESET TYPE: REBOOT\nEND DEVICE\n";
        }
        tmp.write(name, text);
    }

    lumora_test::TempDir tmp;
    std::string host;
};

TEST_F(LumoraSelkPhyTest, ThePhyNvmsOfBothKindsAreListedUpdatedAndThenUpToDate) {
    RunResult listing = Lumora({"-i", "-l"});
    ASSERT_EQ(listing.exitCode, 0) << listing.out << listing.err;
    EXPECT_EQ(PhyVersion(listing.out, "1589"), "3.5.1.2.7") << listing.out;
    EXPECT_EQ(PhyVersion(listing.out, "37D3"), "1.2.3") << listing.out;
    // No version is read from the Rask PHY's EEPROM: shown as not known, not as zeros.
    EXPECT_EQ(PhyVersion(listing.out, "158A"), "N/A") << listing.out;
    // The Rask PHY's NVM is its EEPROM, listed with the PHY NVM; the register-window PHY has none.
    const size_t rask = listing.out.find("Device                 : 158A");
    const size_t window = listing.out.find("Device                 : 15FF");
    ASSERT_NE(rask, std::string::npos) << listing.out;
    ASSERT_NE(window, std::string::npos) << listing.out;
    EXPECT_NE(listing.out.substr(rask, window > rask ? window - rask : std::string::npos).find("PHY NVM update"),
              std::string::npos)
        << listing.out;
    EXPECT_EQ(listing.out.substr(window).find("PHY NVM update"), std::string::npos) << listing.out;
    EXPECT_EQ(Phy(kRaskPhy).value("kind", ""), "rask");
    EXPECT_EQ(Phy(kWindowPhy).value("kind", ""), "register_window");

    ASSERT_EQ(Hostsim({"image", host, kFlashPhy, "--phy-firmware", "--phy-version", "3.6.1.2.9", "-o",
                       tmp.str() + "/phy1589.bin"})
                  .exitCode,
              0);
    ASSERT_EQ(Hostsim({"image", host, kEepromPhy, "--phy-firmware", "--phy-version", "1.3.0", "-o",
                       tmp.str() + "/phy37D3.bin"})
                  .exitCode,
              0);
    // A version of the other PHY's form is refused.
    EXPECT_NE(Hostsim({"image", host, kEepromPhy, "--phy-firmware", "--phy-version", "1.2.3.4.5", "-o",
                       tmp.str() + "/bad.bin"})
                  .exitCode,
              0);
    Package("versions.cfg", true, true);
    Package("pkg.cfg", true, false);

    RunResult inventory = Lumora({"-i", "-c", "versions.cfg", "-l"});
    EXPECT_EQ(inventory.exitCode, kUpdateAvailable) << inventory.out;

    RunResult update = Lumora({"-u", "-c", "versions.cfg", "-l"});
    ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
    EXPECT_TRUE(Contains(update.out, "PHY NVM update successful.")) << update.out;
    const nlohmann::json flash = Phy(kFlashPhy);
    const nlohmann::json eeprom = Phy(kEepromPhy);
    EXPECT_EQ(flash.value("nvm_version", ""), "3.6.1.2.9") << flash.dump();
    EXPECT_EQ(flash.value("running_version", ""), "3.6.1.2.9") << "the update resets the PHY";
    EXPECT_EQ(eeprom.value("nvm_version", ""), "1.3.0") << eeprom.dump();
    EXPECT_TRUE(eeprom.value("nvm_valid", false));
    EXPECT_EQ(flash.value("link_management", ""), "on");

    // After a power cycle the PHYs run the new versions; the same package finds the flash PHY's
    // version equal to its image's, and the EEPROM PHY's image, compared with its EEPROM (the
    // section gives no version), equal to what it holds.
    ASSERT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);
    RunResult listed = Lumora({"-i", "-l"});
    EXPECT_EQ(PhyVersion(listed.out, "1589"), "3.6.1.2.9") << listed.out;
    EXPECT_EQ(PhyVersion(listed.out, "37D3"), "1.3.0") << listed.out;
    RunResult again = Lumora({"-u", "-c", "pkg.cfg", "-l"});
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_TRUE(Contains(again.out, "PHY NVM is up to date.")) << again.out;
    EXPECT_TRUE(Contains(again.out, "PHY NVM: Requested image is same as on the NIC - skipping update.")) << again.out;
    EXPECT_FALSE(Contains(again.out, "PHY NVM update started.")) << again.out;
}

}  // namespace
