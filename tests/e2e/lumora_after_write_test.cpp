// What an update run does after the NVM image is in the free bank, seen on simulated hosts in
// virtual time: the PFA words that describe the option ROM (combo version, boot capabilities,
// PXE version) follow the option ROM the image carried, read back through `hostsim show`
// (the adapter's own state, not the tool's); and the reset the firmware asks for decides the
// run's closing line and exit code, an answer that names no reset failing the run.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;

constexpr const char* kLocation = "0000:af:00.0";
// The option ROM of a package made with --orom-version 1.3.0 (major << 24 | minor << 8 |
// build), and the words the adapter's PFA takes from it: boot capabilities 0x4000 (the
// factory word 0x0003 is not a valid one, so only the valid mark is kept beside the combo's
// capabilities) and the PXE image's version 2.4.16 in the option ROM's form.
constexpr const char* kNewCombo = "0x1000300";
constexpr const char* kNewCapabilities = "0x4000";
constexpr const char* kNewPxe = "0x2410";

class LumoraAfterWrite : public ::testing::Test {
protected:
    // A new default host in virtual time, with the function's knobs, its flash made by an
    // inventory.
    void NewHost(const std::vector<std::pair<std::string, std::string>>& knobs = {}) {
        host = tmp.str() + "/host" + std::to_string(hosts++);
        Hostsim({"create", host});
        Hostsim({"set", host, "time_mode", "virtual"});
        for (const auto& knob : knobs) {
            Hostsim({"set", host, kLocation, "fault." + knob.first, knob.second});
        }
        RunResult made = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i"}, options());
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    }
    RunOptions options(bool trace = false) const {
        RunOptions o = lumora_e2e::HostRunOptions(tmp.str(), host);
        o.guardSeconds = 600;  // a whole image written through the firmware, in sanitizer builds too
        if (trace) {
            o.environment["VEM_DEBUGLOG"] = "1";  // the library's trace lines go to the log
        }
        return o;
    }
    void Hostsim(const std::vector<std::string>& arguments) const {
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    nlohmann::json Flash() const {
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"show", host, kLocation}, {});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out, nullptr, false)["flash"];
    }
    // Runs -u with a package of one device section naming a new image of the adapter (a raw
    // NVM image or a firmware package, with option ROM 1.3.0), with further keyword lines.
    RunResult Update(bool raw, const std::vector<std::string>& lines = {}, bool trace = false) {
        std::vector<std::string> image = {"image",
                                          host,
                                          kLocation,
                                          "--etrack",
                                          "0x80020000",
                                          "--nvm-version",
                                          "4.50",
                                          "--orom-version",
                                          "1.3.0",
                                          "-o",
                                          tmp.str() + "/new.bin"};
        if (raw) {
            image.push_back("--raw");
        }
        Hostsim(image);
        std::string text =
            "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: 1592\n"
            "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0002\n\tNVM IMAGE: new.bin\n";
        for (const std::string& line : lines) {
            text += "\t" + line + "\n";
        }
        tmp.write("package.cfg", text + "END DEVICE\n");
        std::remove((tmp.str() + "/update.log").c_str());
        RunResult run = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-u", "-c", "package.cfg", "-l", "update.log"},
                                               options(trace));
        log = lumora_test::readFile(tmp.str() + "/update.log");
        return run;
    }

    lumora_test::TempDir tmp;
    std::string host;
    std::string log;
    int hosts = 0;
};

// The option ROM travels inside the NVM image: at full preservation the update rewrites the
// PFA's option-ROM words after the write, unless the firmware takes the whole package (it
// then keeps them itself). (A write that leaves the option ROM out, flag 0x4, writes none of
// them: the PFA step's unit test counts its word writes.)
TEST_F(LumoraAfterWrite, TheOptionRomWordsFollowTheOptionRomTheImageCarried) {
    const struct {
        const char* what;
        bool raw;
        std::vector<std::pair<std::string, std::string>> knobs;
        std::vector<std::string> lines;
        bool rewritten;
    } cases[] = {
        {"a raw NVM image", true, {}, {}, true},
        {"a package to firmware that does not take it whole", false, {{"no_unified_update", "1"}}, {}, true},
        {"a package the firmware takes whole", false, {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(NewHost(c.knobs));
        const nlohmann::json factory = Flash()["option_rom_tlvs"];
        ASSERT_EQ(factory["combo_version"], "0x1020300") << factory.dump();
        const RunResult run = Update(c.raw, c.lines);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err << log;
        const nlohmann::json shown = Flash();
        const nlohmann::json& tlvs = shown["option_rom_tlvs"];
        if (c.rewritten) {
            EXPECT_EQ(tlvs["combo_version"], kNewCombo) << tlvs.dump();
            EXPECT_EQ(tlvs["boot_capabilities"], kNewCapabilities) << tlvs.dump();
            EXPECT_EQ(tlvs["pxe_version"], kNewPxe) << tlvs.dump();
        } else {
            EXPECT_EQ(tlvs, factory);
        }
        // The words are the adapter's and stay across the activation of the new image.
        Hostsim({"power-cycle", host});
        EXPECT_EQ(Flash()["option_rom_tlvs"], tlvs);
        EXPECT_EQ(Flash()["etrack"], "0x80020000") << "the new image runs";
    }
}

// The firmware's answer to the NVM module's last page names the reset the new image needs:
// the run's closing line asks for it, and an answer that names no reset fails the run with
// the reason in the trace instead of passing for an update that needs none.
TEST_F(LumoraAfterWrite, TheResetTheFirmwareAsksForDecidesTheRunsEnd) {
    const struct {
        const char* level;
        int exitCode;
        const char* line;
    } cases[] = {
        {"2", 0, "A reboot is required to complete the update process.\n"},
        {"3", 6, "Unexpected reset type - 3.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        ASSERT_NO_FATAL_FAILURE(NewHost({{"update_reset_level", c.level}}));
        const RunResult run = Update(false, {}, true);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err << log;
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        if (c.exitCode != 0) {
            EXPECT_EQ(log.find("is required to complete the update process."), std::string::npos) << log;
        }
    }
}

}  // namespace
