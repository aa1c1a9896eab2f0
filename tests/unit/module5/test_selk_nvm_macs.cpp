// MAC addresses of the 40-gigabit NVM on simulated functions of MAC types 0x50001 and 0x50003,
// in both driver modes: where each kind's entry lies by MAC type and map version (a table of
// shadow-RAM set-ups), the factory addresses, the PF-to-port map, carrying the device's
// addresses into an update image (the port MAC rule included, the immediate-field module,
// and an image whose pointers lead outside it), and the PFA's TLVs of a flat image.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "shared/selk_nvm_layout.h"
#include "test_selk_nvm_device_fixture.h"

namespace {

using namespace selktest;

constexpr uint8_t kSqdBus = 0x5F;
constexpr const char* kSqdLocation = "0000:5f:00.0";

class SelkNvmMacs : public SelkNvmDevice {
protected:
    void SetUp() override {
        SelkNvmDevice::SetUp();
        nlohmann::json sqd = SelkFunction(kSqdBus, 0, 0x374C);
        sqd["interface"] = "vmnic9";
        ASSERT_NO_FATAL_FAILURE(OpenDevice({SelkFunction(), sqd}));
        ASSERT_EQ(Open(kNvmFlags, &sqd_, Location(kSqdBus)), KOR_SUCCESS);
        ASSERT_EQ(KorGetMacType(sqd_), KOR_MAC_TYPE_SELK_SQD);
        ASSERT_EQ(KorGetMacType(handle_), KOR_MAC_TYPE_SELK);
    }
    KOR_ADAPTER_HANDLE sqd_ = nullptr;
};

std::array<uint8_t, 6> Mac(uint8_t last) { return {0x02, 0x11, 0x22, 0x33, 0x44, last}; }
uint16_t MacWord(const std::array<uint8_t, 6>& mac, uint32_t w) { return (uint16_t)(mac[2 * w] | mac[2 * w + 1] << 8); }

// Each case sets shadow-RAM words, places a MAC at the three words the rule names, and reads
// it back by kind and index; the error cases answer their status.
TEST_P(SelkNvmMacs, LocationsByMacTypeAndMap) {
    struct Case {
        const char* name;
        bool sqd;
        std::map<uint32_t, uint16_t> words;
        uint32_t type, index;
        std::array<uint32_t, 3> at;  // the MAC's words 0, 1 and 2
        KOR_STATUS status;
    };
    const Case cases[] = {
        {"LAN at map 1.16",
         false,
         {{0x29, 0x1016}, {0x2B, 0x2001}, {0x48, 0x6000}, {0x6018, 2}},
         0,
         3,
         {0x6027, 0x6028, 0x6029},
         KOR_SUCCESS},
        {"LAN with an old structure",
         false,
         {{0x29, 0x2011}, {0x2B, 0x2000}, {0x48, 0x6000}, {0x6010, 1}},
         4,
         1,
         {0x6016, 0x6017, 0x6018},
         KOR_SUCCESS},
        {"LAN at map 2.10 is not supported", false, {{0x29, 0x2010}}, 0, 0, {0, 0, 0}, KOR_EEPROM_IMAGE_BAD},
        {"manageability",
         false,
         {{0x29, 0x2011}, {0x2B, 0x4002}, {0x48, 0x6000}, {0x6017, 5}},
         2,
         2,
         {0x6023, 0x6024, 0x6025},
         KOR_SUCCESS},
        {"SAN", false, {{0x28, 0x6100}}, 1, 4, {0x610D, 0x610E, 0x610F}, KOR_SUCCESS},
        {"port at map 1.90", false, {{0x29, 0x1090}, {0x3B, 0x6200}}, 3, 2, {0x6247, 0x6248, 0x6252}, KOR_SUCCESS},
        {"port at map 1.95", false, {{0x29, 0x1095}, {0x3B, 0x6200}}, 3, 1, {0x625A, 0x625B, 0x6265}, KOR_SUCCESS},
        {"port at map 2.11",
         false,
         {{0x29, 0x2011}, {0x07, 0x6300}, {0x630B, 0x6400}, {0x630C, 0x10}, {0x630D, 0x6500}, {0x630E, 0}},
         3,
         3,
         {0x6416, 0x6417, 0x6506},
         KOR_SUCCESS},
        {"port on 0x50003",
         true,
         {{0x07, 0x6300}, {0x630B, 0x6400}, {0x630C, 0}, {0x630D, 0x6500}, {0x630E, 4}},
         3,
         0,
         {0x6400, 0x6401, 0x6504},
         KOR_SUCCESS},
        {"PCIe serial",
         true,
         {{0x07, 0x6300}, {0x6307, 0x6600}, {0x6308, 4}},
         5,
         0,
         {0x6604, 0x6605, 0x6606},
         KOR_SUCCESS},
        {"PCIe serial with a sector pointer", true, {{0x07, 0x8001}}, 5, 0, {0, 0, 0}, KOR_EEPROM_INDEX_BAD},
        {"PCIe serial with a pointer past the area", true, {{0x07, 0x7FF8}}, 5, 0, {0, 0, 0}, KOR_EEPROM_INDEX_BAD},
        {"an entry past the shadow RAM", false, {{0x28, 0x7FFE}}, 1, 0, {0, 0, 0}, KOR_INVALID_PARAMETER},
        {"a type above 5", false, {}, 6, 0, {0, 0, 0}, KOR_INVALID_PARAMETER},
        {"LAN index 16", false, {}, 0, 16, {0, 0, 0}, KOR_INVALID_PARAMETER},
        {"port index 4", false, {}, 3, 4, {0, 0, 0}, KOR_INVALID_PARAMETER},
        {"PCIe serial index 1", true, {}, 5, 1, {0, 0, 0}, KOR_INVALID_PARAMETER},
    };
    uint8_t last = 0x10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* location = c.sqd ? kSqdLocation : kSelkLocation;
        const std::vector<uint16_t> saved(Sr(location), Sr(location) + hostsim::selk::kShadowRamWords);
        for (const auto& [word, value] : c.words) {
            Sr(location)[word] = value;
        }
        const std::array<uint8_t, 6> mac = Mac(++last);
        if (c.status == KOR_SUCCESS) {
            for (uint32_t w = 0; w < 3; ++w) {
                Sr(location)[c.at[w]] = MacWord(mac, w);
            }
        }
        std::array<uint8_t, 6> read = {};
        EXPECT_EQ(KorReadMacAddressFromEepromByIndex(c.sqd ? sqd_ : handle_, c.type, read.data(), c.index), c.status);
        if (c.status == KOR_SUCCESS) {
            EXPECT_EQ(read, mac);
        }
        std::copy(saved.begin(), saved.end(), Sr(location));
    }
}

// The factory image holds every kind from the function's MAC; the LAN MAC of this PF is the
// function's own; the PF-to-port map puts PF 0 on port 0.
TEST_P(SelkNvmMacs, FactoryAddressesAndPortMap) {
    uint8_t mac[6] = {};
    ASSERT_EQ(KorReadMacAddressFromEeprom(handle_, KOR_SELK_MAC_LAN, mac), KOR_SUCCESS);
    const uint8_t expected[6] = {0x00, 0x1e, 0x6c, 0x00, 0x5e, 0x00};
    EXPECT_EQ(0, memcmp(mac, expected, 6));
    for (uint32_t type : {KOR_SELK_MAC_SAN, KOR_SELK_MAC_MANAGEABILITY, KOR_SELK_MAC_PORT, KOR_SELK_MAC_PCIE_SERIAL}) {
        uint8_t other[6] = {};
        ASSERT_EQ(KorReadMacAddressFromEeprom(handle_, type, other), KOR_SUCCESS) << type;
        EXPECT_NE(0, memcmp(other, "\0\0\0\0\0\0", 6)) << type;
    }
    uint32_t port = 99;
    ASSERT_EQ(KorGetPortIndex(handle_, 0, &port), KOR_SUCCESS);
    EXPECT_EQ(port, 0u);
    EXPECT_EQ(KorGetPortIndex(handle_, 0, nullptr), KOR_INVALID_PARAMETER);
}

// The device's addresses carried into an image made from its shadow RAM whose addresses were
// wiped: every kind comes back; a device port MAC that the image holds as another PF's LAN MAC
// gives way to the LAN MAC of the port's own PF.
TEST_P(SelkNvmMacs, CarryIntoAnImage) {
    uint16_t* sr = Sr();
    uint32_t lan0 = 0, lan1 = 0, port0 = 0, port0b = 0, serial = 0, san3 = 0;
    ASSERT_EQ(_KorSelkGetMacAddressLocation(adapter_, KOR_SELK_MAC_LAN, 0, &lan0, nullptr, nullptr, 0), KOR_SUCCESS);
    ASSERT_EQ(_KorSelkGetMacAddressLocation(adapter_, KOR_SELK_MAC_LAN, 1, &lan1, nullptr, nullptr, 0), KOR_SUCCESS);
    ASSERT_EQ(_KorSelkGetMacAddressLocation(adapter_, KOR_SELK_MAC_PORT, 0, &port0, &port0b, nullptr, 0), KOR_SUCCESS);
    ASSERT_EQ(_KorSelkGetMacAddressLocation(adapter_, KOR_SELK_MAC_PCIE_SERIAL, 0, &serial, nullptr, nullptr, 0),
              KOR_SUCCESS);
    ASSERT_EQ(_KorSelkGetMacAddressLocation(adapter_, KOR_SELK_MAC_SAN, 3, &san3, nullptr, nullptr, 0), KOR_SUCCESS);
    std::vector<uint16_t> image(sr, sr + hostsim::selk::kShadowRamWords);
    for (uint32_t a : {lan0, lan1, serial, san3}) {
        image[a] = image[a + 1] = image[a + 2] = 0;
    }
    image[port0] = image[port0 + 1] = image[port0b] = 0;
    ASSERT_EQ(_KorSelkWriteMacAddressToImage(adapter_, image.data(), (uint32_t)image.size()), KOR_SUCCESS);
    for (uint32_t a : {lan0, lan1, serial, san3}) {
        for (uint32_t w = 0; w < 3; ++w) {
            EXPECT_EQ(image[a + w], sr[a + w]) << std::hex << a;
        }
    }
    EXPECT_EQ(image[port0], sr[port0]);
    EXPECT_EQ(image[port0b], sr[port0b]);

    // The device's port MAC 0 is PF 1's LAN MAC: the image's port MAC 0 becomes PF 0's.
    sr[port0] = sr[lan1];
    sr[port0 + 1] = sr[lan1 + 1];
    sr[port0b] = sr[lan1 + 2];
    ASSERT_EQ(_KorSelkWriteMacAddressToImage(adapter_, image.data(), (uint32_t)image.size()), KOR_SUCCESS);
    EXPECT_EQ(image[port0], sr[lan0]);
    EXPECT_EQ(image[port0 + 1], sr[lan0 + 1]);
    EXPECT_EQ(image[port0b], sr[lan0 + 2]);

    // An image whose SAN pointer puts its entries past its end is refused (0xC86A2038) before
    // a word lands outside it.
    std::vector<uint16_t> cut = image;
    cut[SELK_SR_SAN_MAC_PTR] = 0x7FFD;  // SAN entry 0 at 0x7FFE..0x8000
    EXPECT_EQ(_KorSelkWriteMacAddressToImage(adapter_, cut.data(), (uint32_t)cut.size()),
              KOR_SHADOW_RAM_POINTERS_CORRUPTED);
    EXPECT_EQ(
        _KorSelkWriteMacAddressToImageByIndex(adapter_, KOR_SELK_MAC_PORT, 0, image.data(), (uint32_t)image.size()),
        KOR_INVALID_PARAMETER);
}

// MAC type 0x50003 keeps the PCIe serial MAC and a port MAC in its immediate-field module as
// well, word w under field base + 16 w: the shared image write carries every word of the
// device's addresses there.
TEST_P(SelkNvmMacs, TheImmediateFieldModuleTakesEveryWordOfTheDevicesMacs) {
    namespace sk = hostsim::selk;
    uint16_t* sr = Sr(kSqdLocation);
    sr[sk::kWordStructureVersion] = 0x4002;  // the module is kept above structure 0x3FFF
    FixChecksum(kSqdLocation);
    std::vector<uint16_t> image(sr, sr + sk::kShadowRamWords);
    const uint32_t module = selk_nvm_pointer_to_words(image[sk::kWordImmediateFields]);
    // The value of a field id in the image's module (0 when it is not there).
    auto field = [&](uint16_t id) -> uint16_t {
        for (uint32_t i = 0; i + 1 < image[module]; i += 2) {
            if (image[module + 1 + i] == id) {
                return image[module + 2 + i];
            }
        }
        ADD_FAILURE() << std::hex << id;
        return 0;
    };
    for (uint32_t i = 0; i + 1 < image[module]; i += 2) {
        image[module + 2 + i] = 0;  // the image's own values are lost
    }
    std::array<uint8_t, 6> serial{};
    ASSERT_EQ(KorReadMacAddressFromEepromByIndex(sqd_, KOR_SELK_MAC_PCIE_SERIAL, serial.data(), 0), KOR_SUCCESS);
    std::array<uint8_t, 6> port{};
    ASSERT_EQ(KorReadMacAddressFromEepromByIndex(sqd_, KOR_SELK_MAC_PORT, port.data(), KOR_SELK_MAC_PORTS - 1),
              KOR_SUCCESS);
    ASSERT_EQ(KorWriteSharedShadowRamImage(sqd_, image.data(), (uint32_t)image.size(), 0, 1, nullptr), KOR_SUCCESS);
    for (uint32_t w = 0; w < 3; ++w) {
        EXPECT_EQ(field((uint16_t)(sk::kImmediateSerialMacBase + 16 * w)), MacWord(serial, w)) << w;
        // The ports are written in turn: the last one's address stays.
        EXPECT_EQ(field((uint16_t)(sk::kImmediatePortMacBase + 16 * w)), MacWord(port, w)) << w;
    }
}

INSTANTIATE_TEST_SUITE_P(BothModes, SelkNvmMacs, ::testing::Bool(), ModeName);

// The PFA's TLVs, from a small fixture: found by type, ended by 0xFFFF, a length of 0 or past
// the PFA refused.
TEST(SelkNvmPfa, TlvWalk) {
    //                         len  t0 l  d    t1 l  d  d    t17 l d d d    end
    std::vector<uint16_t> pfa = {15, 0, 1, 7, 1, 2, 5, 6, 17, 3, 1, 2, 3, 0xFFFF, 0};
    uint32_t data = 0, length = 0;
    ASSERT_EQ(_KorSelkFindPfaTlv(pfa.data(), (uint32_t)pfa.size(), 17, &data, &length), KOR_SUCCESS);
    EXPECT_EQ(data, 10u);
    EXPECT_EQ(length, 3u);
    ASSERT_EQ(_KorSelkFindPfaTlv(pfa.data(), (uint32_t)pfa.size(), 1, &data, &length), KOR_SUCCESS);
    EXPECT_EQ(data, 6u);
    EXPECT_EQ(_KorSelkFindPfaTlv(pfa.data(), (uint32_t)pfa.size(), 16, &data, &length), KOR_INVALID_PARAMETER);
    std::vector<uint16_t> bad = pfa;
    bad[5] = 0;  // TLV 1 of length 0
    EXPECT_EQ(_KorSelkFindPfaTlv(bad.data(), (uint32_t)bad.size(), 17, &data, &length), KOR_EEPROM_IMAGE_BAD);
    bad = pfa;
    bad[9] = 40;  // TLV 17 past the PFA
    EXPECT_EQ(_KorSelkFindPfaTlv(bad.data(), (uint32_t)bad.size(), 17, &data, &length), KOR_EEPROM_IMAGE_BAD);
}

}  // namespace
