// The steps after the update, run as a user would on a simulated host: the opt-in that raises
// the minimum security revision where the running image's revision is higher (and is a no-op
// the second time), and the key revocation that a configuration keyword alone does not start
// in a run that only reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "model/vexa/vexa_flash_layout.h"
#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;

constexpr const char* kLocation = "0000:af:00.0";
constexpr const char* kSection =
    "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Test\n\tVENDOR: 1E6C\n\tDEVICE: 1592\n"
    "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0002\n";

class LumoraRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = tmp.str() + "/host";
        RunResult made = lumora_e2e::MakeHost(host);
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    }

    RunOptions options() const { return lumora_e2e::HostRunOptions(tmp.str(), host); }
    RunResult run(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, options());
    }
    void hostsim(const std::vector<std::string>& arguments) const {
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    // Per module name: {security revision, minimum}, as hostsim reads them.
    std::map<std::string, std::pair<unsigned, unsigned>> revisions() const {
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"show", host, kLocation}, {});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::map<std::string, std::pair<unsigned, unsigned>> result;
        const nlohmann::json shown = nlohmann::json::parse(r.out);
        for (const auto& m : shown["flash"]["modules"]) {
            result[m["name"].get<std::string>()] = {m["security_revision"].get<unsigned>(),
                                                    m["minimum_security_revision"].get<unsigned>()};
        }
        return result;
    }
    // Gives the running NVM image a higher security revision than the factory one, as a newer
    // image written earlier would carry.
    void raiseRunningNvmRevision(uint32_t revision) {
        (void)run({"-i"});  // makes the flash chip
        const std::string path = host + "/functions/" + kLocation + "/memory/flash.bin";
        FILE* file = fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr) << path;
        // The chip's file holds every byte inverted.
        const uint8_t bytes[4] = {(uint8_t)~revision, (uint8_t) ~(revision >> 8), (uint8_t) ~(revision >> 16),
                                  (uint8_t) ~(revision >> 24)};
        ASSERT_EQ(
            fseek(file, hostsim::vexa::kFactoryModules[0].firstBank + hostsim::vexa::kCssSecurityRevision, SEEK_SET),
            0);
        ASSERT_EQ(fwrite(bytes, 1, sizeof bytes, file), sizeof bytes);
        fclose(file);
        hostsim({"power-cycle", host, kLocation});
    }

    lumora_test::TempDir tmp;
    std::string host;
};

TEST_F(LumoraRoadTest, OptInRaisesOnlyAHigherRevisionAndASecondRunChangesNothing) {
    raiseRunningNvmRevision(2);
    hostsim({"set", host, kLocation, "fault.netlist_auth", "1"});
    tmp.write("package.cfg", std::string(kSection) + "END DEVICE\n");
    const auto before = revisions();
    ASSERT_EQ(before.at("nvm"), std::make_pair(2u, 1u));

    RunResult first = run({"-optinminsrev", "-c", "package.cfg", "-l"});
    EXPECT_EQ(first.exitCode, 0) << first.out;
    EXPECT_NE(first.out.find("Update security revisions\n[00:175:00:00]: Ethernet Controller 100G for QSFP\n"
                             "\tMinimum security revision update successful.\n"),
              std::string::npos)
        << first.out;
    auto after = revisions();
    EXPECT_EQ(after.at("nvm"), std::make_pair(2u, 2u));
    // Modules whose revision equals the minimum keep it.
    EXPECT_EQ(after.at("option_rom"), before.at("option_rom"));
    EXPECT_EQ(after.at("netlist"), before.at("netlist"));

    RunResult second = run({"-optinminsrev", "-c", "package.cfg", "-l"});
    EXPECT_EQ(second.exitCode, 0) << second.out;
    EXPECT_NE(second.out.find("[00:175:00:00]: Ethernet Controller 100G for QSFP\n"
                              "\tSkipping update minimum security revisions.\n"),
              std::string::npos)
        << second.out;
    EXPECT_EQ(revisions(), after);
}

TEST_F(LumoraRoadTest, OptInThatTheAdapterRefusesEndsWith30AndKeepsTheMinimum) {
    // Without netlist authentication the adapter refuses to raise the netlist's minimum.
    raiseRunningNvmRevision(3);
    tmp.write("package.cfg", std::string(kSection) + "END DEVICE\n");
    RunResult result = run({"-optinminsrev", "-c", "package.cfg", "-l"});
    EXPECT_EQ(result.exitCode, 30) << result.out;
    EXPECT_NE(result.out.find("\tMinimum security revision update fail.\n"), std::string::npos) << result.out;
    EXPECT_EQ(revisions().at("nvm"), std::make_pair(3u, 1u));
}

TEST_F(LumoraRoadTest, AFuseKeywordInTheConfigurationAloneStartsNoRevocationInAReadingRun) {
    tmp.write("package.cfg", std::string(kSection) + "\tFUSES_REVOKE_SIGROT: TRUE\nEND DEVICE\n");
    RunResult inventory = run({"-i", "-c", "package.cfg", "-l"});
    EXPECT_EQ(inventory.exitCode, 0) << inventory.out;
    EXPECT_NE(inventory.out.find("SigROT fuses revocation\n[00:175:00:00]: Ethernet Controller 100G for QSFP\n"
                                 "\tSkipping SigROT fuses revocation: it runs only in update mode or with "
                                 "-FusesRevokeSigROT.\n"),
              std::string::npos)
        << inventory.out;
    EXPECT_EQ(inventory.out.find("fuses revocation started"), std::string::npos) << inventory.out;

    // Asked for on the command line, the walk runs; this adapter's generation keeps no keys in
    // fuses, so the revocation fails with 44.
    RunResult asked = run({"-i", "-c", "package.cfg", "-FusesRevokeSigROT", "-l"});
    EXPECT_EQ(asked.exitCode, 44) << asked.out;
    EXPECT_NE(asked.out.find("\tSigROT fuses revocation started.\n\tSigROT fuses revocation failed.\n"
                             "\tDevice update failed.\n"),
              std::string::npos)
        << asked.out;
}

}  // namespace
