// The update tool on a Tqk (0x57B0) whose firmware does not run the normal way: in recovery
// mode the option ROM of a new image is written only when the firmware says it takes one
// there; with a blank flash (the firmware finds no image) the whole image goes in through the
// flash's SPI controller, or, when the flash is blank as a whole, through the bit-banged pins,
// and after a power cycle the adapter runs it with its own MAC address.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::RunResult;

constexpr const char* kLocation = "0000:41:00.0";
// Flash regions of the Tqk's factory layout (offset, bytes): both shadow-RAM banks, then the
// copies of the NVM, the option ROM and the netlist.
struct Region {
    const char* name;
    uint32_t offset;
    uint32_t bytes;
};
constexpr Region kNvmSecondCopy = {"NVM, second copy", 0x300000, 0x200000};
constexpr Region kOromFirstCopy = {"option ROM, first copy", 0x500000, 0x100000};
constexpr Region kOromSecondCopy = {"option ROM, second copy", 0x600000, 0x100000};
constexpr uint32_t kModulesStart = 0x20000;  // past the two shadow-RAM banks

class LumoraTqkModes : public ::testing::Test {
protected:
    // A host of the Tqk alone in the folder `name`, its flash made by an inventory, and the
    // image and package for it.
    void MakeHost(const std::string& name) {
        // The Tqk alone, at the place and with the address the tengig preset gives it.
        tmp.write("host.json",
                  R"({"settings": {"loaded_drivers": ["parvoxn"], "driver_versions": {"parvoxn": "1.13.1.0"},)"
                  R"( "time_mode": "virtual"}, "functions": [{"location": "0000:41:00.0", "family": "10g",)"
                  R"( "device_id": "0x57B0", "subsystem_id": "0x0001", "revision": "0x01", "driver": "parvoxn",)"
                  R"( "interface": "vmnic9", "mac_address": "02:00:41:00:00:09"}]})");
        host = tmp.str() + "/" + name;
        const RunResult made = lumora_e2e::MakeHost(host, {"--from", tmp.str() + "/host.json"});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        inventory = Run({"-i", "-l"});  // also makes the adapter's flash chip
        ASSERT_EQ(inventory.exitCode, 0) << inventory.out << inventory.err;
        // A whole-flash image of a new ETrack whose option ROM differs from the adapter's.
        Hostsim({"image", host, kLocation, "--raw", "--etrack", "0x80020000", "--orom-srev", "3", "-o",
                 tmp.str() + "/image.bin"});
        image = lumora_test::readFile(tmp.str() + "/image.bin");
        ASSERT_EQ(image.size(), 0x1000000u);
        tmp.write("package.cfg",
                  "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: 57B0\n"
                  "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tNVM IMAGE: image.bin\nEND DEVICE\n");
    }
    RunResult Run(const std::vector<std::string>& arguments) const {
        lumora_e2e::RunOptions options = lumora_e2e::HostRunOptions(tmp.str(), host);
        options.guardSeconds = 600;  // a bit-banged whole flash
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, options);
    }
    void Hostsim(const std::vector<std::string>& arguments) const {
        const RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    void Set(const std::string& knob, const std::string& value) const {
        Hostsim({"set", host, kLocation, "fault." + knob, value});
    }
    RunResult Update(std::string* log) const {
        const RunResult run = Run({"-u", "-c", "package.cfg", "-l", "update.log"});
        *log = lumora_test::readFile(tmp.str() + "/update.log");
        return run;
    }
    // The flash as the chip holds it (the file keeps every byte inverted, an erased byte as 0).
    std::string Flash() const {
        std::string bytes = lumora_test::readFile(host + "/functions/" + kLocation + "/memory/flash.bin");
        for (char& c : bytes) {
            c = (char)~c;
        }
        return bytes;
    }
    static std::string Part(const std::string& bytes, const Region& r) { return bytes.substr(r.offset, r.bytes); }
    static std::string Line(const std::string& console, const std::string& name) {
        const std::map<std::string, std::string> values = lumora_e2e::InventoryValues(console, {name});
        const auto it = values.find(name);
        return it == values.end() ? "" : it->second;
    }

    lumora_test::TempDir tmp;
    std::string host;
    RunResult inventory;
    std::string image;
};

// In recovery mode the new NVM goes into the free copy either way; the option ROM's free copy
// changes only when the firmware's capability says it takes an option ROM in recovery mode.
TEST_F(LumoraTqkModes, InRecoveryModeTheOptionRomIsWrittenOnlyWhenTheFirmwareTakesIt) {
    for (const char* takes : {"0", "1"}) {
        SCOPED_TRACE(std::string("orom_recovery_update ") + takes);
        ASSERT_NO_FATAL_FAILURE(MakeHost(std::string("recovery") + takes));
        Set("fw_recovery", "0x0B");
        Set("orom_recovery_update", takes);
        const std::string before = Flash();
        std::string log;
        const RunResult run = Update(&log);
        EXPECT_EQ(run.exitCode, 50) << run.out << log;  // reboot, then run the tool again
        EXPECT_NE(log.find("\tFlash update successful.\n"), std::string::npos) << log;
        const std::string after = Flash();
        EXPECT_TRUE(Part(after, kNvmSecondCopy) == Part(image, {"", 0x100000, kNvmSecondCopy.bytes}))
            << "the new NVM is in the free copy";
        EXPECT_TRUE(Part(after, kOromFirstCopy) == Part(before, kOromFirstCopy)) << "the running copy is kept";
        if (std::string(takes) == "0") {
            EXPECT_TRUE(Part(after, kOromSecondCopy) == Part(before, kOromSecondCopy)) << "no option ROM written";
        } else {
            EXPECT_TRUE(Part(after, kOromSecondCopy) == Part(image, {"", kOromFirstCopy.offset, kOromFirstCopy.bytes}))
                << "the new option ROM is in the free copy";
        }
    }
}

// A blank flash takes the whole image through the blank-flash writers: the SPI controller's
// (blank_flash 1) and the bit-banged pins' (2, the flash blank as a whole). Every module lands
// as the image has it; after a power cycle the firmware runs the new image, and the adapter
// keeps the MAC address it had.
TEST_F(LumoraTqkModes, ABlankFlashTakesTheWholeImageThroughTheBlankFlashWriters) {
    for (const char* mode : {"1", "2"}) {
        SCOPED_TRACE(std::string("blank_flash ") + mode);
        ASSERT_NO_FATAL_FAILURE(MakeHost(std::string("blank") + mode));
        const std::string mac = Line(inventory.out, "LAN MAC");
        ASSERT_FALSE(mac.empty()) << inventory.out;
        Set("blank_flash", mode);
        std::string log;
        const RunResult run = Update(&log);
        EXPECT_EQ(run.exitCode, 0) << run.out << log;
        EXPECT_NE(log.find("\tFlash update successful.\n"), std::string::npos) << log;
        const std::string after = Flash();
        ASSERT_EQ(after.size(), image.size());
        EXPECT_TRUE(after.compare(kModulesStart, std::string::npos, image, kModulesStart, std::string::npos) == 0)
            << "the modules as the image has them";

        Set("blank_flash", "0");
        Hostsim({"power-cycle", host});
        const RunResult again = Run({"-i", "-l"});
        ASSERT_EQ(again.exitCode, 0) << again.out;
        EXPECT_EQ(Line(again.out, "ETrackId"), "80020000") << again.out;
        EXPECT_EQ(Line(again.out, "LAN MAC"), mac) << again.out;
    }
}

}  // namespace
