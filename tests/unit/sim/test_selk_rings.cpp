// The simulated 40-gigabit adapter over its DMA admin rings.
#include "test_selk_support.h"

namespace {

using selktest::command;
using selktest::Descriptor;
using selktest::Rings;
using selktest::SelkHost;

hostsim::selk::Event event(uint16_t opcode, uint16_t retval, std::vector<uint8_t> data,
                           hostsim::selk::EventRoute route = hostsim::selk::EventRoute::PfQueue) {
    hostsim::selk::Event e;
    e.descriptor.set16(2, opcode);
    e.descriptor.set16(6, retval);
    e.descriptor.set32(16, 0xC0FFEE);
    e.data = std::move(data);
    e.route = route;
    return e;
}

TEST_F(SelkHost, RingCommandsAreWrittenBackAndTheHeadMoves) {
    for (uint32_t set : {0x80000u, 0x80040u}) {
        hostsim::Function& f = fn();
        Rings q{*this, f, set};
        q.up();
        Descriptor version = command(0x0001);
        version.set32(8, 0xAABBCCDD);  // the cookie comes back unchanged
        ASSERT_TRUE(q.send(version)) << std::hex << set;
        EXPECT_EQ(version.opcode(), 0x0001);
        EXPECT_EQ(version.retval(), 0);
        EXPECT_EQ(version.flags() & 0x0007, 0x0003);  // done, complete, no error
        EXPECT_EQ(version.u32(8), 0xAABBCCDDu);
        EXPECT_EQ(version.u16(24), hostsim::selk::kFirmwareMajor);
        EXPECT_EQ(version.u16(28), 1);  // API 1.15 on MAC type 1
        EXPECT_EQ(version.u16(30), 15);
        // More commands than entries: the ring wraps and keeps being answered.
        for (int i = 0; i < 6; ++i) {
            Descriptor d = command(0x0003);
            ASSERT_TRUE(q.send(d)) << i;
            EXPECT_EQ(d.retval(), 0);
        }
        // An unknown opcode is refused with the same opcode and the error flag.
        Descriptor odd = command(0x7E7E);
        ASSERT_TRUE(q.send(odd));
        EXPECT_EQ(odd.opcode(), 0x7E7E);
        EXPECT_NE(odd.retval(), 0);
        EXPECT_TRUE(odd.flags() & 0x0004);
    }
}

TEST_F(SelkHost, RingBuffersComeFromAndGoBackToHostMemory) {
    hostsim::Function& f = fn("0000:5e:00.1");
    Rings q{*this, f, 0x80000};
    q.up();
    // The MAC address read fills the host's 24-byte buffer.
    Descriptor mac = command(0x0107);
    std::vector<uint8_t> addresses(24, 0xEE);
    ASSERT_TRUE(q.send(mac, &addresses));
    ASSERT_EQ(mac.retval(), 0);
    EXPECT_EQ(mac.u16(16), 0x50);
    EXPECT_EQ(std::vector<uint8_t>(addresses.begin(), addresses.begin() + 6),
              (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x61}));
    // A buffer to the firmware: the alternate RAM takes dwords from host memory.
    Descriptor write = command(0x0901);
    write.set32(16, 100);
    write.set32(20, 2);
    std::vector<uint8_t> dwords = {1, 0, 0, 0, 2, 0, 0, 0};
    ASSERT_TRUE(q.send(write, &dwords, true));
    ASSERT_EQ(write.retval(), 0);
    Descriptor read = command(0x0902);
    read.set32(16, 101);
    read.set32(24, 100);
    ASSERT_TRUE(q.send(read));
    EXPECT_EQ(read.u32(20), 2u);
    EXPECT_EQ(read.u32(28), 1u);
    // Capabilities: a short buffer answers 16 with the size needed and no data.
    Descriptor small = command(0x000A);
    std::vector<uint8_t> tiny(64, 0xAB);
    ASSERT_TRUE(q.send(small, &tiny));
    EXPECT_EQ(small.retval(), 16);
    EXPECT_GT(small.dataLength(), 64);
    EXPECT_EQ(tiny[0], 0xAB);
    Descriptor caps = command(0x000A);
    std::vector<uint8_t> list(small.dataLength(), 0);
    ASSERT_TRUE(q.send(caps, &list));
    ASSERT_EQ(caps.retval(), 0);
    EXPECT_EQ(caps.u32(20) * 32, caps.dataLength());
}

TEST_F(SelkHost, EventsGoOnlyIntoPostedSlotsAndNeverPastTheTail) {
    hostsim::Function& f = fn();
    hostsim::selk::SelkModel& m = model(f);
    Rings q{*this, f, 0x80000};
    q.up(2);  // slots 0 and 1 posted; the slot at the tail stays with the host
    for (uint16_t i = 0; i < 3; ++i) {
        m.firmware().postEvent(event((uint16_t)(0x0703 + i), i == 1 ? 5 : 0, {(uint8_t)i, 2, 3}));
    }
    // An event for the tools queue waits for that queue.
    m.firmware().postEvent(event(0x0702, 0, {}, hostsim::selk::EventRoute::ToolsQueue));
    Descriptor probe = command(0x0003);
    ASSERT_TRUE(q.send(probe));  // the firmware delivers after a command
    EXPECT_EQ(q.receiveHead(), 2u);
    Descriptor first = q.receiveSlot(0);
    EXPECT_EQ(first.opcode(), 0x0703);
    EXPECT_EQ(first.flags(), 0x1200 | 0x0003);  // the posted flags kept, done and complete
    EXPECT_EQ(first.dataLength(), 3);
    EXPECT_EQ(first.u32(16), 0xC0FFEEu);
    uint8_t data[3] = {};
    dma.read(selktest::kReceiveBuffers, data, 3);
    EXPECT_EQ(data[1], 2);
    Descriptor failed = q.receiveSlot(1);
    EXPECT_EQ(failed.opcode(), 0x0704);
    EXPECT_EQ(failed.flags() & 0x0004, 0x0004);  // ERR on a failed event
    EXPECT_EQ(q.receiveSlot(2).opcode(), 0);     // the tail's slot is untouched
    // The host takes both, re-posts them and moves its tail: the third comes.
    q.arm(0);
    q.arm(1);
    wr(f, 0x80480, 1);
    EXPECT_EQ(q.receiveHead(), 3u);
    EXPECT_EQ(q.receiveSlot(2).opcode(), 0x0705);
    EXPECT_EQ(m.firmware().events().size(), 1u);  // the tools queue's event still waits
    Rings tools{*this, f, 0x80040};
    tools.up();
    Descriptor again = command(0x0003);
    ASSERT_TRUE(tools.send(again));
    EXPECT_EQ(m.firmware().events().size(), 0u);
    // A receive head beyond the ring is no index the firmware follows.
    m.firmware().postEvent(event(0x0706, 0, {}));
    wr(f, 0x80380, 9);
    wr(f, 0x80480, 3);
    EXPECT_EQ(rd(f, 0x80380), 9u);
    EXPECT_EQ(m.firmware().events().size(), 1u);
}

TEST_F(SelkHost, RingFaultsBusyCriticalAndNoAnswer) {
    hostsim::Function& f = fn();
    Rings q{*this, f, 0x80040};
    q.up();
    setFault(f, "fw_busy", 1);
    Descriptor busy = command(0x0001);
    ASSERT_TRUE(q.send(busy));
    EXPECT_EQ(busy.retval(), 12);
    Descriptor ok = command(0x0001);
    ASSERT_TRUE(q.send(ok));
    EXPECT_EQ(ok.retval(), 0);

    setFault(f, "fw_fail_opcode", 0x0004);
    Descriptor context = command(0x0004);
    ASSERT_TRUE(q.send(context));
    EXPECT_EQ(context.retval(), 5);
    setFault(f, "fw_fail_retval", 8);
    Descriptor again = command(0x0004);
    ASSERT_TRUE(q.send(again));
    EXPECT_EQ(again.retval(), 8);
    setFault(f, "fw_fail_opcode", 0);

    // Critical: the command is not answered and the send length shows bit 30; the host's
    // recovery programs the queue again and the next command is answered.
    setFault(f, "aq_critical", 1);
    Descriptor lost = command(0x0001);
    EXPECT_FALSE(q.send(lost));
    EXPECT_EQ(rd(f, 0x80240) & 0x40000000u, 0x40000000u);
    EXPECT_EQ(lost.flags() & 0x0001, 0);
    q.next = 0;
    q.up();
    EXPECT_EQ(rd(f, 0x80240) & 0x40000000u, 0u);
    Descriptor probe = command(0x0001);
    ASSERT_TRUE(q.send(probe));
    EXPECT_EQ(probe.retval(), 0);

    setFault(f, "fw_no_answer", 1);
    Descriptor silent = command(0x0001);
    EXPECT_FALSE(q.send(silent));
    EXPECT_EQ(rd(f, 0x80240) & 0x40000000u, 0u);
}

TEST_F(SelkHost, ToolsQueueRegistersAreSharedAndAnotherAgentShowsItsRing) {
    hostsim::Function& f = fn();
    Rings q{*this, f, 0x80040};
    q.up();
    EXPECT_EQ(model(f).report()["tools_queue"]["state"], "this host's tool");
    // A second model of the same function (another process) sees the programmed queue.
    hostsim::Function other(*host.host, f.description());
    uint32_t v = 0;
    ASSERT_TRUE(other.readRegister(0x80040, &v));
    EXPECT_EQ(v, (uint32_t)selktest::kSendRing);
    ASSERT_TRUE(other.readRegister(0x80000, &v));
    EXPECT_EQ(v, 0u);  // the PF set is the process's own

    // Another agent takes the tools queue between the host's check and its programming:
    // its ring stands in the registers; the last writer owns the queue.
    setFault(f, "tools_owner", 1);
    EXPECT_EQ(rd(f, 0x80240), 0x80000000u | 32);
    EXPECT_EQ((uint64_t)rd(f, 0x80140) << 32 | rd(f, 0x80040), hostsim::selk::kForeignRingAddress);
    EXPECT_EQ(model(f).report()["tools_queue"]["state"], "another agent");
    setFault(f, "tools_owner", 0);
    EXPECT_EQ(rd(f, 0x80240), 0u);
    EXPECT_EQ(model(f).report()["tools_queue"]["state"], "free");
}

}  // namespace
