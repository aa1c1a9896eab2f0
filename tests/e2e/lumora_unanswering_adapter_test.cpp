// Updates against an adapter that stops answering: power is cut at the first flash or EEPROM
// step of the update, on a host that keeps real time, for one part of every family and each
// road its NVM is written by (the 100-gigabit and 40-gigabit admin queues, the 10-gigabit Tqk
// and Vqh admin command interface, the Tqe's host interface, the Tqd's flash, the gigabit
// EEPROM and flash parts). A cut function reads all ones until the host's power cycle, so
// nothing the update waits on will ever come: the run must end within a minute with exit code
// 6, say that the adapter no longer answers and needs a power cycle, and leave the instance
// lock free. bench/unanswering_adapter_sweep.sh runs every family at several cut points.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::HostTime;
using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;

constexpr const char* kGoneText = "The adapter no longer answers; power-cycle the host to bring it back.";
constexpr auto kBound = std::chrono::seconds(60);

struct SilentAdapter {
    const char* name;
    const char* preset;  // the host's preset, or nullptr for a host of the one function below
    const char* family;  // that function's family, driver and interface
    const char* driver;
    const char* driverVersion;
    const char* location;
    const char* device;
    const char* subdevice;
    const char* imageLine;  // "NVM IMAGE" or "EEP IMAGE"
    std::vector<std::string> imageArguments;
    const char* extraLine;       // a further package line, or ""
    const char* functionExtras;  // further fields of that function (JSON), or ""
};

// clang-format off
const SilentAdapter kSilentAdapters[] = {
    {"Vexa", "default", nullptr, nullptr, nullptr, "0000:af:00.0", "1592", "0002", "NVM IMAGE",
     {"--etrack", "0x80020000", "--nvm-version", "4.50"}, "", ""},
    {"Selk", nullptr, "40g", "selkn", "2.6.5.0-1OEM.800.1.0.20613240", "0000:5e:00.0", "1572", "0001", "NVM IMAGE",
     {"--etrack", "0x80000200", "--nvm-version", "6.01", "--fw-version", "9.1", "--srev", "2"},
     "RESET TYPE: REBOOT", R"({"revision": "0x02", "mac_type": "0x50001", "bar0_size": "0x400000"})"},
    {"Tqk", nullptr, "10g", "parvoxn", "1.13.1.0", "0000:41:00.0", "57B0", "0001", "NVM IMAGE",
     {"--etrack", "0x80020000", "--nvm-version", "4.50"}, "", ""},
    {"Vqh", nullptr, "10g", "parvoxn", "1.13.1.0", "0000:42:00.0", "126F", "0001", "NVM IMAGE",
     {"--etrack", "0x80020000", "--nvm-version", "4.50"}, "", ""},
    {"Tqe", "default", nullptr, nullptr, nullptr, "0000:3b:00.0", "1563", "0001", "NVM IMAGE",
     {"--etrack", "0x80020000", "--srev", "2", "--fw-version", "2.7"}, "RESET TYPE: REBOOT", ""},
    {"Tqd", nullptr, "10g", "parvoxn", "1.13.1.0", "0000:3e:00.0", "1528", "0001", "NVM IMAGE",
     {"--etrack", "0x80020000", "--nvm-version", "0x3021"}, "", R"({"revision": "0x01"})"},
    {"GigabitEeprom", "default", nullptr, nullptr, nullptr, "0000:18:00.0", "1521", "0001", "EEP IMAGE",
     {"--eep", "--nvm-version", "1.64", "--etrack", "0x80000D60"}, "", ""},
    {"GigabitFlash", "gigabit", nullptr, nullptr, nullptr, "0000:30:00.0", "1533", "0001", "NVM IMAGE",
     {"--raw", "--nvm-version", "1.64", "--etrack", "0x80000D60", "--fw-version", "3.20"}, "", ""},
};
// clang-format on

// The case's name in the test's lines.
void PrintTo(const SilentAdapter& a, std::ostream* out) { *out << a.name; }

std::string PackageSection(const SilentAdapter& a, const std::string& image) {
    return std::string("BEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: ") + a.device +
           "\n\tSUBVENDOR: 1E6C\n\tSUBDEVICE: " + a.subdevice + "\n\t" + a.imageLine + ": " + image + "\n" +
           (a.extraLine[0] != '\0' ? std::string("\t") + a.extraLine + "\n" : std::string()) + "END DEVICE\n";
}

class UnansweringAdapter : public ::testing::Test {
protected:
    RunResult Hostsim(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
    }
    RunOptions Options() const { return lumora_e2e::HostRunOptions(tmp.str(), host); }
    RunResult Lumora(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, Options());
    }
    // The host of the adapter (its preset, or a host of the one function) and its new image.
    void MakeHost(const SilentAdapter& a, HostTime time) {
        host = tmp.str() + "/host";
        if (a.preset != nullptr) {
            ASSERT_EQ(lumora_e2e::MakeHost(host, {"--preset", a.preset}, time).exitCode, 0);
        } else {
            nlohmann::json function = {{"location", a.location},
                                       {"family", a.family},
                                       {"device_id", std::string("0x") + a.device},
                                       {"subsystem_id", std::string("0x") + a.subdevice},
                                       {"driver", a.driver},
                                       {"interface", "vmnic2"}};
            if (a.functionExtras[0] != '\0') {
                function.update(nlohmann::json::parse(a.functionExtras));
            }
            const nlohmann::json description = {
                {"settings", {{"loaded_drivers", {a.driver}}, {"driver_versions", {{a.driver, a.driverVersion}}}}},
                {"functions", {function}}};
            tmp.write("host.json", description.dump());
            ASSERT_EQ(lumora_e2e::MakeHost(host, {"--from", tmp.str() + "/host.json"}, time).exitCode, 0);
        }
        // The adapter's NVM is made as it first powers on, before the image is taken from it.
        ASSERT_EQ(Hostsim({"show", host, a.location}).exitCode, 0);
        std::vector<std::string> image = {"image", host, a.location};
        image.insert(image.end(), a.imageArguments.begin(), a.imageArguments.end());
        image.insert(image.end(), {"-o", tmp.str() + "/" + a.name + ".bin"});
        const RunResult made = Hostsim(image);
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    // Whether every byte of the instance lock file can be locked now.
    bool LockFree() const {
        const int fd = open((host + "/var/run/lumora.pid").c_str(), O_RDWR);
        if (fd < 0) {
            return true;  // never taken
        }
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 0;  // the whole file
        const bool free = fcntl(fd, F_SETLK, &lock) == 0;
        close(fd);
        return free;
    }

    lumora_test::TempDir tmp;
    std::string host;
};

class UnansweringAdapterFamily : public UnansweringAdapter, public ::testing::WithParamInterface<SilentAdapter> {};

// The real clock is what this tests: a wait that polls a silent adapter for its whole time-out,
// or a retry above one, spends it here.
TEST_P(UnansweringAdapterFamily, ACutAtTheFirstStepEndsPromptlyAndSaysSo) {
    const SilentAdapter& a = GetParam();
    ASSERT_NO_FATAL_FAILURE(MakeHost(a, HostTime::Real));
    const std::string config =
        tmp.write("pkg.cfg", "CONFIG VERSION: 1.27.0\n" + PackageSection(a, std::string(a.name) + ".bin"));
    ASSERT_EQ(Hostsim({"set", host, a.location, "fault.power_loss_after", "1"}).exitCode, 0);

    const auto start = std::chrono::steady_clock::now();
    const RunResult cut = Lumora({"-u", "-c", config, "-l"});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, kBound) << std::chrono::duration_cast<std::chrono::seconds>(took).count() << " s\n" << cut.out;
    EXPECT_EQ(cut.exitCode, 6) << cut.out;
    EXPECT_NE(cut.out.find(kGoneText), std::string::npos) << cut.out;
    EXPECT_NE(cut.out.find("\tDevice update failed.\n"), std::string::npos) << cut.out;
    EXPECT_EQ(cut.out.find("rolled back"), std::string::npos) << "a silent adapter's all ones read as a state\n"
                                                              << cut.out;
    EXPECT_TRUE(LockFree());
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, UnansweringAdapterFamily, ::testing::ValuesIn(kSilentAdapters),
                         [](const ::testing::TestParamInfo<SilentAdapter>& info) { return info.param.name; });

// One adapter of the run stops answering: the run still updates the other one, and only the
// silent adapter fails.
TEST_F(UnansweringAdapter, TheOtherAdaptersOfTheRunStillGoOn) {
    const SilentAdapter& vexa = kSilentAdapters[0];
    const SilentAdapter& tqe = kSilentAdapters[4];
    ASSERT_NO_FATAL_FAILURE(MakeHost(vexa, HostTime::Virtual));
    std::vector<std::string> image = {"image", host, tqe.location};
    image.insert(image.end(), tqe.imageArguments.begin(), tqe.imageArguments.end());
    image.insert(image.end(), {"-o", tmp.str() + "/" + tqe.name + ".bin"});
    ASSERT_EQ(Hostsim(image).exitCode, 0);
    const std::string config =
        tmp.write("pkg.cfg", "CONFIG VERSION: 1.27.0\n" + PackageSection(vexa, std::string(vexa.name) + ".bin") +
                                 PackageSection(tqe, std::string(tqe.name) + ".bin"));
    ASSERT_EQ(Hostsim({"set", host, vexa.location, "fault.power_loss_after", "1"}).exitCode, 0);

    const RunResult cut = Lumora({"-u", "-c", config, "-l"});
    EXPECT_EQ(cut.exitCode, 6) << cut.out;
    const size_t gone = cut.out.find(kGoneText);
    ASSERT_NE(gone, std::string::npos) << cut.out;
    EXPECT_EQ(cut.out.find(kGoneText, gone + 1), std::string::npos) << "said once, for the silent adapter\n" << cut.out;
    EXPECT_NE(cut.out.find("\tDevice update successful.\n"), std::string::npos) << "the Tqe was not updated\n"
                                                                                << cut.out;
    EXPECT_TRUE(LockFree());
}

}  // namespace
