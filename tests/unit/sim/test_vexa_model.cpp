// The simulated 100-gigabit adapter through its registers and the CSR mailbox.
#include "model/vexa/vexa_identity.h"
#include "test_vexa_support.h"

namespace {

using vexatest::command;
using vexatest::Descriptor;
using vexatest::VexaHost;

// The last two rows are ids the lookup must not know, and for them it must return a cleared result
// rather than leftovers. 0x1889 sits right beside the known 0x1888, which rules out matching by
// range. 0x188F and 0x1896 share switchMode but differ in qrkm, so one flag can't be derived from
// the other.
TEST(VexaIdentity, DeviceIdsMapToMacTypeAndMode) {
    struct Case {
        uint16_t id;
        bool known;
        uint32_t macType;
        bool switchMode, qrkm, defaultDevice;
    } cases[] = {
        {0x0DBD, true, 0x70001, true, false, false},  {0x12D0, true, 0x70003, false, false, false},
        {0x12DE, true, 0x70003, false, false, false}, {0x151D, true, 0x70001, false, false, false},
        {0x188F, true, 0x70001, true, true, false},   {0x1896, true, 0x70001, true, false, false},
        {0x1888, true, 0x70001, false, false, true},  {0x159B, true, 0x70002, false, false, false},
        {0x579F, true, 0x70001, false, false, false}, {0x1889, false, 0, false, false, false},
        {0x12D4, false, 0, false, false, false},
    };
    for (const Case& c : cases) {
        const auto d = hostsim::vexa::identifyDevice(c.id);
        EXPECT_EQ(d.known, c.known) << std::hex << c.id;
        EXPECT_EQ(d.macType, c.macType) << std::hex << c.id;
        EXPECT_EQ(d.switchMode, c.switchMode) << std::hex << c.id;
        EXPECT_EQ(d.qrkmMode, c.qrkm) << std::hex << c.id;
        EXPECT_EQ(d.defaultDevice, c.defaultDevice) << std::hex << c.id;
    }
}

TEST_F(VexaHost, IdentityRegistersAndSerialCapability) {
    struct Case {
        const char* location;
        uint32_t ready, pf, dsn;
    } cases[] = {
        {"0000:a0:00.0", 0x7FF, 0, 0x150},
        {"0000:a1:00.1", 0x7FF, 1, 0x150},
        {"0000:a2:00.0", 0x7FF, 0, 0x148},   // MAC type 0x70003
        {"0000:a3:00.0", 0x1BFF, 0, 0x150},  // switch-mode part
    };
    for (const Case& c : cases) {
        hostsim::Function& f = fn(c.location);
        EXPECT_EQ(rd(f, 0xB6008), c.ready) << c.location;
        // The low three bits give the PF number, which matches the function digit of the PCI
        // address: "0000:a1:00.1" reads 1.
        EXPECT_EQ(rd(f, 0x9E880) & 7, c.pf) << c.location;
        EXPECT_EQ(rd(f, 0xB611C) & 0xFFFF, f.description().deviceId) << c.location;
        // 3 is the PCI Express capability id of the device serial number. The header sits at 0x148
        // on the MAC type 0x70003 part and at 0x150 on the others, so its place depends on the
        // part.
        EXPECT_EQ(f.readConfig32(c.dsn) & 0xFFFF, 3u) << c.location;
        EXPECT_EQ(rd(f, 0x83048), 0u) << c.location;  // normal firmware mode
        EXPECT_EQ(rd(f, 0xB6108) & 0xC0, 0xC0u) << c.location;
        EXPECT_EQ(rd(f, 0xB6100) & ((1u << 25) | 1u), (1u << 25) | 1u) << c.location;
        EXPECT_EQ(rd(f, 0x82044) & 1, 1u) << c.location;
    }
}

// Both registers get nonzero values first; otherwise a zero after the reset would prove nothing.
// No virtual time passes between a reset write and the reads after it, so each reset must be
// complete by the very next register read.
TEST_F(VexaHost, ResetRegistersSelfClearAndTakeQueuesDown) {
    hostsim::Function& f = fn("0000:a0:00.0");
    wr(f, 0x80200, 0x80000020);
    wr(f, 0x2300F0, 0xFF);
    EXPECT_EQ(rd(f, 0x2300F0) & 0xFF, 0xFFu);
    wr(f, 0x91000, 1);  // PF reset
    EXPECT_EQ(rd(f, 0x91000) & 1, 0u);
    EXPECT_EQ(rd(f, 0x80200), 0u);
    wr(f, 0xB8190, 2);  // global reset
    EXPECT_EQ(rd(f, 0xB8188) & 3, 0u);
    // Just the bits in 0x33B are compared here, a subset of the 0x7FF this adapter shows when
    // idle.
    EXPECT_EQ(rd(f, 0xB6008) & 0x33B, 0x33Bu);
}

TEST_F(VexaHost, CsrGetVersionAnswersOverTheDescriptorAndKeepsTheStamp) {
    hostsim::Function& f = fn("0000:a0:00.0");
    wr(f, 0x8200C, 0x12345678);  // the owner's stamp
    Descriptor d = command(0x0001);
    const uint32_t control = csrSend(f, d);
    // The mask covers bits 1 to 3: bit 1 (pending) must have dropped, bit 2 (status valid) must be
    // up, and bit 3 must stay clear.
    EXPECT_EQ(control & 0xE, 0x4u);  // pending cleared, status valid
    EXPECT_EQ(d.opcode(), 0x0001);
    EXPECT_EQ(d.retval(), 0);
    EXPECT_EQ(d.u8(25), 4);  // firmware major
    EXPECT_EQ(d.u8(29), 1);  // API major
    EXPECT_EQ(d.u8(30), 7);
    // Sending a command changes the owner word at 0x82000 but must leave the stamp at 0x8200C
    // alone, because the stamp belongs to whoever owns the queue.
    EXPECT_EQ(rd(f, 0x8200C), 0x12345678u);
    EXPECT_EQ(rd(f, 0x82000) >> 16, 0x0001u);  // the owner word now carries the opcode
}

TEST_F(VexaHost, CsrBufferAnswers) {
    hostsim::Function& f = fn("0000:a1:00.1");
    Descriptor caps = command(0x000B);
    std::vector<uint8_t> buffer(4096, 0);
    csrSend(f, caps, &buffer);
    ASSERT_EQ(caps.retval(), 0);
    const uint32_t count = caps.u32(20);
    ASSERT_GT(count, 0u);
    // Records are 32 bytes, so the 4096-byte buffer holds at most 128. The loop below indexes by
    // this count, and the fatal check stops the test before a larger one could read past the
    // vector.
    ASSERT_LE(count * 32, 4096u);
    std::vector<uint16_t> ids;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t id;
        memcpy(&id, &buffer[i * 32], 2);
        ids.push_back(id);
    }
    EXPECT_NE(std::find(ids.begin(), ids.end(), 5), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), 119), ids.end());

    Descriptor mac = command(0x0107);
    // An entry takes 8 bytes here: port, address type and six address bytes. The 16 bytes
    // therefore hold the two entries that byte 20 of the answer reports, of which the first is
    // compared.
    std::vector<uint8_t> macs(16, 0);
    csrSend(f, mac, &macs);
    ASSERT_EQ(mac.retval(), 0);
    EXPECT_TRUE(mac.u8(16) & 0x10);
    EXPECT_EQ(mac.u8(20), 2);
    EXPECT_EQ(macs[0], 1);  // port of PF 1
    EXPECT_EQ(macs[1], 0);  // LAN address
    const uint8_t expected[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x51};
    EXPECT_EQ(memcmp(&macs[2], expected, 6), 0);

    // A buffer the answer does not fit gets an error and no count past the buffer.
    Descriptor small = command(0x000A);
    std::vector<uint8_t> tiny(64, 0);
    csrSend(f, small, &tiny);
    EXPECT_EQ(small.retval(), 16);
}

// The hold is taken for 5000 ms and the clock is never advanced, so it can't simply expire. The
// second request succeeds only because the reset dropped the hold; without that it would get 12,
// as a repeated request does in the next test.
TEST_F(VexaHost, CsrEmpResetPostsNoStatusAndDropsResources) {
    hostsim::Function& f = fn("0000:a0:00.0");
    Descriptor take = command(0x0008);
    take.set16(16, 1);
    take.set16(18, 2);
    take.set32(20, 5000);
    csrSend(f, take);
    ASSERT_EQ(take.retval(), 0);
    Descriptor empr = command(0x0709);
    // Unlike an ordinary command, which ends with 0x4 in these bits, this one leaves both pending
    // and status valid clear. A host can't wait for a status here.
    EXPECT_EQ(csrSend(f, empr) & 0xE, 0u);
    EXPECT_EQ(rd(f, 0x82044) & 1, 1u);
    Descriptor again = command(0x0008);
    again.set16(16, 1);
    again.set16(18, 2);
    csrSend(f, again);
    EXPECT_EQ(again.retval(), 0);  // the EMP reset released the NVM
}

TEST_F(VexaHost, ResourceRequestsFollowTheHolderTimeoutOnVirtualTime) {
    hostsim::Function& f = fn("0000:a0:00.0");
    // Returns the descriptor after the exchange, because the answer reuses the request's fields:
    // bytes 20 to 23 carry the timeout going out and the granted or remaining time coming back.
    auto request = [&](uint16_t id, uint32_t timeout) {
        Descriptor d = command(0x0008);
        d.set16(16, id);
        d.set16(18, 2);
        d.set32(20, timeout);
        csrSend(f, d);
        return d;
    };
    Descriptor first = request(1, 3000);
    EXPECT_EQ(first.retval(), 0);
    EXPECT_EQ(first.u32(20), 3000u);
    // Asking again for a resource the host already holds is refused like any other request, and
    // the answer tells how much of the running 3000 ms hold is left.
    Descriptor busy = request(1, 3000);
    EXPECT_EQ(busy.retval(), 12);
    EXPECT_GT(busy.u32(20), 0u);
    EXPECT_LE(busy.u32(20), 3000u);
    // The global configuration lock reports busy in its status word instead.
    EXPECT_EQ(request(4, 1000).u16(28), 0);
    Descriptor cfgBusy = request(4, 1000);
    EXPECT_EQ(cfgBusy.retval(), 0);
    EXPECT_EQ(cfgBusy.u16(28), 1);
    // The clock advances in seconds while holds are in milliseconds: 4 s is past the 3000 ms
    // grant.
    advance(4);
    EXPECT_EQ(request(1, 3000).retval(), 0);  // the first grant ran out

    // Another agent's hold outlives the host's release.
    hostsim::Function& g = fn("0000:a2:00.0");
    setFault(g, "nvm_lock_held", 10000);
    Descriptor foreign = command(0x0008);
    foreign.set16(16, 1);
    foreign.set16(18, 1);
    csrSend(g, foreign);
    EXPECT_EQ(foreign.retval(), 12);
    EXPECT_GT(foreign.u32(20), 9000u);
    Descriptor release = command(0x0009);
    // The release names the same resource, but the holder is the agent set up by the knob. The
    // next request must still get 12 until the 10000 ms have passed, which the 11 s step ensures.
    release.set16(16, 1);
    csrSend(g, release);
    Descriptor still = command(0x0008);
    still.set16(16, 1);
    csrSend(g, still);
    EXPECT_EQ(still.retval(), 12);
    advance(11);
    Descriptor later = command(0x0008);
    later.set16(16, 1);
    csrSend(g, later);
    EXPECT_EQ(later.retval(), 0);
}

TEST_F(VexaHost, FirmwareFaultKnobs) {
    hostsim::Function& f = fn("0000:a0:00.0");
    // The knob counts down by command: with 2, the first two commands get 12 and the third is
    // served normally.
    setFault(f, "fw_busy", 2);
    for (uint16_t expected : {12, 12, 0}) {
        Descriptor d = command(0x0001);
        csrSend(f, d);
        EXPECT_EQ(d.retval(), expected);
        EXPECT_EQ(d.opcode(), 0x0001);
    }
    // The two knobs work as a pair: one picks the opcode, the other the return value. Opcode
    // 0x0001 must still succeed while 0x0004 fails with 14.
    setFault(f, "fw_fail_opcode", 0x0004);
    setFault(f, "fw_fail_retval", 14);
    Descriptor pf = command(0x0004);
    csrSend(f, pf);
    EXPECT_EQ(pf.retval(), 14);
    Descriptor version = command(0x0001);
    csrSend(f, version);
    EXPECT_EQ(version.retval(), 0);

    setFault(f, "fw_not_ready", 1);
    const uint32_t status = rd(f, 0xB6008);
    EXPECT_NE(status & 0x7FF, 0x7FFu);
    EXPECT_NE(status, 0x3FFu);
    // This is the strictest of the three checks, since 0x33B is contained in both 0x3FF and 0x7FF.
    EXPECT_NE(status & 0x33B, 0x33Bu);

    // The value 1 selects the default code 0x0B, while 0x33 appears in bits 16 to 23 unchanged.
    setFault(f, "fw_recovery", 1);
    EXPECT_EQ((rd(f, 0x83048) >> 16) & 0xFF, 0x0Bu);
    setFault(f, "fw_recovery", 0x33);
    EXPECT_EQ((rd(f, 0x83048) >> 16) & 0xFF, 0x33u);

    setFault(f, "fw_no_answer", 1);
    Descriptor lost = command(0x0001);
    EXPECT_EQ(csrSend(f, lost) & 0x6, 0x2u);  // still pending: the host times out

    // The first adapter still has several knobs set and no longer answers commands, so the
    // remaining knobs are tried on another one.
    hostsim::Function& g = fn("0000:a1:00.1");
    setFault(g, "csr_disabled", 1);
    EXPECT_EQ(rd(g, 0x82044) & 1, 0u);
    setFault(g, "sideband_locked", 1);
    wr(g, 0x2300F0, 0xFF);
    EXPECT_NE(rd(g, 0x2300F0) & 0xFF, 0xFFu);
    setFault(g, "blank_flash", 2);
    EXPECT_EQ(rd(g, 0xB6108) & 0xC0, 0u);
}

TEST_F(VexaHost, AnotherAgentOwnsTheToolsQueueWithAStampOnVirtualTime) {
    hostsim::Function& f = fn("0000:a0:00.0");
    // Taken before the knob is set, to give the stamp a lower bound; the upper bound leaves two
    // seconds of slack.
    const uint32_t before = model(f).nowSeconds();
    setFault(f, "tools_owner", 1);
    const uint32_t word = rd(f, 0x82000);
    EXPECT_NE(word >> 16, 0u);
    EXPECT_NE(word >> 16, 0xFFFFu);
    const uint32_t stamp = rd(f, 0x8200C);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, before + 2);
    // The queue-mode view: an enabled tools ring at another agent's address.
    EXPECT_TRUE(rd(f, 0x80240) & 0x80000000u);
    // The cast must come before the shift: shifting a 32-bit value by 32 is undefined and would
    // lose the high half of the address.
    const uint64_t base = (uint64_t)rd(f, 0x80140) << 32 | rd(f, 0x80040);
    EXPECT_EQ(base, hostsim::vexa::kForeignRingAddress);

    // The stamp ages with virtual time: past the 205-second silence it may be taken.
    advance(206);
    EXPECT_GT(model(f).nowSeconds() - rd(f, 0x8200C), 205u);
    EXPECT_EQ(rd(f, 0x8200C), stamp);  // the absent owner does not refresh it
    // A taker's own stamp and release are kept as written.
    wr(f, 0x82000, 0xC0DE0001);
    wr(f, 0x8200C, model(f).nowSeconds());
    Descriptor d = command(0x0004);
    csrSend(f, d);
    // Holds only if the command neither rewrites the stamp nor moves the virtual clock.
    EXPECT_EQ(rd(f, 0x8200C), model(f).nowSeconds());
    wr(f, 0x82000, 0xFFFFFFFF);
    EXPECT_EQ(rd(f, 0x82000), 0xFFFFFFFFu);
}

TEST_F(VexaHost, NvmReadsServeTheFactoryImage) {
    hostsim::Function& f = fn("0000:a0:00.0");
    // The 24-bit offset is split over two fields: 0xFFFFFF puts 0xFFFF in bytes 16 and 17 and 0xFF
    // in byte 18. Byte 19 selects the raw flash with 0x81 or the shadow RAM with 0x01.
    auto read = [&](uint16_t module, uint32_t offset, uint16_t length, bool flash, std::vector<uint8_t>& out) {
        Descriptor d = command(0x0701);
        d.set16(16, (uint16_t)offset);
        d.set8(18, (uint8_t)(offset >> 16));
        d.set8(19, flash ? 0x81 : 0x01);
        d.set16(20, module);
        d.set16(22, length);
        out.assign(length, 0);
        csrSend(f, d, &out);
        return d.retval();
    };
    std::vector<uint8_t> data;
    ASSERT_EQ(read(0, 0, 2, false, data), 0);
    EXPECT_EQ(data[0] & 0xC0, 0x40);  // shadow-RAM control word valid
    ASSERT_EQ(read(0, 2 * 0x46, 2, false, data), 0);
    const uint16_t netlistPointer = (uint16_t)(data[0] | data[1] << 8);
    ASSERT_TRUE(netlistPointer & 0x8000);
    // Bit 15 marks a pointer counted in 4096-byte units and is stripped before scaling; 0x8030
    // would mean 0x30 * 4096 = 0x30000. The result is a flash address, hence the raw read.
    ASSERT_EQ(read(0, (netlistPointer & 0x7FFF) * 4096u, 2, true, data), 0);
    EXPECT_EQ(data[0] | data[1] << 8, 0x011B);
    // Beyond the flash and beyond the shadow RAM: out of range (14).
    EXPECT_EQ(read(0, (16u << 20) - 1, 2, true, data), 14);
    EXPECT_EQ(read(0, (16u << 20) - 1, 1, true, data), 0);
    EXPECT_EQ(read(0, 0x10000 - 1, 2, false, data), 14);
    EXPECT_EQ(read(0, 0x10000 - 2, 2, false, data), 0);
}

}  // namespace
