// The netlist module and the GFID section of the simulated 100-gigabit flash, read back by the
// rules a reader of the flash applies: the module header, the netlist length, the map version,
// the identifier block at 8 + 4 x N with its packed-decimal versions, and the GFID section that
// shadow-RAM word 3 names, in the shadow RAM and in the NVM module's copy of it.
#include <gtest/gtest.h>

#include "model/vexa/vexa_flash_layout.h"
#include "model/vexa/vexa_netlist_image.h"

namespace {

using namespace hostsim::vexa;

uint16_t word(const std::vector<uint8_t>& b, uint32_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }
uint32_t dword(const std::vector<uint8_t>& b, uint32_t at) { return word(b, at) | (uint32_t)word(b, at + 2) << 16; }
uint32_t bcd(uint16_t w) { return 1000u * (w >> 12) + 100u * ((w >> 8) & 0xF) + 10u * ((w >> 4) & 0xF) + (w & 0xF); }
uint32_t bcdPair(const std::vector<uint8_t>& b, uint32_t at) { return bcd(word(b, at + 2)) * 10000 + bcd(word(b, at)); }

TEST(VexaNetlistImage, FactoryNetlistCarriesItsVersionsInAnIdentifierBlock) {
    FactoryImageOptions options;
    options.versions.netlistVersion = {20125, 31, 11, 0xCAFE0001};
    const std::vector<uint8_t> image = flattenImage(buildFactoryImage(options), options.flashSize);
    const uint32_t bank = kFactoryModules[2].firstBank;
    EXPECT_EQ(word(image, bank), kNetlistModuleType);
    const uint32_t netlist = bank + kNetlistModuleHeaderBytes;
    const uint32_t length = 4u * word(image, netlist) + 4;
    const uint32_t n = word(image, netlist + 2) & 0x3FF;
    const uint32_t block = netlist + 8 + 4 * n;
    EXPECT_GT(image[netlist + 5], 1) << "a map version with an identifier block";
    EXPECT_LE(8 + 4 * n + kNetlistIdBlockSize, length) << "the block lies inside the netlist";
    EXPECT_EQ(bcdPair(image, block + 4), 20125u);
    EXPECT_EQ(bcdPair(image, block + 8), 31u);
    EXPECT_EQ(bcdPair(image, block + 12), 11u);
    EXPECT_EQ(dword(image, block + 16), 0xCAFE0001u);
    EXPECT_EQ(word(image, block + 94), NetlistIdentity{}.custVersion);
    // The free bank stays erased.
    EXPECT_EQ(dword(image, bank + kFactoryModules[2].bankSize), 0xFFFFFFFFu);
}

TEST(VexaNetlistImage, BuilderPlacesTheBlockByItsPosition) {
    for (uint16_t n : {0, 3, 0x3FF}) {
        NetlistIdentity identity;
        identity.blockPosition = n;
        identity.major = 7;
        const std::vector<uint8_t> m = buildNetlistModule(identity);
        const uint32_t block = kNetlistModuleHeaderBytes + 8 + 4u * n;
        ASSERT_GE(m.size(), block + kNetlistIdBlockSize) << n;
        EXPECT_EQ(word(m, kNetlistModuleHeaderBytes + 2), n);
        EXPECT_EQ(bcdPair(m, block + 4), 7u) << n;
        // The netlist length word covers the block.
        EXPECT_GE(4u * word(m, kNetlistModuleHeaderBytes) + 4, 8 + 4u * n + kNetlistIdBlockSize) << n;
    }
    EXPECT_EQ(packedDecimal(2000), 0x2000);
    EXPECT_EQ(packedDecimal(125), 0x0125);
}

TEST(VexaNetlistImage, GfidSectionThroughShadowRamWordThree) {
    FactoryImageOptions options;
    const std::vector<uint8_t> image = flattenImage(buildFactoryImage(options), options.flashSize);
    const GfidSection gfid = factoryGfid();
    // In the shadow RAM and in the NVM module's copy of it.
    const uint32_t nvm = kFactoryModules[0].firstBank;
    for (uint32_t copy : {0u, nvm + 2 * nvmModuleWordsBeforeCopy(options.sharedMacType)}) {
        const uint32_t section = copy + 2u * word(image, copy + 2 * kSrGfidPointer);
        EXPECT_EQ(word(image, section), 36) << copy;
        for (uint32_t i = 0; i < kGfidWords; ++i) {
            EXPECT_EQ(word(image, section + 2 * (1 + i)), gfid.current[i]) << copy;
            EXPECT_EQ(word(image, section + 2 * (1 + kGfidWords + i)), gfid.original[i]) << copy;
        }
    }
    EXPECT_EQ(gfid.current, gfid.original) << "the factory configuration is the original one";
    // The checksum counts the section.
    std::vector<uint16_t> sr(kShadowRamWords);
    memcpy(sr.data(), image.data(), kShadowRamBytes);
    EXPECT_EQ(sr[kSrChecksum], shadowRamChecksum(sr.data(), kShadowRamWords));
    // A shorter section leaves the original identifier's words clear.
    GfidSection shorter = gfid;
    shorter.length = 20;
    addGfidSection(sr, shorter);
    EXPECT_EQ(sr[kGfidSectionWord], 20);
    EXPECT_EQ(sr[kGfidSectionWord + 1 + kGfidWords], 0);
}

}  // namespace
