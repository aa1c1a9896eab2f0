// Security revisions, fuses and key revocation of the simulated 100-gigabit firmware: the
// commands that change them, their one-way rules, argument sizes, and persistence in the
// function's folder.
#include "model/vexa/vexa_security.h"

#include "test_vexa_nvm_support.h"

namespace {

using namespace hostsim::vexa;
using vexatest::command;
using vexatest::Descriptor;
using vexatest::NvmHost;

// Sends security commands over the CSR mailbox and checks both the firmware's return code and the
// state left behind. The fixture's helpers each build one descriptor, pass it through csrSend and
// decode the answer from that same descriptor, leaving it to the test to judge the return code.
// Changes run one way, so the tests try a step forward, then a step back, and read the value
// again. Persistence is checked by a power cycle or by opening a second host on the same folder.
constexpr const char* kFn = "0000:a0:00.0";

// One decoded answer. Check rc first: after a refusal the other fields are no reading of the
// module's revisions.
struct Srev {
    uint16_t rc;
    bool inNvm;
    uint32_t minimum, current;
};

// Adds one helper per security command to the NVM fixture. Operation codes are passed through raw,
// so the tests can also send requests the firmware refuses.
struct SecurityHost : NvmHost {
    // 0x0C93: selector bits 4:3 module (1 NVM, 2 Option ROM, 3 netlist), bits 1:0 operation.
    Srev srev(hostsim::Function& f, uint8_t module, uint8_t operation, uint32_t minimum = 0) {
        Descriptor d = command(0x0C93);
        // Module 2 with operation 3 gives 0x13. Operation 0 reads, 1 sets the given minimum and 3
        // raises the minimum to the current revision.
        d.set8(16, (uint8_t)(module << 3 | operation));
        d.set32(20, minimum);
        csrSend(f, d);
        // Byte 20 has two roles: it carries the requested minimum out and the kept minimum back.
        return {d.retval(), (d.u8(16) & 0x04) != 0, d.u32(20), d.u32(24)};
    }
    // The bits are taken by value because csrSend may copy answer data back into the buffer it is
    // given.
    uint16_t programFuses(hostsim::Function& f, uint32_t address, std::vector<uint8_t> bits, bool eom = false) {
        Descriptor d = command(0xDD00);
        // Without 0x0400 csrSend would not load the buffer into the mailbox before the command.
        d.set16(0, 0x2400);
        d.set32(16, address);
        d.set8(20, eom ? 1 : 0);
        // An empty vector is sent as no buffer at all, which leaves the buffer flag and the length
        // unset.
        csrSend(f, d, bits.empty() ? nullptr : &bits);
        return d.retval();
    }
    // The size of out is the size requested, so the caller sets it before the call. Flags and
    // value are optional extras from the descriptor.
    uint16_t readFuses(hostsim::Function& f, uint32_t address, std::vector<uint8_t>& out, uint8_t* flags = nullptr,
                       uint16_t* value = nullptr) {
        Descriptor d = command(0xDD01);
        d.set32(16, address);
        csrSend(f, d, &out);
        if (flags != nullptr) {
            *flags = d.u8(20);
        }
        if (value != nullptr) {
            *value = d.u16(22);
        }
        return d.retval();
    }
    uint16_t revocation(hostsim::Function& f, uint16_t opcode, uint8_t operation, std::vector<uint8_t>& buffer) {
        Descriptor d = command(opcode);
        // 0x000E and the changing operations of 0x000F carry data to the firmware. Operation 2 of
        // 0x000F reads, so its buffer is filled from the answer.
        if (opcode == 0x000E || operation != 2) {
            d.set16(0, 0x2400);
        }
        d.set8(16, operation);
        csrSend(f, d, &buffer);
        return d.retval();
    }
};

TEST_F(SecurityHost, RevisionsReadFromTheActiveBanksAndMinimumsOnlyRise) {
    hostsim::Function& f = fn(kFn);
    for (uint8_t module : {1, 2, 3}) {
        const Srev s = srev(f, module, 0);
        EXPECT_EQ(s.rc, 0);
        EXPECT_TRUE(s.inNvm);
        EXPECT_EQ(s.current, 1u);
        EXPECT_EQ(s.minimum, 1u);
    }
    EXPECT_EQ(srev(f, 0, 0).rc, 14) << "no module";
    // A newer Option ROM with revision 4 in its CSS header (the end of the module) goes into
    // the inactive bank and is activated.
    auto& nvm = model(f).firmware().nvm();
    // The CSS header closes the bank, so its start is the bank size less the header size, which
    // depends on the MAC type. The revision is at byte 40 of it.
    const uint32_t header = nvm.bankSize(kModuleOrom) - cssLayout(nvm.sharedMacType()).size;
    // The order matters: erase the inactive bank, program it, activate it, then reset. Until the
    // reset, revision reads still come from the old bank.
    ASSERT_EQ(nvmErase(f, kModuleOrom), 0);
    ASSERT_EQ(programNvm(f, kModuleOrom, header + 40, {4, 0, 0, 0}), 0);
    ASSERT_EQ(activate(f, 0x10), 0);
    EXPECT_EQ(srev(f, 2, 0).current, 1u) << "still the old bank";
    empr(f);
    Srev s = srev(f, 2, 0);
    EXPECT_EQ(s.current, 4u);
    EXPECT_EQ(s.minimum, 1u);
    // Raise to the current one: the PFA's minimum-revision TLV changes, checksum kept valid.
    s = srev(f, 2, 3);
    EXPECT_EQ(s.rc, 0);
    EXPECT_EQ(s.minimum, 4u);
    std::vector<uint8_t> area;
    // In these 12 bytes the Option ROM minimum is at byte 8 and the NVM minimum at byte 4.
    ASSERT_EQ(nvmRead(f, kModuleMinSrev, 0, 12, area), 0);
    EXPECT_EQ(area[2] & 0x2, 0x2);
    EXPECT_EQ(area[8], 4);
    Descriptor verify = command(0x0706);
    verify.set8(16, 1);
    csrSend(f, verify);
    // 0xBABA is the answer for a valid checksum, so the raise must have updated the checksum along
    // with the minimum.
    EXPECT_EQ(verify.u16(18), 0xBABA);
    // Set an explicit minimum: higher is taken, lower is refused.
    EXPECT_EQ(srev(f, 1, 1, 7).minimum, 7u);
    EXPECT_EQ(srev(f, 1, 1, 6).rc, 1);
    // Reads again to show that the refused 6 left the 7 in place.
    EXPECT_EQ(srev(f, 1, 0).minimum, 7u);
    EXPECT_EQ(srev(f, 3, 3).minimum, 1u) << "nothing to raise";
    // Committed to the flash: a power cycle keeps it.
    model(f).powerCycle();
    EXPECT_EQ(srev(f, 1, 0).minimum, 7u);
}

TEST_F(SecurityHost, MinimumsKeptInFusesWhenTheAdapterSaysSo) {
    hostsim::Function& f = fn(kFn);
    setFault(f, "srev_in_fuses", 1);  // before the state is first made
    Srev s = srev(f, 1, 0);
    EXPECT_FALSE(s.inNvm);
    EXPECT_EQ(s.minimum, 1u);
    EXPECT_TRUE(srev(f, 3, 0).inNvm) << "the netlist minimum stays in the NVM";
    EXPECT_EQ(srev(f, 1, 1, 3).minimum, 3u);
    std::vector<uint8_t> area;
    ASSERT_EQ(nvmRead(f, kModuleMinSrev, 0, 12, area), 0);
    EXPECT_EQ(area[4], 1) << "the NVM copy is untouched";
    // A second host on the same folder sees what was saved there, not the first host's memory. It
    // must stay alive as long as g is used.
    auto again = hostsim::Host::open(host.dir);
    hostsim::Function& g = *again->function(*hostsim::PciLocation::parse(kFn));
    EXPECT_EQ(srev(g, 1, 0).minimum, 3u);
}

TEST_F(SecurityHost, FusesOnlyBlowAndCloseAtEndOfManufacturing) {
    hostsim::Function& f = fn(kFn);
    std::vector<uint8_t> out(2, 0xAA);
    uint8_t flags = 0xFF;
    uint16_t value = 0;
    ASSERT_EQ(readFuses(f, 0x40, out, &flags, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(flags & 1, 0);
    ASSERT_EQ(programFuses(f, 0x40, {0x05, 0x80}), 0);
    // The second write adds bit 1 to the low byte: 0x05 | 0x02 is 0x07. The high byte keeps 0x80,
    // so the little-endian value is 0x8007.
    ASSERT_EQ(programFuses(f, 0x40, {0x02, 0x00}), 0);
    ASSERT_EQ(readFuses(f, 0x40, out, nullptr, &value), 0);
    EXPECT_EQ(value, 0x8007) << "bits accumulate, none clears";
    // Wrong sizes are refused before anything changes.
    EXPECT_EQ(programFuses(f, 0x41, std::vector<uint8_t>(65, 0xFF)), 14);
    EXPECT_EQ(programFuses(f, 0x41, {}), 14);
    std::vector<uint8_t> none;
    EXPECT_EQ(readFuses(f, 0x41, none), 14);
    std::vector<uint8_t> eom(1, 0);
    ASSERT_EQ(readFuses(f, kFuseEomAddress, eom), 0);
    EXPECT_EQ(eom[0], 0);
    // The data byte is zero and blows no fuse; the end-of-manufacturing flag in byte 20 does the
    // closing.
    ASSERT_EQ(programFuses(f, 0, {0}, true), 0);
    ASSERT_EQ(readFuses(f, kFuseEomAddress, eom, &flags), 0);
    EXPECT_EQ(eom[0], 1);
    // Bit 0 of the flags was 0 at the first read and reports the closed state from now on.
    EXPECT_EQ(flags & 1, 1);
    EXPECT_EQ(programFuses(f, 0x40, {0xFF}), 10) << "closed";
    // Kept in the function's folder.
    auto again = hostsim::Host::open(host.dir);
    hostsim::Function& g = *again->function(*hostsim::PciLocation::parse(kFn));
    ASSERT_EQ(readFuses(g, 0x40, out, &flags, &value), 0);
    EXPECT_EQ(value, 0x8007);
    EXPECT_EQ(flags & 1, 1);
}

TEST_F(SecurityHost, KeyRevocationRecordsAreOneWayAndSized) {
    hostsim::Function& f = fn(kFn);
    // The 0xEE fill shows that the read replaces all 38 bytes, since the next check expects zeros.
    std::vector<uint8_t> record(38, 0xEE);
    ASSERT_EQ(revocation(f, 0x000F, 2, record), 0);
    EXPECT_EQ(record, std::vector<uint8_t>(38, 0));
    std::vector<uint8_t> shortRecord(37, 0);
    EXPECT_EQ(revocation(f, 0x000F, 2, shortRecord), 14);
    std::vector<uint8_t> revoke(38, 0);
    revoke[0] = 0x01;
    ASSERT_EQ(revocation(f, 0x000F, 6, revoke), 0);
    // Byte 0 is cleared in the second request to show that requests add up: a zero bit does not
    // undo the earlier revocation.
    revoke[0] = 0x00;
    revoke[5] = 0x10;
    ASSERT_EQ(revocation(f, 0x000F, 6, revoke), 0);
    ASSERT_EQ(revocation(f, 0x000F, 2, record), 0);
    EXPECT_EQ(record[0], 0x01) << "a revoked key stays revoked";
    EXPECT_EQ(record[5], 0x10);
    // Applying the OEM revocation needs its structure first.
    std::vector<uint8_t> oem(kOemRevocationSize, 0);
    // The OEM structure holds a 38-byte record at offset 3436; bit 6 of its byte 2 is set here and
    // looked for at the end.
    oem[3436 + 2] = 0x40;
    std::vector<uint8_t> apply(oem.begin() + 3436, oem.begin() + 3436 + 38);
    // The same request is refused with 1 here and accepted below, once the structure has been
    // stored.
    EXPECT_EQ(revocation(f, 0x000F, 7, apply), 1);
    std::vector<uint8_t> oemShort(kOemRevocationSize - 1, 0);
    EXPECT_EQ(revocation(f, 0x000E, 0, oemShort), 14);
    ASSERT_EQ(revocation(f, 0x000E, 0, oem), 0);
    ASSERT_EQ(revocation(f, 0x000F, 7, apply), 0);
    auto again = hostsim::Host::open(host.dir);
    hostsim::Function& g = *again->function(*hostsim::PciLocation::parse(kFn));
    ASSERT_EQ(revocation(g, 0x000F, 2, record), 0);
    // Byte 0 comes from the direct revocation and byte 2 from the OEM one, so the two were merged
    // and saved.
    EXPECT_EQ(record[0], 0x01);
    EXPECT_EQ(record[2], 0x40);
}

}  // namespace
