// The factory image of the simulated 100-gigabit adapter, read back by the rules a reader of
// the flash applies (valid bank, pointer words, CSS headers, PFA TLVs, checksums), and the
// sparse flash file that holds it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "model/vexa/vexa_flash_layout.h"
#include "model/flash_store.h"
#include "support.h"

namespace {

using namespace hostsim::vexa;
using namespace hostsim;

uint16_t word(const std::vector<uint8_t>& image, uint32_t byte) {
    return (uint16_t)(image[byte] | image[byte + 1] << 8);
}
uint32_t dword(const std::vector<uint8_t>& image, uint32_t byte) {
    return word(image, byte) | (uint32_t)word(image, byte + 2) << 16;
}

FactoryImageOptions options(uint32_t macType, uint32_t flashSize = kFlashSize16M) {
    FactoryImageOptions s;
    s.deviceId = 0x1592;
    s.sharedMacType = macType;
    s.mac = {0x00, 0x11, 0x22, 0x33, 0x44, 0xFE};
    s.flashSize = flashSize;
    return s;
}

// A TLV's data word offset in the shadow RAM, walking the PFA as a reader does.
uint32_t tlvData(const std::vector<uint8_t>& image, uint16_t type, uint16_t* length) {
    const uint32_t p = word(image, 2 * kSrPfaPointer);
    const uint32_t l = word(image, 2 * p);
    for (uint32_t i = p + 1; i + 1 < p + l;) {
        const uint16_t n = word(image, 2 * (i + 1));
        if (word(image, 2 * i) == type) {
            *length = n;
            return i + 2;
        }
        i += 2 + n;
    }
    ADD_FAILURE() << "no TLV " << std::hex << type;
    return 0;
}

TEST(VexaFactoryImage, ExactlyOneValidBankPointsAtTwoBanksPerModuleInsideTheFlash) {
    for (uint32_t size : {kFlashSize16M, kFlashSize8M}) {
        const auto image = flattenImage(buildFactoryImage(options(2, size)), size);
        ASSERT_EQ(image.size(), size);
        EXPECT_EQ(word(image, 0) & 0xC0, 0x40) << "bank 0 valid";
        EXPECT_NE(word(image, kShadowRamBank1) & 0xC0, 0x40) << "bank 1 not valid";
        uint32_t end = 2 * kShadowRamBytes;
        for (uint16_t pointer : {kModuleNvm, kModuleOrom, kModuleNetlist}) {
            const uint16_t p = word(image, 2 * pointer);
            const uint32_t bankSize = word(image, 2 * (pointer + 1u)) * 4096u;
            ASSERT_TRUE(p & 0x8000) << pointer;
            const uint32_t first = (p & 0x7FFFu) * 4096;
            EXPECT_GE(first, end) << "modules do not overlap";
            end = first + 2 * bankSize;
            EXPECT_LE(end, size) << pointer;
            EXPECT_GT(bankSize, 0u);
            // The first bank is active and written, the second erased.
            EXPECT_EQ(word(image, 0) & (pointer == kModuleNvm ? 0x20 : pointer == kModuleOrom ? 0x08 : 0x10), 0);
            EXPECT_NE(dword(image, first), 0xFFFFFFFFu) << pointer;
            EXPECT_EQ(dword(image, first + bankSize), 0xFFFFFFFFu) << pointer;
        }
    }
}

TEST(VexaFactoryImage, ShadowRamChecksumFollowsTheRuleAndLeavesTheExcludedAreasOut) {
    const auto image = flattenImage(buildFactoryImage(options(2)), kFlashSize16M);
    const uint32_t vpd = word(image, 2 * kSrVpdPointer);
    const uint32_t alt = word(image, 2 * kSrAltAutoloadPointer);
    ASSERT_NE(vpd, alt);
    uint16_t sum = 0;
    for (uint32_t w = 0; w < kShadowRamWords; ++w) {
        if (w != 0x3F && !(w >= vpd && w < vpd + 512) && !(w >= alt && w < alt + 512)) {
            sum = (uint16_t)(sum + word(image, 2 * w));
        }
    }
    EXPECT_EQ(word(image, 2 * 0x3F), (uint16_t)(0xBABA - sum));
    // Changing a word inside the VPD area keeps the checksum; outside it does not.
    std::vector<uint16_t> words(kShadowRamWords);
    memcpy(words.data(), image.data(), kShadowRamBytes);
    const uint16_t before = shadowRamChecksum(words.data(), kShadowRamWords);
    words[vpd + 5] ^= 0x1234;
    EXPECT_EQ(shadowRamChecksum(words.data(), kShadowRamWords), before);
    words[0x30] ^= 0x1234;
    EXPECT_NE(shadowRamChecksum(words.data(), kShadowRamWords), before);
    // Words that sum to 0 give 0xBABA.
    std::vector<uint16_t> zero(kShadowRamWords, 0);
    EXPECT_EQ(shadowRamChecksum(zero.data(), kShadowRamWords), 0xBABA);
}

TEST(VexaFactoryImage, PfaCarriesDerivedMacsSerialPbaRevisionsAndItsOwnChecksum) {
    const FactoryImageOptions s = options(2);
    const auto image = flattenImage(buildFactoryImage(s), kFlashSize16M);
    struct Table {
        uint16_t type;
        uint32_t entryWords, entries, base;
    } tables[] = {{kTlvPortMacs, 4, 21, 0}, {kTlvManagementMacs, 3, 32, 0x100}, {kTlvHlpMacs, 3, 60, 0x200}};
    for (const Table& t : tables) {
        uint16_t length = 0;
        const uint32_t data = tlvData(image, t.type, &length);
        ASSERT_EQ(length, t.entryWords * t.entries) << std::hex << t.type;
        for (uint32_t index : {0u, t.entries - 1}) {
            const auto want = derivedMac(s.mac, t.base + index);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(word(image, 2 * (data + index * t.entryWords + k)), want[2 * k] | want[2 * k + 1] << 8)
                    << std::hex << t.type << " index " << index;
            }
        }
    }
    // Port 0 is the function's own address; the carry runs across bytes.
    EXPECT_EQ(derivedMac(s.mac, 0), s.mac);
    EXPECT_EQ(derivedMac(s.mac, 2), (std::array<uint8_t, 6>{0x00, 0x11, 0x22, 0x33, 0x45, 0x00}));
    // The serial MAC is kept last byte first.
    uint16_t length = 0;
    const uint32_t serial = tlvData(image, kTlvSerialMac, &length);
    const auto sm = derivedMac(s.mac, 0x300);
    EXPECT_EQ(word(image, 2 * serial), sm[5] | sm[4] << 8);
    EXPECT_EQ(word(image, 2 * (serial + 2)), sm[1] | sm[0] << 8);
    // PBA: section size at the first data word, then the text high byte first.
    const uint32_t pba = tlvData(image, kTlvPba, &length);
    const uint16_t sectionSize = word(image, 2 * pba);
    ASSERT_LE(sectionSize, length);
    std::string text;
    for (uint32_t i = 1; i < sectionSize; ++i) {
        const uint16_t w = word(image, 2 * (pba + i));
        text += (char)(w >> 8);
        text += (char)(w & 0xFF);
    }
    EXPECT_EQ(text, s.pba);
    // Minimum security revisions: both valid, equal to the modules' revisions.
    const uint32_t minSrev = tlvData(image, kTlvMinSrev, &length);
    ASSERT_EQ(length, 5);
    EXPECT_EQ(word(image, 2 * minSrev), 3);
    EXPECT_EQ(word(image, 2 * (minSrev + 1)), s.versions.nvmSrev);
    const uint32_t netlistSrev = tlvData(image, kTlvNetlistMinSrev, &length);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(word(image, 2 * netlistSrev), 1);
    // The image checksum TLV: 0xBABA minus the other PFA words.
    const uint32_t p = word(image, 2 * kSrPfaPointer);
    const uint32_t l = word(image, 2 * p);
    const uint32_t sumAt = tlvData(image, kTlvImageChecksum, &length);
    uint16_t sum = 0;
    for (uint32_t w = p; w < p + l; ++w) {
        if (w != sumAt) {
            sum = (uint16_t)(sum + word(image, 2 * w));
        }
    }
    EXPECT_EQ(word(image, 2 * sumAt), (uint16_t)(0xBABA - sum));
    // The other TLVs a reader looks for are there.
    for (uint16_t type : {kTlvLinkOverride, kTlvFwLogDefaults, kTlvLldpAgent}) {
        tlvData(image, type, &length);
    }
}

TEST(VexaFactoryImage, CssHeaderBySharedMacTypeStartsNvmAndEndsTheOthers) {
    struct Case {
        uint32_t macType, size, blankId;
        bool key;
    } cases[] = {{6, 916, 900, true}, {3, 1684, 1668, false}, {2, 660, 644, true}, {1, 660, 644, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macType);
        const FactoryImageOptions s = options(c.macType);
        const auto image = flattenImage(buildFactoryImage(s), kFlashSize16M);
        EXPECT_EQ(cssLayout(c.macType).size, c.size);
        for (const ModuleGeometry& m : kFactoryModules) {
            const uint32_t header = m.pointerWord == kModuleNvm ? m.firstBank : m.firstBank + m.bankSize - c.size;
            EXPECT_EQ(dword(image, header + 40), 1u) << "security revision of " << m.pointerWord;
            EXPECT_EQ(word(image, header + c.blankId), s.deviceId);
            if (m.pointerWord == kModuleNetlist) {
                EXPECT_EQ(dword(image, header + 60), 8u);
            }
            EXPECT_EQ(image[header + 128] != 0, c.key);
        }
        // The NVM header length words give the header; the shadow-RAM copy follows it on
        // the next 32-word boundary and carries the versions.
        const ModuleGeometry& nvm = kFactoryModules[0];
        const uint32_t lengthWords =
            2 * (word(image, nvm.firstBank + 4) | (uint32_t)word(image, nvm.firstBank + 6) << 16) + 8;
        EXPECT_EQ(lengthWords * 2, c.size);
        const uint32_t copy = nvm.firstBank + (lengthWords + 31) / 32 * 64;
        EXPECT_EQ(copy, nvm.firstBank + nvmModuleWordsBeforeCopy(c.macType) * 2);
        EXPECT_EQ(word(image, copy + 2 * 0x18), s.versions.nvmVersion);
        EXPECT_EQ(word(image, copy + 2 * 0x2D), s.versions.etrack & 0xFFFF);
    }
}

TEST(VexaFactoryImage, OptionRomNetlistAndFactorySettings) {
    const FactoryImageOptions s = options(2);
    const auto image = flattenImage(buildFactoryImage(s), kFlashSize16M);
    const ModuleGeometry& orom = kFactoryModules[1];
    // The bank starts with the option-ROM chain; its CIVD record follows on a 512-byte step.
    EXPECT_EQ(word(image, orom.firstBank), 0xAA55);
    uint32_t civd = orom.firstBank;
    while (civd < orom.firstBank + orom.bankSize && memcmp(&image[civd], "$CIV", 4) != 0) {
        civd += 512;
    }
    ASSERT_LT(civd, orom.firstBank + orom.bankSize) << "no CIVD record in the option-ROM bank";
    uint8_t sum = 0;
    for (uint32_t i = 0; i < 74; ++i) {
        sum = (uint8_t)(sum + image[civd + i]);
    }
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(dword(image, civd + 5), s.versions.oromVersion);
    const ModuleGeometry& netlist = kFactoryModules[2];
    EXPECT_EQ(word(image, netlist.firstBank), 0x011B);
    EXPECT_GE(word(image, netlist.firstBank + 4), 48);
    EXPECT_EQ(dword(image, netlist.firstBank + 12 + 4), s.versions.netlistVersion[0]);
    // Factory settings: pointer in 4 KB units, size in 4 KB units, a PFA 16 words in.
    const uint16_t f = word(image, 2 * 0x61);
    ASSERT_TRUE(f & 0x8000);
    const uint32_t area = (f & 0x7FFFu) * 4096;
    EXPECT_EQ(area, kFactorySettingsArea);
    EXPECT_EQ(word(image, 2 * 0x62) & 0xFFF, kFactorySettingsBytes / 4096);
    EXPECT_EQ(word(image, area + 2 * 17), kTlvNetlistMinSrev);
    EXPECT_EQ(word(image, area + 2 * 18), 3);
}

TEST(VexaFactoryImage, PartsWithoutOptionRomHaveNoPointerAndNoBank) {
    FactoryImageOptions s = options(1);
    s.optionRom = false;
    const auto image = flattenImage(buildFactoryImage(s), kFlashSize16M);
    EXPECT_EQ(word(image, 2 * kModuleOrom), 0);
    EXPECT_EQ(word(image, 2 * (kModuleOrom + 1u)), 0);
    EXPECT_EQ(dword(image, kFactoryModules[1].firstBank), 0xFFFFFFFFu);
    EXPECT_NE(word(image, 2 * kModuleNetlist), 0) << "the others stay";
}

TEST(VexaFactoryImage, BlankModulesStayErased) {
    FactoryImageOptions s = options(2);
    s.blankModules = 0x4000 | 0x2000;
    const auto image = flattenImage(buildFactoryImage(s), kFlashSize16M);
    EXPECT_EQ(dword(image, kFactoryModules[0].firstBank), 0xFFFFFFFFu);
    EXPECT_NE(dword(image, kFactoryModules[1].firstBank), 0xFFFFFFFFu);
    EXPECT_EQ(dword(image, kFactoryModules[2].firstBank), 0xFFFFFFFFu);
}

TEST(VexaFactoryImage, PfaLookupRefusesTlvsRunningPastThePfa) {
    std::vector<uint16_t> w(0x200, 0);
    w[kSrPfaPointer] = 0x100;
    w[0x100] = 4;  // the length counts itself: one TLV of one word fits
    w[0x101] = 0x10F;
    w[0x102] = 1;
    uint32_t at = 0;
    uint16_t length = 0;
    ASSERT_TRUE(findPfaTlv(w.data(), (uint32_t)w.size(), 0x10F, &at, &length));
    EXPECT_EQ(at, 0x102u);
    EXPECT_EQ(length, 1);
    w[0x100] = 3;
    EXPECT_FALSE(findPfaTlv(w.data(), (uint32_t)w.size(), 0x10F, &at, &length));
    w[0x100] = 0x7000;  // past the shadow RAM
    EXPECT_FALSE(findPfaTlv(w.data(), (uint32_t)w.size(), 0x10F, &at, &length));
    w[kSrPfaPointer] = 0x7FFF;  // not set
    EXPECT_FALSE(findPfaTlv(w.data(), (uint32_t)w.size(), 0x10F, &at, &length));
}

TEST(VexaFlashStore, SparseErasedChipProgramsOnlyClearBitsAndPersists) {
    lumora_test::TempDir tmp;
    const std::string path = tmp.str() + "/memory/flash.bin";
    {
        FlashStore chip(path, kFlashSize16M);
        EXPECT_TRUE(chip.madeNow());
        EXPECT_EQ(chip.size(), kFlashSize16M);
        EXPECT_TRUE(chip.erased(kFlashSize16M - 4096, 4096));
        const uint8_t a[2] = {0xF0, 0x3C};
        ASSERT_TRUE(chip.program(0x123456, a, 2));
        const uint8_t b[2] = {0x0F, 0xFF};
        ASSERT_TRUE(chip.program(0x123456, b, 2));
        uint8_t got[2] = {};
        ASSERT_TRUE(chip.read(0x123456, got, 2));
        EXPECT_EQ(got[0], 0x00);  // 0xF0 & 0x0F
        EXPECT_EQ(got[1], 0x3C);
        EXPECT_FALSE(chip.read(kFlashSize16M - 1, got, 2));
        EXPECT_FALSE(chip.program(kFlashSize16M, a, 1));
    }
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, (off_t)kFlashSize16M);
    EXPECT_LT((uint64_t)st.st_blocks * 512, 1u << 20) << "the erased chip takes no room";
    FlashStore again(path, kFlashSize8M);  // a present chip keeps its size and bytes
    EXPECT_FALSE(again.madeNow());
    EXPECT_EQ(again.size(), kFlashSize16M);
    uint8_t got[2] = {};
    ASSERT_TRUE(again.read(0x123456, got, 2));
    EXPECT_EQ(got[1], 0x3C);
    ASSERT_TRUE(again.erase(0x123000, 0x1000));
    EXPECT_TRUE(again.erased(0x123000, 0x1000));
    ASSERT_TRUE(again.replace(0x10, "\x12\x34", 2));
    ASSERT_TRUE(again.read(0x10, got, 2));
    EXPECT_EQ(got[0], 0x12);
}

// A store read over its mapping and one read through the file see each other's changes at once
// (another process holds the second), and a program longer than a page clears bits across it.
TEST(VexaFlashStore, AMappedStoreAndTheFileAgreeAtOnce) {
    lumora_test::TempDir tmp;
    const std::string path = tmp.str() + "/memory/flash.bin";
    FlashStore mapped(path, kFlashSize8M);
    mapped.mapShared();
    FlashStore plain(path, kFlashSize8M);
    std::vector<uint8_t> data(600);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = (uint8_t)(0xF0 | (i & 0x0F));
    }
    ASSERT_TRUE(mapped.program(0x1F0, data.data(), (uint32_t)data.size()));
    std::vector<uint8_t> got(data.size());
    ASSERT_TRUE(plain.read(0x1F0, got.data(), (uint32_t)got.size()));
    EXPECT_TRUE(got == data);
    const std::vector<uint8_t> second(data.size(), 0x3F);
    ASSERT_TRUE(plain.program(0x1F0, second.data(), (uint32_t)second.size()));
    ASSERT_TRUE(mapped.read(0x1F0, got.data(), (uint32_t)got.size()));
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], (uint8_t)(data[i] & 0x3F)) << "byte " << i;
    }
    ASSERT_TRUE(plain.erase(0, 0x1000));
    EXPECT_TRUE(mapped.erased(0, 0x1000));
    const std::vector<uint8_t> blank(0x10000, 0xFF);
    ASSERT_TRUE(mapped.program(0x100000, blank.data(), (uint32_t)blank.size()));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_LT((uint64_t)st.st_blocks * 512, 0x10000u) << "erased bytes programmed again stay holes";
}

// A mapped store programs a short run straight into the mapping: a run of 0xFF leaves a hole a
// hole, and a run into a page another store of the file erased (its blocks freed) reaches the
// file with the erased bytes beside it still erased.
TEST(VexaFlashStore, AMappedProgramAfterAnotherStoresEraseLandsInTheFile) {
    lumora_test::TempDir tmp;
    const std::string path = tmp.str() + "/memory/flash.bin";
    FlashStore mapped(path, kFlashSize8M), other(path, kFlashSize8M);  // two models of one chip
    for (FlashStore* store : {&mapped, &other}) {
        store->mapShared();
    }
    auto allocated = [&path] {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        return (uint64_t)st.st_blocks * 512;
    };
    const std::vector<uint8_t> blank(kFlashSector, 0xFF);
    ASSERT_TRUE(mapped.program(0x20000, blank.data(), kFlashSector));
    EXPECT_EQ(allocated(), 0u) << "0xFF programmed into a hole allocates nothing";
    const uint8_t first[3] = {0x12, 0x34, 0x56};
    ASSERT_TRUE(mapped.program(0x20001, first, 3));
    ASSERT_TRUE(other.erase(0x20000, kFlashSector));
    EXPECT_TRUE(mapped.erased(0x20000, kFlashSector));
    EXPECT_EQ(allocated(), 0u) << "the erase freed the page";
    const uint8_t second[2] = {0xA5, 0x5A};
    ASSERT_TRUE(mapped.program(0x20FFF, second, 2));  // the erased page's last byte and the next page
    FlashStore plain(path, kFlashSize8M);  // unmapped: reads the file itself
    uint8_t got[4] = {};
    ASSERT_TRUE(plain.read(0x20000, got, 4));
    EXPECT_EQ(got[1], 0xFF) << "erased bytes stay erased";
    ASSERT_TRUE(plain.read(0x20FFF, got, 2));
    EXPECT_EQ(got[0], 0xA5);
    EXPECT_EQ(got[1], 0x5A);
}

// Resident KiB of this process's mappings of `path` (/proc/self/smaps).
uint64_t residentKib(const std::string& path) {
    std::ifstream smaps("/proc/self/smaps");
    uint64_t kib = 0;
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.size() > path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) {
            inside = true;
        } else if (line.rfind("Rss:", 0) == 0) {
            if (inside) {
                kib += std::stoull(line.substr(4));
            }
            inside = false;
        }
    }
    return kib;
}

// A mapped chip that another one takes over from after a long stint leaves the process's
// memory, its programmed bytes kept in the file and read back alike; a short stint keeps it.
TEST(VexaFlashStore, AChipLeftForAnotherLeavesTheProcessWithItsBytesKept) {
    lumora_test::TempDir tmp;
    const std::string first = tmp.str() + "/a/flash.bin";
    const std::string second = tmp.str() + "/b/flash.bin";
    FlashStore a(first, kFlashSize8M), b(second, kFlashSize8M);
    for (FlashStore* store : {&a, &b}) {
        store->mapShared();
    }
    std::vector<uint8_t> bytes(64);
    for (uint32_t page = 0; page < 64; ++page) {  // 64 pages touched, each with a programmed byte
        bytes[page] = (uint8_t)(0x11 * (page % 15));
        ASSERT_TRUE(a.program(page * 4096 + 7, &bytes[page], 1));
    }
    uint8_t got = 0;
    for (int i = 0; i < 1100; ++i) {
        ASSERT_TRUE(a.read((uint32_t)i * 8, &got, 1));
    }
    ASSERT_GE(residentKib(first), 64u * 4);
    ASSERT_TRUE(b.read(0, &got, 1));  // takes over after a long stint
    EXPECT_EQ(residentKib(first), 0u) << "the chip left behind holds no pages in the process";
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(b.read((uint32_t)i, &got, 1));
    }
    ASSERT_TRUE(a.read(0, &got, 1));  // back after a short stint of the other
    EXPECT_GT(residentKib(second), 0u) << "a short stint keeps its pages";
    // One read of many bytes is a stint as long as the dword reads of those bytes.
    std::vector<uint8_t> block(4096);
    ASSERT_TRUE(b.read(8192, block.data(), (uint32_t)block.size()));
    ASSERT_GT(residentKib(second), 0u);
    ASSERT_TRUE(a.read(0, &got, 1));
    EXPECT_EQ(residentKib(second), 0u) << "a 4 KB read is a long stint";
    ASSERT_TRUE(b.read(0, block.data(), 1000));  // a read of 250 dwords is not
    ASSERT_TRUE(a.read(0, &got, 1));
    EXPECT_GT(residentKib(second), 0u) << "a read of 1000 bytes is a short stint";
    FlashStore plain(first, kFlashSize8M);
    for (uint32_t page = 0; page < 64; ++page) {
        for (const FlashStore* store : {(const FlashStore*)&a, (const FlashStore*)&plain}) {
            ASSERT_TRUE(store->read(page * 4096 + 7, &got, 1));
            ASSERT_EQ(got, bytes[page]) << "page " << page << (store == &a ? " (mapping)" : " (file)");
        }
    }
}

// Programs and reads of every length and alignment keep to the chip's rule against a plain
// copy of it (each byte old & new), over a sector edge, programmed and read through the file
// and the mapping; a program whose only change is its last byte is kept.
TEST(VexaFlashStore, ProgramsAndReadsOfAnyLengthAndAlignmentMatchTheRule) {
    lumora_test::TempDir tmp;
    const std::string path = tmp.str() + "/memory/flash.bin";
    FlashStore chip(path, kFlashSize8M);
    FlashStore mapped(path, kFlashSize8M);
    mapped.mapShared();
    constexpr uint32_t kBase = 3 * kFlashSector - 40;  // the runs cross the sector edge
    std::vector<uint8_t> reference(2 * kFlashSector, 0xFF);
    uint32_t seed = 12345;
    auto next = [&seed] { return (uint8_t)((seed = seed * 1103515245u + 12345u) >> 16); };
    struct Run {
        uint32_t at;
        uint32_t length;
    };
    const Run runs[] = {{0, 1}, {1, 3}, {3, 4}, {5, 7}, {9, 8}, {17, 13}, {31, 64}, {37, 4121}, {2, 4096}, {40, 1}};
    for (const Run& run : runs) {
        std::vector<uint8_t> data(run.length);
        for (uint8_t& b : data) {
            b = next();
        }
        // In turn through the file and straight into the mapping (the pins' short programs).
        FlashStore& through = (&run - runs) % 2 == 0 ? chip : mapped;
        ASSERT_TRUE(through.program(kBase + run.at, data.data(), run.length)) << run.at;
        for (uint32_t i = 0; i < run.length; ++i) {
            reference[run.at + i] &= data[i];
        }
    }
    std::vector<uint8_t> tail(45, 0xFF);
    tail.back() = 0x00;  // the one change, the run's last byte
    ASSERT_TRUE(chip.program(kBase + 100, tail.data(), (uint32_t)tail.size()));
    reference[100 + tail.size() - 1] = 0x00;
    for (const FlashStore* store : {(const FlashStore*)&chip, (const FlashStore*)&mapped}) {
        for (uint32_t length : {1u, 4u, 5u, 8u, 11u, 4200u}) {
            for (uint32_t at : {0u, 1u, 3u, 39u, 40u, 41u, 133u}) {
                std::vector<uint8_t> got(length);
                ASSERT_TRUE(store->read(kBase + at, got.data(), length));
                ASSERT_TRUE(std::equal(got.begin(), got.end(), reference.begin() + at))
                    << "read of " << length << " at +" << at << (store == &chip ? " (file)" : " (mapping)");
            }
        }
    }
}

}  // namespace
