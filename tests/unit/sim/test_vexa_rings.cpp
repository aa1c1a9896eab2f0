// The simulated 100-gigabit adapter over its DMA admin rings.
#include "test_vexa_support.h"

namespace {

using vexatest::command;
using vexatest::Descriptor;
using vexatest::VexaHost;

// Sends admin commands through a send ring and a receive ring laid out in the fixture's fake
// physical memory. A Rings object is first brought up, which arms the receive slots and programs
// both register sets; each send then writes the buffer, the descriptor and the tail register, and
// reads the answer back out of the same slot. Completion events take the other path: the firmware
// fills receive slots, and the tests read them straight from memory. The head and tail registers
// tell both sides which slots belong to whom. The four regions lie 1 MB apart, so four slots of
// 4096 bytes cannot overlap.
constexpr uint64_t kSendRing = 0x100000;
constexpr uint64_t kReceiveRing = 0x200000;
constexpr uint64_t kSendBuffers = 0x300000;
constexpr uint64_t kReceiveBuffers = 0x400000;
constexpr uint32_t kEntries = 4;
constexpr uint32_t kSlotSize = 4096;

// The host's side of one queue, programmed the way the module brings a queue up.
struct Rings {
    VexaHost& t;
    hostsim::Function& f;
    uint32_t set;  // 0x80000 standard admin set, 0x80040 tools set
    // Slot of the next command and, once advanced, the tail value to write. It starts at 0 to
    // match the head and tail that program() clears.
    uint32_t next = 0;

    // Must run before the first send(). It leaves next alone, so the tests build a new Rings for
    // each bring-up.
    void up() {
        for (uint32_t i = 0; i < kEntries; ++i) {
            Descriptor armed;
            // 0x1000 marks an attached buffer and 0x0200 one above 512 bytes, the same rule send()
            // applies; a 4096-byte slot needs both.
            armed.set16(0, 0x1200);
            armed.set16(4, kSlotSize);
            const uint64_t address = kReceiveBuffers + i * kSlotSize;
            // The high half of the address goes first: slot 2 has its buffer at 0x402000, so 0
            // goes to byte 24 and 0x402000 to byte 28.
            armed.set32(24, (uint32_t)(address >> 32));
            armed.set32(28, (uint32_t)address);
            t.dma.write(kReceiveRing + i * 32, armed.bytes.data(), 32);
        }
        program(set, kSendRing, 0);
        // The receive registers sit 0x80 above the send ones. Tail 3 hands slots 0 to 2 to the
        // firmware; a tail of 0 would equal the head and offer no slot.
        program(set + 0x80, kReceiveRing, kEntries - 1);
    }
    void program(uint32_t base, uint64_t ring, uint32_t tail) {
        t.wr(f, base + 0x300, 0);
        t.wr(f, base + 0x400, 0);
        // Bit 31 enables the ring and the low bits carry the entry count, here 0x80000004. Head
        // and tail are cleared before this.
        t.wr(f, base + 0x200, 0x80000000u | kEntries);
        t.wr(f, base, (uint32_t)ring);
        t.wr(f, base + 0x100, (uint32_t)(ring >> 32));
        // The tail goes last, when the ring address is in place, because moving it hands slots
        // over. A zero tail was already written above.
        if (tail != 0) {
            t.wr(f, base + 0x400, tail);
        }
    }
    // Posts one command; true when the firmware moved the head past it.
    bool send(Descriptor& d, std::vector<uint8_t>* buffer = nullptr) {
        const uint64_t address = kSendBuffers + next * kSlotSize;
        if (buffer != nullptr) {
            // The direction flag 0x0400 is not added here, so a caller that sends data to the
            // firmware sets it in its own descriptor.
            d.set16(0, d.flags() | 0x1000 | (buffer->size() > 512 ? 0x0200 : 0));
            d.set16(4, (uint16_t)buffer->size());
            d.set32(24, (uint32_t)(address >> 32));
            d.set32(28, (uint32_t)address);
            // The buffer must fit its 4096-byte slot, or it would run into the buffer of the next
            // command.
            t.dma.write(address, buffer->data(), buffer->size());
        }
        const uint64_t slot = kSendRing + next * 32;
        t.dma.write(slot, d.bytes.data(), 32);
        // The tail names the slot after the last posted one, so next moves before it is written;
        // after slot 3 it returns to 0.
        next = (next + 1) % kEntries;
        t.wr(f, set + 0x400, next);
        // The value is dropped. On PCI a read pushes earlier posted writes out to the device.
        t.rd(f, 0xB612C);
        // The answer replaces the caller's descriptor. If the firmware wrote nothing back, the
        // caller gets its own request again.
        t.dma.read(slot, d.bytes.data(), 32);
        if (buffer != nullptr) {
            // The vector keeps its size: with a shorter answer, the bytes past the returned length
            // still hold what was sent.
            t.dma.read(address, buffer->data(), std::min<size_t>(buffer->size(), d.dataLength()));
        }
        // One command is outstanding at a time, so a head equal to the new tail means this one was
        // consumed.
        return t.rd(f, set + 0x300) == next;
    }
};

TEST_F(VexaHost, RingCommandsAreWrittenBackAndTheHeadMoves) {
    hostsim::Function& f = fn("0000:a1:00.1");
    Rings q{*this, f, 0x80000};
    q.up();
    Descriptor version = command(0x0001);
    ASSERT_TRUE(q.send(version));
    EXPECT_EQ(version.opcode(), 0x0001);
    EXPECT_EQ(version.retval(), 0);
    EXPECT_TRUE(version.flags() & 0x0001);
    EXPECT_EQ(version.u8(30), 7);

    Descriptor phy = command(0x0600);
    phy.set16(0x12, 2);
    // The 0xEE fill makes the 64-bit comparison below fail if one of the first eight bytes were
    // left unwritten.
    std::vector<uint8_t> caps(560, 0xEE);
    ASSERT_TRUE(q.send(phy, &caps));
    ASSERT_EQ(phy.retval(), 0);
    EXPECT_EQ(phy.dataLength(), 560);
    uint64_t low;
    memcpy(&low, caps.data(), 8);
    EXPECT_EQ(low, 1ull << 51);

    Descriptor link = command(0x0607);
    std::vector<uint8_t> info(32, 0);
    ASSERT_TRUE(q.send(link, &info));
    EXPECT_EQ(info[2] & 0x41, 0x41);  // link up, media available
    EXPECT_EQ(info[10] | info[11] << 8, 0x0400);

    // The ring wraps: more commands than entries keep being answered.
    for (int i = 0; i < 6; ++i) {
        // Three commands came before, so the first pass uses slot 3 and wraps to 0, and the fifth
        // uses slot 3 again.
        Descriptor d = command(0x0003);
        ASSERT_TRUE(q.send(d)) << i;
        EXPECT_EQ(d.retval(), 0);
    }
    // An unknown opcode is refused, with the same opcode written back.
    Descriptor odd = command(0x7E7E);
    ASSERT_TRUE(q.send(odd));
    EXPECT_EQ(odd.opcode(), 0x7E7E);
    EXPECT_EQ(odd.retval(), 3);
    EXPECT_TRUE(odd.flags() & 0x0004);
}

TEST_F(VexaHost, RingBusyAndCriticalFaults) {
    hostsim::Function& f = fn("0000:a0:00.0");
    Rings q{*this, f, 0x80040};  // the tools register set
    q.up();
    setFault(f, "fw_busy", 1);
    // The knob counts commands: with 1, this command is answered with 12 and the next one
    // succeeds.
    Descriptor busy = command(0x0001);
    ASSERT_TRUE(q.send(busy));
    EXPECT_EQ(busy.retval(), 12);
    Descriptor ok = command(0x0001);
    ASSERT_TRUE(q.send(ok));
    EXPECT_EQ(ok.retval(), 0);

    setFault(f, "fw_critical", 1);
    Descriptor lost = command(0x0001);
    EXPECT_FALSE(q.send(lost));
    // 0x80240 is the length register of the tools send ring, 0x80040 + 0x200; bit 30 reports the
    // critical error there.
    EXPECT_TRUE(rd(f, 0x80240) & 0x40000000u);
    EXPECT_EQ(lost.retval(), 0);  // never written back
}

TEST_F(VexaHost, NvmCompletionsArriveAsReceiveEvents) {
    hostsim::Function& f = fn("0000:a2:00.0");
    Rings q{*this, f, 0x80000};
    q.up();
    auto update = [&](uint32_t offset) {
        Descriptor d = command(0x0703);
        // 0x0400 on top of the usual 0x2000 says the buffer goes to the firmware.
        d.set16(0, 0x2400);
        d.set16(16, (uint16_t)offset);
        d.set8(19, 0x01);
        d.set16(20, 0x42);
        d.set16(22, 4);
        std::vector<uint8_t> data = {1, 2, 3, 4};
        EXPECT_TRUE(q.send(d, &data));
        return d.retval();
    };
    // Four updates at 0x100, 0x104, 0x108 and 0x10C meet three free receive slots, so the last
    // event has to wait.
    for (uint32_t i = 0; i < kEntries; ++i) {
        ASSERT_EQ(update(0x100 + 4 * i), 0);
    }
    // Three slots belong to the firmware (the tail slot stays with the host).
    EXPECT_EQ(rd(f, 0x80380), kEntries - 1);
    Descriptor event;
    dma.read(kReceiveRing, event.bytes.data(), 32);
    EXPECT_EQ(event.opcode(), 0x0703);
    EXPECT_EQ(event.u16(16), 0x100);
    EXPECT_EQ(event.u16(20), 0x42);
    EXPECT_EQ(event.u16(22), 4);
    EXPECT_EQ(event.u8(19) & 0x03, 2);  // an EMP reset activates it
    // The host takes slot 0 and hands it back: the waiting fourth event goes into the
    // slot after the last one filled, and the head wraps.
    wr(f, 0x80480, 0);
    EXPECT_EQ(rd(f, 0x80380), 0u);
    dma.read(kReceiveRing + (kEntries - 1) * 32, event.bytes.data(), 32);
    EXPECT_EQ(event.u16(16), 0x100 + 4 * (kEntries - 1));

    // The update went to the inactive NVM bank.
    uint8_t written[4] = {};
    auto& nvm = model(f).firmware().nvm();
    // No activation or reset has run, so the inactive bank is still the one the updates went to.
    ASSERT_TRUE(nvm.flash().read(nvm.inactiveBank(0x42) + 0x100, written, 4));
    EXPECT_EQ(written[3], 4);
}

TEST_F(VexaHost, EraseActivationAndSecurityRevisionCompleteWithEventsCarryingTheirAnswers) {
    hostsim::Function& f = fn("0000:a0:00.0");
    Rings q{*this, f, 0x80000};
    q.up();
    Descriptor erase = command(0x0702);
    erase.set16(20, 0x44);
    ASSERT_TRUE(q.send(erase));
    ASSERT_EQ(erase.retval(), 0);
    Descriptor activate = command(0x0707);
    activate.set8(19, 0x10);
    ASSERT_TRUE(q.send(activate));
    ASSERT_EQ(activate.retval(), 0);
    EXPECT_EQ(activate.u8(19) & 1, 1);
    Descriptor srev = command(0x0C93);
    // 2 << 3 gives 0x10: module 2 in bits 4:3 and operation 0 in the low bits.
    srev.set8(16, 2 << 3);  // read, Option ROM
    ASSERT_TRUE(q.send(srev));
    ASSERT_EQ(srev.retval(), 0);
    // A failed command posts nothing.
    Descriptor bad = command(0x0702);
    bad.set16(20, 0x48);
    ASSERT_TRUE(q.send(bad));
    EXPECT_EQ(bad.retval(), 2);
    // Events are expected in the order of the commands, one per slot from slot 0. Three fit
    // without the host handing a slot back.
    const uint16_t opcodes[] = {0x0702, 0x0707, 0x0C93};
    for (uint32_t i = 0; i < 3; ++i) {
        Descriptor event;
        dma.read(kReceiveRing + i * 32, event.bytes.data(), 32);
        EXPECT_EQ(event.opcode(), opcodes[i]) << i;
        EXPECT_EQ(event.retval(), 0) << i;
        if (opcodes[i] == 0x0C93) {
            EXPECT_EQ(event.u8(16) & 0x04, 0x04) << "minimum kept in the NVM";
            EXPECT_EQ(event.u32(20), 1u) << "minimum";
            EXPECT_EQ(event.u32(24), 1u) << "current";
        }
    }
    EXPECT_EQ(rd(f, 0x80380), 3u);
}

TEST_F(VexaHost, AnEmpResetOnTheRingsIsAnsweredBeforeTheRingsGoDown) {
    constexpr uint32_t kDpllStatus = 0xB6134;
    constexpr uint32_t kDpllLoading = 1u << 30;
    hostsim::Function& f = fn("0000:a1:00.1");  // a part with a clock unit: the reset starts its upgrade
    // An upgrade of 3000 ms outlasts the one-second advance below, so the loading bit can still be
    // seen.
    setFault(f, "dpll_upgrade_ms", 3000);
    struct Case {
        const char* what;
        bool refused;  // the firmware refuses the command
        uint16_t retval;
    } cases[] = {
        {"answered, then the reset", false, 0},
        {"refused", true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Knobs keep their value between passes, so the accepted case writes 0 explicitly.
        setFault(f, "fw_fail_opcode", c.refused ? 0x0709 : 0);
        Rings q{*this, f, 0x80040};  // the tools register set
        q.up();
        Descriptor empr = command(0x0709);
        ASSERT_TRUE(q.send(empr)) << "the host sees the head move past the command";
        EXPECT_EQ(empr.opcode(), 0x0709);
        EXPECT_EQ(empr.retval(), c.retval);
        EXPECT_TRUE(empr.flags() & 0x0001) << "written back";
        EXPECT_EQ(rd(f, 0x80340), 1u) << "the head stays where the answer left it";
        EXPECT_NE(rd(f, 0x80240) & 0x80000000u, 0u) << "the rings are still up right after the answer";
        EXPECT_EQ(rd(f, kDpllStatus) & kDpllLoading, 0u) << "the reset has not run yet";

        // Virtual time stands still until this call, which lets the checks above see the state
        // between the answer and the reset.
        advance(1);  // the host waits before it reads the reset state
        EXPECT_EQ(rd(f, 0xB8188) & 0x3, 0u);
        if (!c.refused) {
            // Five registers of the send set from 0x80040 up, then base, length and head of the
            // receive set at 0x800C0.
            for (uint32_t reg : {0x80040u, 0x80140u, 0x80240u, 0x80340u, 0x80440u, 0x800C0u, 0x802C0u, 0x803C0u}) {
                EXPECT_EQ(rd(f, reg), 0u) << std::hex << reg << ": the reset took the rings down";
            }
            EXPECT_NE(rd(f, kDpllStatus) & kDpllLoading, 0u) << "the reset ran";
        } else {
            EXPECT_EQ(rd(f, 0x80340), 1u) << "no reset";
            EXPECT_NE(rd(f, 0x80240) & 0x80000000u, 0u);
        }
        // Clears what the reset and the clock upgrade left, so the next case starts from a fresh
        // adapter.
        model(f).powerCycle();
    }
}

}  // namespace
