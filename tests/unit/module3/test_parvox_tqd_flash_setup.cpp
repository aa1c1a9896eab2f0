// The Tqd's flash set-up and window slots on a simulated Tqd, through the tool driver and the
// base driver: the part
// identified over the flash access register's SPI lines, the flash opcode register set from
// it, the usable size from the part and the flash size register, the window reads and the
// region write that erases through the flash access register and programs through the window,
// and the PHY patch version read from the EMP image's chain.
#include <gtest/gtest.h>

#include <vector>

#include "kor_adapter.h"
#include "kernel/mgmt_library.h"
#include "kor_ops_logic.h"
#include "model/parvox/parvox_model.h"
#include "model/parvox/parvox_tqd_nvm.h"
#include "private/parvox_i_tqd_flash.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;

constexpr uint16_t kTqd = 0x1528;
constexpr uint8_t kTqdBus = 0x3E;

class TqdFlashSetup : public ParvoxHost {
protected:
    void OpenTqd(bool toolDriver = true) {
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqd, kTqdBus)}, toolDriver));
        ASSERT_EQ(ParvoxHost::Open(kNvmFlags, &handle_, Location(kTqdBus)), KOR_SUCCESS);
    }
    std::string Where() const { return LocationText(kTqdBus, 0); }
    hostsim::FlashStore& Chip() {
        auto& model = static_cast<hostsim::parvox::ParvoxModel&>(Function(Where()).model());
        return model.directFlash()->store();
    }
    std::vector<uint8_t> ChipBytes(uint32_t offset, uint32_t length) {
        std::vector<uint8_t> bytes(length);
        EXPECT_TRUE(Chip().read(offset, bytes.data(), length));
        return bytes;
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
};

// The two roads to the flash window: mapped by the tool driver, or at its physical address
// where the base driver serves the registers and takes every window access as a register
// request.
class TqdFlashRoads : public TqdFlashSetup, public ::testing::WithParamInterface<bool> {};

TEST_P(TqdFlashRoads, ReadsAndRegionWritesReachThePart) {
    ASSERT_NO_FATAL_FAILURE(OpenTqd(GetParam()));
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashSize(handle_, &size), KOR_SUCCESS);
    EXPECT_EQ(size, 0x100000u);
    EXPECT_NE(Adapter(handle_)->FlashInfo.MappedAddress, nullptr);
    // Reads at a module's start give the part's bytes in each width.
    const std::vector<uint8_t> at = ChipBytes(hostsim::parvox::kTqdPhyFirmwareAt, 4);
    uint8_t b = 0;
    uint16_t w = 0;
    uint32_t d = 0;
    ASSERT_EQ(KorReadFlash8(handle_, hostsim::parvox::kTqdPhyFirmwareAt + 1, &b), KOR_SUCCESS);
    ASSERT_EQ(KorReadFlash16(handle_, hostsim::parvox::kTqdPhyFirmwareAt + 2, &w), KOR_SUCCESS);
    ASSERT_EQ(KorReadFlash32(handle_, hostsim::parvox::kTqdPhyFirmwareAt, &d), KOR_SUCCESS);
    EXPECT_EQ(b, at[1]);
    EXPECT_EQ(w, (uint16_t)(at[2] | at[3] << 8));
    EXPECT_EQ(d, (uint32_t)at[0] | at[1] << 8 | at[2] << 16 | (uint32_t)at[3] << 24);
    // A module read takes the window a byte at a time: about one call a byte (the SPI lines
    // would take some forty), the bytes those of the part.
    std::vector<uint8_t> module(0x400);
    const uint64_t before = hostsim::kernel::MgmtInvokeCount();
    ASSERT_EQ(KorReadFlashModule(handle_, 9, 0, module.data(), (uint32_t)module.size()), KOR_SUCCESS);
    const uint64_t calls = hostsim::kernel::MgmtInvokeCount() - before;
    EXPECT_EQ(module, ChipBytes(hostsim::parvox::kTqdPhyFirmwareAt, 0x400));
    EXPECT_LT(calls, 2 * module.size()) << "read over the SPI lines, not through the window";
    // A region written over an older module: its sectors erased through the flash access
    // register, the bytes programmed, the sector after it untouched.
    const uint32_t offset = hostsim::parvox::kTqdEmpImageAt;
    const std::vector<uint8_t> next = ChipBytes(offset + 0x1000, 0x100);
    std::vector<uint8_t> data(0x1000);
    for (size_t i = 0; i < data.size(); i++) {
        data[i] = (uint8_t)(i * 7 + 3);
    }
    ASSERT_EQ(KorWriteFlashRegion(handle_, data.data(), (uint32_t)data.size(), offset, nullptr), KOR_SUCCESS);
    EXPECT_EQ(ChipBytes(offset, 0x1000), data);
    EXPECT_EQ(ChipBytes(offset + 0x1000, 0x100), next);
    // The flash ownership is given back: the EEPROM resource of the SW/FW sync is free.
    EXPECT_EQ(DeviceRegister(0x10160, Where()) & 0x1, 0u);
}

TEST_P(TqdFlashRoads, PhyPatchVersionFollowsTheChainInTheEmpImage) {
    ASSERT_NO_FATAL_FAILURE(OpenTqd(GetParam()));
    char text[64] = {};
    ASSERT_EQ(KorGetFirmwareVersion(handle_, text), KOR_SUCCESS);
    EXPECT_STREQ(text, "DATE:3-21-14 REV:2.3");
    // A chain whose link points past the flash gives 1 without a text.
    const uint8_t link[2] = {0xF0, 0x7F};  // 0x7FF0 words on from the EMP image
    auto& model = static_cast<hostsim::parvox::ParvoxModel&>(Function(Where()).model());
    model.eeprom().setWord(0x0F, 0x80FF);  // the EMP image in the last sector
    ASSERT_TRUE(Chip().replace(0xFF000 + 8, link, 2));
    char other[64] = {};
    EXPECT_EQ(KorGetFirmwareVersion(handle_, other), KOR_INVALID_PARAMETER);
    EXPECT_STREQ(other, "");
}

INSTANTIATE_TEST_SUITE_P(BothRoads, TqdFlashRoads, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ToolDriver" : "BaseDriver";
                         });

TEST_F(TqdFlashSetup, ThePartSizeAndOpcodesComeFromTheFlash) {
    ASSERT_NO_FATAL_FAILURE(OpenTqd());
    uint32_t size = 0;
    ASSERT_EQ(KorGetFlashSize(handle_, &size), KOR_SUCCESS);
    const KorAdapter* adapter = Adapter(handle_);
    EXPECT_EQ(adapter->FlashInfo.FlashId, 0xEF40) << "the part's 0x9F answer";
    EXPECT_EQ(adapter->FlashInfo.PartSize, 0x100000u);
    EXPECT_EQ(size, 0x100000u) << "the part, smaller than the 0x1E0000 the size register allows";
    EXPECT_NE(adapter->FlashInfo.MappedAddress, nullptr);
    EXPECT_EQ(DeviceRegister(0x1013C, Where()), 0xC720u) << "chip and sector erase opcodes";
}

}  // namespace
