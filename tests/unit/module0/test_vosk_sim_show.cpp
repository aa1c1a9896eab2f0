// hostsim and the simulated gigabit functions: `create --preset gigabit`, the `vosk` object of
// `show`, the knobs `set` takes, and a shown host made again.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "hostsim/cli.h"
#include "test_vosk_sim_support.h"

namespace {

// Runs the hostsim command inside the test process. Each instance has its own temporary directory,
// so hosts made by one test are not seen by another.
struct Cli {
    lumora_test::TempDir tmp;
    std::string out, err;

    int run(std::vector<std::string> args) {
        std::ostringstream o, e;
        const int status = hostsim::hostsimMain(args, o, e);
        // Both strings are replaced on every run, show() included, so an earlier output must be
        // copied before the next call.
        out = o.str();
        err = e.str();
        return status;
    }
    std::string dir(const char* name = "host") const { return tmp.str() + "/" + name; }
    // A failing status is only an EXPECT, so parsing still goes ahead; output that is not JSON
    // then throws and ends the test.
    nlohmann::json show(const std::string& location, const char* host = "host") {
        EXPECT_EQ(run({"show", dir(host), location}), 0) << err;
        return nlohmann::json::parse(out);
    }
};

TEST(VoskSimShow, GigabitPresetShowsEachGenerationsNvm) {
    Cli cli;
    ASSERT_EQ(cli.run({"create", cli.dir(), "--preset", "gigabit"}), 0) << cli.err;
    const nlohmann::json gqaiFunction = cli.show("0000:18:00.0");
    const nlohmann::json gqai = gqaiFunction["vosk"];
    EXPECT_EQ(gqai["generation"], "gqai");
    EXPECT_EQ(gqai["adapter_mac_type"], 67);
    EXPECT_EQ(gqai["nvm"]["kind"], "spi");
    EXPECT_EQ(gqai["nvm"]["words"], 4096);
    EXPECT_EQ(gqai["ports"].size(), 4u);
    EXPECT_EQ(gqai["ports"][0]["mac_nvm"], "02:00:18:00:00:00");
    EXPECT_EQ(gqai["ports"][0]["mac_ral"], "02:00:18:00:00:00");
    for (uint32_t port = 1; port < 4; ++port) {  // the preset has a function for every gqai port
        EXPECT_EQ(gqai["ports"][port]["mac_ral"], gqai["ports"][port]["mac_nvm"]) << port;
    }
    // gqs has four LAN sections but only its port 0 on this host.
    const nlohmann::json gqs = cli.show("0000:1a:00.0")["vosk"];
    ASSERT_EQ(gqs["ports"].size(), 4u);
    // The json is const, where [] with a missing key is undefined, so absence has to be tested
    // with contains().
    EXPECT_TRUE(gqs["ports"][0].contains("mac_ral"));
    EXPECT_FALSE(gqs["ports"][1].contains("mac_ral"));
    EXPECT_EQ(gqai["version_word"], "0x1063");
    EXPECT_EQ(gqai["etrack"], "0x80000d2a");
    EXPECT_EQ(gqai["pba"], "G12345-001");
    ASSERT_EQ(gqai["checksum_areas"].size(), 4u);
    for (const auto& area : gqai["checksum_areas"]) {
        EXPECT_EQ(area["checksum"], "valid") << area;
    }
    EXPECT_EQ(gqai["phy"]["id"], "0x015403a0");
    const nlohmann::json gqc = cli.show("0000:19:00.0")["vosk"];
    EXPECT_EQ(gqc["generation"], "gqc");
    EXPECT_EQ(gqc["nvm"]["kind"], "microwire");
    EXPECT_EQ(gqc["nvm"]["words"], 64);
    // Six address bits reach 2^6 = 64 words, the size checked above.
    EXPECT_EQ(gqc["nvm"]["address_bits"], 6);
    EXPECT_EQ(gqc["pba"], "123456-078");
    EXPECT_EQ(gqc["phy"], "none");
    // What show prints makes the same host again.
    ASSERT_EQ(cli.run({"show", cli.dir()}), 0);
    const std::string shown = cli.tmp.str() + "/shown.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before create reads it.
    std::ofstream(shown) << cli.out;
    ASSERT_EQ(cli.run({"create", cli.dir("again"), "--from", shown}), 0) << cli.err;
    EXPECT_EQ(cli.show("0000:19:00.0", "again")["vosk"]["generation"], "gqc");
}

TEST(VoskSimShow, KnobsAndAChangedWordChangeWhatShowReports) {
    Cli cli;
    ASSERT_EQ(cli.run({"create", cli.dir(), "--preset", "gigabit"}), 0) << cli.err;
    const std::string gqai = "0000:18:00.0";
    struct Row {
        const char* knob;
        const char* value;
        const char* field;
        // Kept as JSON because the comparison is strict on type: the number 8 does not equal the
        // string "8". The page knob counts 16-bit words and its field counts bytes, so 64 shows as
        // 128.
        nlohmann::json shown;
    } rows[] = {
        {"eeprom_addr_bits", "8", "/vosk/nvm/address_bits", 8},
        {"eeprom_page_words", "64", "/vosk/nvm/page_bytes", 128},
        {"phy_id", "0x01410c30", "/vosk/phy/id", "0x01410c30"},
        {"phy_addr", "7", "/vosk/phy/address", 7},
        {"phy_absent", "1", "/vosk/phy", "none"},
    };
    // The settings pile up on one host, so phy_absent has to come last: it turns /vosk/phy from an
    // object into the string "none", and at() would then throw for /vosk/phy/id.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.knob) + " " + row.value);
        ASSERT_EQ(cli.run({"set", cli.dir(), gqai, std::string("fault.") + row.knob, row.value}), 0) << cli.err;
        EXPECT_EQ(cli.show(gqai).at(nlohmann::json::json_pointer(row.field)), row.shown);
    }
    // For these, only that set accepts the name is checked here, not the effect.
    for (const char* knob :
         {"eecd_grant_never", "swesmbi_refused", "eerd_echo_wrong", "eeprom_write_fail_at", "mdic_error",
          "status_all_ones", "phy_reset_blocked", "sfp_module", "phy_extra_addr", "phy_debug_port"}) {
        EXPECT_EQ(cli.run({"set", cli.dir(), gqai, std::string("fault.") + knob, "1"}), 0) << knob << cli.err;
    }
    // A word of LAN section 2 changed behind the checksum: that area alone shows invalid.
    auto host = hostsim::Host::open(cli.dir());
    hostsim::Function* f = host->function(*hostsim::PciLocation::parse(gqai));
    // Word 0x0C5 lies five words into the area that starts at 0x0C0. The next show must find the
    // change through the directory while this host is still open.
    vosktest::Model(f).eeprom().setWord(0x0C5, 0x1234);
    const nlohmann::json shown = cli.show(gqai)["vosk"];
    const nlohmann::json areas = shown["checksum_areas"];
    ASSERT_EQ(areas.size(), 4u);
    EXPECT_EQ(areas[2]["area"], "0x0c0");
    for (size_t i = 0; i < areas.size(); ++i) {
        EXPECT_EQ(areas[i]["checksum"], i == 2 ? "invalid" : "valid") << i;
    }
}

}  // namespace

namespace {

TEST(VoskSimShow, EachPortShowsItsNvmAddressAndItsReceiveAddress) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}, {"0000:18:00.1", "0x1521"}});
    hostsim::Function* f1 = host.at("0000:18:00.1");
    const std::string nvm1 = f1->description().macAddress;
    // The low register holds the first four bytes, lowest byte first, so 0x33221100 is
    // 00:11:22:33; the low half of the next one, 0x5544, adds 44:55. Only the registers change, so
    // mac_nvm must stay as it was.
    vosktest::Write(f1, hostsim::vosk::kRegRal, 0x33221100);
    vosktest::Write(f1, hostsim::vosk::kRegRal + 4, 0x5544 | hostsim::vosk::kRahValid);
    nlohmann::json state;
    // Port 0's model is asked, yet its list must also carry the address just written through port
    // 1.
    host.at("0000:18:00.0")->model().addToShow(state);
    const nlohmann::json ports = state["vosk"]["ports"];
    EXPECT_EQ(ports[0]["mac_ral"], ports[0]["mac_nvm"]);
    EXPECT_EQ(ports[1]["mac_nvm"], nvm1);
    EXPECT_EQ(ports[1]["mac_ral"], "00:11:22:33:44:55");
    EXPECT_FALSE(ports[2].contains("mac_ral"));
}

}  // namespace
