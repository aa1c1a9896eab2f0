// The image `hostsim image` makes without version options, on every family: written whole by
// the update tool, it changes every version the inventory prints of the adapter (the ETrack id,
// the NVM or EEPROM version, and where the adapter shows them the option ROM's combo, PXE and
// UEFI versions and the netlist's), so that an update cut short shows what it reached. The
// image of --same-as-factory carries the ETrack id the adapter runs and is not taken for a torn
// NVM.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cut_sweep.h"
#include "preset_function.h"
#include "program_runner.h"
#include "support.h"

namespace {

using lumora_e2e::RunResult;

struct DefaultImageCase {
    const char* name;
    lumora_e2e::PresetFunction function;
    std::vector<std::string> imageArguments;
    // An update that moves the whole flash over the SPI lines (about 15 s): the whole write is
    // tried when a sweep is asked for (bench/cut_sweeps.sh), not in CI, which judges the images.
    bool longWrite = false;
    // gqab's inventory finds the maker's combo image (generic settings words where the device
    // keeps its own) inconsistent with the factory NVM even when their versions agree.
    bool factoryImageFlagged = false;
};

void PrintTo(const DefaultImageCase& c, std::ostream* out) { *out << c.name; }

// The version lines of an adapter's inventory, by label (a module that carries no version,
// shown as 0.0.0, left out).
std::map<std::string, std::string> Versions(const std::string& inventory) {
    static const std::regex line("^\\t *(ETrackId|NVM Version|EEPROM Version|CIVD|PXE|EFI|Netlist version) *: (.*)$");
    std::map<std::string, std::string> versions;
    std::istringstream in(inventory);
    std::string text;
    std::smatch m;
    while (std::getline(in, text)) {
        if (std::regex_match(text, m, line) && versions.count(m[1]) == 0 && m[2] != "0.0.0") {
            versions[m[1]] = m[2];
        }
    }
    return versions;
}

// The ETrack id the `-i -c` report offers to write ("" when it offers none).
std::string OfferedEtrack(const std::string& inventory) {
    static const std::regex line("^\\t  ETrackID +: (.*)$");
    std::istringstream in(inventory);
    std::string text;
    std::smatch m;
    while (std::getline(in, text)) {
        if (std::regex_match(text, m, line)) {
            return m[1];
        }
    }
    return "";
}

class DefaultImage : public ::testing::TestWithParam<DefaultImageCase> {
protected:
    void SetUp() override {
        host = tmp.str() + "/host";
        ASSERT_EQ(lumora_e2e::MakeHost(host, {"--preset", GetParam().function.preset}).exitCode, 0);
        ASSERT_EQ(Lumora({"-i"}).exitCode, 0);  // the adapters' memories made as they first power on
    }
    RunResult Hostsim(const std::vector<std::string>& arguments) const {
        return lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
    }
    RunResult Lumora(std::vector<std::string> arguments) const {
        arguments.insert(arguments.end(), {"-location", GetParam().function.bus, "-l"});
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, lumora_e2e::HostRunOptions(tmp.str(), host));
    }
    // Makes the image with `extra` options and a package naming it; answers the package.
    std::string Package(const std::string& name, const std::vector<std::string>& extra) const {
        const DefaultImageCase& c = GetParam();
        std::vector<std::string> arguments = {"image", host, c.function.location};
        arguments.insert(arguments.end(), c.imageArguments.begin(), c.imageArguments.end());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), {"-o", tmp.str() + "/" + name + ".bin"});
        const RunResult made = Hostsim(arguments);
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return tmp.write(name + ".cfg", lumora_e2e::PackageText(c.function, tmp.str() + "/" + name + ".bin"));
    }

    lumora_test::TempDir tmp;
    std::string host;
};

TEST_P(DefaultImage, AWholeWriteChangesEveryVersionTheInventoryShows) {
    const std::map<std::string, std::string> factory = Versions(Lumora({"-i"}).out);
    ASSERT_EQ(factory.count("ETrackId"), 1u);
    ASSERT_EQ(factory.count("NVM Version") + factory.count("EEPROM Version"), 1u);

    // The factory's own image offers nothing but the ETrack id the adapter runs.
    const RunResult same = Lumora({"-i", "-c", Package("same", {"--same-as-factory"})});
    const std::string offeredSame = OfferedEtrack(same.out);
    EXPECT_TRUE(offeredSame.empty() || offeredSame == factory.at("ETrackId")) << same.out;
    if (!GetParam().factoryImageFlagged) {
        EXPECT_EQ(same.out.find("NVM inconsistent"), std::string::npos) << same.out;
    }

    const std::string config = Package("new", {});
    const RunResult judged = Lumora({"-i", "-c", config});
    EXPECT_TRUE(std::regex_search(judged.out, std::regex("\t(NVM|EEPROM) update +: Update Required\n"))) << judged.out;
    if (GetParam().longWrite && lumora_e2e::SweepChoice().empty()) {
        GTEST_SKIP() << "the images are judged; the whole write runs with LUMORA_POWER_SWEEP set (about 15 s)";
    }
    const RunResult updated = Lumora({"-u", "-c", config});
    ASSERT_EQ(updated.exitCode, 0) << updated.out;
    ASSERT_EQ(Hostsim({"power-cycle", host}).exitCode, 0);
    const std::map<std::string, std::string> written = Versions(Lumora({"-i"}).out);
    for (const auto& [label, before] : factory) {
        ASSERT_EQ(written.count(label), 1u) << label << " is gone after the update";
        EXPECT_NE(written.at(label), before) << label << " is the factory's after a whole write";
    }
    EXPECT_EQ(OfferedEtrack(judged.out), written.at("ETrackId"));
}

INSTANTIATE_TEST_SUITE_P(
    Families, DefaultImage,
    ::testing::Values(
        DefaultImageCase{"gqai", {"default", "0000:18:00.0", "00:024", "1521", "0001", "EEP IMAGE"}, {"--eep"}},
        DefaultImageCase{
            "gqab", {"gigabit", "0000:30:00.0", "00:048", "1533", "0001", "NVM IMAGE"}, {"--raw"}, false, true},
        DefaultImageCase{"tqb", {"tengig", "0000:3d:00.0", "00:061", "10FB", "0001", "EEP IMAGE"}, {"--eep"}},
        DefaultImageCase{"Tqd", {"tengig", "0000:3e:00.0", "00:062", "1528", "0001", "NVM IMAGE"}, {}, true},
        DefaultImageCase{"Tqe", {"default", "0000:3b:00.0", "00:059", "1563", "0001", "NVM IMAGE"}, {}},
        DefaultImageCase{"Tqk", {"tengig", "0000:41:00.0", "00:065", "57B0", "0001", "NVM IMAGE"}, {}},
        DefaultImageCase{"FortyGigabit", {"default", "0000:5e:00.0", "00:094", "1572", "0001", "NVM IMAGE"}, {}},
        DefaultImageCase{"HundredGigabit", {"default", "0000:af:00.0", "00:175", "1592", "0002", "NVM IMAGE"}, {}}),
    [](const ::testing::TestParamInfo<DefaultImageCase>& info) { return info.param.name; });

}  // namespace
