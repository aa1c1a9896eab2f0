// Writers that drive the SPI flash controller of a simulated 100-gigabit adapter with a blank
// flash: a whole image written and read back from the chip, the device's MAC addresses kept
// when the flash already holds an image, a MAC address written into the sectors it touches,
// and an SPI error at every transfer of a write, after which the write either says it failed
// or the chip holds exactly what was asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "kor_ops_logic.h"
#include "model/function.h"
#include "model/vexa/vexa_flash_layout.h"
#include "model/flash_store.h"
#include "model/vexa/vexa_identity.h"
#include "private/vexa_i_flash_banks.h"
#include "private/vexa_i_nvm.h"
#include "private/vexa_i_spi_flash.h"
#include "shared/vexa_registers.h"
#include "fault_sweep.h"
#include "test_vexa_bringup_fixture.h"

namespace {

namespace sim = hostsim::vexa;
using namespace vexatest;

constexpr uint8_t kBus = 0xAF;
constexpr uint16_t kDeviceId = 0x1592;
constexpr uint32_t kChip = 8u << 20;
constexpr uint32_t kSpiCommandRead = 0x11000;
constexpr uint32_t kSpiCommandWrite = 0x21000;
constexpr uint32_t kSpiCommandErase = 0x41000;
constexpr uint32_t kNoPreserve = 0x200;
constexpr uint32_t kMacPort = 4;  // port/PF/LAN addresses, four words an entry in TLV 0x10F

// The controller transfers the module starts, by kind, seen between the module and the
// simulated adapter; `failAt` makes the sim's own SPI error knob fire at that transfer
// (`failCount` transfers in a row from there: 1 is taken by a retry, 4 by every try).
struct TransferSpy {
    KOR_SLOT_WriteMacRegister32 forward = nullptr;
    uint32_t command = 0;
    uint32_t reads = 0, writes = 0, erases = 0, total = 0;
    uint32_t failAt = 0;
    int64_t failCount = 0;
    std::function<void(int64_t)> arm;
    void Reset() { reads = writes = erases = total = 0; }
};
TransferSpy* g_spy = nullptr;

KOR_STATUS SpyWrite(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    if (offset == VEXA_REG_SPI_COMMAND) {
        g_spy->command = value;
    }
    if (offset == VEXA_REG_SPI_CONTROL && (value & 0x80000003u) == 0x80000003u) {
        ++g_spy->total;
        g_spy->reads += g_spy->command == kSpiCommandRead;
        g_spy->writes += g_spy->command == kSpiCommandWrite;
        g_spy->erases += g_spy->command == kSpiCommandErase;
        if (g_spy->failAt != 0 && g_spy->total == g_spy->failAt) {
            g_spy->arm(g_spy->failCount);
        }
    }
    return g_spy->forward(handle, offset, value);
}

std::vector<uint8_t> gProgress;
void Progress(uint8_t percent) { gProgress.push_back(percent); }

sim::FactoryImageOptions Options(uint8_t lastMacByte) {
    sim::FactoryImageOptions o;
    o.deviceId = kDeviceId;
    o.sharedMacType = sim::identifyDevice(kDeviceId).sharedMacType;
    o.mac = {0x00, 0x1e, 0x6c, 0x00, 0x00, lastMacByte};
    o.flashSize = kChip;
    return o;
}

std::vector<uint8_t> FactoryImage(uint8_t lastMacByte) {
    return sim::flattenImage(sim::buildFactoryImage(Options(lastMacByte)), kChip);
}

void PutWord(std::vector<uint8_t>& image, uint32_t byte, uint16_t value) {
    image[byte] = (uint8_t)value;
    image[byte + 1] = (uint8_t)(value >> 8);
}

// A shadow RAM reduced to what the MAC-address writer reads: the valid bank's marker, a PFA
// at word `pfa` with one TLV 0x10F of eight port entries, whose data start at pfa + 3.
std::vector<uint8_t> PfaImage(uint32_t size, uint32_t bank, uint16_t pfa) {
    std::vector<uint8_t> image(size, 0xFF);
    PutWord(image, bank, 0x0040);  // bits 7:6 = 01: this bank is the valid one
    PutWord(image, bank + 2 * 0x40, pfa);
    PutWord(image, bank + 2 * pfa, 3 + 32);  // the length counts itself
    PutWord(image, bank + 2 * (pfa + 1), 0x10F);
    PutWord(image, bank + 2 * (pfa + 2), 32);
    for (uint32_t w = 0; w < 32; ++w)
        PutWord(image, bank + 2 * (pfa + 3 + w), (uint16_t)(0x1100 + w));
    return image;
}

class VexaSpiWrite : public VexaHost {
protected:
    void Open() {
        ASSERT_NO_FATAL_FAILURE(
            StartHost({VexaFunction(kBus, 0, kDeviceId, {{"blank_flash", 1}, {"flash_mib", kChip >> 20}})}));
        ASSERT_EQ(KorInitializeAdapter(Location(kBus, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
        ASSERT_EQ(KorGetFlashAccessMode(handle), 4u);
        adapter = _KorGetAdapterFromHandle(handle);
        spy.forward = adapter->Operations.WriteMacRegister32;
        spy.arm = [this](int64_t n) {
            hostsim::PciLocation location;
            location.bus = kBus;
            host().function(location)->update([n](hostsim::FunctionDescription& d) { d.faults["spi_error"] = n; });
        };
        g_spy = &spy;
        adapter->Operations.WriteMacRegister32 = SpyWrite;
    }
    void TearDown() override {
        if (handle != nullptr) {
            adapter->Operations.WriteMacRegister32 = spy.forward;
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        }
        g_spy = nullptr;
        VexaHost::TearDown();
    }
    // The chip's bytes as the simulated adapter keeps them, read beside the module.
    std::vector<uint8_t> Chip(uint32_t offset = 0, uint32_t length = kChip) {
        hostsim::PciLocation location;
        location.bus = kBus;
        hostsim::FlashStore store(host().function(location)->folder() + "/memory/flash.bin", kChip);
        std::vector<uint8_t> bytes(length);
        EXPECT_TRUE(store.read(offset, bytes.data(), length));
        return bytes;
    }
    void SetChip(const std::vector<uint8_t>& bytes) {
        hostsim::PciLocation location;
        location.bus = kBus;
        hostsim::FlashStore store(host().function(location)->folder() + "/memory/flash.bin", kChip);
        ASSERT_TRUE(store.replace(0, bytes.data(), (uint32_t)bytes.size()));
    }
    // Restricts the flash the module sees to its first `size` bytes, so that the whole-flash
    // erase of a sweep stays short.
    void LimitFlash(uint32_t size) { adapter->FlashInfo.WindowSize = size; }

    KOR_ADAPTER_HANDLE handle = nullptr;
    KorAdapter* adapter = nullptr;
    TransferSpy spy;
};

TEST_F(VexaSpiWrite, SlotsOfABlankFlash) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    EXPECT_EQ(ops.WriteFlashImage, _KorVexaSpiWriteFlashImage);
    EXPECT_EQ(ops.WriteFlashImageEx, _KorVexaSpiWriteFlashImageEx);
    EXPECT_EQ(ops.WriteSharedFlashImageEx, _KorVexaSpiWriteFlashImageEx);
    EXPECT_EQ(ops.WriteMacAddressByIndex, _KorVexaSpiWriteMacAddressByIndex);
}

// The factory image onto the erased chip: every byte lands, only pieces that are not blank
// are programmed, and the progress runs from 0 to 100 without going back.
TEST_F(VexaSpiWrite, WholeImageWrittenAndReadBack) {
    ASSERT_NO_FATAL_FAILURE(Open());
    std::vector<uint8_t> image = FactoryImage(0x10);
    image[kChip - 1] = 0x5A;  // the very last byte of the flash
    uint32_t pieces = 0;
    for (uint32_t at = 0; at < kChip; at += 64) {
        bool blank = true;
        for (uint32_t i = 0; i < 64; ++i)
            blank = blank && image[at + i] == 0xFF;
        pieces += blank ? 0 : 1;
    }
    gProgress.clear();
    spy.Reset();
    ASSERT_EQ(KorWriteSharedFlashImageEx(handle, image.data(), kChip, 0x8000 | 0x20000, Progress), KOR_SUCCESS);
    EXPECT_EQ(spy.writes, pieces) << "blank pieces are left to the erase";
    uint32_t flashSize = 0;
    ASSERT_EQ(KorGetFlashSize(handle, &flashSize), KOR_SUCCESS);
    EXPECT_EQ(spy.erases, flashSize / 4096) << "the whole flash is erased first";
    EXPECT_EQ(Chip(), image);
    ASSERT_FALSE(gProgress.empty());
    EXPECT_EQ(gProgress.front(), 0);
    EXPECT_EQ(gProgress.back(), 100);
    EXPECT_TRUE(std::is_sorted(gProgress.begin(), gProgress.end()));
}

// A flash that already holds an image keeps the device's MAC addresses: the new image's own
// are replaced by those the flash holds and its shadow RAM checksum made good again; with
// 0x200 the image goes in as it is. The caller's image is never changed.
TEST_F(VexaSpiWrite, ImageOverAnImageKeepsTheDeviceMacAddresses) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::vector<uint8_t> old = FactoryImage(0x10);
    SetChip(old);
    const std::vector<uint8_t> fresh = FactoryImage(0x20);
    ASSERT_NE(fresh, old);
    struct Case {
        uint32_t flags;
        uint8_t expectedLast;
    };
    for (const Case c : {Case{0x8000, 0x10}, Case{kNoPreserve, 0x20}}) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        std::vector<uint8_t> image = fresh;
        ASSERT_EQ(KorWriteFlashImageEx(handle, image.data(), (uint32_t)image.size(), c.flags, nullptr), KOR_SUCCESS);
        EXPECT_EQ(image, fresh) << "the caller's buffer";
        uint8_t mac[6] = {};
        ASSERT_EQ(KorReadMacAddressFromEepromByIndex(handle, kMacPort, mac, 0), KOR_SUCCESS);
        EXPECT_EQ(mac[5], c.expectedLast);
        uint16_t computed = 0;
        ASSERT_EQ(_KorVexaSpiCalculateChecksum(handle, &computed), KOR_SUCCESS);
        uint32_t bank = 0;
        ASSERT_EQ(_KorVexaSpiGetShadowRamValidBankOffset(handle, &bank), KOR_SUCCESS);
        const std::vector<uint8_t> word = Chip(bank + 2 * 0x3F, 2);
        EXPECT_EQ(word[0] | (word[1] << 8), computed) << "the shadow RAM checksum is valid";
        // Nothing but the shadow RAM banks differs from the image asked for.
        const std::vector<uint8_t> chip = Chip();
        EXPECT_TRUE(std::equal(chip.begin() + 0x20000, chip.end(), fresh.begin() + 0x20000));
        SetChip(old);
    }
}

// Six bytes of an address inside one sector read and rewrite that sector; across a sector
// boundary both, each with its own bytes; in bank 1 when bank 1 is the valid one. Every
// other byte of the flash stays as it was, and the address reads back.
TEST_F(VexaSpiWrite, MacAddressRewritesOnlyTheSectorsItTouches) {
    ASSERT_NO_FATAL_FAILURE(Open());
    struct Case {
        uint32_t bank;
        uint32_t index;
        uint32_t sectors;
    };
    // The PFA at word 0xFF0: entry 0 at words 0xFF3..0xFF5, entry 3 at 0xFFF..0x1001, which
    // straddles flash byte 0x2000 of its bank.
    const Case cases[] = {{0, 0, 1}, {0, 3, 2}, {0x10000, 3, 2}};
    const uint8_t address[6] = {0x02, 0x1e, 0x6c, 0xA1, 0xB2, 0xC3};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bank 0x" << std::hex << c.bank << " index " << c.index);
        std::vector<uint8_t> image = PfaImage(0x20000, c.bank, 0xFF0);
        if (c.bank != 0)
            PutWord(image, 0, 0x00FF);  // bank 0 not valid
        SetChip(image);
        spy.Reset();
        ASSERT_EQ(KorWriteMacAddressByIndex(handle, kMacPort, address, c.index), KOR_SUCCESS);
        EXPECT_EQ(spy.erases, c.sectors);
        EXPECT_EQ(spy.writes, 64 * c.sectors);
        const uint32_t at = c.bank + 2 * (0xFF0 + 3 + 4 * c.index);
        memcpy(&image[at], address, 6);
        EXPECT_EQ(Chip(0, 0x20000), image);
        uint8_t back[6] = {};
        ASSERT_EQ(KorReadMacAddressFromEepromByIndex(handle, kMacPort, back, c.index), KOR_SUCCESS);
        EXPECT_EQ(memcmp(back, address, 6), 0);
    }
    // Kinds without a place of their own are refused before any transfer.
    spy.Reset();
    EXPECT_EQ(KorWriteMacAddressByIndex(handle, 1, address, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorWriteMacAddressByIndex(handle, 8, address, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(spy.erases + spy.writes, 0u);
}

// Images the flash cannot take are refused before anything is erased; a last piece shorter
// than a transfer is written with nothing read past the image.
TEST_F(VexaSpiWrite, ImageSizes) {
    ASSERT_NO_FATAL_FAILURE(Open());
    LimitFlash(0x8000);
    std::vector<uint8_t> image(0x8000 + 64, 0x00);
    spy.Reset();
    EXPECT_EQ(KorWriteFlashImage(handle, image.data(), (uint32_t)image.size(), nullptr), KOR_FLASH_TOO_SMALL);
    EXPECT_EQ(spy.erases + spy.writes, 0u);
    EXPECT_EQ(KorWriteFlashImage(handle, image.data(), 0, nullptr), KOR_INVALID_PARAMETER);

    std::vector<uint8_t> tail(100);
    for (uint32_t i = 0; i < tail.size(); ++i)
        tail[i] = (uint8_t)(i + 1);
    ASSERT_EQ(KorWriteFlashImage(handle, tail.data(), (uint32_t)tail.size(), nullptr), KOR_SUCCESS);
    std::vector<uint8_t> expected(0x8000, 0xFF);
    memcpy(expected.data(), tail.data(), tail.size());
    EXPECT_EQ(Chip(0, 0x8000), expected);
}

// The sim's SPI error at the N-th transfer of an image write, for every N: once, a retry
// takes it and the chip holds the image; four in a row, the write fails with the controller's
// status, its progress never reaches 100, and a later write without faults still succeeds.
TEST_F(VexaSpiWrite, SpiErrorAtEveryTransferOfAnImageWrite) {
    ASSERT_NO_FATAL_FAILURE(Open());
    constexpr uint32_t kSize = 0x4000;
    LimitFlash(kSize);
    std::vector<uint8_t> image(kSize, 0xFF);
    for (uint32_t at : {0x0u, 0x40u, 0x1FC0u, 0x3FC0u})
        for (uint32_t i = 0; i < 64; ++i)
            image[at + i] = (uint8_t)(at / 64 + i);
    std::vector<uint8_t> old(kSize, 0x5A);

    SetChip(old);
    spy.Reset();
    ASSERT_EQ(KorWriteFlashImage(handle, image.data(), kSize, nullptr), KOR_SUCCESS);
    const uint32_t transfers = spy.total;
    EXPECT_EQ(transfers, kSize / 4096 + 4) << "the erase and the four pieces that are not blank";
    for (const int64_t run : {1, 4}) {
        uint32_t failed = 0;
        for (uint32_t n = 1; n <= transfers; ++n) {
            SCOPED_TRACE(testing::Message() << run << " errors from transfer " << n);
            SetChip(old);
            spy.Reset();
            spy.failAt = n;
            spy.failCount = run;
            gProgress.clear();
            const KOR_STATUS status = KorWriteFlashImage(handle, image.data(), kSize, Progress);
            spy.failAt = 0;
            spy.arm(0);
            if (status == KOR_SUCCESS) {
                EXPECT_EQ(Chip(0, kSize), image) << "success means the image is there";
                EXPECT_EQ(gProgress.back(), 100);
            } else {
                ++failed;
                EXPECT_TRUE(status == KOR_FLASH_ERASE_FAILED || status == KOR_FLASH_WRITE_FAILED) << std::hex << status;
                EXPECT_TRUE(std::find(gProgress.begin(), gProgress.end(), 100) == gProgress.end());
            }
        }
        EXPECT_EQ(failed, run == 1 ? 0u : transfers) << "a single error is retried, four end the write";
    }
    SetChip(old);
    ASSERT_EQ(KorWriteFlashImage(handle, image.data(), kSize, nullptr), KOR_SUCCESS);
    EXPECT_EQ(Chip(0, kSize), image);
}

// An SPI error on every try of a transfer of a MAC-address write across a sector boundary:
// the write says it failed, and nothing outside the two sectors changed.
TEST_F(VexaSpiWrite, SpiErrorAtEveryWriteOfAMacAddress) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::vector<uint8_t> image = PfaImage(0x20000, 0, 0xFF0);
    const uint8_t address[6] = {0x02, 0x1e, 0x6c, 0xA1, 0xB2, 0xC3};
    SetChip(image);
    spy.Reset();
    ASSERT_EQ(KorWriteMacAddressByIndex(handle, kMacPort, address, 3), KOR_SUCCESS);
    const uint32_t transfers = spy.total;
    ASSERT_EQ(spy.erases + spy.writes, 2u + 128u);
    // Each sector is read (4096 transfers), erased and written in 64 pieces: every erase and
    // write of the first sector, and in the second its read, erase, first and last pieces
    // (the writer's state is the same for the pieces between).
    std::vector<uint32_t> points = {1};
    const uint32_t firstSectorEnd = transfers / 2;
    for (uint32_t n = firstSectorEnd - 64; n <= firstSectorEnd; ++n)
        points.push_back(n);
    for (uint32_t n : {firstSectorEnd + 1, transfers - 65, transfers - 64, transfers - 63, transfers})
        points.push_back(n);
    for (uint32_t n : points) {
        SCOPED_TRACE(testing::Message() << "four errors from transfer " << n);
        SetChip(image);
        spy.Reset();
        spy.failAt = n;
        spy.failCount = 4;
        const KOR_STATUS status = KorWriteMacAddressByIndex(handle, kMacPort, address, 3);
        spy.failAt = 0;
        spy.arm(0);
        EXPECT_NE(status, KOR_SUCCESS);
        // Nothing outside the two sectors of the address was touched.
        const std::vector<uint8_t> chip = Chip(0, 0x20000);
        EXPECT_TRUE(std::equal(chip.begin(), chip.begin() + 0x1000, image.begin()));
        EXPECT_TRUE(std::equal(chip.begin() + 0x3000, chip.end(), image.begin() + 0x3000));
    }
}

// With debug firmware (flash access mode 1) the firmware still runs: the writer takes its
// NVM ownership and holds the PHYs in debug mode around the write. A refused debug-mode
// command ends the write before anything is erased, with the ownership given back.
TEST_F(VexaSpiWrite, DebugFirmwareModeHoldsOwnershipAndPhysAroundTheWrite) {
    ASSERT_NO_FATAL_FAILURE(
        StartHost({VexaFunction(kBus, 0, kDeviceId, {{"flash_mib", kChip >> 20}, {"fw_fail_retval", 1}})}));
    ASSERT_EQ(KorInitializeAdapter(Location(kBus, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
    adapter = _KorGetAdapterFromHandle(handle);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    ASSERT_EQ(context->BlankFlash, 0);
    context->FlashAccessMode = 1;
    _KorVexaInstallInterface(adapter, kUpdateFlags);
    ASSERT_EQ(KorGetFlashAccessMode(handle), 1u);
    EXPECT_EQ(adapter->Operations.WriteFlashImageEx, _KorVexaSpiWriteFlashImageEx);
    EXPECT_NE(adapter->Operations.WriteSharedFlashImageEx, _KorVexaSpiWriteFlashImageEx) << "the firmware's";
    EXPECT_NE(adapter->Operations.WriteMacAddressByIndex, _KorVexaSpiWriteMacAddressByIndex);
    spy.forward = adapter->Operations.WriteMacRegister32;
    g_spy = &spy;
    adapter->Operations.WriteMacRegister32 = SpyWrite;

    const std::vector<uint8_t> before = Chip();
    std::vector<uint8_t> image = FactoryImage(0x20);
    hostsim::PciLocation location;
    location.bus = kBus;
    host().function(location)->update([](hostsim::FunctionDescription& d) { d.faults["fw_fail_opcode"] = 0x0622; });
    spy.Reset();
    EXPECT_EQ(KorWriteFlashImageEx(handle, image.data(), kChip, 0, nullptr), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(spy.erases + spy.writes, 0u);
    EXPECT_EQ(adapter->FlashInfo.WriteOwnershipHeld, 0);
    EXPECT_EQ(context->FlashOwnershipHeld, 0);

    host().function(location)->update([](hostsim::FunctionDescription& d) { d.faults["fw_fail_opcode"] = 0; });
    ASSERT_EQ(KorWriteFlashImageEx(handle, image.data(), kChip, 0, nullptr), KOR_SUCCESS);
    EXPECT_EQ(context->FlashOwnershipHeld, 0) << "the ownership taken for the write is given back";
    const std::vector<uint8_t> chip = Chip();
    EXPECT_TRUE(std::equal(chip.begin() + 0x20000, chip.end(), image.begin() + 0x20000));
    uint32_t offset = 0;
    uint32_t bank = 0;
    ASSERT_EQ(_KorVexaGetMacAddressOffset(handle, kMacPort, 0, &offset, nullptr, 0), KOR_SUCCESS);
    ASSERT_EQ(_KorVexaSpiGetShadowRamValidBankOffset(handle, &bank), KOR_SUCCESS);
    const uint32_t at = bank + 2 * offset;
    EXPECT_EQ(image[at + 5], 0x20);
    EXPECT_TRUE(std::equal(chip.begin() + at, chip.begin() + at + 6, before.begin() + at))
        << "the device's own MAC address replaced the image's";
}

#if defined(KOR_TRACK_ALLOCATIONS)
// The N-th allocation of a MAC-address write fails, for every N: the write ends with a
// status, gives back what it took, and a write that says it succeeded left the address.
TEST_F(VexaSpiWrite, AllocationFaultAtEveryAllocationOfAMacAddressWrite) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::vector<uint8_t> pfa = PfaImage(0x20000, 0, 0xFF0);
    const uint8_t address[6] = {0x02, 0x1e, 0x6c, 0xA1, 0xB2, 0xC3};
    const uint32_t at = 2 * (0xFF0 + 3 + 12);
    lumora_test::AllocationFault fault(false);
    lumora_test::SweepScenario mac;
    mac.prepare = [&] { SetChip(pfa); };
    mac.run = [&] {
        const KOR_STATUS status = KorWriteMacAddressByIndex(handle, kMacPort, address, 3);
        if (status == KOR_SUCCESS) {
            const std::vector<uint8_t> chip = Chip(at, 6);
            EXPECT_EQ(memcmp(chip.data(), address, 6), 0);
        }
        return status;
    };
    EXPECT_GT(lumora_test::SweepFaults(fault, mac).chances, 0u);
}
#endif

}  // namespace
