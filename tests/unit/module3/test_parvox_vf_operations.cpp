// A 10-gigabit virtual function's operations against its physical function's driver: the
// reset handshake, address, multicast and VLAN requests reach the driver through the mailbox
// and are answered (a silent driver fails them, an id past 4095 is refused), and a reset of
// the physical function shows on the virtual function's mailbox.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shared/parvox_api.h"
#include "shared/parvox_mbx.h"
#include "test_parvox_vf_fixture.h"

namespace parvox_vf_test {
namespace {

constexpr uint32_t kBuffer = 0x13000;  // the physical function's copy of a function's buffer
constexpr uint32_t kBufferStride = 64;

uint8_t* NextAddress(parvox_hw*, uint8_t** cursor, uint32_t* pool) {
    uint8_t* address = *cursor;
    *cursor += 6;
    *pool = 0;
    return address;
}

class ParvoxVfOperations : public ParvoxVf {
protected:
    void OpenFunction(bool driverSilent = false) {
        ASSERT_NO_FATAL_FAILURE(OpenParent(kTqb));
        ASSERT_NO_FATAL_FAILURE(EnableAndScan());
        ASSERT_EQ(Open(kHardwareInitFlag, &vf_, vfs_[kVf]), KOR_SUCCESS);
        ASSERT_EQ(KorStartAdapter(vf_), KOR_SUCCESS);
        SetFault("pf_driver_silent", driverSilent ? 1 : 0);
        hw_ = &Context(vf_)->Hw;
    }
    // Word 0 of the reply the driver left in the function's buffer.
    uint32_t ReplyWord() { return DeviceRegister(kBuffer + kBufferStride * kVf); }

    KOR_ADAPTER_HANDLE vf_ = nullptr;
    parvox_hw* hw_ = nullptr;
};

TEST_F(ParvoxVfOperations, RequestsReachTheDriverAndAreAnswered) {
    ASSERT_NO_FATAL_FAILURE(OpenFunction());
    uint8_t expected[6] = {};
    ASSERT_NO_FATAL_FAILURE(PfMac(expected));
    expected[5] = (uint8_t)(expected[5] + kVf + 1);

    // The reset handshake: the driver's answer carries the permanent address.
    memset(hw_->mac.perm_addr, 0, 6);
    EXPECT_EQ(parvox_reset_hw(hw_), PARVOX_SUCCESS);
    EXPECT_EQ(memcmp(hw_->mac.perm_addr, expected, 6), 0);
    EXPECT_EQ(ReplyWord(), 0x80000001u);

    const uint8_t address[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(parvox_set_rar(hw_, 0, address, 0, 1), PARVOX_SUCCESS);
    EXPECT_EQ(ReplyWord(), 0x80000002u);
    EXPECT_EQ(DeviceRegister(kBuffer + kBufferStride * kVf + 4), 0x33221102u) << "the address as sent";

    // Forty multicast addresses: the first thirty hashes go, and the count says thirty.
    std::vector<uint8_t> list(40 * 6);
    for (uint32_t i = 0; i < 40; i++) {
        const uint8_t a[6] = {0x01, 0x00, 0x5E, 0x00, (uint8_t)(i << 4), (uint8_t)i};
        memcpy(&list[6 * i], a, 6);
    }
    EXPECT_EQ(parvox_update_mc_addr_list(hw_, list.data(), 40, NextAddress, true), PARVOX_SUCCESS);
    EXPECT_EQ(ReplyWord(), 0x80000000u | 30u << 16 | 0x03u);
    // Hash of address 1 under filter type 0: (byte 4 >> 4) | byte 5 << 4.
    EXPECT_EQ(DeviceRegister(kBuffer + kBufferStride * kVf + 4) >> 16, (0x10u >> 4) | 1u << 4);

    EXPECT_EQ(parvox_set_vfta(hw_, 100, 0, true, false), PARVOX_SUCCESS);
    EXPECT_EQ(ReplyWord(), 0x80010004u);
    EXPECT_EQ(parvox_set_vfta(hw_, 5000, 0, true, false), (int)PARVOX_VT_MSGTYPE_NACK) << "refused";
}

// The reset returns the function's own queue registers to their defaults and leaves the next
// function's alone (its queues follow the four of the first function's block).
TEST_F(ParvoxVfOperations, AResetLeavesTheNextFunctionsQueuesAlone) {
    ASSERT_NO_FATAL_FAILURE(OpenParent(kTqb));
    ASSERT_NO_FATAL_FAILURE(EnableAndScan());
    ASSERT_EQ(Open(kHardwareInitFlag, &vf_, vfs_[0]), KOR_SUCCESS);
    ASSERT_EQ(KorStartAdapter(vf_), KOR_SUCCESS);
    hw_ = &Context(vf_)->Hw;
    constexpr uint32_t kNextFunctionsTail = 0x1000 + 0x40 * 4 + 0x18;  // function 1's receive tail
    SetDeviceRegister(kNextFunctionsTail, 0x3F);
    SetDeviceRegister(0x1018, 0x3F);  // function 0's own receive tail
    EXPECT_EQ(parvox_reset_hw(hw_), PARVOX_SUCCESS);
    EXPECT_EQ(DeviceRegister(0x1018), 0u);
    EXPECT_EQ(DeviceRegister(kNextFunctionsTail), 0x3Fu);
}

TEST_F(ParvoxVfOperations, ASilentDriverFailsTheRequests) {
    ASSERT_NO_FATAL_FAILURE(OpenFunction(true));
    EXPECT_EQ(parvox_reset_hw(hw_), PARVOX_ERR_TIMEOUT);
    EXPECT_EQ(parvox_set_vfta(hw_, 100, 0, true, false), PARVOX_ERR_TIMEOUT);
}

TEST_F(ParvoxVfOperations, AResetOfTheParentShowsOnTheFunctionsMailbox) {
    ASSERT_NO_FATAL_FAILURE(OpenFunction());
    // The start's own reset indication is taken once; then nothing is pending.
    (void)parvox_check_for_rst(hw_, 0);
    EXPECT_EQ(parvox_check_for_rst(hw_, 0), PARVOX_ERR_MBX);
    // A link check with nothing pending and no check asked for reports the link up.
    uint32_t speed = 0;
    bool up = false;
    EXPECT_EQ(parvox_check_link(hw_, &speed, &up, false), PARVOX_SUCCESS);
    EXPECT_TRUE(up);

    // The parent's device reset (its control's bit 26).
    uint32_t control = 0;
    ASSERT_EQ(KorReadMacRegister32(pf_, 0, &control), KOR_SUCCESS);
    ASSERT_EQ(KorWriteMacRegister32(pf_, 0, control | 1u << 26), KOR_SUCCESS);
    EXPECT_EQ(parvox_check_for_rst(hw_, 0), PARVOX_SUCCESS);
    // The next link check sees the reset: the link needs the driver's word again.
    (void)parvox_check_link(hw_, &speed, &up, false);
    EXPECT_EQ(hw_->mac.link_check_needed, 1u);
}

}  // namespace
}  // namespace parvox_vf_test
