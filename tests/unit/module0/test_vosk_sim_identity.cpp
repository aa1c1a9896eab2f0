// The simulated gigabit adapter's identity: generations by device id, the adapter MAC type in
// function.json, the presets, the BARs and the factory EEPROMs as EERD reads them.
#include "test_vosk_sim_support.h"

#include "model/vosk/vosk_eeprom_image.h"
#include "model/vosk/vosk_vf.h"

using namespace hostsim;
using namespace hostsim::vosk;
using vosktest::Read;
using vosktest::Write;

namespace {

TEST(VoskSimIdentity, MacTypeIsTheAdapterNumberAndAContradictionIsRefused) {
    struct Case {
        const char* deviceId;
        const char* macType;  // nullptr: left out
        bool accepted;
        uint32_t stored;
    } cases[] = {
        {"0x1521", nullptr, true, 67}, {"0x1521", "67", true, 67}, {"0x1521", "34", false, 0},
        {"0x1000", nullptr, true, 1},  {"0x1000", "3", false, 0},  {"0x1531", nullptr, true, 0},
    };
    for (const Case& c : cases) {
        nlohmann::json d = Host::preset("empty");
        nlohmann::json f = {{"location", "0000:18:00.0"}, {"family", "gigabit"}, {"device_id", c.deviceId}};
        if (c.macType != nullptr) {
            f["mac_type"] = c.macType;
        }
        d["functions"].push_back(f);
        lumora_test::TempDir tmp;
        const std::string dir = tmp.str() + "/host";
        if (!c.accepted) {
            EXPECT_THROW(Host::create(dir, d), HostError) << c.deviceId << " " << c.macType;
            continue;
        }
        Host::create(dir, d);
        auto host = Host::open(dir);
        EXPECT_EQ(host->functions().at(0)->description().macType, c.stored) << c.deviceId;
    }
}

TEST(VoskSimIdentity, DefaultPresetKeepsGqaiAndItsFirmwareRestartRegisters) {
    simtest::TempHost temp;
    Function* f = temp.host->function(*PciLocation::parse("0000:18:00.0"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->description().deviceId, 0x1521);
    EXPECT_EQ(f->description().macType, 67u);
    EXPECT_EQ(f->description().bar0Size, kRegisterWindow);
    EXPECT_NE(dynamic_cast<VoskModel*>(&f->model()), nullptr);
    // The firmware-restart rule keys on the adapter number: FWSM shows the firmware valid and
    // HICR's two writes restart it.
    EXPECT_NE(Read(f, kRegFwsm) & 0x8000, 0u);
    Write(f, kRegHicr, 0x40);
    Write(f, kRegHicr, 0xC0);
    EXPECT_NE(Read(f, kRegFwsm) & 0x8000, 0u);
}

TEST(VoskSimIdentity, GigabitPresetHasOneFunctionOfEachBuiltGeneration) {
    simtest::TempHost temp(Host::preset("gigabit"));
    std::vector<std::string> generations;
    for (Function* f : temp.host->functions()) {
        if (f->description().family != "gigabit") {
            continue;
        }
        if (vfPartOf(f->description().deviceId) != nullptr) {
            // A virtual function has its own model, beside its physical function's.
            EXPECT_NE(dynamic_cast<VoskVfModel*>(&f->model()), nullptr) << f->description().location.text();
            continue;
        }
        auto* m = dynamic_cast<VoskModel*>(&f->model());
        ASSERT_NE(m, nullptr) << f->description().location.text();
        generations.push_back(m->generation().name);
        EXPECT_EQ(f->description().driver, "voskn");
    }
    // One function of every row of the table (a device id each), gqai's three more ports and the
    // second gqag (without valid firmware).
    std::vector<std::string> built = {"gqai", "gqai", "gqai", "gqag"};
    for (const GenerationInfo& g : kGenerations) {
        built.push_back(g.name);
    }
    std::sort(generations.begin(), generations.end());
    std::sort(built.begin(), built.end());
    EXPECT_EQ(generations, built);
}

TEST(VoskSimIdentity, ConfigurationSpaceHasTheIoBarAndMsixOnlyWhereTheGenerationHasIt) {
    simtest::TempHost temp(Host::preset("gigabit"));
    Function* gqai = temp.host->function(*PciLocation::parse("0000:18:00.0"));
    Function* gqc = temp.host->function(*PciLocation::parse("0000:19:00.0"));
    ASSERT_TRUE(gqai && gqc);
    for (Function* f : {gqai, gqc}) {
        EXPECT_EQ(f->readConfig32(0x18) & 1u, 1u) << "an I/O BAR";
    }
    EXPECT_NE(gqai->readConfig32(0x1C), 0u);
    // gqc has no MSI-X table BAR; its BARs 3 and 4 hold the parallel flash's window.
    const uint64_t flash = gqc->description().bar0Address + gqc->description().bar0Size;
    EXPECT_EQ(gqc->readConfig32(0x1C), (uint32_t)(flash & 0xFFFFFFF0u) | 0x4u);
    // The capability chain skips MSI-X on gqc.
    auto chain = [](Function* f) {
        std::vector<uint8_t> ids;
        uint8_t at = (uint8_t)(f->readConfig32(0x34) & 0xFF);
        while (at != 0 && ids.size() < 16) {
            const uint32_t header = f->readConfig32(at);
            ids.push_back((uint8_t)header);
            at = (uint8_t)(header >> 8);
        }
        return ids;
    };
    EXPECT_EQ(chain(gqai), (std::vector<uint8_t>{0x01, 0x05, 0x11, 0x10}));
    EXPECT_EQ(chain(gqc), (std::vector<uint8_t>{0x01, 0x05, 0x10}));
}

TEST(VoskSimIdentity, GqaiFactoryImageReadThroughEerd) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}, {"0000:18:00.1", "0x1521"}});
    Function* f = host.at("0000:18:00.0");
    auto word = [&](uint32_t w) { return (uint16_t)(vosktest::EerdRaw(host, f, w) >> 16); };
    // Each LAN section holds its port's MAC (as the host describes the functions) and sums
    // to 0xBABA.
    const uint32_t areas[] = {0x000, 0x080, 0x0C0, 0x100};
    for (uint32_t port = 0; port < 4; ++port) {
        uint16_t sum = 0;
        for (uint32_t i = 0; i < 0x40; ++i) {
            sum = (uint16_t)(sum + word(areas[port] + i));
        }
        EXPECT_EQ(sum, 0xBABA) << "area " << port;
    }
    const MacAddress mac1 = parseMac(host.at("0000:18:00.1")->description().macAddress);
    EXPECT_EQ(word(0x80), (uint16_t)(mac1[0] | mac1[1] << 8));
    EXPECT_EQ(word(0x82), (uint16_t)(mac1[4] | mac1[5] << 8));
    EXPECT_EQ(word(kWordVersion), kGqaiVersion);
    EXPECT_EQ((uint32_t)word(kWordEtrackHigh) << 16 | word(kWordEtrackLow), kGqaiEtrack);
    EXPECT_EQ(word(kWordPba0), kPbaStringMark);
    const uint16_t block = word(kWordPba1);
    EXPECT_EQ(word(block), 6);  // the length word and five words of "G12345-001"
    EXPECT_EQ(word(block + 1), (uint16_t)('G' << 8 | '1'));
    EXPECT_EQ(word(kWordSize), sizeWord(4096));
    EXPECT_EQ((word(kWordSize) >> 10) & 0xF, 6);  // 2^(6+6) words
    // One EEPROM per device: port 1 reads what port 0 reads.
    EXPECT_EQ(vosktest::EerdRaw(host, host.at("0000:18:00.1"), 0x80) >> 16, word(0x80));
}

TEST(VoskSimIdentity, GqcFactoryImageHasTheMacAndTheGenericChecksum) {
    const GenerationInfo& g = *generationOf(0x1000);
    const MacAddress mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    const std::vector<uint16_t> image = buildFactoryEeprom(g, {mac}, 64);
    ASSERT_EQ(image.size(), 64u);
    EXPECT_EQ(image[0], 0x1102);
    EXPECT_EQ(image[2], 0x5544);
    uint16_t sum = 0;
    for (uint16_t w : image) {
        sum = (uint16_t)(sum + w);
    }
    EXPECT_EQ(sum, kChecksumTarget);
    const WordReader word = [&](uint32_t i) { return image[i]; };
    EXPECT_EQ(pba(word, 64), "123456-078");
}

TEST(VoskSimIdentity, AGqaiPartSmallerThanItsLayoutKeepsWhatFits) {
    // The LAN sections and the part-number block lie above word 0x80: a small part must not
    // be written past its end (the sanitizer build reports any such write).
    const GenerationInfo& g = *generationOf(0x1521);
    const MacAddress mac = {0x02, 0x00, 0x18, 0x00, 0x00, 0x00};
    for (uint32_t words : {64u, 128u, 200u}) {
        const std::vector<uint16_t> image = buildFactoryEeprom(g, {mac}, words);
        ASSERT_EQ(image.size(), words);
        EXPECT_EQ(image[0], 0x0002) << words;
        EXPECT_EQ(image[kWordVersion], kGqaiVersion) << words;
    }
}

}  // namespace
