// The simulated 100-gigabit adapter's option ROM: the factory chain as an option-ROM reader
// expects it, and the combo version the firmware reports for a pending option ROM.
#include <cstring>

#include "kor_types.h"
#include "model/vexa/vexa_option_rom.h"
#include "test_vexa_nvm_support.h"

namespace {

using namespace hostsim::vexa;
using vexatest::NvmHost;

uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }
uint8_t sum(const std::vector<uint8_t>& b, size_t from, size_t n) {
    uint8_t s = 0;
    for (size_t i = 0; i < n; ++i) {
        s = (uint8_t)(s + b[from + i]);
    }
    return s;
}

TEST(VexaOptionRom, FactoryChainIsPxeThenUefiThenTheCivdRecord) {
    const std::vector<uint8_t> rom = buildFactoryOptionRom(0x159B, 0x01020300);
    struct Image {
        size_t at;
        uint32_t units;
        uint8_t codeType;
        bool last;
    } images[] = {{0, kPxeImageUnits, 0, false}, {kPxeImageUnits * kOromUnit, kUefiImageUnits, 3, true}};
    for (const Image& i : images) {
        SCOPED_TRACE(i.at);
        EXPECT_EQ(u16(rom, i.at), 0xAA55);
        const size_t pcir = i.at + u16(rom, i.at + 24);
        ASSERT_EQ(memcmp(&rom[pcir], "PCIR", 4), 0);
        EXPECT_EQ(u16(rom, pcir + 4), KOR_MAKER_VENDOR_ID);
        EXPECT_EQ(u16(rom, pcir + 6), 0x159B) << "the device id of the adapter";
        EXPECT_EQ(u16(rom, pcir + 16), i.units);
        EXPECT_EQ(rom[pcir + 20], i.codeType);
        EXPECT_EQ((rom[pcir + 21] & 0x80) != 0, i.last);
    }
    // The legacy image sums to 0 and carries its UNDI structure and version.
    EXPECT_EQ(sum(rom, 0, kPxeImageUnits * kOromUnit), 0);
    EXPECT_EQ(memcmp(&rom[u16(rom, 22)], "UNDI", 4), 0);
    const OptionRomVersions v;
    EXPECT_EQ(memcmp(&rom[u16(rom, 30)], v.pxe, 3), 0);
    // The UEFI image: signature, x64 machine, the build as BCD in the code revision.
    const size_t uefi = kPxeImageUnits * kOromUnit;
    EXPECT_EQ(u16(rom, uefi + 4), 0x0EF1);
    EXPECT_EQ(u16(rom, uefi + 10), 0x8664);
    EXPECT_EQ(u16(rom, uefi + u16(rom, uefi + 24) + 18), 0x1721);
    // The CIVD record on the 512-byte step after the chain.
    const size_t civd = (kPxeImageUnits + kUefiImageUnits) * kOromUnit;
    ASSERT_EQ(rom.size(), civd + kCivdRecordBytes);
    EXPECT_EQ(memcmp(&rom[civd], "$CIV", 4), 0);
    EXPECT_EQ(sum(rom, civd, kCivdRecordBytes), 0);
    EXPECT_EQ(rom[civd + 9], strlen("1.515.0"));
    EXPECT_EQ(memcmp(&rom[civd + 10], "1.515.0", 7), 0);
}

TEST(VexaOptionRom, CivdVersionIsFoundOnlyOnA512ByteStep) {
    std::vector<uint8_t> bank(4096, 0xFF);
    auto read = [&](uint32_t at, void* out, uint32_t n) { memcpy(out, &bank[at], n); };
    EXPECT_EQ(findCivdVersion(read, (uint32_t)bank.size()), 0u);
    const std::vector<uint8_t> record = buildCivdRecord(0x02000100, "2.1.0");
    std::copy(record.begin(), record.end(), bank.begin() + 1000);
    EXPECT_EQ(findCivdVersion(read, (uint32_t)bank.size()), 0u);
    std::copy(record.begin(), record.end(), bank.begin() + 1024);
    EXPECT_EQ(findCivdVersion(read, (uint32_t)bank.size()), 0x02000100u);
}

TEST_F(NvmHost, PendingOptionRomReportsTheCivdVersionOfTheNewChain) {
    hostsim::Function& f = fn("0000:a0:00.0");
    ASSERT_EQ(nvmErase(f, kModuleOrom), 0);
    const std::vector<uint8_t> rom = buildFactoryOptionRom(0x1592, 0x02000500);
    for (size_t at = 0; at < rom.size(); at += 4096) {
        const size_t n = std::min<size_t>(4096, rom.size() - at);
        ASSERT_EQ(programNvm(f, kModuleOrom, (uint32_t)at, std::vector<uint8_t>(rom.begin() + at, rom.begin() + at + n),
                             at + n == rom.size() ? 0x01 : 0),
                  0);
    }
    ASSERT_EQ(activate(f, 0x10), 0);
    auto caps = deviceCaps(f);
    ASSERT_EQ(caps.count(75), 1u);
    EXPECT_EQ(caps[75][0], 0x02000500u);
}

}  // namespace
