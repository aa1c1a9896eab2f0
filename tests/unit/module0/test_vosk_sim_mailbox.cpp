// The simulated gigabit PF/VF mailbox, with the virtual function's end driven from the test.
#include "test_vosk_sim_support.h"

using namespace hostsim;
using namespace hostsim::vosk;
using vosktest::Read;
using vosktest::Write;

namespace {

TEST(VoskSimMailbox, MessagesBothWaysWithOwnershipCausesAndAcknowledgements) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}});
    Function* f = host.at("0000:18:00.0");
    Mailbox& vf = vosktest::Model(f).mailbox();
    const uint32_t n = 3;
    const uint32_t control = kRegMailboxControl + 4 * n;
    const uint32_t buffer = kRegMailboxBuffer + 0x40 * n;

    // PF to VF: own, write, send; the VF sees the message once and acknowledges.
    Write(f, control, kPfOwn);
    EXPECT_EQ(Read(f, control), kPfOwn);
    vf.vfWriteControl(n, kVfOwn);  // refused while the PF owns it
    EXPECT_EQ(vf.vfReadControl(n) & kVfOwn, 0u);
    for (uint32_t i = 0; i < kMailboxWords; ++i) {
        Write(f, buffer + 4 * i, 0x100 + i);
    }
    Write(f, control, kPfSent);
    EXPECT_EQ(Read(f, control), 0u);  // handed back
    EXPECT_EQ(vf.vfReadControl(n) & kVfMessage, kVfMessage);
    EXPECT_EQ(vf.vfReadControl(n) & kVfMessage, 0u);  // read once
    vf.vfWriteControl(n, kVfOwn);
    EXPECT_EQ(vf.vfReadBuffer(n, 15), 0x10Fu);
    vf.vfWriteControl(n, kVfAck);
    EXPECT_EQ(Read(f, kRegMailboxCause), 1u << (16 + n));
    Write(f, kRegMailboxCause, 1u << (16 + n));
    EXPECT_EQ(Read(f, kRegMailboxCause), 0u);

    // VF to PF: the message cause bit n only, write one to clear.
    vf.vfWriteControl(n, kVfOwn);
    EXPECT_EQ(Read(f, control), kPfVfOwns);
    Write(f, buffer, 0xDEAD);  // the PF does not own it: dropped
    vf.vfWriteBuffer(n, 0, 0xBEEF);
    vf.vfWriteControl(n, kVfSent);
    EXPECT_EQ(Read(f, kRegMailboxCause), 1u << n);
    EXPECT_EQ(Read(f, buffer), 0xBEEFu);
    Write(f, control, kPfOwn | kPfAck);
    EXPECT_EQ(vf.vfReadControl(n) & kVfAcked, kVfAcked);
    // Another function's mailbox is untouched.
    EXPECT_EQ(Read(f, kRegMailboxBuffer), 0u);
}

TEST(VoskSimMailbox, VirtualFunctionResetShowsOnBothSides) {
    vosktest::Host host({{"0000:18:00.0", "0x1521"}});
    Function* f = host.at("0000:18:00.0");
    Mailbox& vf = vosktest::Model(f).mailbox();
    vf.vfReset(5, false);
    EXPECT_EQ(vf.vfReadControl(5) & (kVfResetting | kVfResetDone), kVfResetting);
    EXPECT_EQ(Read(f, kRegVfResetCause), 0u);
    vf.vfReset(5, true);
    EXPECT_EQ(Read(f, kRegVfResetCause), 1u << 5);
    EXPECT_EQ(vf.vfReadControl(5) & (kVfResetting | kVfResetDone), kVfResetDone);
    EXPECT_EQ(vf.vfReadControl(5) & kVfResetDone, 0u);
    Write(f, kRegVfResetCause, 1u << 5);
    EXPECT_EQ(Read(f, kRegVfResetCause), 0u);
}

TEST(VoskSimMailbox, GqcHasNoMailbox) {
    vosktest::Host host({{"0000:19:00.0", "0x1000"}});
    Function* f = host.at("0000:19:00.0");
    Write(f, kRegMailboxControl, kPfOwn);
    EXPECT_EQ(Read(f, kRegMailboxControl), kPfOwn);  // a plain register: what was written
    Write(f, kRegMailboxControl, kPfSent);
    EXPECT_EQ(Read(f, kRegMailboxControl), kPfSent);
}

}  // namespace
