// The simulated 40-gigabit adapter through its registers, its configuration space and the
// configuration window.
#include <sys/stat.h>

#include "model/selk/selk_flash_layout.h"
#include "model/flash_store.h"
#include "test_selk_support.h"

namespace {

using selktest::SelkHost;

TEST(SelkIdentity, DeviceIdsMapToMacTypes) {
    struct Case {
        uint16_t id;
        uint32_t shared, macType;
    } cases[] = {
        {0x1572, 1, 0x50001}, {0x1580, 1, 0x50001}, {0x158B, 1, 0x50001}, {0xFAFA, 1, 0x50001},
        {0x1571, 2, 0x50064}, {0x37CE, 3, 0x50003}, {0x37D3, 3, 0x50003}, {0xF0A2, 3, 0x50003},
        {0x37CD, 4, 0x50064}, {0xF0A4, 4, 0x50064}, {0x1579, 5, 0},       {0x37CB, 5, 0},
    };
    for (const Case& c : cases) {
        const auto d = hostsim::selk::identifyDevice(c.id);
        EXPECT_EQ(d.sharedMacType, c.shared) << std::hex << c.id;
        EXPECT_EQ(d.macType, c.macType) << std::hex << c.id;
    }
    EXPECT_TRUE(hostsim::selk::identifyDevice(0xF0A3).slowPlatform);
    EXPECT_FALSE(hostsim::selk::identifyDevice(0x1572).slowPlatform);
}

TEST_F(SelkHost, DefaultPresetFunctionHasTheFamilyBarsAndModel) {
    hostsim::Function& f = fn();
    EXPECT_EQ(f.description().bar0Size, 0x400000u);
    EXPECT_NE(dynamic_cast<hostsim::selk::SelkModel*>(&f.model()), nullptr);
    const uint64_t bar0 = (uint64_t)f.readConfig32(0x14) << 32 | (f.readConfig32(0x10) & ~0xFu);
    const uint64_t msix = (uint64_t)f.readConfig32(0x20) << 32 | (f.readConfig32(0x1C) & ~0xFu);
    EXPECT_EQ(bar0, f.description().bar0Address);
    EXPECT_EQ(msix, bar0 + 0x400000u);  // the MSI-X table BAR follows BAR0
    uint32_t v = 0;
    EXPECT_TRUE(f.readRegister(0x3FFFFC, &v));
    EXPECT_FALSE(f.readRegister(0x400000, &v));
    // Sizing: written all ones, each BAR reads back its size mask; the address is restored.
    struct Bar {
        uint32_t offset, size;
    } bars[] = {{0x10, 0x400000}, {0x1C, 0x8000}};
    for (const Bar& b : bars) {
        const uint32_t low = f.readConfig32(b.offset);
        ASSERT_TRUE(f.writeConfig32(b.offset, 0xFFFFFFFF));
        EXPECT_EQ(f.readConfig32(b.offset), ~(b.size - 1) | (low & 0xF)) << std::hex << b.offset;
        ASSERT_TRUE(f.writeConfig32(b.offset, low));
        EXPECT_EQ(f.readConfig32(b.offset), low);
    }
}

TEST_F(SelkHost, RegistersOfTheBringUpPath) {
    struct Case {
        const char* location;
        uint32_t offset, mask, value;
    } cases[] = {
        {"0000:5e:00.0", 0x9C000, 0xFF, 0},  // PF number
        {"0000:5e:00.1", 0x9C000, 0xFF, 1},
        {"0000:5e:00.1", 0x1C0480 + 4, 0x3, 1},  // port of PF 1
        {"0000:5e:00.0", 0x1C0AB4, 0x1F, 2},     // two PFs on the adapter
        {"0000:60:00.0", 0x1C0AB4, 0x1F, 1},
        {"0000:5e:00.1", 0x1C0400, 0xFFFFFFFF, 0x807F0040},  // queues 64-127, valid
        {"0000:5e:00.0", 0xB8120, 1, 0},                     // ports 0 and 1 enabled
        {"0000:5e:00.0", 0xB8124, 1, 0},
        {"0000:5e:00.0", 0xB8128, 1, 1},                      // ports 2 and 3 disabled
        {"0000:5e:00.0", 0x1E2140, 0xFFFF0000, 9732u << 16},  // largest frame with CRC
        {"0000:5e:00.0", 0xB6100, 0xE0, 6u << 5},             // shadow RAM 512 << 6 words
        {"0000:5e:00.0", 0xB6108, 0x40, 0x40},                // flash in normal mode
        {"0000:5e:00.0", 0xB6104, 0xFFFF, 0xBB20},            // JEDEC id, bytes swapped
        {"0000:5e:00.0", 0xB6008, 0x18, 0x18},                // firmware loaded
        {"0000:5e:00.0", 0xB8188, 0x3, 0},                    // no reset running
        {"0000:5e:00.0", 0xBE4A8, 0x10, 0},
        {"0000:5e:00.0", 0x83048, 0xFF0000, 0},  // normal firmware mode
    };
    for (const Case& c : cases) {
        hostsim::Function& f = fn(c.location);
        EXPECT_EQ(rd(f, c.offset) & c.mask, c.value) << c.location << " " << std::hex << c.offset;
    }
    hostsim::Function& f = fn();
    setFault(f, "qalloc_invalid", 1);
    setFault(f, "fw_recovery", 49);
    EXPECT_EQ(rd(f, 0x1C0400) & 0x80000000u, 0u);
    EXPECT_EQ(rd(f, 0x83048) >> 16 & 0xFF, 49u);
    // A plain register keeps what was written; the device's own ones do not take writes.
    wr(f, 0x9C4F8, 0x3);
    EXPECT_EQ(rd(f, 0x9C4F8), 3u);
    wr(f, 0x1C0AB4, 7);
    EXPECT_EQ(rd(f, 0x1C0AB4), 2u);
    setFault(f, "register_fail", 1);
    uint32_t v = 0;
    EXPECT_FALSE(f.readRegister(0x9C000, &v));
}

TEST_F(SelkHost, ConfigurationWindowReachesTheSameRegisters) {
    hostsim::Function& f = fn("0000:5e:00.1");
    auto windowRead = [&](uint32_t offset) {
        EXPECT_TRUE(f.writeConfig32(0x98, offset | 0x80000000u));
        const uint32_t v = f.readConfig32(0x9C);
        EXPECT_TRUE(f.writeConfig32(0x98, offset));
        return v;
    };
    EXPECT_EQ(windowRead(0x1C0AB4) & 0x1F, 2u);
    EXPECT_EQ(windowRead(0x9C000), 1u);
    // A write through the window lands in the register file.
    ASSERT_TRUE(f.writeConfig32(0x98, 0x9C4F8 | 0x80000000u));
    ASSERT_TRUE(f.writeConfig32(0x9C, 0x5));
    EXPECT_EQ(rd(f, 0x9C4F8), 5u);
    EXPECT_EQ(f.readConfig32(0x98), 0x9C4F8 | 0x80000000u);
    // Without the enable bit, or with a dead window, the data dword reads all ones.
    ASSERT_TRUE(f.writeConfig32(0x98, 0x9C000));
    EXPECT_EQ(f.readConfig32(0x9C), 0xFFFFFFFFu);
    setFault(f, "csr_window_dead", 1);
    EXPECT_EQ(windowRead(0x1C0AB4), 0xFFFFFFFFu);
    // The window is not a configuration-space byte that anyone else sees.
    setFault(f, "csr_window_dead", 0);
    uint8_t header[0xA0] = {};
    ASSERT_TRUE(f.readConfig(0, header, sizeof(header)));
    EXPECT_EQ(header[0x9C] | header[0x9D] << 8, 0xFFFF);  // enable clear: all ones
}

TEST_F(SelkHost, UnmappedBarHidesBar0AddressButKeepsItsType) {
    hostsim::Function& f = fn();
    const uint32_t low = f.readConfig32(0x10);
    ASSERT_NE(low & ~0xFu, 0u);
    setFault(f, "bar_unmapped", 1);
    EXPECT_EQ(f.readConfig32(0x10), low & 0xFu);
    EXPECT_EQ(f.readConfig32(0x14), 0u);
    uint8_t bars[8] = {};
    ASSERT_TRUE(f.readConfig(0x10, bars, sizeof(bars)));
    EXPECT_EQ(bars[0], low & 0xF);
}

TEST_F(SelkHost, DeviceTimerRunsOnVirtualTimeAndWraps) {
    hostsim::Function& f = fn();
    // Held, the host's clock moves only by what is advanced, so the timer's steps are exact.
    hostsim::VirtualClock(host.dir).hold(true);
    const uint32_t t0 = rd(f, 0x881BC);
    advanceMs(5);
    const uint32_t t1 = rd(f, 0x881BC);
    EXPECT_EQ(t1 - t0, 5000u);
    // 2^32 microseconds later the 32-bit timer stands where it stood: 4294967000 us is 296 short.
    advanceMs(4294967);
    EXPECT_EQ(rd(f, 0x881BC) - t1, (uint32_t)-296);
}

TEST_F(SelkHost, ShadowRamControlReadsTheFactoryWords) {
    namespace sk = hostsim::selk;
    hostsim::Function& f = fn();
    auto srctl = [&](uint32_t word) {
        EXPECT_TRUE(rd(f, 0xB6110) & 0x80000000u);  // done before the read starts
        wr(f, 0xB6110, word << 14 | 0x40000000u);
        EXPECT_TRUE(rd(f, 0xB6110) & 0x80000000u);
        return (uint16_t)(rd(f, 0xB6114) >> 16);
    };
    EXPECT_EQ(srctl(sk::kWordNvmVersion), sk::kFactoryNvmVersion);
    EXPECT_EQ((uint32_t)srctl(sk::kWordEtrackHigh) << 16 | srctl(sk::kWordEtrackLow), sk::kFactoryEtrack);
    const uint16_t boot = srctl(sk::kWordBootConfigPointer);
    EXPECT_EQ((uint32_t)srctl(boot + sk::kBootConfigOemHigh) << 16 | srctl(boot + sk::kBootConfigOemLow),
              sk::kFactoryOemVersion);
    EXPECT_EQ(srctl(sk::kWordPbaFlag), sk::kPbaPresent);
    // The part-number block: length word, then the text high byte first.
    const uint16_t pba = srctl(sk::kWordPbaPointer);
    const uint16_t words = srctl(pba);
    std::string text;
    for (uint16_t i = 1; i < words; ++i) {
        const uint16_t w = srctl(pba + i);
        text += (char)(w >> 8);
        if ((w & 0xFF) != 0) {
            text += (char)(w & 0xFF);
        }
    }
    EXPECT_EQ(text, sk::kFactoryPartNumber);
}

TEST(SelkFlashLayout, FactoryShadowRamHasAValidChecksumAndBank) {
    namespace sk = hostsim::selk;
    std::vector<uint16_t> w = sk::buildFactoryShadowRam();
    ASSERT_EQ(w.size(), sk::kShadowRamWords);
    EXPECT_EQ(w[sk::kWordControl] & sk::kBankValidMask, sk::kBankValid);
    EXPECT_EQ(w[sk::kWordChecksum], sk::shadowRamChecksum(w));
    // The sum over the counted words and the checksum is 0xBABA; the two 512-word areas
    // and the checksum word itself do not count.
    uint16_t sum = 0;
    for (uint32_t i = 0; i < w.size(); ++i) {
        const bool skipped = (i >= sk::kFactoryVpdBlock && i < sk::kFactoryVpdBlock + 512u) ||
                             (i >= sk::kFactoryAltAutoloadBlock && i < sk::kFactoryAltAutoloadBlock + 512u);
        if (!skipped) {
            sum = (uint16_t)(sum + w[i]);
        }
    }
    EXPECT_EQ(sum, 0xBABA);
    const uint16_t before = sk::shadowRamChecksum(w);
    w[sk::kFactoryVpdBlock + 3] ^= 0x1234;
    EXPECT_EQ(sk::shadowRamChecksum(w), before);
    w[sk::kWordNvmVersion] ^= 1;
    EXPECT_NE(sk::shadowRamChecksum(w), before);
}

TEST_F(SelkHost, FlashIsAnEightMegabyteSparseChip) {
    hostsim::Function& f = fn();
    EXPECT_EQ(model(f).flash().size(), 8u << 20);
    struct stat st {};
    ASSERT_EQ(stat((f.folder() + "/memory/flash.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 8 << 20);
    EXPECT_LT((uint64_t)st.st_blocks * 512, 1u << 20);  // only the shadow RAM takes space
    uint8_t b[2] = {};
    ASSERT_TRUE(model(f).flash().read(0, b, 2));
    EXPECT_EQ(b[0] & 0xC0, 0x40);
}

}  // namespace
