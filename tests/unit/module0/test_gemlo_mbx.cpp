// The mailbox between the physical function and its virtual functions: the physical end on
// the simulated function's registers and the virtual end of virtual function 3 reached
// through the model's other side, so the two records of the shared code talk to each other.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shared/gemlo_api.h"
#include "shared/gemlo_mbx.h"
#include "shared/gemlo_registers.h"
#include "test_gemlo_fixture.h"

namespace {

constexpr uint16_t kVf = 3;

class GemloMbxTest : public gemlotest::GemloTest {
protected:
    void StartBoth() {
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(gemlo_init_mbx_params_pf(&hw), GEMLO_STATUS_SUCCESS);
        vf = hw;
        vf.dev_spec = {};
        gemlo_init_mbx_ops_generic(&vf);
        ASSERT_EQ(gemlo_init_mbx_params_vf(&vf), GEMLO_STATUS_SUCCESS);
        // The virtual function's own registers lead to the model's virtual end of mailbox 3.
        hooks().read = [this](uint32_t offset, uint32_t* value) {
            if (offset == GEMLO_VFMAILBOX) {
                *value = model().mailbox().vfReadControl(kVf);
                return true;
            }
            if (vfSide && offset >= GEMLO_VFMBMEM && offset < GEMLO_VFMBMEM + 0x40) {
                *value = model().mailbox().vfReadBuffer(kVf, (offset - GEMLO_VFMBMEM) / 4);
                return true;
            }
            return false;
        };
        hooks().write = [this](uint32_t offset, uint32_t value) {
            if (offset == GEMLO_VFMAILBOX) {
                model().mailbox().vfWriteControl(kVf, value);
                return true;
            }
            if (vfSide && offset >= GEMLO_VFMBMEM && offset < GEMLO_VFMBMEM + 0x40) {
                model().mailbox().vfWriteBuffer(kVf, (offset - GEMLO_VFMBMEM) / 4, value);
                return true;
            }
            return false;
        };
    }
    // The virtual function's buffer window (0x800) is the physical function's window of
    // mailbox 0 otherwise; the flag says whose access it is.
    int32_t AsVf(int32_t (*op)(gemlo_hw*, uint32_t*, uint16_t, uint16_t), uint32_t* msg, uint16_t size) {
        vfSide = true;
        const int32_t status = op(&vf, msg, size, 0);
        vfSide = false;
        return status;
    }
    gemlo_hw vf = {};
    bool vfSide = false;
};

TEST_F(GemloMbxTest, MessagesBothWaysWithOwnershipAndAcknowledgements) {
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    std::vector<uint32_t> out(16);
    for (uint32_t i = 0; i < 16; i++) {
        out[i] = 0xA0000000 | i;
    }
    ASSERT_EQ(gemlo_write_mbx(&hw, out.data(), 16, kVf), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(hw.mbx.stats.msgs_tx, 1u);
    ASSERT_EQ(gemlo_check_for_msg_vf(&vf, 0), GEMLO_STATUS_SUCCESS);
    std::vector<uint32_t> in(16);
    ASSERT_EQ(AsVf(gemlo_read_mbx_vf, in.data(), 16), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(in, out);
    EXPECT_EQ(gemlo_check_for_ack(&hw, kVf), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gemlo_check_for_ack(&hw, kVf), GEMLO_STATUS_MAILBOX_ERROR);  // cleared

    // Virtual function 1 has a message pending too: checking 3 clears only bit 3.
    model().mailbox().vfWriteControl(1, hostsim::vosk::kVfOwn);
    model().mailbox().vfWriteControl(1, hostsim::vosk::kVfSent);
    uint32_t reply[4] = {1, 2, 3, 4};
    ASSERT_EQ(AsVf(gemlo_write_mbx_vf, reply, 4), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_MBVFICR) & 0xFF, (1u << kVf) | 2u);
    ASSERT_EQ(gemlo_check_for_msg(&hw, kVf), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(Reg(GEMLO_MBVFICR) & 0xFF, 2u);
    uint32_t got[4] = {};
    ASSERT_EQ(gemlo_read_mbx(&hw, got, 4, kVf), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(0, memcmp(got, reply, sizeof(got)));
    EXPECT_EQ(hw.mbx.stats.msgs_rx, 1u);
    EXPECT_EQ(hw.mbx.stats.reqs, 1u);
}

TEST_F(GemloMbxTest, CountsAndFunctionsOutsideTheBufferAreRefused) {
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    std::vector<uint32_t> buffer(32, 0x5A5A5A5A);
    ResetCounts();
    EXPECT_EQ(gemlo_write_mbx(&hw, buffer.data(), 17, kVf), GEMLO_STATUS_MAILBOX_ERROR);
    EXPECT_EQ(counts().calls(), 0u);
    // A read of 17 words reads the 16 there are and leaves the 17th of the caller's alone.
    ASSERT_EQ(gemlo_read_mbx(&hw, buffer.data(), 17, kVf), GEMLO_STATUS_SUCCESS);
    uint64_t bufferReads = 0;
    for (uint32_t i = 0; i < 32; i++) {
        bufferReads += counts().readsOf[GEMLO_PFMBMEM_BASE + 0x40 * kVf + 4 * i];
    }
    EXPECT_EQ(bufferReads, 16u);
    EXPECT_EQ(buffer[16], 0x5A5A5A5Au);
    // The register-level ends refuse what the generic layer would have cut, and functions the
    // physical function's registers do not serve.
    ResetCounts();
    EXPECT_EQ(gemlo_read_mbx_pf(&hw, buffer.data(), 17, kVf), GEMLO_STATUS_MAILBOX_ERROR);
    EXPECT_EQ(gemlo_write_mbx_pf(&hw, buffer.data(), 4, 8), GEMLO_STATUS_MAILBOX_ERROR);
    EXPECT_EQ(gemlo_check_for_msg_pf(&hw, 16), GEMLO_STATUS_MAILBOX_ERROR);
    EXPECT_EQ(gemlo_check_for_rst_pf(&hw, 8), GEMLO_STATUS_MAILBOX_ERROR);
    EXPECT_EQ(counts().calls(), 0u);
}

TEST_F(GemloMbxTest, PostedReadWithoutAnswerStopsPostedOperations) {
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    uint32_t word = 0;
    EXPECT_EQ(hw.mbx.timeout, 0u);
    EXPECT_EQ(gemlo_read_posted_mbx(&hw, &word, 1, kVf), GEMLO_STATUS_MAILBOX_ERROR);  // no poll count
    hw.mbx.timeout = 2000;
    ResetCounts();
    EXPECT_EQ(gemlo_read_posted_mbx(&hw, &word, 1, kVf), GEMLO_STATUS_MAILBOX_ERROR);
    EXPECT_EQ(counts().readsOf[GEMLO_MBVFICR], 2000u);
    EXPECT_EQ(hw.mbx.timeout, 0u);
    ResetCounts();
    EXPECT_EQ(gemlo_write_posted_mbx(&hw, &word, 1, kVf), GEMLO_STATUS_MAILBOX_ERROR);
    EXPECT_EQ(counts().calls(), 0u);
}

TEST_F(GemloMbxTest, VirtualSideKeepsIndicationsSeenWhileCheckingOthers) {
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    uint32_t msg[2] = {7, 8};
    ASSERT_EQ(AsVf(gemlo_write_mbx_vf, msg, 2), GEMLO_STATUS_SUCCESS);
    uint32_t got[2] = {};
    ASSERT_EQ(gemlo_read_mbx(&hw, got, 2, kVf), GEMLO_STATUS_SUCCESS);  // acknowledges
    // The acknowledgement shows once; a message check sees it and keeps it.
    EXPECT_EQ(gemlo_check_for_msg_vf(&vf, 0), GEMLO_STATUS_MAILBOX_ERROR);
    EXPECT_EQ(model().mailbox().vfReadControl(kVf) & hostsim::vosk::kVfAcked, 0u);
    EXPECT_EQ(gemlo_check_for_ack_vf(&vf, 0), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gemlo_check_for_ack_vf(&vf, 0), GEMLO_STATUS_MAILBOX_ERROR);
    EXPECT_EQ(vf.mbx.stats.acks, 1u);
    // A reset of the virtual function reaches both ends.
    model().mailbox().vfReset(kVf, true);
    EXPECT_EQ(gemlo_check_for_rst(&hw, kVf), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(gemlo_check_for_rst(&hw, kVf), GEMLO_STATUS_MAILBOX_ERROR);
    EXPECT_EQ(gemlo_check_for_rst_vf(&vf, 0), GEMLO_STATUS_SUCCESS);
}

TEST(GemloMbx, InitialisersAndEmptySlots) {
    gemlo_hw hw = {};
    gemlo_init_mbx_ops_generic(&hw);
    hw.mac.type = GEMLO_MAC_GQS;
    const gemlo_mbx_ops before = hw.mbx.ops;
    ASSERT_EQ(gemlo_init_mbx_params_pf(&hw), GEMLO_STATUS_SUCCESS);
    EXPECT_EQ(0, memcmp(&before, &hw.mbx.ops, sizeof(before)));
    EXPECT_EQ(hw.mbx.size, 0);
    for (gemlo_mac_type type : {GEMLO_MAC_GQN, GEMLO_MAC_GQAI, GEMLO_MAC_GQAJ}) {
        hw.mac.type = type;
        ASSERT_EQ(gemlo_init_mbx_params_pf(&hw), GEMLO_STATUS_SUCCESS);
        EXPECT_EQ(hw.mbx.ops.write, gemlo_write_mbx_pf) << type;
        EXPECT_EQ(hw.mbx.size, 16);
        EXPECT_EQ(hw.mbx.usec_delay, 0u);
    }
    // Empty slots fail, the write as the read: nothing was sent.
    uint32_t word = 0;
    hw.mbx.ops = {};
    EXPECT_EQ(gemlo_write_mbx(&hw, &word, 1, 0), GEMLO_STATUS_MAILBOX_ERROR);
    EXPECT_EQ(gemlo_read_mbx(&hw, &word, 1, 0), GEMLO_STATUS_MAILBOX_ERROR);
    EXPECT_EQ(gemlo_check_for_msg(&hw, 0), GEMLO_STATUS_MAILBOX_ERROR);
    // The generic defaults report every flag as set.
    gemlo_init_mbx_ops_generic(&hw);
    EXPECT_EQ(gemlo_check_for_ack(&hw, 0), GEMLO_STATUS_SUCCESS);
}

}  // namespace
