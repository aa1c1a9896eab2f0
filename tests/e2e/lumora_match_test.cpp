// The update tool's inventory with an update package on the default simulated host: the
// package's device sections are matched to the 100-gigabit adapter (by its ids, its part
// number, the ETrack ids a section replaces and its GFID), the NVM image that the section
// names is checked, and the report says whether the NVM would be updated, with exit code 51
// when an update is available and 0 when the adapter is up to date. The images are written
// by hostsim image for the adapter itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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

constexpr const char* kLocation = "0000:af:00.0";
// What the factory flash of the default host's adapter holds.
constexpr const char* kFactoryETrack = "80018A5C";
constexpr const char* kFactoryPba = "K91258-000";

// The report's NVM lines.
constexpr const char* kUpdateRequired = "\tNVM update             : Update Required\n";
constexpr const char* kNotAvailable = "\tNVM update             : Update Not Available\n";
constexpr const char* kNoEntry = "\tNVM update             : No config file entry\n";

// A device section for the adapter: its vendor and device ids, then `lines` (tab-indented
// keyword lines without the tab).
std::string Section(const std::vector<std::string>& lines) {
    std::string text = "BEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: 1592\n";
    for (const std::string& line : lines) {
        text += "\t" + line + "\n";
    }
    return text + "END DEVICE\n";
}
// The adapter's subsystem ids: with them a section matches partly (ids only).
const std::string kSubsystem = "SUBVENDOR: 1E6C";
const std::string kSubdevice = "SUBDEVICE: 0002";

// The GFID the factory image carries (current and original alike): 18 groups A100..A111.
std::string FactoryGfid(unsigned first = 0xA100) {
    std::string text;
    for (unsigned group = 0; group < 18; group++) {
        char part[8];
        snprintf(part, sizeof part, "%s%04X", group == 0 ? "" : "-", first + group);
        text += part;
    }
    return text;
}

class LumoraMatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = tmp.str() + "/host";
        RunResult made = lumora_e2e::MakeHost(host);
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    }

    RunOptions options() const { return lumora_e2e::HostRunOptions(tmp.str(), host); }

    // Writes an update image of the adapter into the working folder (once per name).
    void Image(const std::string& name, std::vector<std::string> arguments = {}) {
        std::vector<std::string> command = {"image", host, kLocation};
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.insert(command.end(), {"-o", tmp.str() + "/" + name});
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, command, {});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    // The images most cases use: a newer ETrack id, the factory image itself, an older ETrack id.
    void StandardImages() {
        Image("newer.bin", {"--etrack", "0x80020000", "--nvm-version", "4.50"});
        Image("same.bin", {"--same-as-factory"});
        Image("older.bin", {"--etrack", "0x80001234", "--nvm-version", "4.20"});
    }

    // The inventory with a package of these sections; -l sends the log to the console.
    RunResult Inventory(const std::string& sections, std::vector<std::string> extra = {}) {
        tmp.write("package.cfg", "CONFIG VERSION: 1.27.0\n" + sections);
        std::vector<std::string> arguments = {"-i", "-c", "package.cfg", "-l"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, arguments, options());
    }

    std::string Read(const std::string& name) const {
        std::ifstream in(tmp.str() + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    lumora_test::TempDir tmp;
    std::string host;
};

// The image's ETrack id against the adapter's decides the NVM state; a package, a raw image
// and a package with the SPI block are all read the same way.
TEST_F(LumoraMatchTest, NvmStateFollowsTheImagesETrackId) {
    StandardImages();
    Image("newer_raw.bin", {"--raw", "--etrack", "0x80020000"});
    Image("newer_spi.bin", {"--spi", "--etrack", "0x80020000"});
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int exitCode;
        const char* state;
        const char* imageETrack;  // the image's ETrack line, or nullptr when none is printed
    };
    const Case cases[] = {
        {"a newer image", {"NVM IMAGE: newer.bin"}, kUpdateAvailable, kUpdateRequired, "80020000"},
        {"the image the adapter runs", {"NVM IMAGE: same.bin"}, kSuccess, kNotAvailable, nullptr},
        {"an older image", {"NVM IMAGE: older.bin"}, kSuccess, kNotAvailable, nullptr},
        {"an older image that may downgrade",
         {"NVM IMAGE: older.bin", "IMAGE DOWNGRADE: TRUE"},
         kUpdateAvailable,
         kUpdateRequired,
         "80001234"},
        {"a newer raw image", {"NVM IMAGE: newer_raw.bin"}, kUpdateAvailable, kUpdateRequired, "80020000"},
        {"a newer package with the SPI block",
         {"NVM IMAGE: newer_spi.bin"},
         kUpdateAvailable,
         kUpdateRequired,
         "80020000"},
        {"the section names the image's ETrack id",
         {"NVM IMAGE: newer.bin", "EEPID: 80020000"},
         kUpdateAvailable,
         kUpdateRequired,
         "80020000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = {kSubsystem, kSubdevice};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        const RunResult result = Inventory(Section(lines));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
        EXPECT_NE(result.out.find(c.state), std::string::npos) << result.out;
        // The adapter's own ETrack id is reported as it is, whatever the image.
        EXPECT_NE(result.out.find(std::string("\tETrackId               : ") + kFactoryETrack + "\n"),
                  std::string::npos)
            << result.out;
        const size_t imageLine = result.out.find("\t  ETrackID             : ");
        if (c.imageETrack != nullptr) {
            EXPECT_NE(result.out.find(std::string("\t  ETrackID             : ") + c.imageETrack + "\n"),
                      std::string::npos)
                << result.out;
        } else {
            EXPECT_EQ(imageLine, std::string::npos) << result.out;
        }
        EXPECT_EQ(result.out.find("Error:"), std::string::npos) << result.out;
    }
}

// Of several sections for the adapter the best match is used: one that names the adapter's
// part number or lists its running ETrack id under REPLACES (a full match) beats one that
// matches by its ids alone; a section whose part number, REPLACES list or GFID does not fit
// the adapter does not match at all.
TEST_F(LumoraMatchTest, TheBestMatchingSectionDecides) {
    StandardImages();
    const std::string partialNewer = Section({kSubsystem, kSubdevice, "NVM IMAGE: newer.bin"});
    const std::string partialSame = Section({kSubsystem, kSubdevice, "NVM IMAGE: same.bin"});
    struct Case {
        const char* what;
        std::string sections;
        int exitCode;
        const char* state;
    };
    const Case cases[] = {
        {"full match by part number beats the partial match before it",
         partialNewer + Section({kSubsystem, kSubdevice, std::string("PBA: ") + kFactoryPba, "NVM IMAGE: same.bin"}),
         kSuccess, kNotAvailable},
        {"full match by part number beats the partial match after it",
         Section({kSubsystem, kSubdevice, std::string("PBA: ") + kFactoryPba, "NVM IMAGE: newer.bin"}) + partialSame,
         kUpdateAvailable, kUpdateRequired},
        {"another part number does not match",
         Section({kSubsystem, kSubdevice, "PBA: K91258-001", "NVM IMAGE: newer.bin"}), kDeviceNotFound, nullptr},
        {"a partial match when the full one names another part number",
         partialNewer + Section({kSubsystem, kSubdevice, "PBA: K91258-001", "NVM IMAGE: same.bin"}), kUpdateAvailable,
         kUpdateRequired},
        {"REPLACES lists the running ETrack id",
         partialSame + Section({std::string("REPLACES: ") + kFactoryETrack, "NVM IMAGE: newer.bin"}), kUpdateAvailable,
         kUpdateRequired},
        {"REPLACES lists other ETrack ids only",
         partialSame + Section({"REPLACES: 80018A5D 80001234", "NVM IMAGE: newer.bin"}), kSuccess, kNotAvailable},
        {"REPLACES alone, no other section", Section({"REPLACES: 80018A5D", "NVM IMAGE: newer.bin"}), kDeviceNotFound,
         nullptr},
        {"the section's GFID is the adapter's",
         Section({kSubsystem, kSubdevice, "CURRENT GFID: " + FactoryGfid(), "NVM IMAGE: newer.bin"}), kUpdateAvailable,
         kUpdateRequired},
        {"the section's GFID is another",
         partialSame +
             Section({kSubsystem, kSubdevice, "CURRENT GFID: " + FactoryGfid(0xB100), "NVM IMAGE: newer.bin"}),
         kSuccess, kNotAvailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult result = Inventory(c.sections);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
        if (c.state != nullptr) {
            EXPECT_NE(result.out.find(c.state), std::string::npos) << result.out;
        } else {
            EXPECT_NE(result.out.find("No devices to inventory."), std::string::npos) << result.out;
        }
    }
}

// A section without an NVM image says nothing of the NVM; a section whose image cannot be
// used ends the run with the reason and never reports the adapter as up to date.
TEST_F(LumoraMatchTest, UnusableImagesAreReported) {
    Image("newer.bin", {"--etrack", "0x80020000"});
    // The same package with one byte of its header changed: its checksum no longer fits.
    std::string broken = Read("newer.bin");
    ASSERT_GT(broken.size(), 64u);
    broken[40] = (char)(broken[40] ^ 0xFF);
    tmp.write("broken.bin", broken);
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int exitCode;
        const char* logged;
    };
    const Case cases[] = {
        {"no image", {}, kSuccess, kNoEntry},
        {"the section's ETrack id is not the image's",
         {"EEPID: 80001111", "NVM IMAGE: newer.bin"},
         kConfigFileError,
         "Error:   Config file ETrackId doesn't match NVM image version [config: 0x80001111, image: 0x80020000].\n"},
        {"a missing image file", {"NVM IMAGE: missing.bin"}, kConfigFileError, "File does not exist: 'missing.bin'\n"},
        // The adapter stays in the run: the image check names the image and the cause.
        {"a package whose header checksum is wrong",
         {"NVM IMAGE: broken.bin"},
         kFlashBadImage,
         "Error:   Incorrect PLDM header.\nError:   The package header's checksum does not match its bytes.\n"
         "Error:   Incorrect image broken.bin.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = {kSubsystem, kSubdevice};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        const RunResult result = Inventory(Section(lines));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
        EXPECT_NE(result.out.find(c.logged), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find(kUpdateRequired), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find(kNotAvailable), std::string::npos) << result.out;
    }
}

// The XML inventory marks the NVM module that a package would update, and only that one.
TEST_F(LumoraMatchTest, XmlInventoryShowsTheUpdateFlag) {
    StandardImages();
    const struct {
        const char* image;
        int exitCode;
        const char* module;
    } cases[] = {
        {"newer.bin", kUpdateAvailable, "\t\t<Module type=\"NVM\" version=\"80018A5C\" update=\"1\">\n\t\t</Module>\n"},
        {"same.bin", kSuccess, "\t\t<Module type=\"NVM\" version=\"80018A5C\" update=\"0\">\n\t\t</Module>\n"},
    };
    const bool haveXmllint = std::system("command -v xmllint >/dev/null 2>&1") == 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        std::remove((tmp.str() + "/inv.xml").c_str());
        const RunResult result =
            Inventory(Section({kSubsystem, kSubdevice, std::string("NVM IMAGE: ") + c.image}), {"-o", "inv.xml"});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
        const std::string xml = Read("inv.xml");
        EXPECT_NE(xml.find(c.module), std::string::npos) << xml;
        // No package entry for the netlist: it is never offered for an update.
        EXPECT_NE(xml.find("<Module type=\"Netlist\" version=\"1.4.3.5\" update=\"0\">"), std::string::npos) << xml;
        if (haveXmllint) {
            EXPECT_EQ(std::system(("xmllint --noout '" + tmp.str() + "/inv.xml'").c_str()), 0) << xml;
        }
    }
}

}  // namespace
