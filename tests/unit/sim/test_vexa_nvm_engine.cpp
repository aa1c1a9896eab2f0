// The firmware NVM engine of the simulated 100-gigabit adapter through its admin commands:
// the shadow-RAM view and the raw flash, flash-size limits, inactive-bank erase and update,
// read-only words, checksum, commit, ownership, activation at EMP reset or power cycle,
// persistence across reopening the host, and the erase/write fault knobs.
#include "model/vexa/vexa_flash_layout.h"
#include "model/vexa/vexa_flash_report.h"
#include "test_vexa_nvm_support.h"

namespace {

using namespace hostsim::vexa;
using vexatest::command;
using vexatest::Descriptor;
using vexatest::NvmHost;

// The adapter used where one is enough. The persistence test also parses this address again to
// find the same function in a reopened host.
constexpr const char* kFn = "0000:a0:00.0";

// A word write changes the firmware's view of the shadow RAM. The flash follows either at once,
// when the write carries flag 0x01, or later through activate with 0x100. Each case uses its own
// adapter so that both start from bank 0.
TEST_F(NvmHost, ShadowRamWritesStayInTheViewUntilCommittedToTheOtherBank) {
    struct Case {
        const char* location;
        bool byLastFlag;  // else by write-activate 0x100
    } cases[] = {{"0000:a0:00.0", false}, {"0000:a2:00.0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        hostsim::Function& f = fn(c.location);
        EXPECT_EQ(rd(f, 0xB6100) & (1u << 8), 0u) << "bank 0 valid";
        const uint32_t before = rawDword(f, 2 * 0x30);
        ASSERT_EQ(writeWord(f, 0x30, 0xCAFE, c.byLastFlag ? 0x01 : 0x00), 0);
        EXPECT_EQ(word(f, 0x30), 0xCAFE);
        if (!c.byLastFlag) {
            EXPECT_EQ(rawDword(f, 2 * 0x30), before) << "the flash is not written yet";
            uint8_t answer = 0;
            ASSERT_EQ(activate(f, 0x100, &answer), 0);
        }
        // The view went to bank 1, which is now the only valid one.
        EXPECT_EQ(rawDword(f, 0x10000 + 2 * 0x30) & 0xFFFF, 0xCAFEu);
        // A bank is valid when the two bits under 0xC0 in its first word read 0x40. Exactly one
        // bank may match, otherwise it would be unclear which shadow RAM to load.
        EXPECT_EQ(rawDword(f, 0x10000) & 0xC0, 0x40u);
        EXPECT_NE(rawDword(f, 0) & 0xC0, 0x40u);
        EXPECT_NE(rd(f, 0xB6100) & (1u << 8), 0u) << "bank 1 valid";
        // A second commit goes back to bank 0.
        ASSERT_EQ(writeWord(f, 0x31, 0xBEEF, 0x01), 0);
        // The dword at byte 0x60 holds words 0x30 and 0x31, low word first. Finding 0xCAFE next to
        // the new 0xBEEF shows that a commit writes the whole view and not just the word changed
        // last.
        EXPECT_EQ(rawDword(f, 2 * 0x30), 0xBEEFCAFEu);
        EXPECT_EQ(rd(f, 0xB6100) & (1u << 8), 0u);
    }
}

TEST_F(NvmHost, ReadsEndAtTheChipSizeChosenByTheSetting) {
    struct Case {
        const char* location;
        int64_t mib;
        uint32_t size;
    } cases[] = {{"0000:a0:00.0", 8, 8u << 20}, {"0000:a1:00.1", 16, 16u << 20}, {"0000:a2:00.0", 0, 16u << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        hostsim::Function& f = fn(c.location);
        // 0 in the table means the knob is left alone, which must give the 16 MiB default.
        if (c.mib != 0) {
            setFault(f, "flash_mib", c.mib);  // before the chip is first made
        }
        std::vector<uint8_t> out;
        EXPECT_EQ(nvmRead(f, 0, c.size - 1, 1, out, true), 0);
        EXPECT_EQ(out[0], 0xFF);
        EXPECT_EQ(nvmRead(f, 0, c.size - 1, 2, out, true), 14);
        // For 16 MiB the first offset past the end is 0x1000000, which no longer fits in 24 bits,
        // so only the smaller chip can be probed there.
        if (c.size < 0x1000000) {
            EXPECT_EQ(nvmRead(f, 0, c.size, 1, out, true), 14);
        }
        // A binary search over 24-bit offsets lands on the size.
        uint32_t low = 0, high = 0x1000000;
        // Offsets at low can be read and those at high can't, so the loop ends with high on the
        // first unreadable byte. With 8 MiB the first probe, 0x800000, fails and becomes high, and
        // low then climbs to 0x7FFFFF. With 16 MiB every probe succeeds and high keeps its start
        // value.
        while (high - low > 1) {
            const uint32_t mid = (low + high) / 2;
            (nvmRead(f, 0, mid, 1, out, true) == 0 ? low : high) = mid;
        }
        EXPECT_EQ(high, c.size);
        EXPECT_EQ(model(f).firmware().nvm().flash().size(), c.size);
    }
}

TEST_F(NvmHost, ReadLimitsOfTheViewBanksAndTransfers) {
    hostsim::Function& f = fn(kFn);
    std::vector<uint8_t> out;
    EXPECT_EQ(nvmRead(f, 0, 0x10000 - 2, 2, out), 0);
    EXPECT_EQ(nvmRead(f, 0, 0x10000 - 1, 2, out), 14);
    EXPECT_EQ(nvmRead(f, 0, 0, 4096, out, true), 0);
    EXPECT_EQ(nvmRead(f, kModuleOrom, 0x100000 - 4, 4, out), 0);
    // Offsets count from the start of the module's bank, 0x100000 bytes long here. Four bytes at
    // 0x100000 - 3 would cross its end by one, and the read is refused rather than cut short.
    EXPECT_EQ(nvmRead(f, kModuleOrom, 0x100000 - 3, 4, out), 14);
    EXPECT_EQ(nvmRead(f, 0x48, 0, 4, out), 2) << "no such module";
    // The minimum-security-revision area: length word, flags, NVM and Option ROM minimums.
    ASSERT_EQ(nvmRead(f, kModuleMinSrev, 0, 12, out, true), 0);
    // The length word doesn't count itself: 1 + 5 words make 12 bytes, which is why 12 can be read
    // above and 14 is out of range below.
    EXPECT_EQ(out[0] | out[1] << 8, 5);
    EXPECT_EQ(out[2] & 3, 3);
    EXPECT_EQ(out[4], 1);
    EXPECT_EQ(nvmRead(f, kModuleMinSrev, 0, 14, out, true), 14);
}

TEST_F(NvmHost, EraseAndUpdateReachOnlyTheInactiveBank) {
    hostsim::Function& f = fn(kFn);
    auto& nvm = model(f).firmware().nvm();
    for (uint16_t module : {kModuleNvm, kModuleOrom, kModuleNetlist}) {
        SCOPED_TRACE(module);
        std::vector<uint8_t> activeBefore, activeAfter;
        ASSERT_EQ(nvmRead(f, module, 0, 64, activeBefore), 0);
        // Stays right for the whole pass, since nothing here activates a bank. Updates go through
        // module offsets, while the checks read the raw flash at this address.
        const uint32_t inactive = nvm.inactiveBank(module);
        // Without this write the erase check could pass on a bank that was blank from the start.
        ASSERT_EQ(programNvm(f, module, 0x20, {0x00, 0x00, 0x00, 0x00}), 0);  // dirty it first
        EXPECT_EQ(rawDword(f, inactive + 0x20), 0u);
        ASSERT_EQ(nvmErase(f, module), 0);
        EXPECT_EQ(rawDword(f, inactive + 0x20), 0xFFFFFFFFu);
        EXPECT_EQ(rawDword(f, inactive + nvm.bankSize(module) - 4), 0xFFFFFFFFu);
        ASSERT_EQ(programNvm(f, module, 0x10, {1, 2, 3, 4}), 0);
        EXPECT_EQ(rawDword(f, inactive + 0x10), 0x04030201u);
        // Programming without an erase only clears bits.
        ASSERT_EQ(programNvm(f, module, 0x10, {0xF0, 0xFF, 0xFF, 0xFF}), 0);
        // Programming works as a bitwise AND with what is there: 0x01 & 0xF0 gives 0x00, and the
        // three 0xFF bytes leave 2, 3 and 4 as they were.
        EXPECT_EQ(rawDword(f, inactive + 0x10), 0x04030200u);
        ASSERT_EQ(nvmRead(f, module, 0, 64, activeAfter), 0);
        EXPECT_EQ(activeAfter, activeBefore) << "the active bank is untouched";
        // Two of the four bytes would land past the bank, so the whole update is rejected with 14.
        EXPECT_EQ(programNvm(f, module, nvm.bankSize(module) - 2, {1, 2, 3, 4}), 14);
    }
    EXPECT_EQ(nvmErase(f, 0), 2) << "the shadow RAM is not erased by module";
    EXPECT_EQ(nvmErase(f, 0x48), 2);
}

TEST_F(NvmHost, APartWithoutOptionRomRefusesItsModule) {
    hostsim::Function& f = fn("0000:a4:00.0");
    EXPECT_EQ(word(f, kModuleOrom), 0);
    EXPECT_EQ(word(f, kModuleOrom + 1u), 0);
    std::vector<uint8_t> out;
    // 14 rather than 2: the module number is known but has no area on this part, whereas an
    // unknown number such as 0x48 gets 2. The netlist read below shows that the other modules keep
    // working.
    EXPECT_EQ(nvmRead(f, kModuleOrom, 0, 4, out), 14);
    EXPECT_EQ(nvmErase(f, kModuleOrom), 14);
    EXPECT_EQ(programNvm(f, kModuleOrom, 0, {1, 2, 3, 4}), 14);
    EXPECT_EQ(nvmRead(f, kModuleNetlist, 0, 2, out), 0);
    EXPECT_EQ(flashReport(f)["modules"][1]["present"], false);
}

TEST_F(NvmHost, ReadOnlyWordsRefuseChangesButTakeTheirOwnValue) {
    hostsim::Function& f = fn(kFn);
    const uint16_t pointer = word(f, kModuleNvm);
    // A read-only word is judged by value. Changing it fails with 1 and leaves it as it was, while
    // writing the value it already has succeeds. This lets a tool write back a whole block that
    // includes such words.
    EXPECT_EQ(writeWord(f, kModuleNvm, (uint16_t)(pointer + 1)), 1);
    EXPECT_EQ(word(f, kModuleNvm), pointer);
    EXPECT_EQ(writeWord(f, kModuleNvm, pointer), 0);
    // A chunk over the layout words that keeps them goes through.
    std::vector<uint8_t> chunk;
    ASSERT_EQ(nvmRead(f, 0, 0, 256, chunk), 0);
    chunk[2 * 0x30] = 0x5A;
    EXPECT_EQ(programNvm(f, 0, 0, chunk), 0);
    EXPECT_EQ(word(f, 0x30) & 0xFF, 0x5A);
    // The knob makes one further word read-only; its neighbour 0x32 stays writable, and 0 lifts
    // the restriction.
    setFault(f, "nvm_ro_word", 0x31);
    EXPECT_EQ(writeWord(f, 0x31, 0x1111), 1);
    EXPECT_EQ(writeWord(f, 0x32, 0x1111), 0);
    setFault(f, "nvm_ro_word", 0);
    EXPECT_EQ(writeWord(f, 0x31, 0x1111), 0);
}

TEST_F(NvmHost, ChecksumVerifyAndRecalculate) {
    hostsim::Function& f = fn(kFn);
    // Operation 1 verifies and 2, used below, recalculates. The verdict comes back in word 18 as
    // 0xBABA for a good checksum; a bad one still completes with return value 0, so the return
    // value alone says nothing about it.
    auto verify = [&] {
        Descriptor d = command(0x0706);
        d.set8(16, 1);
        csrSend(f, d);
        EXPECT_EQ(d.retval(), 0);
        return d.u16(18);
    };
    EXPECT_EQ(verify(), 0xBABA);
    ASSERT_EQ(writeWord(f, 0x30, 0x1234), 0);
    // A word write doesn't update the checksum by itself; the host has to ask for the
    // recalculation.
    EXPECT_NE(verify(), 0xBABA);
    // A word inside the VPD area does not count.
    Descriptor recalc = command(0x0706);
    recalc.set8(16, 2);
    csrSend(f, recalc);
    ASSERT_EQ(recalc.retval(), 0);
    EXPECT_EQ(verify(), 0xBABA);
    std::vector<uint16_t> words = view(f);
    EXPECT_EQ(words[0x3F], shadowRamChecksum(words.data(), kShadowRamWords));
    // Word 0x2F points to the VPD area, so this lands three words into it. The checksum skips that
    // area and must stay good without a recalculation.
    ASSERT_EQ(writeWord(f, words[0x2F] + 3, 0x7777), 0);
    EXPECT_EQ(verify(), 0xBABA);
}

TEST_F(NvmHost, AnotherAgentHoldingTheNvmMakesItBusyAndAnEmpResetDropsOwnership) {
    hostsim::Function& f = fn(kFn);
    auto request = [&](uint32_t timeout) {
        Descriptor d = command(0x0008);
        d.set16(16, 1);
        d.set16(18, 2);
        d.set32(20, timeout);
        csrSend(f, d);
        return d;
    };
    setFault(f, "nvm_lock_held", 5000);
    Descriptor busy = request(0);
    EXPECT_EQ(busy.retval(), 12);
    EXPECT_GT(busy.u32(20), 4000u);
    std::vector<uint8_t> out;
    // While the other agent holds the NVM, reads are refused as well as writes and erases, all
    // with 12.
    EXPECT_EQ(nvmRead(f, 0, 0, 2, out), 12);
    EXPECT_EQ(writeWord(f, 0x30, 1), 12);
    EXPECT_EQ(nvmErase(f, kModuleNvm), 12);
    advance(6);
    EXPECT_EQ(nvmRead(f, 0, 0, 2, out), 0);
    Descriptor granted = request(0);
    EXPECT_EQ(granted.retval(), 0);
    // A requested timeout of 0 is answered with the default of 180000 ms.
    EXPECT_EQ(granted.u32(20), 180000u);
    EXPECT_EQ(request(0).retval(), 12) << "held";
    empr(f);
    EXPECT_EQ(request(1000).retval(), 0) << "nobody holds the NVM after an EMP reset";
    EXPECT_EQ(rd(f, 0x82044) & 1, 1u);
}

// Writes a new NVM module (higher ETrack and security revision) into the inactive bank.
void stageNewNvm(NvmHost& t, hostsim::Function& f, uint32_t etrack, uint32_t srev) {
    // Device id and MAC type are taken from the adapter under test, so that the built image
    // differs from its own flash in the versions alone.
    FactoryImageOptions options;
    options.deviceId = f.description().deviceId;
    options.sharedMacType = t.model(f).firmware().nvm().sharedMacType();
    options.versions.etrack = etrack;
    options.versions.nvmSrev = srev;
    options.versions.nvmVersion = 0x4030;
    const auto pieces = buildFactoryImage(options);
    const ImagePiece* bank = nullptr;
    for (const ImagePiece& p : pieces) {
        if (p.offset == kFactoryModules[0].firstBank) {
            bank = &p;
        }
    }
    // A fatal check leaves only this helper, not the test that called it; the caller carries on
    // after a failure here.
    ASSERT_NE(bank, nullptr);
    // The erase has to come first, because programming can only clear bits.
    ASSERT_EQ(t.nvmErase(f, kModuleNvm), 0);
    for (uint32_t at = 0; at < bank->bytes.size(); at += 4096) {
        // Updates go out in pieces of at most 4096 bytes, and the last one is cut to what remains
        // of the bank.
        const uint32_t n = std::min<uint32_t>(4096, (uint32_t)bank->bytes.size() - at);
        ASSERT_EQ(t.programNvm(f, kModuleNvm, at, {bank->bytes.begin() + at, bank->bytes.begin() + at + n}), 0);
    }
}

TEST_F(NvmHost, ActivationIsPendingUntilAnEmpResetOrPowerCycleLoadsTheNewBank) {
    enum Trigger { kEmprCommand, kEmprRegister, kPowerCycle };
    struct Case {
        const char* location;
        Trigger trigger;
    } cases[] = {{"0000:a0:00.0", kEmprCommand}, {"0000:a1:00.1", kEmprRegister}, {"0000:a2:00.0", kPowerCycle}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        hostsim::Function& f = fn(c.location);
        stageNewNvm(*this, f, 0x80020001u, 2);
        EXPECT_EQ(deviceCaps(f).count(73), 0u) << "nothing pending yet";
        uint8_t answer = 0;
        ASSERT_EQ(activate(f, 0x08 | 0x06, &answer), 0);
        EXPECT_EQ(answer & 1, 1) << "an EMP reset may activate";
        auto caps = deviceCaps(f);
        ASSERT_EQ(caps.count(73), 1u);
        // Each entry pairs a pending value in the high half with its shadow-RAM word number in the
        // low half. ETrack 0x80020001 thus shows as 0x0001 for word 0x2D and 0x8002 for word 0x2E,
        // and version 0x4030 belongs to word 0x18. After the reset the same words must read these
        // values.
        EXPECT_EQ(caps[73][0], 0x00010000u | 0x2D);
        EXPECT_EQ(caps[73][1], 0x80020000u | 0x2E);
        EXPECT_EQ(caps[73][2], 0x40300000u | 0x18);
        // A core reset is not enough.
        wr(f, 0xB8190, 1);
        // Still the low half of the old ETrack, 0x80018A5C.
        EXPECT_EQ(word(f, 0x2D), 0x8A5C);
        EXPECT_EQ(word(f, 0) & 0x20, 0);
        switch (c.trigger) {
        case kEmprCommand: empr(f); break;
        case kEmprRegister: wr(f, 0xB8190, 4); break;
        case kPowerCycle: model(f).powerCycle(); break;
        }
        EXPECT_EQ(word(f, 0x2D), 0x0001);
        EXPECT_EQ(word(f, 0x2E), 0x8002);
        EXPECT_EQ(word(f, 0x18), 0x4030);
        EXPECT_EQ(word(f, 0) & 0x20, 0x20) << "the second NVM bank is active";
        std::vector<uint8_t> srev;
        ASSERT_EQ(nvmRead(f, kModuleNvm, 40, 4, srev), 0);
        EXPECT_EQ(srev[0], 2);
        EXPECT_EQ(deviceCaps(f).count(73), 0u);
        Descriptor v = command(0x0706);
        v.set8(16, 1);
        csrSend(f, v);
        EXPECT_EQ(v.u16(18), 0xBABA) << "the loaded shadow RAM keeps a valid checksum";
    }
}

TEST_F(NvmHost, FlashReportShowsWhatAnUpdateChanged) {
    hostsim::Function& f = fn(kFn);
    nlohmann::json r = flashReport(f);
    EXPECT_EQ(r["size"], "0x1000000");
    EXPECT_EQ(r["shadow_ram_bank"], "0x0");
    EXPECT_EQ(r["etrack"], "0x80018A5C");
    EXPECT_EQ(r["nvm_version"], "4.28");
    ASSERT_EQ(r["modules"].size(), 3u);
    EXPECT_EQ(r["modules"][0]["name"], "nvm");
    EXPECT_EQ(r["modules"][0]["active_bank"], 1);
    EXPECT_EQ(r["modules"][0]["first_bank"], "0x20000");
    stageNewNvm(*this, f, 0x80020001u, 2);
    ASSERT_EQ(activate(f, 0x08), 0);
    r = flashReport(f);
    EXPECT_EQ(r["modules"][0]["activation_pending"], true);
    // Asking for activation already moves the shadow RAM to its other bank, while the running
    // versions change only with the EMP reset below.
    EXPECT_EQ(r["shadow_ram_bank"], "0x10000") << "the activation committed the view";
    empr(f);
    r = flashReport(f);
    EXPECT_EQ(r["etrack"], "0x80020001");
    EXPECT_EQ(r["nvm_version"], "4.30");
    EXPECT_EQ(r["modules"][0]["active_bank"], 2);
    EXPECT_EQ(r["modules"][0]["security_revision"], 2);
    // The minimum stays at 1 although revision 2 now runs: activating a newer module doesn't raise
    // it.
    EXPECT_EQ(r["modules"][0]["minimum_security_revision"], 1);
    EXPECT_EQ(r["modules"][0]["activation_pending"], false);
    EXPECT_EQ(r["modules"][1]["active_bank"], 1);
}

TEST_F(NvmHost, RevertCancelsPendingActivations) {
    hostsim::Function& f = fn(kFn);
    // Two modules are marked at once, and each reports its pending state under its own capability,
    // 75 and 77. One activate with 0x40 must cancel both, and the reset afterwards must then
    // switch no bank.
    ASSERT_EQ(activate(f, 0x10 | 0x20), 0);
    auto caps = deviceCaps(f);
    EXPECT_EQ(caps.count(75), 1u);
    EXPECT_EQ(caps.count(77), 1u);
    ASSERT_EQ(activate(f, 0x40), 0);
    caps = deviceCaps(f);
    EXPECT_EQ(caps.count(75) + caps.count(77), 0u);
    empr(f);
    EXPECT_EQ(word(f, 0) & 0x18, 0);
}

TEST_F(NvmHost, CommittedFlashAndTheRunningViewPersistAcrossReopeningTheHost) {
    hostsim::Function& f = fn(kFn);
    ASSERT_EQ(writeWord(f, 0x30, 0x1111, 0x01), 0);  // committed
    ASSERT_EQ(writeWord(f, 0x31, 0x2222), 0);        // only in the firmware's RAM
    ASSERT_EQ(activate(f, 0x10), 0);                 // pending Option ROM activation
    {
        // Opens a second host on the same directory while the first is still alive. It must see
        // the first one's state without any explicit save.
        auto again = hostsim::Host::open(host.dir);
        hostsim::Function& g = *again->function(*hostsim::PciLocation::parse(kFn));
        EXPECT_EQ(word(g, 0x30), 0x1111);
        EXPECT_EQ(word(g, 0x31), 0x2222) << "the adapter kept running";
        EXPECT_EQ(deviceCaps(g).count(75), 1u);
    }
    // Written after the activation, which commits the view as it stood then. This word therefore
    // exists only in the running view and is gone after the power cycle.
    ASSERT_EQ(writeWord(f, 0x32, 0x3333), 0);
    model(f).powerCycle();
    EXPECT_EQ(word(f, 0x30), 0x1111);
    EXPECT_EQ(word(f, 0x32), 0x0000) << "lost with the power";
    EXPECT_EQ(word(f, 0) & 0x08, 0x08) << "the Option ROM activation was carried out";
    // The reopened host must see the bank switch as done, not as still pending, or it would be
    // carried out again.
    auto again = hostsim::Host::open(host.dir);
    hostsim::Function& g = *again->function(*hostsim::PciLocation::parse(kFn));
    EXPECT_EQ(word(g, 0) & 0x08, 0x08);
    EXPECT_EQ(deviceCaps(g).count(75), 0u);
}

TEST_F(NvmHost, SaveFactorySettingsCopiesThePfa) {
    hostsim::Function& f = fn(kFn);
    const uint16_t pfa = word(f, 0x40);
    const uint16_t pfaLength = word(f, pfa);
    // Word 0x61 is a pointer in 4096-byte units with bit 15 as its marker, which is stripped
    // before scaling.
    const uint32_t area = (word(f, 0x61) & 0x7FFFu) * 4096;
    Descriptor d = command(0x0708);
    csrSend(f, d);
    ASSERT_EQ(d.retval(), 0);
    // The copy starts 32 bytes into the area with the length word; the PFA's next word follows at
    // 34.
    EXPECT_EQ(rawDword(f, area + 32) & 0xFFFF, pfaLength);
    EXPECT_EQ(rawDword(f, area + 34) & 0xFFFF, word(f, pfa + 1u));
}

TEST_F(NvmHost, TheNthWriteOrEraseFailsAndTheOthersLandWhole) {
    hostsim::Function& f = fn(kFn);
    auto& nvm = model(f).firmware().nvm();
    ASSERT_EQ(nvmErase(f, kModuleOrom), 0);
    const uint32_t bank = nvm.inactiveBank(kModuleOrom);
    for (int64_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        // Setting the knob starts a new count, so the n-th write after this line fails. The erase
        // above comes before it and isn't affected.
        setFault(f, "nvm_write_fail_at", n);
        for (uint32_t i = 1; i <= 3; ++i) {
            // Every write gets fresh, still erased bytes: n = 2 and i = 3 give 0x230. On used
            // bytes the AND with old data would blur the result.
            const uint32_t at = (uint32_t)n * 0x100 + i * 0x10;
            const uint16_t rc = programNvm(f, kModuleOrom, at, {0x11, 0x22, 0x33, 0x44});
            EXPECT_EQ(rc, i == (uint32_t)n ? 5 : 0) << i;
            // The failing write lands its first half: 0x11 and 0x22 are stored and the other two
            // bytes stay erased, giving 0xFFFF2211. The writes around it must land whole.
            EXPECT_EQ(rawDword(f, bank + at), i == (uint32_t)n ? 0xFFFF2211u : 0x44332211u) << i;
        }
    }
    setFault(f, "nvm_write_fail_at", 0);
    for (int64_t n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        setFault(f, "nvm_erase_fail_at", n);
        for (int64_t i = 1; i <= 2; ++i) {
            // One dword is dirtied in each half of the 0x100000-byte bank, whose second half
            // starts at 0x80000. A failed erase clears only the first half, and these marks tell
            // the two apart. They are written anew before each erase.
            ASSERT_EQ(programNvm(f, kModuleOrom, 0x80000, {0, 0, 0, 0}), 0);
            ASSERT_EQ(programNvm(f, kModuleOrom, 0x10, {0, 0, 0, 0}), 0);
            EXPECT_EQ(nvmErase(f, kModuleOrom), i == n ? 5 : 0);
            if (i == n) {
                EXPECT_EQ(rawDword(f, bank + 0x10), 0xFFFFFFFFu) << "the first half is erased";
                EXPECT_EQ(rawDword(f, bank + 0x80000), 0u) << "the second half is not";
            }
        }
        setFault(f, "nvm_erase_fail_at", 0);
    }
}

}  // namespace
