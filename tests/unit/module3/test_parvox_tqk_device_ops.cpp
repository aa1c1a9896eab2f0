// The PHY interface and the smaller device operations of the 10-gigabit module: PHY
// interface ownership (the semaphore of the MACs before Tqk, the firmware's link management
// on Tqk), PHY registers through the firmware, the interface type, the link state in its
// three modes and the port LED, on simulated functions.
#include <gtest/gtest.h>

#include <cstring>

#include "private/parvox_i_tqk_blank.h"
#include "private/parvox_i_tqk_phy_interface.h"
#include "shared/parvox_osdep.h"
#include "shared/parvox_type.h"
#include "test_parvox_tqk_diag.h"

namespace {

using namespace parvoxdiagtest;

constexpr uint16_t kPhyDebug = 0x0622;
constexpr uint16_t kPhyStatus = 0x0623;
constexpr uint16_t kLinkInfo = 0x0607;
constexpr uint16_t kMdioRead = 0x06E4;
constexpr uint16_t kMdioWrite = 0x06E5;
constexpr uint16_t kPortLed = 0x06E9;

std::vector<uint8_t> DebugSwitchesSent() {
    std::vector<uint8_t> switches;
    for (const parvox_aci_desc& d : gSent) {
        if (d.opcode == kPhyDebug) {
            switches.push_back(parvox_desc_get8(const_cast<parvox_aci_desc*>(&d), 19));
        }
    }
    return switches;
}

bool LinkManagementOff(parvox_hw* hw) {
    bool first = false, second = false;
    EXPECT_EQ(parvox_aci_get_phy_interface_status(hw, &first, &second), PARVOX_SUCCESS);
    return first || second;
}

class TqkDeviceOps : public TqkDiag {};

// Acquire switches link management off (switch 0x10) and marks it as taken here; release
// switches it on once; when the firmware's link management is already off, neither sends a
// debug command and the release leaves it off.
TEST_F(TqkDeviceOps, PhyInterfaceOwnershipFollowsTheFirmwaresLinkManagement) {
    ASSERT_NO_FATAL_FAILURE(StartTqk());
    ASSERT_EQ(_KorTqkAcquirePhyInterface(handle_), KOR_SUCCESS);
    EXPECT_EQ(DebugSwitchesSent(), (std::vector<uint8_t>{0x10}));
    EXPECT_TRUE(LinkManagementOff(hw_));
    ASSERT_EQ(_KorTqkReleasePhyInterface(handle_), KOR_SUCCESS);
    ASSERT_EQ(_KorTqkReleasePhyInterface(handle_), KOR_SUCCESS) << "a second release does nothing";
    EXPECT_EQ(DebugSwitchesSent(), (std::vector<uint8_t>{0x10, 0x00}));
    EXPECT_FALSE(LinkManagementOff(hw_));

    // Someone else switched it off (switch 0x08): nothing to take, nothing to give back.
    ASSERT_EQ(_KorTqkSetPhyDebugMode(handle_, true, false), KOR_SUCCESS);
    gSent.clear();
    ASSERT_EQ(_KorTqkAcquirePhyInterface(handle_), KOR_SUCCESS);
    ASSERT_EQ(_KorTqkReleasePhyInterface(handle_), KOR_SUCCESS);
    EXPECT_TRUE(DebugSwitchesSent().empty());
    EXPECT_EQ(CountSent(kPhyStatus), 1u);
    EXPECT_TRUE(LinkManagementOff(hw_)) << "left as the other owner set it";

    // A failed status query or debug command is the firmware's failure.
    ASSERT_EQ(_KorTqkSetPhyDebugMode(handle_, false, false), KOR_SUCCESS);
    for (uint16_t failing : {kPhyStatus, kPhyDebug}) {
        gHook = [failing](parvox_aci_desc* d, uint8_t*, uint16_t, int* status) {
            *status = PARVOX_ERR_ACI_ERROR;
            return d->opcode == failing;
        };
        EXPECT_EQ(_KorTqkAcquirePhyInterface(handle_), KOR_AQ_COMMAND_FAILED) << failing;
        EXPECT_EQ(Context(handle_)->PhyInterfaceAcquired, 0);
    }
    gHook = nullptr;
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
    EXPECT_EQ(_KorTqkAcquirePhyInterface(nullptr), KOR_INVALID_ADAPTER_HANDLE);
}

// PHY registers go to the port's PHY (topology type 0x50) with link management off around
// the access, and back on after it, also when the access fails; with link management
// already off no debug command is sent.
TEST_F(TqkDeviceOps, PhyRegistersThroughTheFirmware) {
    ASSERT_NO_FATAL_FAILURE(StartTqk());
    ASSERT_EQ(KorWritePhyRegister16Ex(handle_, 0x1E, 0xC885, 0xBEEF), KOR_SUCCESS);
    uint16_t value = 0;
    ASSERT_EQ(KorReadPhyRegister16Ex(handle_, 0x1E, 0xC885, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0xBEEF);
    ASSERT_EQ(KorWritePhyRegister16(handle_, 0x0010, 0x1234), KOR_SUCCESS);
    ASSERT_EQ(KorReadPhyRegister16Ex(handle_, 0, 0x0010, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0x1234) << "the plain form is page 0";
    for (parvox_aci_desc& d : gSent) {
        if (d.opcode == kMdioRead || d.opcode == kMdioWrite) {
            EXPECT_EQ(parvox_desc_get8(&d, 18), 0x50) << "the port's PHY node type";
        }
    }
    EXPECT_EQ(DebugSwitchesSent(), (std::vector<uint8_t>{0x10, 0, 0x10, 0, 0x10, 0, 0x10, 0}));
    EXPECT_EQ(Adapter(handle_)->PhyInterfaceOwned, 0);

    ASSERT_EQ(_KorTqkSetPhyDebugMode(handle_, true, false), KOR_SUCCESS);
    gSent.clear();
    ASSERT_EQ(KorReadPhyRegister16Ex(handle_, 0x1E, 0xC885, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0xBEEF);
    EXPECT_TRUE(DebugSwitchesSent().empty());
    ASSERT_EQ(_KorTqkSetPhyDebugMode(handle_, false, false), KOR_SUCCESS);

    gHook = [](parvox_aci_desc* d, uint8_t*, uint16_t, int* status) {
        *status = PARVOX_ERR_ACI_ERROR;
        return d->opcode == kMdioRead;
    };
    gSent.clear();
    EXPECT_EQ(KorReadPhyRegister16Ex(handle_, 0x1E, 0xC885, &value), KOR_AQ_COMMAND_FAILED);
    gHook = nullptr;
    EXPECT_EQ(DebugSwitchesSent(), (std::vector<uint8_t>{0x10, 0}));
    EXPECT_FALSE(LinkManagementOff(hw_));
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
    EXPECT_EQ(_KorTqkReadPhyRegister16Ex(handle_, 0, 0, nullptr), KOR_INVALID_PARAMETER);
}

TEST(TqkInterfaceTypes, ExactPhyTypeValues) {
    const struct {
        uint64_t phyType;
        uint32_t code;
        const char* name;
    } cases[] = {
        {0x1, 2, "Copper"},
        {0x1000, 2, "Copper"},
        {0x2, 3, "SGMII"},
        {0x40, 3, "SGMII"},
        {0x20, 13, "KX 1gb"},
        {0x100, 62, "2500BASE-X"},
        {0x200, 26, "2500BASE-KX"},
        {0x400, 64, "Copper 5gb"},
        {0x800, 63, "KR 5gb"},
        {0x2000, 16, "SFI 10gb Serial No Backplane AN"},
        {0x4000, 35, "SR 10gb"},
        {0x8000, 33, "LR 10gb"},
        {0x10000, 17, "KR 10gb Serial No Backplane AN"},
        {0x20000, 58, "AOC/ACC 10gb"},
        {0x40000, 59, "C2C 10gb"},
        {0x3, 0, "Unknown"},
        {0, 0, "Unknown"},
        {0x80000, 0, "Unknown"},
    };
    for (const auto& c : cases) {
        const char* name = nullptr;
        EXPECT_EQ(_KorTqkInterfaceTypeOf(c.phyType, &name), c.code) << std::hex << c.phyType;
        EXPECT_STREQ(name, c.name);
    }
}

TEST(TqkLinkStateSpeeds, FirmwareSpeedWord) {
    const struct {
        uint16_t firmware;
        uint32_t code;
    } cases[] = {{1, 2}, {2, 8}, {4, 32}, {8, 1024}, {16, 2048}, {32, 128}, {0, 0}, {3, 0}, {64, 0}, {128, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(_KorTqkLinkStateSpeed(c.firmware), c.code) << c.firmware;
    }
}

// The interface type through the slot: the firmware's PHY type, with its name registered.
TEST_F(TqkDeviceOps, InterfaceTypeAndLinkStateInEachMode) {
    ASSERT_NO_FATAL_FAILURE(StartTqk());
    EXPECT_EQ(KorGetInterfaceType(handle_), 2u) << "the simulated PHY at 10 Gb/s reports a copper type";
    gHook = [](parvox_aci_desc* d, uint8_t*, uint16_t, int* status) {
        *status = PARVOX_ERR_ACI_ERROR;
        return d->opcode == kLinkInfo;
    };
    EXPECT_EQ(KorGetInterfaceType(handle_), 0u) << "no link information: Unknown";
    gHook = nullptr;
    gSent.clear();

    // Register mode (opened without transmit/receive): the LINKS register.
    KOR_LINK_STATE state = {};
    ASSERT_EQ(KorGetLinkState(handle_, reinterpret_cast<uint32_t*>(&state)), KOR_SUCCESS);
    EXPECT_EQ(state.Size, sizeof(KOR_LINK_STATE));
    EXPECT_EQ(state.LinkUp, 1);
    EXPECT_EQ(state.MediaPresent, 1);
    EXPECT_EQ(state.Speed, 128u);
    EXPECT_EQ(CountSent(kLinkInfo), 0u) << "the register mode asks the firmware nothing";

    // Normal mode: the firmware's link information, flow control from its pause bits.
    Adapter(handle_)->InitFlags |= KOR_INIT_FLAG_TX_RX;
    SetFault("link", 0x800);  // up at 5 Gb/s
    gSent.clear();
    ASSERT_EQ(KorGetLinkState(handle_, reinterpret_cast<uint32_t*>(&state)), KOR_SUCCESS);
    EXPECT_EQ(state.LinkUp, 1);
    EXPECT_EQ(state.Speed, 2048u);
    EXPECT_EQ(state.MediaPresent, 1);
    EXPECT_EQ(state.FlowControl, (hw_->aci_link.link_info.an_info & 0x60) == 0x60 ? 3u : 0u);
    EXPECT_GE(CountSent(kLinkInfo), 1u);
    SetFault("link", 1);
    ASSERT_EQ(KorGetLinkState(handle_, reinterpret_cast<uint32_t*>(&state)), KOR_SUCCESS);
    EXPECT_EQ(state.LinkUp, 0);
    EXPECT_EQ(state.Speed, 0u);
    gHook = [](parvox_aci_desc* d, uint8_t*, uint16_t, int* status) {
        *status = PARVOX_ERR_ACI_ERROR;
        return d->opcode == kLinkInfo;
    };
    EXPECT_EQ(KorGetLinkState(handle_, reinterpret_cast<uint32_t*>(&state)), KOR_AQ_COMMAND_FAILED);
    gHook = nullptr;
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);

    // Recovery mode: nothing is asked, the record stays cleared.
    SetFault("link", 0);
    SetFault("fw_recovery", 0x30);  // the firmware runs its recovery image
    gSent.clear();
    memset(&state, 0xAA, sizeof(state));
    EXPECT_EQ(KorGetLinkState(handle_, reinterpret_cast<uint32_t*>(&state)), KOR_SUCCESS);
    EXPECT_EQ(state.Size, sizeof(KOR_LINK_STATE));
    EXPECT_EQ(state.LinkUp, 0);
    EXPECT_EQ(CountSent(kLinkInfo), 0u);
}

// The port LED is on for the seconds asked (virtual time), then back to its normal mode.
TEST_F(TqkDeviceOps, LedOnForTheTimeAsked) {
    ASSERT_NO_FATAL_FAILURE(StartTqk());
    const uint64_t before = VirtualMs();
    ASSERT_EQ(KorBlinkAdapterLed(handle_, 3, 0), KOR_SUCCESS);
    EXPECT_GE(VirtualMs() - before, 3000u);
    std::vector<uint8_t> modes;
    for (parvox_aci_desc& d : gSent) {
        if (d.opcode == kPortLed) {
            modes.push_back(parvox_desc_get8(&d, 18));
        }
    }
    EXPECT_EQ(modes, (std::vector<uint8_t>{0, 1}));
    gHook = [](parvox_aci_desc* d, uint8_t*, uint16_t, int* status) {
        *status = PARVOX_ERR_ACI_ERROR;
        return d->opcode == kPortLed;
    };
    EXPECT_EQ(KorBlinkAdapterLed(handle_, 1, 0), KOR_AQ_SEND_FAILED);
    gHook = nullptr;
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
}

// Before Tqk: the semaphore is taken only when the firmware-status register reads 0, and
// given back only when it was taken here.
class OlderMacPhyInterface : public ParvoxHost {};

TEST_F(OlderMacPhyInterface, SemaphoreOnlyWhenFirmwareStatusReadsZero) {
    ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqe)}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(KOR_INIT_FLAG_EEPROM, &handle), KOR_SUCCESS);
    parvox_hw* hw = &Context(handle)->Hw;
    const uint32_t sync = parvox_map(hw, PARVOX_MAP_SW_FW_SYNC);
    // Reading the register takes its hardware semaphore (bit 31): only the resource bits count.
    auto held = [&] { return DeviceRegister(sync) & 0x7FFFFFFF; };
    const uint32_t idle = held();
    // The simulated firmware reports itself: nothing is taken, nothing given back.
    ASSERT_NE(DeviceRegister(parvox_map(hw, PARVOX_MAP_FWSM)), 0u);
    ASSERT_EQ(KorAcquirePhyInterface(handle), KOR_SUCCESS);
    EXPECT_EQ(Context(handle)->PhyInterfaceAcquired, 0);
    EXPECT_EQ(held(), idle);
    ASSERT_EQ(KorReleasePhyInterface(handle), KOR_SUCCESS);
    EXPECT_EQ(held(), idle);

    // A firmware-status register reading 0: the PHY semaphore is taken and given back.
    parvox_register_map map = *hw->reg_map;
    map.entry[PARVOX_MAP_FWSM] = 0x1FF00;  // a register nothing sets
    const parvox_register_map* original = hw->reg_map;
    hw->reg_map = &map;
    ASSERT_EQ(KorAcquirePhyInterface(handle), KOR_SUCCESS);
    EXPECT_EQ(Context(handle)->PhyInterfaceAcquired, 1);
    EXPECT_NE(held(), idle) << "the PHY bit is held";
    ASSERT_EQ(KorReleasePhyInterface(handle), KOR_SUCCESS);
    EXPECT_EQ(Context(handle)->PhyInterfaceAcquired, 0);
    EXPECT_EQ(held(), idle);
    hw->reg_map = original;
}

}  // namespace
