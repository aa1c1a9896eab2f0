// The physical function's end of the 10-gigabit PF-VF mailbox through the public send and
// receive calls, on a simulated tqb whose virtual-function end the test drives through the
// physical function's register space (v's control at 0x4C00 + 4v, the shared buffer at
// 0x13000 + 64v), as a virtual function's translated registers reach it; and the simulated
// base driver's answer to a virtual function's reset message.
#include <gtest/gtest.h>

#include <vector>

#include "shared/parvox_mbx.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;

constexpr uint16_t kVf = 3;
constexpr uint32_t kVfControl = 0x4C00 + 4 * kVf;
constexpr uint32_t kBuffer = 0x13000 + 64 * kVf;

class ParvoxMailbox : public ParvoxHost {
protected:
    void SetUp() override {
        ParvoxHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqb)}));
        ASSERT_EQ(Open(0, &pf_), KOR_SUCCESS);
    }
    uint32_t Read(uint32_t offset) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(KorReadMacRegister32(pf_, offset, &value), KOR_SUCCESS);
        return value;
    }
    void Write(uint32_t offset, uint32_t value) { EXPECT_EQ(KorWriteMacRegister32(pf_, offset, value), KOR_SUCCESS); }
    // The virtual function's send: take the buffer, fill it, request.
    void VfSends(const std::vector<uint32_t>& words) {
        Write(kVfControl, PARVOX_VFMAILBOX_VFU);
        ASSERT_NE(Read(kVfControl) & PARVOX_VFMAILBOX_VFU, 0u);
        for (size_t i = 0; i < words.size(); i++) {
            Write(kBuffer + 4 * (uint32_t)i, words[i]);
        }
        Write(kVfControl, PARVOX_VFMAILBOX_REQ);
    }
    uint64_t NowUs() { return hostsim::VirtualClock(dir()).offsetNs() / 1000; }

    KOR_ADAPTER_HANDLE pf_ = nullptr;
};

TEST_F(ParvoxMailbox, MessagesCrossBothWaysWithTheirAcknowledges) {
    // Virtual function to physical function: the words arrive, and the read acknowledges them.
    ASSERT_NO_FATAL_FAILURE(VfSends({0x00000005, 0x12345678, 0x9ABCDEF0}));
    uint32_t words[16] = {};
    uint32_t length = 3;
    ASSERT_EQ(KorReceiveMailboxMessage(pf_, kVf, words, &length), KOR_SUCCESS);
    EXPECT_EQ(words[0], 0x00000005u);
    EXPECT_EQ(words[1], 0x12345678u);
    EXPECT_EQ(words[2], 0x9ABCDEF0u);
    uint32_t control = Read(kVfControl);
    EXPECT_NE(control & PARVOX_VFMAILBOX_PFACK, 0u) << std::hex << control;
    EXPECT_EQ(control & PARVOX_VFMAILBOX_PFU, 0u) << "the read gives the buffer back";

    // Physical function to virtual function: the buffer holds the words, the virtual function
    // sees the message bit once (it clears when read).
    const uint32_t message[2] = {0x80000002, 0x0000CAFE};
    ASSERT_EQ(KorSendMailboxMessage(pf_, kVf, message, 2), KOR_SUCCESS);
    control = Read(kVfControl);
    EXPECT_NE(control & PARVOX_VFMAILBOX_PFSTS, 0u) << std::hex << control;
    EXPECT_EQ(control & PARVOX_VFMAILBOX_PFU, 0u) << "the send gives the buffer back";
    EXPECT_EQ(Read(kVfControl) & PARVOX_VFMAILBOX_PFSTS, 0u);
    EXPECT_EQ(Read(kBuffer), message[0]);
    EXPECT_EQ(Read(kBuffer + 4), message[1]);
}

TEST_F(ParvoxMailbox, RefusedSendsLeaveTheBufferAlone) {
    Write(kBuffer, 0x11111111);
    // More words than the buffer holds.
    std::vector<uint32_t> tooLong(17, 0x22222222);
    EXPECT_EQ(KorSendMailboxMessage(pf_, kVf, tooLong.data(), 17), KOR_TIMEOUT_ERROR);
    EXPECT_EQ(Read(kBuffer), 0x11111111u);
    EXPECT_EQ(Read(kVfControl) & PARVOX_VFMAILBOX_PFSTS, 0u);

    // The virtual function holds the buffer: the physical function waits its 2000 tries 500 us
    // apart and gives up without writing.
    Write(kVfControl, PARVOX_VFMAILBOX_VFU);
    const uint32_t message[1] = {0x80000002};
    const uint64_t before = NowUs();
    EXPECT_EQ(KorSendMailboxMessage(pf_, kVf, message, 1), KOR_TIMEOUT_ERROR);
    EXPECT_GE(NowUs() - before, 1999u * 500u);
    EXPECT_EQ(Read(kBuffer), 0x11111111u);
    EXPECT_EQ(Read(kVfControl) & PARVOX_VFMAILBOX_PFSTS, 0u);

    // Another virtual function's message is not this one's.
    Write(kVfControl, 0);
    Write(0x4C00 + 4 * (kVf + 1), PARVOX_VFMAILBOX_REQ);
    uint32_t words[16] = {};
    uint32_t length = 1;
    EXPECT_EQ(KorReceiveMailboxMessage(pf_, kVf, words, &length), KOR_TIMEOUT_ERROR);
}

TEST_F(ParvoxMailbox, TheBaseDriverAnswersAResetWithTheVirtualFunctionsAddress) {
    const struct { bool silent; } cases[] = {{false}, {true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.silent);
        SetFault("pf_driver_silent", c.silent ? 1 : 0);
        Write(kBuffer, 0);
        ASSERT_NO_FATAL_FAILURE(VfSends({PARVOX_VF_RESET}));
        const uint32_t control = Read(kVfControl);
        EXPECT_EQ((control & PARVOX_VFMAILBOX_PFSTS) != 0, !c.silent) << std::hex << control;
        EXPECT_EQ((control & PARVOX_VFMAILBOX_PFACK) != 0, !c.silent) << std::hex << control;
        if (c.silent) {
            // The request waits for the physical function's reader.
            EXPECT_EQ(Read(kBuffer), PARVOX_VF_RESET);
            EXPECT_NE(Read(0x0710) & (1u << kVf), 0u);
            Write(0x0710, 1u << kVf);
            continue;
        }
        EXPECT_EQ(Read(kBuffer), PARVOX_VT_MSGTYPE_ACK | PARVOX_VF_RESET);
        // The function's address with the virtual function's number + 1 added to its last byte.
        const uint32_t low = Read(0x5400);
        const uint32_t high = Read(0x5404);
        EXPECT_EQ(Read(kBuffer + 4), low);
        EXPECT_EQ(Read(kBuffer + 8), (high & 0xFF) | (((high >> 8) + kVf + 1) & 0xFF) << 8);
        EXPECT_EQ(Read(0x0710) & (1u << kVf), 0u) << "the driver took the request";
    }
}

}  // namespace
