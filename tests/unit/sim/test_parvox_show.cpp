// hostsim and the simulated 10-gigabit functions: `create --from` with a device id alone,
// `create --preset tengig`, the knobs `set` takes, and the `parvox` object of `show`.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "hostsim/cli.h"
#include "test_parvox_support.h"

namespace {

// Runs hostsim commands inside the test process and keeps their output. Each run replaces `out`
// and `err`, so whatever is needed from one must be used or saved before the next. What one
// command leaves for another lies in the host directories under `tmp`, which differ by name.
struct Cli {
    lumora_test::TempDir tmp;
    std::string out, err;

    int run(std::vector<std::string> args) {
        std::ostringstream o, e;
        const int status = hostsim::hostsimMain(args, o, e);
        out = o.str();
        err = e.str();
        return status;
    }
    // Only builds the path; the `create` command makes the host there.
    std::string dir(const char* name = "host") const { return tmp.str() + "/" + name; }
    std::string file(const std::string& name, const std::string& text) const {
        const std::string path = tmp.str() + "/" + name;
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before a command reads the file.
        std::ofstream(path) << text;
        return path;
    }
    // Goes through run(), so it overwrites `out` and `err`. A failed command is recorded without
    // stopping, and output that is not JSON then makes parse throw. A function without a `parvox`
    // object gives null.
    nlohmann::json show(const std::string& location, const char* host = "host") {
        EXPECT_EQ(run({"show", dir(host), location}), 0) << err;
        return nlohmann::json::parse(out)["parvox"];
    }
};

}  // namespace

TEST(ParvoxShow, CreateFromADeviceIdAlone) {
    Cli cli;
    const std::string from = cli.file(
        "one.json", R"({"functions": [{"location": "0000:3b:00.0", "family": "10g", "device_id": "0x15CE"}]})");
    ASSERT_EQ(cli.run({"create", cli.dir(), "--from", from}), 0) << cli.err;
    // Everything checked below follows from the device id, the one hardware detail in the input.
    // Some fields are shown as numbers and others as hex strings, and the comparison is strict
    // about which.
    const nlohmann::json p = cli.show("0000:3b:00.0");
    EXPECT_EQ(p["generation"], "TQF_a");
    EXPECT_EQ(p["mac_type"], 8);
    EXPECT_EQ(p["vf_mac_type"], 11);
    EXPECT_EQ(p["adapter_mac_type"], "0x30006");
    EXPECT_EQ(p["register_map"], 5);
    EXPECT_EQ(p["register_window"], "0x40000");
    EXPECT_EQ(p["phy"], "none");
    EXPECT_EQ(p["module"], "none");
    EXPECT_EQ(p["eeprom"]["words"], 0x4000);
    EXPECT_EQ(p["eeprom"]["address_bits"], 16);
    EXPECT_EQ(p["eeprom"]["checksum"], "valid");
    EXPECT_EQ(p["semaphores"]["smbi"], false);

    // Only the device id differs from the accepted input, and the host gets a fresh directory, so
    // the refusal comes from the id alone.
    const std::string vf =
        cli.file("vf.json", R"({"functions": [{"location": "0000:3b:00.0", "family": "10g", "device_id": "0x15C5"}]})");
    EXPECT_EQ(cli.run({"create", cli.dir("other"), "--from", vf}), 1);
    EXPECT_NE(cli.err.find("virtual function"), std::string::npos) << cli.err;
}

TEST(ParvoxShow, TheTengigPresetShownAndMadeAgain) {
    Cli cli;
    ASSERT_EQ(cli.run({"create", cli.dir(), "--preset", "tengig"}), 0) << cli.err;
    EXPECT_EQ(cli.show("0000:3c:00.0")["phy"]["id"], "0x00a19410");
    EXPECT_EQ(cli.show("0000:3e:00.0")["phy"]["id"], "0x01540200");
    EXPECT_EQ(cli.show("0000:3d:00.0")["module"], "10GBASE-SR");
    EXPECT_EQ(cli.show("0000:3d:00.0")["eeprom"]["words"], 0x2000);
    // What show prints makes the same host again.
    ASSERT_EQ(cli.run({"show", cli.dir()}), 0);
    // The complete output of `show` is saved here, before the next run replaces it. The show()
    // helper would not do, as it returns one function's `parvox` object.
    const std::string shown = cli.file("shown.json", cli.out);
    ASSERT_EQ(cli.run({"create", cli.dir("again"), "--from", shown}), 0) << cli.err;
    EXPECT_EQ(cli.show("0000:42:00.0", "again")["generation"], "Vqh");
}

// The extras preset: both bypass adapters with their controller (a fresh one: control word
// 0, mode fields 0, three open log entries), a Tqk and the two TQF parts with a PHY flash.
TEST(ParvoxShow, TheExtrasPresetShowsTheBypassController) {
    Cli cli;
    ASSERT_EQ(cli.run({"create", cli.dir(), "--preset", "tengig-extras"}), 0) << cli.err;
    for (const char* location : {"0000:60:00.0", "0000:61:00.0"}) {
        SCOPED_TRACE(location);
        const nlohmann::json bypass = cli.show(location)["bypass"];
        EXPECT_EQ(bypass["control_word"], "0x00000");
        EXPECT_EQ(bypass["modes"], nlohmann::json::array({0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(bypass["watchdog"]["enabled"], false);
        EXPECT_EQ(bypass["event_log"]["head"], 0x10);
        EXPECT_EQ(bypass["event_log"]["open_entries"], 3);
    }
    EXPECT_EQ(cli.show("0000:60:00.0")["generation"], "Tqd");
    EXPECT_EQ(cli.show("0000:61:00.1")["generation"], "tqb");
    EXPECT_EQ(cli.show("0000:62:00.0")["generation"], "Tqk");
    // The key must be missing altogether, not present with an empty value.
    EXPECT_FALSE(cli.show("0000:63:00.0").contains("bypass"));
    EXPECT_EQ(cli.show("0000:64:00.0")["generation"], "TQF_a");
}

TEST(ParvoxShow, KnobsChangeWhatShowReports) {
    Cli cli;
    ASSERT_EQ(cli.run({"create", cli.dir(), "--preset", "tengig"}), 0) << cli.err;
    const std::string tqb = "0000:3d:00.0";
    struct Row {
        const char* knob;
        const char* value;
        const char* field;  // a path in the parvox object
        nlohmann::json shown;
    } rows[] = {
        {"eeprom_addr_bits", "8", "/eeprom/address_bits", 8},
        {"eeprom_page_words", "16", "/eeprom/page_words", 16},
        {"eeprom_absent", "1", "/eeprom/present", false},
        {"module", "6", "/module", "1000BASE-SX"},
        {"module", "1", "/module", "none"},
        {"phy_id", "0x01540240", "/phy/id", "0x01540240"},
        {"phy_addr", "7", "/phy/address", 7},
        {"swfw_fw_held", "0x2000", "/semaphores/firmware_bits", "0x2000"},
    };
    // The rows run in order on one host and their knobs add up, so order matters: phy_id gives
    // this part a PHY before phy_addr moves it, and the second module row replaces the first.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.knob) + " " + row.value);
        ASSERT_EQ(cli.run({"set", cli.dir(), tqb, std::string("fault.") + row.knob, row.value}), 0) << cli.err;
        // at() throws when the path does not exist, so a renamed or missing field cannot pass as
        // null.
        EXPECT_EQ(cli.show(tqb).at(nlohmann::json::json_pointer(row.field)), row.shown);
    }
    // Values outside a knob's range are refused.
    for (const char* bad : {"fault.module 10", "fault.phy_addr 32", "fault.swfw_fw_held 0x10000"}) {
        // Each string splits at the space into knob and value. The PHY address has five bits, so
        // 32 is the first value too large, and 0x10000 is the first beyond 16 bits.
        std::istringstream words(bad);
        std::string knob, value;
        words >> knob >> value;
        EXPECT_EQ(cli.run({"set", cli.dir(), tqb, knob, value}), 1) << bad;
    }
}

TEST(ParvoxShow, TheChecksumStateFollowsTheEeprom) {
    simtest::TempHost h(hostsim::Host::preset("tengig"));
    hostsim::Function* f = h.host->function(*hostsim::PciLocation::parse("0000:3b:00.0"));
    nlohmann::json shown;
    f->model().addToShow(shown);
    EXPECT_EQ(shown["parvox"]["eeprom"]["checksum"], "valid");
    // Stores 0x1111 in word 0x20 through the EEPROM write register (0x11110081) and leaves the
    // checksum word alone, so the stored and the expected checksum part.
    ASSERT_TRUE(f->writeRegister(0x10018, 0x20u << 2 | 0x1111u << 16 | 1));
    // The JSON is a snapshot, so it has to be filled again to see the change.
    f->model().addToShow(shown);
    EXPECT_EQ(shown["parvox"]["eeprom"]["checksum"], "invalid");
    EXPECT_NE(shown["parvox"]["eeprom"]["checksum_word"], shown["parvox"]["eeprom"]["checksum_expected"]);
}
