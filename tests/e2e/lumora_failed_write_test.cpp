// Flash writes that fail in the middle of an update: with `flash_write_fail_after` N the N-th
// flash step of the adapter (counted as `power_loss_after` counts them) answers an error once
// and the adapter goes on answering. The update stops with a failure that names its cause; after
// a power cycle a second update (and, after the recovery road, one more) ends with the new image
// and the adapter's settings as they were, as after a power cut at the same step. The fail points
// are a sample of the steps of a whole update, counted on a reference run: the first, the first
// step of the first module's write, one in the middle and the last.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "long_pass.h"
#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::RunResult;

// What an update keeps and what it changes, as the inventory prints them.
const std::vector<std::string> kKeptLines = {"LAN MAC", "Alt MAC", "SAN MAC", "SerialNumber", "PBA"};
const std::vector<std::string> kVersionLines = {"ETrackId", "NVM Version", "Netlist version"};

std::string Lines(const std::string& inventory, const std::vector<std::string>& names) {
    return lumora_e2e::ValuesText(lumora_e2e::InventoryValues(inventory, names, lumora_e2e::RepeatedLine::First));
}

// One family's adapter: the host it sits on, the new image and the settings `hostsim show`
// gives beside the inventory's lines.
struct FailedWriteCase {
    const char* name;
    const char* location;
    const char* deviceId;     // of the package's device block
    const char* subsystemId;  // likewise
    std::string hostJson;     // empty: the default host
    std::vector<std::string> imageArguments;
    std::vector<std::string> shownSettings;  // fields of the flash object
    // Where `hostsim show` has the flash object (its steps, the power-loss flag and settings).
    std::vector<std::string> flashObject = {"flash"};
    // The last steps of an update that the firmware takes at the EMP reset after the tool's
    // commands (its commit of the new shadow RAM, which it takes again at its next power-on):
    // no command answers them, so the sample ends before them.
    uint32_t resetSteps = 0;
};

// A case shows by its name in the test's messages.
void PrintTo(const FailedWriteCase& c, std::ostream* out) { *out << c.name; }

// A virtual-time host of one function, its driver loaded.
std::string OneFunctionHost(const char* driver, const char* version, const nlohmann::json& function) {
    nlohmann::json described = function;
    described["driver"] = driver;
    const nlohmann::json host = {
        {"settings",
         {{"loaded_drivers", {driver}}, {"driver_versions", {{driver, version}}}, {"time_mode", "virtual"}}},
        {"functions", {described}}};
    return host.dump();
}

FailedWriteCase FortyGigabit() {
    return {"FortyGigabit",
            "0000:5e:00.0",
            "1572",
            "0001",
            OneFunctionHost("selkn", "2.6.5.0-1OEM.800.1.0.20613240",
                            {{"location", "0000:5e:00.0"},
                             {"family", "40g"},
                             {"device_id", "0x1572"},
                             {"subsystem_id", "0x0001"},
                             {"revision", "0x02"},
                             {"mac_type", "0x50001"},
                             {"interface", "vmnic2"},
                             {"bar0_size", "0x400000"}}),
            {"--etrack", "0x80000200", "--nvm-version", "6.01", "--fw-version", "9.1", "--srev", "2"},
            {"mac_addresses", "pba", "pf_allocations", "feature_records"}};
}

FailedWriteCase HundredGigabit() {
    return {
        "HundredGigabit",
        "0000:af:00.0",
        "1592",
        "0002",
        "",
        {"--etrack", "0x80020000", "--nvm-version", "4.50", "--orom-version", "1.3.0", "--netlist-version", "1.5.0.4"},
        {"port_settings"}};
}

// The Tqk function of a tengig host, alone on its host: its ACI firmware owns the flash.
FailedWriteCase TenGigabitTqk() {
    return {"TenGigabitTqk",
            "0000:41:00.0",
            "57B0",
            "0001",
            OneFunctionHost("parvoxn", "1.13.1.0",
                            {{"location", "0000:41:00.0"},
                             {"family", "10g"},
                             {"device_id", "0x57B0"},
                             {"subsystem_id", "0x0001"},
                             {"interface", "vmnic9"}}),
            {"--etrack", "0x80020000", "--nvm-version", "4.50"},
            {},
            {"parvox", "firmware"},
            4};
}

class FailedWrite : public ::testing::TestWithParam<FailedWriteCase> {
protected:
    void SetUp() override {
        const FailedWriteCase& c = GetParam();
        pristine = tmp.str() + "/pristine";
        if (c.hostJson.empty()) {
            ASSERT_EQ(lumora_e2e::MakeHost(pristine, {}).exitCode, 0);
        } else {
            tmp.write("host.json", c.hostJson);
            ASSERT_EQ(lumora_e2e::MakeHost(pristine, {"--from", tmp.str() + "/host.json"}).exitCode, 0);
        }
        std::vector<std::string> image = {"image", pristine, c.location};
        image.insert(image.end(), c.imageArguments.begin(), c.imageArguments.end());
        image.insert(image.end(), {"-o", tmp.str() + "/new.bin"});
        const RunResult made = Hostsim(image);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        config = tmp.write("package.cfg", std::string("CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n"
                                                      "\tVENDOR: 1E6C\n\tDEVICE: ") +
                                              c.deviceId + "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: " + c.subsystemId +
                                              "\n\tNVM IMAGE: " + tmp.str() +
                                              "/new.bin\n\tRESET TYPE: REBOOT\nEND DEVICE\n");
    }
    RunResult Hostsim(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
    }
    RunResult Lumora(const std::string& host, const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, lumora_e2e::HostRunOptions(tmp.str(), host));
    }
    RunResult Update(const std::string& host) const { return Lumora(host, {"-u", "-c", config, "-l"}); }
    nlohmann::json Show(const std::string& host) const {
        const RunResult shown = Hostsim({"show", host, GetParam().location});
        const nlohmann::json j = nlohmann::json::parse(shown.out, nullptr, false);
        EXPECT_TRUE(j.is_object()) << "hostsim show failed: " << shown.err;
        return j.is_object() ? j : nlohmann::json::object();
    }
    nlohmann::json Flash(const std::string& host) const {
        nlohmann::json j = Show(host);
        for (const std::string& name : GetParam().flashObject) {
            j = j.is_object() ? j.value(name, nlohmann::json::object()) : nlohmann::json::object();
        }
        return j;
    }
    // The settings an update keeps: the inventory's lines and the family's fields of the flash.
    std::string Kept(const std::string& host) const {
        const nlohmann::json flash = Flash(host);
        nlohmann::json fields;
        for (const std::string& name : GetParam().shownSettings) {
            fields[name] = flash.value(name, nlohmann::json());
        }
        return Lines(Lumora(host, {"-i", "-l"}).out, kKeptLines) + fields.dump();
    }
    std::string Versions(const std::string& host) const { return Lines(Lumora(host, {"-i", "-l"}).out, kVersionLines); }
    bool InRecovery(const std::string& host) const {
        const nlohmann::json j = Show(host);
        return j.contains("firmware") && j["firmware"].value("firmware_mode", "normal") != "normal";
    }
    std::string Copy(const std::string& name) const {
        const std::string host = tmp.str() + "/" + name;
        std::filesystem::remove_all(host);
        std::filesystem::copy(pristine, host, std::filesystem::copy_options::recursive);
        return host;
    }
    // Updates until the adapter runs the new image (a power cycle after each run): at most two
    // runs, three when the first leaves the recovery firmware's road.
    RunResult Finish(const std::string& host) const {
        RunResult again = Update(host);
        EXPECT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);
        for (int extra = 0; extra < 2 && (again.exitCode != 0 || InRecovery(host)); ++extra) {
            again = Update(host);
            EXPECT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);
        }
        return again;
    }

    lumora_test::TempDir tmp;
    std::string pristine;
    std::string config;
};

TEST_P(FailedWrite, AFailedStepNamesItsCauseAndASecondUpdateRestoresTheAdapter) {
    const FailedWriteCase& c = GetParam();
    const std::string kept = Kept(pristine);
    const nlohmann::json factory = Flash(pristine);
    ASSERT_TRUE(factory.contains("flash_steps"));
    const uint32_t steps0 = factory.value("flash_steps", 0u);

    const std::string reference = Copy("reference");
    const RunResult whole = Update(reference);
    ASSERT_EQ(whole.exitCode, 0) << whole.out;
    const nlohmann::json written = Flash(reference);
    const uint32_t total = written.value("flash_steps", 0u) - steps0;
    ASSERT_GT(total, c.resetSteps + 4);
    uint32_t firstModule = 0;  // the first erase of a module's area after the first commit
    for (const nlohmann::json& mark : written.value("erase_journal", nlohmann::json::array())) {
        const uint32_t step = mark["step"].get<uint32_t>() - steps0;
        if (firstModule == 0 && step > 1 && mark["length"] != "0x10000") {
            firstModule = step;
        }
    }
    ASSERT_EQ(Hostsim({"power-cycle", reference}).exitCode, 0);
    const std::string newVersions = Versions(reference);
    ASSERT_EQ(Kept(reference), kept);

    const uint32_t last = total - c.resetSteps;
    // The sanitizer build tries the middle point alone (a module's program fails), for the memory
    // faults of the failure's paths; the g++ build checks the values of them all.
    const std::set<uint32_t> points = lumora_test::kSanitizerBuild
                                          ? std::set<uint32_t>{total / 2}
                                          : std::set<uint32_t>{1, std::max(firstModule, 2u), total / 2, last};
    for (uint32_t n : points) {
        SCOPED_TRACE(std::string(c.name) + ": flash step " + std::to_string(n) + " of " + std::to_string(total) +
                     " fails");
        const std::string host = Copy("failed");
        ASSERT_EQ(Hostsim({"set", host, c.location, "fault.flash_write_fail_after", std::to_string(n)}).exitCode, 0);
        const RunResult failed = Update(host);
        EXPECT_NE(failed.exitCode, 0) << "a failed write reported success\n" << failed.out;
        const size_t cause = failed.out.find("The flash write failed: ");
        EXPECT_NE(cause, std::string::npos) << "the failure does not name its cause\n" << failed.out;
        EXPECT_FALSE(Flash(host).value("power_lost", true)) << "a failed write is not a power cut";
        EXPECT_EQ(Show(host)["faults"].count("flash_write_fail_after"), 0u) << "the knob fires once";
        ASSERT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);

        const RunResult again = Finish(host);
        EXPECT_EQ(again.exitCode, 0) << again.out;
        EXPECT_FALSE(InRecovery(host));
        EXPECT_EQ(Versions(host), newVersions);
        EXPECT_EQ(Kept(host), kept);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, FailedWrite, ::testing::Values(FortyGigabit(), HundredGigabit(), TenGigabitTqk()),
                         [](const ::testing::TestParamInfo<FailedWriteCase>& info) { return info.param.name; });

// A 40-gigabit adapter whose running shadow-RAM bank was retired after a commit that wrote only
// the first words of the other one and marked it valid (what the firmware left before a failed
// program step ended its commits): it boots the recovery firmware, whose words below the
// minimal security revisions are the adapter's and the rest erased. The recovery road must not
// take those erased words for revisions (nor for settings to keep): the update restores the
// adapter with its manufacturing data, and a second one ends with the new image.
class HalfWrittenShadowRam : public FailedWrite {};

TEST_P(HalfWrittenShadowRam, TheRecoveryRoadDoesNotTakeTheHalfWrittenBankAsTheReference) {
    const FailedWriteCase& c = GetParam();
    const std::string kept = Kept(pristine);
    const std::string reference = Copy("reference");
    ASSERT_EQ(Update(reference).exitCode, 0);
    ASSERT_EQ(Hostsim({"power-cycle", reference}).exitCode, 0);
    const std::string newVersions = Versions(reference);

    const std::string host = Copy("torn");
    const std::string path = host + "/functions/" + c.location + "/memory/flash.bin";
    std::vector<uint8_t> flash = lumora_test::readFileBytes(path);
    constexpr uint32_t kBank = 0x10000;
    constexpr uint32_t kWrittenBytes = 0xC0;  // the words below the minimal security revisions
    ASSERT_GE(flash.size(), 2u * kBank);
    // The file holds every byte inverted: an erased byte is 0.
    auto word = [&](uint32_t at) { return (uint16_t) ~(flash[at] | flash[at + 1] << 8); };
    const uint32_t running = (word(0) & 0xC0) == 0x40 ? 0 : kBank;
    const uint32_t other = kBank - running;
    ASSERT_EQ(word(running) & 0xC0, 0x40);
    for (uint32_t i = 0; i < kBank; ++i) {
        flash[other + i] = i < kWrittenBytes ? flash[running + i] : 0;
    }
    flash[running] |= 0xC0;  // retired: bits 7:6 of the control word programmed to 0
    {
        FILE* f = fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(flash.data(), 1, 2 * kBank, f), 2 * kBank);
        fclose(f);
    }
    ASSERT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);
    ASSERT_TRUE(InRecovery(host));

    const RunResult recovered = Update(host);
    EXPECT_EQ(recovered.out.find("lower security revision"), std::string::npos) << recovered.out;
    EXPECT_EQ(recovered.out.find("Rollback blocked"), std::string::npos) << recovered.out;
    EXPECT_NE(recovered.out.find("Manufacturing data was restored successfully."), std::string::npos) << recovered.out;
    ASSERT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);
    const RunResult again = Finish(host);
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_FALSE(InRecovery(host));
    EXPECT_EQ(Versions(host), newVersions);
    EXPECT_EQ(Kept(host), kept);
}

INSTANTIATE_TEST_SUITE_P(Families, HalfWrittenShadowRam, ::testing::Values(FortyGigabit()),
                         [](const ::testing::TestParamInfo<FailedWriteCase>& info) { return info.param.name; });

}  // namespace

namespace {

// The gigabit adapter of the default host (gqai 0x1521, an SPI EEPROM): a failed EEPROM program
// shows in EECD bit 16 and the tool writes the page again, so a write that fails once leaves
// the update whole, its image and the adapter's settings written as without the failure.
TEST(FailedWriteGigabit, AFailedEepromProgramIsWrittenAgain) {
    constexpr const char* kLocation = "0000:18:00.0";
    lumora_test::TempDir tmp;
    const std::string pristine = tmp.str() + "/pristine";
    ASSERT_EQ(lumora_e2e::MakeHost(pristine).exitCode, 0);
    auto hostsim = [](const std::vector<std::string>& arguments) {
        return lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
    };
    hostsim({"show", pristine, kLocation});  // the EEPROM is made as the adapter first powers on
    ASSERT_EQ(hostsim({"image", pristine, kLocation, "--eep", "--nvm-version", "1.64", "--etrack", "0x80000D60", "-o",
                       tmp.str() + "/new.eep"})
                  .exitCode,
              0);
    const std::string config = tmp.write(
        "pkg.cfg", "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Gigabit\n\tVENDOR: 1E6C\n\tDEVICE: 1521\n"
                   "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0001\n\tEEP IMAGE: " +
                       tmp.str() + "/new.eep\nEND DEVICE\n");
    auto copy = [&](const std::string& name) {
        const std::string host = tmp.str() + "/" + name;
        std::filesystem::remove_all(host);
        std::filesystem::copy(pristine, host, std::filesystem::copy_options::recursive);
        return host;
    };
    auto update = [&](const std::string& host) {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-u", "-c", config, "-l"},
                                      lumora_e2e::HostRunOptions(tmp.str(), host));
    };
    auto eeprom = [&](const std::string& host) {
        return lumora_test::readFileBytes(host + "/functions/" + kLocation + "/memory/eeprom.bin");
    };
    const std::string reference = copy("reference");
    ASSERT_EQ(update(reference).exitCode, 0);
    ASSERT_NE(eeprom(reference), eeprom(pristine));
    for (const char* n : {"1", "2", "8"}) {
        SCOPED_TRACE(std::string("EEPROM write step ") + n + " fails");
        const std::string host = copy("failed");
        ASSERT_EQ(hostsim({"set", host, kLocation, "fault.flash_write_fail_after", n}).exitCode, 0);
        const RunResult updated = update(host);
        EXPECT_EQ(updated.exitCode, 0) << updated.out;
        const nlohmann::json shown = nlohmann::json::parse(hostsim({"show", host, kLocation}).out, nullptr, false);
        EXPECT_EQ(shown.value("faults", nlohmann::json::object()).count("flash_write_fail_after"), 0u)
            << "the step did not fail";
        EXPECT_EQ(eeprom(host), eeprom(reference));
    }
}

}  // namespace
