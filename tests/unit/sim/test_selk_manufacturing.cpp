// The manufacturing data of the simulated 40-gigabit adapter: the secure section and the
// sub-id area the factory writes, which no update command erases or programs.
#include "model/flash_store.h"
#include "model/selk/selk_flash_layout.h"
#include "model/selk/selk_nvm_engine.h"
#include "test_selk_support.h"

namespace {

namespace sk = hostsim::selk;
using sk::Descriptor;
using selktest::command;
using selktest::run;
using selktest::SelkHost;

struct SelkManufacturing : SelkHost {
    uint16_t viewWord(hostsim::Function& f, uint32_t w) { return model(f).ram().state().shadowRam[w]; }
    uint32_t sectionBytes(hostsim::Function& f, uint32_t pointerWord) {
        uint32_t at = 0;
        EXPECT_TRUE(sk::pointerToBytes(viewWord(f, pointerWord), &at));
        return at;
    }
    std::vector<uint8_t> flashBytes(hostsim::Function& f, uint32_t at, uint32_t length) {
        std::vector<uint8_t> b(length);
        EXPECT_TRUE(model(f).flash().read(at, b.data(), length));
        return b;
    }
    uint16_t update(hostsim::Function& f, uint8_t pointer, uint32_t offset, std::vector<uint8_t> data,
                    uint8_t flags = 0) {
        Descriptor d = command(0x0703);
        d.set8(16, flags);
        d.set8(17, pointer);
        d.set16(18, (uint16_t)data.size());
        d.set32(20, offset);
        return run(model(f), d, &data).retval();
    }
    uint16_t erase(hostsim::Function& f, uint8_t pointer) {
        Descriptor d = command(0x0702);
        d.set8(17, pointer);
        d.set16(18, 0xFFFF);
        return run(model(f), d).retval();
    }
};

uint16_t le16(const std::vector<uint8_t>& b, uint32_t word) { return (uint16_t)(b[2 * word] | b[2 * word + 1] << 8); }

// What the factory writes: the header bits, ETrack, part number, the MAC of each PCI function
// by 8 x device + function, management MACs, and the subsystem ids behind 0x5A.
TEST_F(SelkManufacturing, FactoryWritesTheSecureSectionAndSubIds) {
    hostsim::Function& f = fn();
    for (uint16_t word : {(uint16_t)sk::kWordSecureSection, (uint16_t)sk::kWordSubIdArea}) {
        EXPECT_NE(viewWord(f, word) & sk::kPointerSectors, 0) << "in 4 KB units: " << std::hex << word;
    }
    const uint32_t secure = sectionBytes(f, sk::kWordSecureSection);
    EXPECT_EQ(sectionBytes(f, sk::kWordSubIdArea), secure + hostsim::kFlashSector);
    const std::vector<uint8_t> s = flashBytes(f, secure, 128);
    EXPECT_EQ(le16(s, sk::kSecureHeader), 0x1F);
    EXPECT_EQ((uint32_t)le16(s, sk::kSecureEtrack + 1) << 16 | le16(s, sk::kSecureEtrack), sk::kFactoryEtrack);
    std::string pba;
    for (uint32_t i = 0; i < sk::kSecurePbaWords; ++i) {
        pba += (char)(le16(s, sk::kSecurePba + i) >> 8);
        pba += (char)le16(s, sk::kSecurePba + i);
    }
    EXPECT_EQ(pba, sk::kFactoryPartNumber);
    EXPECT_EQ(le16(s, sk::kSecureCount), 0x0204);  // 4 port MACs, 2 management MACs
    // Function 0 and function 1 of device 0: entry n of a function's NVM is its LAN address.
    const char* locations[] = {"0000:5e:00.0", "0000:5e:00.1"};
    for (uint32_t n = 0; n < 2; ++n) {
        hostsim::Function& g = fn(locations[n]);
        const std::vector<uint8_t> own = flashBytes(g, sectionBytes(g, sk::kWordSecureSection), 128);
        std::array<uint8_t, 6> mac{};
        ASSERT_TRUE(sk::parseMacAddress(g.description().macAddress, mac));
        for (uint32_t b = 0; b < 6; ++b) {
            EXPECT_EQ(own[2 * (sk::kSecureMacs + 3 * n) + b], mac[b]) << n;
        }
    }
    // Management MACs start 13 words after the count word and differ from the port MACs.
    EXPECT_NE(le16(s, sk::kSecureMngMacs + 2), le16(s, sk::kSecureMacs + 2));
    const std::vector<uint8_t> sub = flashBytes(f, secure + hostsim::kFlashSector, 64);
    EXPECT_EQ(le16(sub, sk::kSubIdVendorRecord + 2), f.description().subsystemVendorId);
    EXPECT_EQ(le16(sub, sk::kSubIdDeviceRecord + 2), f.description().subsystemId);
    EXPECT_EQ(le16(sub, sk::kSubIdDeviceRecord + 3), 0);

    // `hostsim show` reads it back.
    const nlohmann::json j = model(f).manufacturingReport();
    EXPECT_EQ(j["header"], "0x1F");
    EXPECT_EQ(j["pba"], sk::kFactoryPartNumber);
    EXPECT_EQ(j["macs"][0], f.description().macAddress);
    EXPECT_EQ(j["management_macs"].size(), 2u);
}

// Outside every module and free area, on every layout and chip size.
TEST(SelkManufacturingLayout, LiesOutsideEveryModuleAndFreeArea) {
    struct Case {
        uint16_t deviceId;
        uint32_t macType;
        uint32_t flashSize;
        bool flat;
    } cases[] = {{0x1572, 0x50001, 8u << 20, false}, {0x1572, 0x50001, 2u << 20, false},
                 {0x1583, 0x50001, 4u << 20, false}, {0x15FF, 0x50001, 8u << 20, false},
                 {0x37D0, 0x50003, 8u << 20, false}, {0x374C, 0x50003, 8u << 20, true},
                 {0x374C, 0x50003, 4u << 20, true}};
    for (const Case& c : cases) {
        sk::FactorySpec spec;
        spec.deviceId = c.deviceId;
        spec.macType = c.macType;
        spec.flashSize = c.flashSize;
        spec.flat = c.flat;
        if (c.macType == 0x50003) {
            spec.structureVersion = 0x1004;
        }
        const std::vector<uint16_t> w = sk::buildFactoryShadowRam(spec);
        const uint32_t start = sk::manufacturingOffset(spec);
        const uint32_t end = start + sk::kManufacturingSectors * hostsim::kFlashSector;
        EXPECT_LE(end, c.flashSize);
        uint32_t at = 0;
        ASSERT_TRUE(sk::pointerToBytes(w[sk::kWordSecureSection], &at));
        EXPECT_EQ(at, start);
        for (const sk::ModuleSlot& slot : sk::moduleSlots(spec)) {
            uint32_t offset = 0;
            if (slot.pointerWord >= 0x80 || !sk::pointerToBytes(w[slot.pointerWord], &offset)) {
                continue;
            }
            const uint32_t size = slot.sizeWord != 0 ? (uint32_t)w[slot.sizeWord] * hostsim::kFlashSector : slot.size;
            EXPECT_TRUE(offset + size <= start || offset >= end)
                << std::hex << c.deviceId << " module " << std::dec << (int)slot.id << " at 0x" << std::hex << offset;
        }
    }
}

// Update commands never reach it: words 0x59/0x5A refuse a change (1) and keep their value,
// erasing every free area and staging and swapping a module leave both sectors as they were.
TEST_F(SelkManufacturing, NoUpdateCommandErasesOrProgramsIt) {
    hostsim::Function& f = fn();
    const uint32_t secure = sectionBytes(f, sk::kWordSecureSection);
    const std::vector<uint8_t> before = flashBytes(f, secure, 2 * hostsim::kFlashSector);
    for (uint16_t word : {(uint16_t)sk::kWordSecureSection, (uint16_t)sk::kWordSubIdArea}) {
        const uint16_t value = viewWord(f, word);
        EXPECT_EQ(update(f, 0, 2 * word, {0x00, 0x81}), sk::kRcNotPermitted) << std::hex << word;
        EXPECT_EQ(viewWord(f, word), value);
        // The same value is no change: the write goes through.
        EXPECT_EQ(update(f, 0, 2 * word, {(uint8_t)value, (uint8_t)(value >> 8)}), 0) << std::hex << word;
    }
    // A write around the words that leaves them be is taken.
    std::vector<uint8_t> around(2 * 4);
    memcpy(around.data(), &model(f).ram().state().shadowRam[0x58], around.size());
    around[0] ^= 1;
    EXPECT_EQ(update(f, 0, 2 * 0x58, around, 0x01), 0);
    for (uint8_t fpa : {0x40, 0x42, 0x44, 0x46}) {
        EXPECT_EQ(erase(f, fpa), 0) << std::hex << (int)fpa;
    }
    std::vector<uint8_t> chunk(4096, 0xA5);
    EXPECT_EQ(update(f, 0x0E, 0, chunk), 0);
    EXPECT_EQ(update(f, 0x0E, 4096, chunk, 0x01), 0);  // the last chunk: pointers swap, commit
    EXPECT_EQ(flashBytes(f, secure, 2 * hostsim::kFlashSector), before);
    EXPECT_EQ(sectionBytes(f, sk::kWordSecureSection), secure);
}

}  // namespace
