// One update over two adapters of a family whose settings the tool carries over into the image
// it writes (the 40-gigabit and the Tqe 10-gigabit function, two copies of the default host's
// on neighbouring buses): each adapter ends with the new image and its own MAC addresses, part
// number and other kept words, never the other's; and when the first adapter's write fails,
// the second is still written with its own settings, and the first keeps its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::RunResult;

struct FamilyCase {
    const char* name;
    const char* first;   // the function the host's preset has; the copy sits on the next bus
    const char* second;  // that copy
    const char* deviceId;
    std::vector<std::string> imageArguments;
    const char* newETrack;  // as the inventory prints it
    // Fields of `hostsim show`'s flash object that the update keeps, where the model has them.
    std::vector<std::string> shownSettings;
    // The knob and value that make the adapter's NVM write fail.
    const char* failKnob;
    const char* failValue;
};

void PrintTo(const FamilyCase& c, std::ostream* out) { *out << c.name; }

const FamilyCase kFamilies[] = {
    {"FortyGigabit",
     "0000:5e:00.0",
     "0000:5f:00.0",
     "1572",
     {"--etrack", "0x80000200", "--nvm-version", "6.01"},
     "80000200",
     {"mac_addresses", "pba", "pf_allocations", "oem_field", "feature_records"},
     "fault.flash_write_fail_after",
     "1"},
    {"TenGigabitTqe",
     "0000:3b:00.0",
     "0000:3c:00.0",
     "1563",
     {"--etrack", "0x80020000", "--nvm-version", "0x3021"},
     "80020000",
     {},
     "fault.apply_fail",  // the firmware refuses to apply what was written to the free area
     "1"},
};

// What an update keeps, as the inventory prints it for one adapter.
const std::vector<std::string> kKeptLines = {"LAN MAC", "Alt MAC", "SAN MAC", "SerialNumber", "PBA"};

class SeveralAdapters : public ::testing::TestWithParam<FamilyCase> {
protected:
    void SetUp() override {
        const FamilyCase& c = GetParam();
        host = tmp.str() + "/host";
        ASSERT_EQ(lumora_e2e::MakeHost(host, {"--preset", "default", "--copies", c.first, "2"}).exitCode, 0);
        std::vector<std::string> image = {"image", host, c.first};
        image.insert(image.end(), c.imageArguments.begin(), c.imageArguments.end());
        image.insert(image.end(), {"-o", tmp.str() + "/new.bin"});
        const RunResult made = Hostsim(image);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        config = tmp.write("package.cfg", std::string("CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n"
                                                      "\tVENDOR: 1E6C\n\tDEVICE: ") +
                                              c.deviceId + "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tNVM IMAGE: " +
                                              tmp.str() + "/new.bin\n\tRESET TYPE: REBOOT\nEND DEVICE\n");
    }
    RunResult Hostsim(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
    }
    RunResult Lumora(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, lumora_e2e::HostRunOptions(tmp.str(), host));
    }
    // The inventory block of the adapter at the location: from its heading ("[00:BBB:00:00]",
    // the bus in decimal) to the next heading.
    static std::string Block(const std::string& console, const std::string& location) {
        char heading[32];
        snprintf(heading, sizeof(heading), "[00:%03lu:00:00]", std::stoul(location.substr(5, 2), nullptr, 16));
        // The last heading of the adapter begins its report (the first ones its progress lines).
        const size_t at = console.rfind(heading);
        if (at == std::string::npos) {
            return "";
        }
        return console.substr(at, console.find("\n[", at) - at);
    }
    // Both adapters' kept settings and versions from one inventory, and the shown fields.
    struct Adapter {
        std::string kept;
        std::string eTrack;
    };
    std::vector<Adapter> Adapters() const {
        const std::string console = Lumora({"-i", "-l"}).out;
        std::vector<Adapter> adapters;
        for (const char* location : {GetParam().first, GetParam().second}) {
            const std::string block = Block(console, location);
            EXPECT_FALSE(block.empty()) << "no inventory block of " << location << "\n" << console;
            const nlohmann::json shown = nlohmann::json::parse(Hostsim({"show", host, location}).out, nullptr, false);
            const nlohmann::json flash =
                shown.is_object() ? shown.value("flash", nlohmann::json::object()) : nlohmann::json::object();
            nlohmann::json fields;
            for (const std::string& name : GetParam().shownSettings) {
                fields[name] = flash.value(name, nlohmann::json());
            }
            // The PCIe serial number is left out: the update takes its last byte from the image
            // on every adapter, the run of one adapter as well.
            if (fields.contains("mac_addresses") && fields["mac_addresses"].is_object()) {
                fields["mac_addresses"].erase("pcie_serial");
            }
            adapters.push_back({lumora_e2e::ValuesText(lumora_e2e::InventoryValues(block, kKeptLines)) + fields.dump(),
                                lumora_e2e::InventoryValues(block, {"ETrackId"})["ETrackId"]});
        }
        return adapters;
    }

    lumora_test::TempDir tmp;
    std::string host;
    std::string config;
};

TEST_P(SeveralAdapters, EachAdapterKeepsItsOwnSettings) {
    const std::vector<Adapter> before = Adapters();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_NE(before[0].kept, before[1].kept) << "the two adapters must differ for the check to mean anything";
    ASSERT_NE(before[0].eTrack, GetParam().newETrack);

    const RunResult update = Lumora({"-u", "-c", config, "-l"});
    EXPECT_EQ(update.exitCode, 0) << update.out << update.err;
    ASSERT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);

    const std::vector<Adapter> after = Adapters();
    ASSERT_EQ(after.size(), 2u);
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(i == 0 ? GetParam().first : GetParam().second);
        EXPECT_EQ(after[i].eTrack, GetParam().newETrack) << "written";
        EXPECT_EQ(after[i].kept, before[i].kept) << "its own settings";
    }
}

TEST_P(SeveralAdapters, AFailedWriteOfTheFirstLeavesTheSecondCorrect) {
    const std::vector<Adapter> before = Adapters();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_NE(before[0].kept, before[1].kept);
    ASSERT_EQ(Hostsim({"set", host, GetParam().first, GetParam().failKnob, GetParam().failValue}).exitCode, 0);

    const RunResult update = Lumora({"-u", "-c", config, "-l"});
    EXPECT_NE(update.exitCode, 0) << "a failed write is not a success\n" << update.out;
    ASSERT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);

    const std::vector<Adapter> after = Adapters();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].eTrack, GetParam().newETrack) << "the second adapter is written";
    EXPECT_EQ(after[1].kept, before[1].kept) << "with its own settings";
    EXPECT_EQ(after[0].kept, before[0].kept) << "the first, however far its write went, keeps its own settings";
}

INSTANTIATE_TEST_SUITE_P(Families, SeveralAdapters, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.name); });

}  // namespace
