// Flash access of the 40-gigabit module beside the firmware's NVM commands, on the simulated
// adapter's registers: the halving size search (alone, and over the SPI controller's and the
// base driver's reads) and the window that bounds it, flash ownership refused with the NVM
// resource, the SPI controller's transfers with its busy and error bits, the status clean-up
// before register writes, the memory-mapped flash window, the image write of a blank flash
// with the device's MAC addresses and checksum kept, and a blank flash's MAC addresses by
// index (with the immediate fields of MAC type 0x50003).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "kor_serial_flash.h"
#include "private/selk_i_flash.h"
#include "shared/selk_nvm_layout.h"
#include "test_selk_nvm_device_fixture.h"

namespace {

using namespace selktest;
namespace sk = hostsim::selk;

constexpr uint16_t kSpiControllerDevice = 0x37D0;  // MAC type 0x50003

// ---- The size search alone ------------------------------------------------------------------------
struct FakeFlash {
    uint32_t size;    // probes below it read
    uint32_t stopAt;  // a probe here answers a status that ends the search (0: none)
    std::vector<uint32_t> probes;
};

KOR_STATUS FakeProbe(void* state, uint32_t at) {
    FakeFlash* f = static_cast<FakeFlash*>(state);
    f->probes.push_back(at);
    if (f->stopAt != 0 && at == f->stopAt) {
        return KOR_TIMEOUT_ERROR;
    }
    return at < f->size ? KOR_SUCCESS : KOR_FLASH_READ_FAILED;
}

TEST(SelkFlashSizeSearch, HalvesElevenTimes) {
    struct Case {
        uint32_t size;
        uint32_t found;
    } cases[] = {
        {0x800000, 0x800000},
        {0x400000, 0x400000},
        {0x200000, 0x200000},
        {0x123000, 0x123000},
        {0x2000, 0x2000},
        // The probe at 4096 failed: no size (the search never looks below it).
        {0x1000, 0},
        {0, 0},
    };
    for (const Case& c : cases) {
        FakeFlash f{c.size, 0, {}};
        uint32_t size = 0xDEAD;
        ASSERT_EQ(_KorSelkSearchFlashSize(&f, FakeProbe, &size), KOR_SUCCESS) << std::hex << c.size;
        EXPECT_EQ(size, c.found) << std::hex << c.size;
        EXPECT_EQ(f.probes.size(), 11u) << std::hex << c.size;
        EXPECT_EQ(f.probes.front(), 0x400000u);
    }
    // A 4 MB flash: down once, then up by every step to the last sector.
    FakeFlash four{0x400000, 0, {}};
    uint32_t size = 0;
    ASSERT_EQ(_KorSelkSearchFlashSize(&four, FakeProbe, &size), KOR_SUCCESS);
    EXPECT_EQ(four.probes[1], 0x200000u);
    EXPECT_EQ(four.probes[2], 0x300000u);
    EXPECT_EQ(four.probes.back(), 0x3FF000u);
    // A failure other than a failed read ends the search with it.
    FakeFlash stop{0x800000, 0x600000, {}};
    EXPECT_EQ(_KorSelkSearchFlashSize(&stop, FakeProbe, &size), KOR_TIMEOUT_ERROR);
    EXPECT_EQ(stop.probes.size(), 2u);
}

// ---- The SPI controller of MAC type 0x50003 ---------------------------------------------------------
class SelkFlashSpiController : public SelkNvmDevice {
protected:
    void OpenSpi(const std::map<std::string, int64_t>& knobs = {}) {
        ASSERT_NO_FATAL_FAILURE(OpenDevice({SelkFunction(kBus, 0, kSpiControllerDevice, knobs)}));
        ASSERT_EQ(adapter_->MacType, KOR_MAC_TYPE_SELK_SQD);
    }
};

// The search over the controller's reads (tool driver) or the driver's (base driver) finds
// the chip's size; the chip is made with the size the knob asks for.
class SelkFlashSizeOnChip : public SelkHost, public ::testing::WithParamInterface<std::tuple<bool, int>> {};

TEST_P(SelkFlashSizeOnChip, SearchFindsTheChip) {
    const auto [toolDriver, mib] = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(toolDriver, {SelkFunction(kBus, 0, kSpiControllerDevice, {{"flash_mib", mib}})}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    if (!toolDriver) {
        EXPECT_EQ(Context(handle)->FlashSize, (uint32_t)mib << 20);  // bring-up searched already
    }
    uint32_t size = 0;
    if (toolDriver) {
        ASSERT_EQ(_KorQrnDiscoverFlashSize(Adapter(handle), &size), KOR_SUCCESS);
    } else {
        ASSERT_EQ(_KorQrnBaseDriverDiscoverFlashSize(Adapter(handle), &size), KOR_SUCCESS);
    }
    EXPECT_EQ(size, (uint32_t)mib << 20);
    EXPECT_EQ(Context(handle)->FlashSizeDiscovered, 1);
}

INSTANTIATE_TEST_SUITE_P(ModesAndSizes, SelkFlashSizeOnChip,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(2, 8)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, int>>& info) {
                             return std::string(std::get<0>(info.param) ? "ToolDriver" : "BaseDriver") +
                                    std::to_string(std::get<1>(info.param)) + "MiB";
                         });

// A flash window smaller than the chip bounds the size bring-up keeps, also where the search
// ran over the base driver's reads. (With the tool driver the search over the admin queue
// that follows sets the size itself.)
class SelkFlashWindowBound : public SelkNvmDevice {};

TEST_P(SelkFlashWindowBound, ASmallerWindowBoundsTheFlashSize) {
    ASSERT_NO_FATAL_FAILURE(Start(ToolDriver(), {SelkFunction(kBus, 0, kSpiControllerDevice, {{"flash_mib", 8}})}));
    SetDeviceRegister(sk::kRegFlashWindow, 5u << 6);  // a 2 MB window
    ASSERT_EQ(Open(kNvmFlags, &handle_), KOR_SUCCESS);
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashSize(handle_, &size), KOR_SUCCESS);
    EXPECT_EQ(size, 2u << 20);
}

INSTANTIATE_TEST_SUITE_P(BaseDriverOnly, SelkFlashWindowBound, ::testing::Values(false), ModeName);

// Flash ownership with the NVM resource held by another agent: refused in every mode of
// access, with the tools queue given back; granted once the other agent lets go.
class SelkFlashOwnership : public SelkNvmDevice {};

TEST_P(SelkFlashOwnership, ARefusedResourceFailsAndGivesTheToolsQueueBack) {
    ASSERT_NO_FATAL_FAILURE(OpenDevice());
    KOR_SELK_ADAPTER_INTERFACE* context = Context(handle_);
    const int32_t references = context->ToolsQRefCount;
    SetFault("nvm_lock_held", 600000);
    for (uint8_t mode : {0, 1}) {
        context->FlashAccessMode = mode;
        for (uint32_t access : {KOR_FLASH_ACCESS_READ, KOR_FLASH_ACCESS_WRITE}) {
            EXPECT_EQ(KorAcquireFlashOwnership(handle_, access), KOR_AQ_COMMAND_FAILED) << (int)mode << access;
            EXPECT_EQ(context->ToolsQRefCount, references);
        }
    }
    context->FlashAccessMode = 0;
    SetFault("nvm_lock_held", 0);
    ASSERT_EQ(KorAcquireFlashOwnership(handle_, KOR_FLASH_ACCESS_READ), KOR_SUCCESS);
    EXPECT_EQ(context->ToolsQRefCount, references + 1);
    EXPECT_EQ(KorReleaseFlashOwnership(handle_), KOR_SUCCESS);
    EXPECT_EQ(context->ToolsQRefCount, references);
}

INSTANTIATE_TEST_SUITE_P(ToolDriverOnly, SelkFlashOwnership, ::testing::Values(true), ModeName);

// With the debug firmware's access mode the flash is searched at bring-up and the window
// mapped again with the chip's size; a size query before any search searches over the SPI
// controller and maps the window again the same way.
class SelkFlashSizeQuery : public SelkNvmDevice {};

TEST_P(SelkFlashSizeQuery, DebugModeSearchesOnceAndMapsAgain) {
    ASSERT_NO_FATAL_FAILURE(
        Start(true, {SelkFunction(kBus, 0, kSpiControllerDevice, {{"flash_mib", 2}, {"flash_bar_exposed", 1}})}));
    SetDeviceRegister(sk::kRegDebugFirmware, 1);
    ASSERT_EQ(Open(kNvmFlags, &handle_), KOR_SUCCESS);
    adapter_ = Adapter(handle_);
    KOR_SELK_ADAPTER_INTERFACE* context = Context(handle_);
    ASSERT_EQ(context->FlashAccessMode, 1);
    ASSERT_NE(adapter_->FlashInfo.MappedAddress, nullptr);
    EXPECT_EQ(context->FlashSize, 2u << 20);
    EXPECT_EQ(adapter_->FlashInfo.WindowSize, 2u << 20);

    context->FlashSizeDiscovered = 0;
    context->FlashSize = 8u << 20;  // the window's, as before a search
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashSize(handle_, &size), KOR_SUCCESS);
    EXPECT_EQ(size, 2u << 20);
    EXPECT_EQ(context->FlashSizeDiscovered, 1);
    EXPECT_EQ(adapter_->FlashInfo.WindowSize, 2u << 20);
    EXPECT_EQ(context->FlashMappedSize, 2u << 20);
    SetFlash(0x1FF000, {0x10, 0x20, 0x30, 0x40});
    uint32_t dword = 0;
    ASSERT_EQ(KorReadFlash32(handle_, 0x1FF000, &dword), KOR_SUCCESS);
    EXPECT_EQ(dword, 0x40302010u);
    EXPECT_NE(KorReadFlash32(handle_, 0x200000, &dword), KOR_SUCCESS);  // past the window
}

INSTANTIATE_TEST_SUITE_P(ToolDriverOnly, SelkFlashSizeQuery, ::testing::Values(true), ModeName);

class SelkFlashSpiTransfers : public SelkFlashSpiController {};

// Sizes other than a multiple of 4 up to 64 are refused; a sector written through the
// controller reads back through it and lands in the chip as written; an erase clears it.
TEST_P(SelkFlashSpiTransfers, WriteReadEraseAndSizeRule) {
    ASSERT_NO_FATAL_FAILURE(OpenSpi());
    Context(handle_)->FlashSize = 8u << 20;
    uint8_t bytes[68] = {};
    for (uint32_t bad : {0u, 6u, 68u}) {
        EXPECT_EQ(_KorQrnWriteFlash(handle_, 0x7F0000, bytes, bad), KOR_INVALID_PARAMETER) << bad;
        EXPECT_EQ(_KorQrnReadFlash(handle_, 0x7F0000, bytes, bad), KOR_INVALID_PARAMETER) << bad;
    }
    constexpr uint32_t kSector = 0x7F0;
    std::vector<uint8_t> sector(KOR_SELK_FLASH_SECTOR);
    for (uint32_t i = 0; i < sector.size(); ++i) {
        sector[i] = (uint8_t)(i * 7 + 3);
    }
    SetFlash(kSector * KOR_SELK_FLASH_SECTOR, std::vector<uint8_t>(16, 0x00));  // must be erased first
    ASSERT_EQ(_KorQrnWriteFlashSector(handle_, kSector, sector.data(), (uint32_t)sector.size()), KOR_SUCCESS);
    EXPECT_EQ(FlashBytes(kSector * KOR_SELK_FLASH_SECTOR, KOR_SELK_FLASH_SECTOR), sector);
    uint8_t back[64] = {};
    ASSERT_EQ(_KorQrnReadFlash(handle_, kSector * KOR_SELK_FLASH_SECTOR + 64, back, 64), KOR_SUCCESS);
    EXPECT_EQ(memcmp(back, sector.data() + 64, 64), 0);
    EXPECT_EQ(_KorQrnWriteFlashSector(handle_, kSector, sector.data(), 4095), KOR_INVALID_PARAMETER);
    ASSERT_EQ(_KorQrnEraseFlashSector(handle_, kSector), KOR_SUCCESS);
    EXPECT_EQ(FlashBytes(kSector * KOR_SELK_FLASH_SECTOR, 64), std::vector<uint8_t>(64, 0xFF));
    EXPECT_EQ(_KorQrnEraseFlashSector(handle_, 0x800), KOR_INVALID_PARAMETER);  // past the flash
}

// The controller's knobs: a short busy spell is waited out, a long one refuses the erase;
// an SPI error or a size mismatch fails a transfer, and nothing is written.
TEST_P(SelkFlashSpiTransfers, BusyAndErrorBits) {
    ASSERT_NO_FATAL_FAILURE(OpenSpi());
    Context(handle_)->FlashSize = 8u << 20;
    constexpr uint32_t kAt = 0x7E0000;
    const uint8_t data[4] = {0x11, 0x22, 0x33, 0x44};
    uint8_t back[4] = {};
    SetFault("spi_busy", 3);
    ASSERT_EQ(_KorQrnWriteFlash(handle_, kAt, data, 4), KOR_SUCCESS);
    ASSERT_EQ(_KorQrnReadFlash(handle_, kAt, back, 4), KOR_SUCCESS);
    EXPECT_EQ(memcmp(back, data, 4), 0);
    // Busy past 500 ms (polled every 10 ms before an erase): the erase is not started.
    SetFault("spi_busy", 60);
    const uint64_t before = NowMs();
    EXPECT_EQ(_KorQrnEraseFlashSector(handle_, kAt / KOR_SELK_FLASH_SECTOR), KOR_FLASH_ERASE_FAILED);
    EXPECT_GE(NowMs() - before, 500u);
    EXPECT_EQ(FlashBytes(kAt, 4), std::vector<uint8_t>(data, data + 4));
    SetFault("spi_busy", 0);
    SetFault("spi_error", 1);
    EXPECT_EQ(_KorQrnWriteFlash(handle_, kAt + 4, data, 4), KOR_FLASH_READ_FAILED);
    EXPECT_EQ(FlashBytes(kAt + 4, 4), std::vector<uint8_t>(4, 0xFF));
    SetFault("spi_size_mismatch", 1);
    EXPECT_EQ(_KorQrnReadFlash(handle_, kAt, back, 4), KOR_FLASH_READ_FAILED);
    ASSERT_EQ(_KorQrnReadFlash(handle_, kAt, back, 4), KOR_SUCCESS);  // the knobs are used up
}

INSTANTIATE_TEST_SUITE_P(ToolDriverOnly, SelkFlashSpiTransfers, ::testing::Values(true), ModeName);

// ---- The status clean-up before register writes (MAC type 0x50001) ---------------------------------
// A block-protected chip ignores the EMP's writes; the module's EMP write first writes the
// status register back unprotected, so its value lands.
class SelkFlashStatusCleanup : public SelkNvmDevice {};

TEST_P(SelkFlashStatusCleanup, ProtectedChipIsUnprotectedBeforeEmpWrites) {
    ASSERT_NO_FATAL_FAILURE(OpenDevice());
    constexpr uint32_t kAt = 0x7FD000;
    ASSERT_EQ(_KorSerialFlashWriteStatusRegister(handle_, 0), KOR_SUCCESS);  // protect the array
    // Protected: the EMP's own write sequence changes nothing.
    SetDeviceRegister(sk::kRegEmpFlashData, 0x5A);
    SetDeviceRegister(sk::kRegEmpFlashCommand, kAt | sk::kEmpFlashWrite);
    ASSERT_EQ(FlashBytes(kAt, 1), std::vector<uint8_t>{0xFF});
    ASSERT_EQ(_KorSelkEmpWriteFlash16(handle_, kAt, 0x1234), KOR_SUCCESS);
    EXPECT_EQ(FlashBytes(kAt, 2), (std::vector<uint8_t>{0x34, 0x12}));
}

INSTANTIATE_TEST_SUITE_P(ToolDriverOnly, SelkFlashStatusCleanup, ::testing::Values(true), ModeName);

// ---- Bit-banged reads -----------------------------------------------------------------------------
// A blank chip not on the BAR is read over the flash control register's lines; without an
// access mode (a firmware runs, no debug mode) the lines are refused.
class SelkFlashBitBang : public SelkNvmDevice {};

TEST_P(SelkFlashBitBang, ReadsOverTheLines) {
    ASSERT_NO_FATAL_FAILURE(OpenDevice({SelkFunction(kBus, 0, 0x1572, {{"blank_flash", 1}})}));
    ASSERT_EQ(adapter_->FlashInfo.MappedAddress, nullptr);
    SetFlash(0x123450, {0xA1, 0xB2, 0xC3, 0xD4});
    uint32_t dword = 0;
    uint16_t word = 0;
    uint8_t byte = 0;
    ASSERT_EQ(KorReadFlash32(handle_, 0x123450, &dword), KOR_SUCCESS);
    EXPECT_EQ(dword, 0xD4C3B2A1u);
    ASSERT_EQ(KorReadFlash16(handle_, 0x123452, &word), KOR_SUCCESS);
    EXPECT_EQ(word, 0xD4C3);
    ASSERT_EQ(KorReadFlash8(handle_, 0x123451, &byte), KOR_SUCCESS);
    EXPECT_EQ(byte, 0xB2);
    // The software access request is given back after each read.
    EXPECT_EQ(DeviceRegister(sk::kRegFlashControl) & sk::kFlashAccessRequest, 0u);
    Context(handle_)->Hw.nvm.blank_nvm_mode = false;
    Context(handle_)->FlashAccessMode = 0;
    EXPECT_EQ(_KorSelkBitBangReadFlash8(handle_, 0x123451, &byte), KOR_RESOURCE_UNAVAILABLE);
}

INSTANTIATE_TEST_SUITE_P(ToolDriverOnly, SelkFlashBitBang, ::testing::Values(true), ModeName);

// ---- The memory-mapped flash window ----------------------------------------------------------------
class SelkFlashWindow : public SelkNvmDevice {};

// Exposed on the BAR, the flash is mapped and read through the window; a 2 MB chip behind an
// 8 MB window gets a 2 MB window first (bits 8:6 of 0xBE484 become 5). The whole-flash read
// answers a short buffer with the length it needs, and refuses an unmapped flash.
TEST_P(SelkFlashWindow, MappedReads) {
    ASSERT_NO_FATAL_FAILURE(OpenDevice({SelkFunction(kBus, 0, 0x1572, {{"flash_bar_exposed", 1}, {"flash_mib", 2}})}));
    ASSERT_NE(adapter_->FlashInfo.MappedAddress, nullptr);
    EXPECT_EQ((DeviceRegister(sk::kRegFlashWindow) >> 6) & 7, 5u);
    EXPECT_EQ(Context(handle_)->FlashSize, 2u << 20);
    SetFlash(0x1FF000, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
    uint32_t dword = 0;
    uint16_t word = 0;
    uint8_t byte = 0;
    ASSERT_EQ(KorReadFlash32(handle_, 0x1FF000, &dword), KOR_SUCCESS);
    EXPECT_EQ(dword, 0x04030201u);
    ASSERT_EQ(KorReadFlash16(handle_, 0x1FF004, &word), KOR_SUCCESS);
    EXPECT_EQ(word, 0x0605);
    ASSERT_EQ(KorReadFlash8(handle_, 0x1FF001, &byte), KOR_SUCCESS);
    EXPECT_EQ(byte, 0x02);
    uint8_t small[16];
    uint32_t length = sizeof(small);
    EXPECT_EQ(_KorSelkReadFlashImage(handle_, small, &length, nullptr), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(length, 2u << 20);
    adapter_->FlashInfo.MappedAddress = nullptr;  // as a flash the BAR does not expose
    std::vector<uint8_t> whole(2u << 20);
    length = (uint32_t)whole.size();
    EXPECT_EQ(_KorSelkReadFlashImage(handle_, whole.data(), &length, nullptr), KOR_FLASH_READ_FAILED);
}

INSTANTIATE_TEST_SUITE_P(ToolDriverOnly, SelkFlashWindow, ::testing::Values(true), ModeName);

// ---- The image write of a blank flash -----------------------------------------------------------------
// A chip made blank (no firmware) and exposed on the BAR: the module reads it through the
// window and writes it through the EMP registers.
class SelkFlashBlankWrite : public SelkNvmDevice {
protected:
    void SetUp() override {
        SelkNvmDevice::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            OpenDevice({SelkFunction(kBus, 0, 0x1572, {{"blank_flash", 1}, {"flash_bar_exposed", 1}})}));
        ASSERT_EQ(_KorSelkGetFlashAccessMode(handle_), KOR_SELK_FLASH_MODE_BLANK);
        // The factory's basic banks: a small image of the shadow RAM alone.
        const std::vector<uint8_t> factory =
            sk::buildFactoryImage(sk::factorySpecOf(*host().function(*hostsim::PciLocation::parse(kSelkLocation))));
        image_.assign(factory.begin(), factory.begin() + 2 * sk::kShadowRamBytes);
        const uint8_t mac[6] = {0x00, 0x1e, 0x6c, 0x00, 0x5e, 0x00};
        const auto found = std::search(image_.begin(), image_.begin() + sk::kShadowRamBytes, mac, mac + 6);
        ASSERT_NE(found, image_.begin() + sk::kShadowRamBytes);
        macAt_ = (uint32_t)(found - image_.begin());
    }
    uint16_t ChipWord(uint32_t word) {
        const std::vector<uint8_t> b = FlashBytes(2 * word, 2);
        return (uint16_t)(b[0] | b[1] << 8);
    }
    bool ChipChecksumValid() {
        std::vector<uint16_t> words(sk::kShadowRamWords);
        const std::vector<uint8_t> bank = FlashBytes(0, sk::kShadowRamBytes);
        memcpy(words.data(), bank.data(), bank.size());
        return words[sk::kWordChecksum] == sk::shadowRamChecksum(words);
    }

    std::vector<uint8_t> image_;
    uint32_t macAt_ = 0;
};

// On the blank chip the image is written as it is and reads back; written again over it, the
// device's MAC address stays and the checksum is made again, unless flag 0x2 leaves the MAC
// to the image.
TEST_P(SelkFlashBlankWrite, WritesKeepTheDeviceMacOnceAnImageIsThere) {
    ASSERT_EQ(FlashBytes(0, 10), std::vector<uint8_t>(10, 0xFF));
    ASSERT_EQ(KorWriteFlashImageEx(handle_, image_.data(), (uint32_t)image_.size(), 0, nullptr), KOR_SUCCESS);
    EXPECT_EQ(FlashBytes(0, (uint32_t)image_.size()), image_);
    uint32_t dword = 0;
    ASSERT_EQ(KorReadFlash32(handle_, macAt_ & ~3u, &dword), KOR_SUCCESS);
    uint32_t expected = 0;
    memcpy(&expected, &image_[macAt_ & ~3u], 4);
    EXPECT_EQ(dword, expected);

    // The next image: another MAC address and ETrack id.
    std::vector<uint8_t> next = image_;
    next[macAt_] = 0x02;
    next[2 * sk::kWordEtrackLow] = 0x99;
    ASSERT_EQ(KorWriteFlashImageEx(handle_, next.data(), (uint32_t)next.size(), 0, nullptr), KOR_SUCCESS);
    EXPECT_EQ(FlashBytes(macAt_, 6), std::vector<uint8_t>(image_.begin() + macAt_, image_.begin() + macAt_ + 6));
    EXPECT_EQ(ChipWord(sk::kWordEtrackLow) & 0xFF, 0x99);
    EXPECT_TRUE(ChipChecksumValid());

    ASSERT_EQ(
        KorWriteFlashImageEx(handle_, next.data(), (uint32_t)next.size(), KOR_FLASH_WRITE_NO_MAC_PRESERVATION, nullptr),
        KOR_SUCCESS);
    EXPECT_EQ(FlashBytes(macAt_, 1), std::vector<uint8_t>{0x02});
    EXPECT_EQ(KorWriteFlashImageEx(handle_, next.data(), 0, 0, nullptr), KOR_RESOURCE_UNAVAILABLE);
}

// Without firmware a MAC address by kind and index is patched into the chip's valid bank where
// the bank's words place it (a port MAC's third word at its second offset) and nothing else
// changes; the checksum, left to the caller, is made again by the blank-flash checksum slot.
TEST_P(SelkFlashBlankWrite, AMacAddressByIndexIsPatchedIntoTheBank) {
    ASSERT_EQ(KorWriteFlashImageEx(handle_, image_.data(), (uint32_t)image_.size(), 0, nullptr), KOR_SUCCESS);
    std::vector<uint16_t> words(sk::kShadowRamWords);
    memcpy(words.data(), image_.data(), sk::kShadowRamBytes);
    struct Case {
        uint32_t type;
        uint32_t index;
    };
    const Case cases[] = {{KOR_SELK_MAC_LAN, 1}, {KOR_SELK_MAC_SAN, 2}, {KOR_SELK_MAC_PORT, 3}};
    std::vector<uint8_t> expected = FlashBytes(0, sk::kShadowRamBytes);
    uint8_t last = 0x10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        uint32_t a = 0;
        uint32_t b = 0;
        ASSERT_EQ(
            _KorSelkGetMacAddressLocation(adapter_, c.type, c.index, &a, &b, words.data(), (uint32_t)words.size()),
            KOR_SUCCESS);
        const uint8_t mac[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, last++};
        ASSERT_EQ(KorWriteMacAddressByIndex(handle_, c.type, mac, c.index), KOR_SUCCESS);
        for (uint32_t i = 0; i < 6; ++i) {
            const bool third = c.type == KOR_SELK_MAC_PORT && i >= 4;
            expected[third ? 2 * b + i - 4 : 2 * a + i] = mac[i];
        }
        EXPECT_EQ(FlashBytes(0, sk::kShadowRamBytes), expected);
    }
    EXPECT_FALSE(ChipChecksumValid());
    ASSERT_EQ(KorUpdateEepromChecksum(handle_), KOR_SUCCESS);
    EXPECT_TRUE(ChipChecksumValid());
}

// A region of a block-protected blank chip: the status clean-up lifts the protection, the
// region's sector is erased and the bytes land; the rest of the sector reads erased.
TEST_P(SelkFlashBlankWrite, RegionWriteOnAProtectedChip) {
    constexpr uint32_t kRegion = 0x300000;
    SetFlash(kRegion + 0x800, {0x00, 0x00});  // old bytes in the region's sector
    ASSERT_EQ(_KorSerialFlashWriteStatusRegister(handle_, 0), KOR_SUCCESS);
    std::vector<uint8_t> bytes(256);
    for (uint32_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = (uint8_t)(0xA0 ^ i);
    }
    ASSERT_EQ(KorWriteFlashRegion(handle_, bytes.data(), (uint32_t)bytes.size(), kRegion, nullptr), KOR_SUCCESS);
    EXPECT_EQ(FlashBytes(kRegion, (uint32_t)bytes.size()), bytes);
    EXPECT_EQ(FlashBytes(kRegion + 0x800, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
}

INSTANTIATE_TEST_SUITE_P(ToolDriverOnly, SelkFlashBlankWrite, ::testing::Values(true), ModeName);

// The same on MAC type 0x50003, whose image write goes through the SPI controller in dwords
// (its size found by the controller's search at bring-up): each dword is tried four times.
class SelkFlashBlankSpiWrite : public SelkFlashBlankWrite {
protected:
    void SetUp() override {
        SelkNvmDevice::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDevice({SelkFunction(
            kBus, 0, kSpiControllerDevice, {{"blank_flash", 1}, {"flash_bar_exposed", 1}, {"flash_mib", 2}})}));
        ASSERT_EQ(_KorSelkGetFlashAccessMode(handle_), KOR_SELK_FLASH_MODE_BLANK);
        ASSERT_EQ(Context(handle_)->FlashSize, 2u << 20);
        const std::vector<uint8_t> factory =
            sk::buildFactoryImage(sk::factorySpecOf(*host().function(*hostsim::PciLocation::parse(kSelkLocation))));
        image_.assign(factory.begin(), factory.begin() + 2 * sk::kShadowRamBytes);
        const uint8_t mac[6] = {0x00, 0x1e, 0x6c, 0x00, 0x5e, 0x00};
        const auto found = std::search(image_.begin(), image_.begin() + sk::kShadowRamBytes, mac, mac + 6);
        ASSERT_NE(found, image_.begin() + sk::kShadowRamBytes);
        macAt_ = (uint32_t)(found - image_.begin());
    }
};

TEST_P(SelkFlashBlankSpiWrite, WritesThroughTheController) {
    ASSERT_EQ(KorWriteFlashImageEx(handle_, image_.data(), (uint32_t)image_.size(), 0, nullptr), KOR_SUCCESS);
    EXPECT_EQ(FlashBytes(0, (uint32_t)image_.size()), image_);
    std::vector<uint8_t> next = image_;
    next[macAt_] = 0x02;
    ASSERT_EQ(KorWriteFlashImageEx(handle_, next.data(), (uint32_t)next.size(), 0, nullptr), KOR_SUCCESS);
    EXPECT_EQ(FlashBytes(macAt_, 1), std::vector<uint8_t>{0x00});
    EXPECT_TRUE(ChipChecksumValid());
    // Three failed transfers are retried; a fourth gives up with the failing offset's status
    // (written over what the chip holds, without an erase that would take the failures).
    constexpr uint32_t kNoEraseNoMacs = KOR_FLASH_WRITE_NO_ERASE | KOR_FLASH_WRITE_NO_MAC_PRESERVATION;
    SetFault("spi_error", 3);
    EXPECT_EQ(KorWriteFlashImageEx(handle_, next.data(), 8, kNoEraseNoMacs, nullptr), KOR_SUCCESS);
    SetFault("spi_error", 4);
    EXPECT_EQ(KorWriteFlashImageEx(handle_, next.data(), 8, kNoEraseNoMacs, nullptr), KOR_FLASH_READ_FAILED);
}

// MAC type 0x50003 above structure 0x3FFF keeps the PCIe serial MAC in its immediate-field
// module too: the write by index sets every word there (field 0x46 + 16 w, the word after the
// id) besides the entry, through the SPI controller's sector writes.
TEST_P(SelkFlashBlankSpiWrite, ThePcieSerialMacGoesIntoTheImmediateFieldsToo) {
    std::vector<uint8_t> image = image_;
    image[2 * sk::kWordStructureVersion] = 0x02;
    image[2 * sk::kWordStructureVersion + 1] = 0x40;
    ASSERT_EQ(KorWriteFlashImageEx(handle_, image.data(), (uint32_t)image.size(), 0, nullptr), KOR_SUCCESS);
    std::vector<uint16_t> words(sk::kShadowRamWords);
    memcpy(words.data(), image.data(), sk::kShadowRamBytes);
    const uint32_t module = selk_nvm_pointer_to_words(words[sk::kWordImmediateFields]);
    const uint8_t mac[6] = {0x02, 0x10, 0x20, 0x30, 0x40, 0x50};
    ASSERT_EQ(KorWriteMacAddressByIndex(handle_, KOR_SELK_MAC_PCIE_SERIAL, mac, 0), KOR_SUCCESS);
    for (uint32_t w = 0; w < 3; ++w) {
        bool found = false;
        for (uint32_t i = 0; i + 1 < words[module]; i += 2) {
            if (words[module + 1 + i] == sk::kImmediateSerialMacBase + 16 * w) {
                EXPECT_EQ(ChipWord(module + 2 + i), (uint16_t)(mac[2 * w] | mac[2 * w + 1] << 8)) << w;
                EXPECT_EQ(ChipWord(module + 1 + i), words[module + 1 + i]) << "the id stays";
                found = true;
            }
        }
        EXPECT_TRUE(found) << w;
    }
    uint32_t a = 0;
    ASSERT_EQ(_KorSelkGetMacAddressLocation(adapter_, KOR_SELK_MAC_PCIE_SERIAL, 0, &a, nullptr, words.data(),
                                            (uint32_t)words.size()),
              KOR_SUCCESS);
    EXPECT_EQ(FlashBytes(2 * a, 6), std::vector<uint8_t>(mac, mac + 6));
}

INSTANTIATE_TEST_SUITE_P(ToolDriverOnly, SelkFlashBlankSpiWrite, ::testing::Values(true), ModeName);

}  // namespace
