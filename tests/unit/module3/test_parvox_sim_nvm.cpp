// The flash of the simulated Tqk/Vqh and the NVM commands over it: the factory layout as the
// readers find it, reads of the view, the chip, modules and PFA records, the timing of the
// late commands, the checksum, the commit and the view rebuilt at power-on.

#include "model/flash_store.h"
#include "model/parvox/parvox_firmware.h"
#include "model/parvox/parvox_flash_layout.h"
#include "test_parvox_sim_support.h"

namespace parvoxsim {
namespace {

using namespace hostsim::parvox;

class ParvoxSimNvm : public ParvoxSimTest {
protected:
    // An NVM read through the tools window: the answer and the data.
    Reply Read(uint16_t module, uint32_t offset, uint16_t length, uint8_t flags = 0x01) {
        return Start(kToolsWindow, ReadNvm(module, offset, length, flags));
    }
    uint16_t FlashWord(uint32_t offset) {
        uint16_t w = 0;
        EXPECT_TRUE(model().aci()->flash().read(offset, &w, 2));
        return w;
    }
    // Updates shadow-RAM words through the tools window and waits for the late answer.
    Reply Update(uint32_t byteOffset, const std::vector<uint8_t>& data) {
        Descriptor d = Command(kOpUpdateNvm, (uint16_t)data.size(), true);
        d.set16(16, (uint16_t)byteOffset);
        d.set16(22, (uint16_t)data.size());
        Start(kToolsWindow, d, data);
        AdvanceMs(kUpdateCostMs);
        return Collect(kToolsWindow, 0);
    }
};

TEST_F(ParvoxSimNvm, FactoryImageHoldsWhatTheReadersLookFor) {
    for (const char* id : {"0x57B0", "0x126F"}) {
        Make(id);
        const bool vqh = std::string(id) == "0x126F";
        hostsim::FlashStore& flash = model().aci()->flash();
        EXPECT_EQ(flash.size(), hostsim::kFlashSize16M);
        std::vector<uint16_t> sr(kShadowRamWords);
        ASSERT_TRUE(flash.read(kShadowRamBank0, sr.data(), kShadowRamBytes));
        EXPECT_EQ(sr[kWordControl1] & kBankMarkMask, kBankValid) << id;
        EXPECT_EQ(FlashWord(kShadowRamBank1) & kBankMarkMask, 0) << id;
        EXPECT_EQ(FlashWord(kShadowRamRecoveryBank) & kBankMarkMask, vqh ? kBankRecovery : 0xC0) << id;
        EXPECT_EQ((uint16_t)(shadowRamSum(sr.data(), kShadowRamWords) + sr[kWordChecksum]), kChecksumTarget);
        // The PFA sums to 0xBABA with its checksum record.
        const uint32_t pfa = sr[kWordPfaPointer];
        uint16_t sum = 0;
        for (uint32_t i = pfa; i < pfa + sr[pfa]; ++i) {
            sum = (uint16_t)(sum + sr[i]);
        }
        EXPECT_EQ(sum, kChecksumTarget);
        // The part number block the PBA words point to.
        EXPECT_EQ(sr[kWordPba0], kPbaStringMarker);
        EXPECT_EQ(sr[sr[kWordPba1] + 1], (uint16_t)('K' << 8 | '1'));

        // The NVM copy's own shadow RAM starts where the header length puts it:
        // (2 x H + 39) with the low five bits cleared.
        const uint32_t nvm = pointerOffset(sr[kWordNvmPointer]);
        const uint32_t h = FlashWord(nvm + 4) | (uint32_t)FlashWord(nvm + 6) << 16;
        const uint32_t copyWord = (2 * h + 39) & ~31u;
        EXPECT_EQ(copyWord, kNvmCopyShadowRamWord);
        EXPECT_EQ(FlashWord(nvm + 2 * (copyWord + kWordNvmVersion)), kFactoryNvmVersion);
        EXPECT_EQ(FlashWord(nvm + 2 * (copyWord + kWordEtrackHigh)), kFactoryEtrackHigh);
        EXPECT_EQ(FlashWord(nvm + 40), kFactorySrev);

        // The netlist: module id, length of at least 48 words, an identification block that
        // ends inside the module.
        const uint32_t netlist = pointerOffset(sr[kWordNetlistPointer]);
        EXPECT_EQ(FlashWord(netlist), kNetlistModuleId);
        EXPECT_GE(FlashWord(netlist + 4), 48);
        const uint32_t idBlock = 12 + 4 * (FlashWord(netlist + 6) & 0x3FF);
        EXPECT_LE(idBlock + 96u, 2u * FlashWord(netlist + 4));
        EXPECT_EQ(FlashWord(netlist + idBlock + 4), kFactoryNetlistVersion[0]);
        // The option ROM and the netlist carry their signature header at the copy's end.
        const uint32_t orom = pointerOffset(sr[kWordOromPointer]);
        const uint32_t oromSize = sr[kWordOromPointer + 1] * hostsim::kFlashSector;
        EXPECT_EQ(FlashWord(orom), 0xAA55);
        EXPECT_EQ(FlashWord(orom + oromSize - kSignatureHeaderBytes + kHeaderDeviceIdAt),
                  (uint16_t)std::stoul(id, nullptr, 16));
        // Everything fits an 8 MiB chip.
        EXPECT_LE(pointerOffset(sr[kWordNetlistPointer]) + 2 * sr[kWordNetlistPointer + 1] * hostsim::kFlashSector,
                  hostsim::kFlashSize8M);
    }
}

TEST_F(ParvoxSimNvm, ReadsOfViewChipModulesAndRecordsFollowTheirRules) {
    Make();
    struct Case {
        const char* what;
        uint16_t module;
        uint32_t offset;
        uint16_t length;
        uint8_t flags;
        uint16_t retval;
        uint16_t firstWord;  // checked on success
    };
    const uint32_t nvmCopy = 2 * (kNvmCopyShadowRamWord + kWordNvmVersion);
    const Case cases[] = {
        {"view control word", 0, 0, 2, 0x01, 0, kBankValid},
        {"raw chip, bank 1", 0, kShadowRamBank1, 2, 0x81, 0, 0},
        {"raw chip, last bytes", 0, 0xFFFFFE, 2, 0x81, 0, 0xFFFF},
        {"view past its end", 0, kShadowRamBytes, 2, 0x01, hostsim::admin::kRcInvalid, 0},
        {"across a sector", 0, 0x0FFE, 4, 0x01, hostsim::admin::kRcInvalid, 0},
        {"NVM active copy header", kWordNvmPointer, 4, 2, 0x01, 0, (uint16_t)(kSignatureHeaderBytes / 4)},
        {"NVM copy's version word", kWordNvmPointer, nvmCopy, 2, 0x01, 0, kFactoryNvmVersion},
        {"netlist module id", kWordNetlistPointer, 0, 2, 0x01, 0, kNetlistModuleId},
        {"option ROM past its copy", kWordOromPointer, kOromModuleSize, 2, 0x01, hostsim::admin::kRcInvalid, 0},
        {"minimum revisions record", kTlvMinSrev, 0, 12, 0x01, 0, 5},
        {"netlist revision record", kTlvNetlistMinSrev, 0, 8, 0x01, 0, 3},
        {"record past its end", kTlvMinSrev, 10, 4, 0x01, hostsim::admin::kRcInvalid, 0},
        {"unknown module", 0x99, 0, 2, 0x01, hostsim::admin::kRcNoEntry, 0},
        {"recovery module on Tqk", 0x242, 0, 2, 0x01, hostsim::admin::kRcNoEntry, 0},
    };
    for (const Case& c : cases) {
        const Reply r = Read(c.module, c.offset, c.length, c.flags);
        EXPECT_EQ(r.answer.retval(), c.retval) << c.what;
        if (c.retval == 0) {
            EXPECT_EQ(r.answer.dataLength(), c.length) << c.what;
            EXPECT_EQ(Word(r.buffer, 0), c.firstWord) << c.what;
        }
    }
    // A Vqh reaches the recovery bank's modules (its second copies) 0x200 above.
    Make("0x126F");
    EXPECT_EQ(Word(Read(0x246, 0, 2).buffer, 0), kNetlistModuleId);
    // An 8 MiB chip answers 14 past its end, as the size probe expects.
    Make("0x57B0", {{"flash_mib", 8}});
    EXPECT_EQ(Read(0, 0x7FF000, 4, 0x81).answer.retval(), 0);
    EXPECT_EQ(Read(0, 0x800000, 4, 0x81).answer.retval(), hostsim::admin::kRcInvalid);
}

TEST_F(ParvoxSimNvm, LateCommandsAcknowledgeThenAnswerInTheSecondArea) {
    Make();
    Descriptor d = Command(kOpUpdateNvm, 2, true);
    d.set16(16, 2 * 0x30);
    d.set16(22, 2);
    // Held, the host's clock moves only by what is advanced: a loaded machine's real time
    // cannot bring the answer before its cost has been advanced.
    HoldClock();
    Reply r = Start(kToolsWindow, d, {0x34, 0x12});
    EXPECT_EQ(r.control & 0xE, kControlPending | kControlFirstArea);
    EXPECT_EQ(r.answer.opcode(), kOpUpdateNvm);
    AdvanceNs(kUpdateCostMs * 1000000 - 1);
    EXPECT_EQ(Rd(kToolsWindow.control) & 0xE, kControlPending | kControlFirstArea) << "a nanosecond before";
    AdvanceNs(1);
    r = Collect(kToolsWindow, 0);
    EXPECT_EQ(r.control & 0xE, kControlFirstArea | kControlSecondArea);
    EXPECT_EQ(r.answer.opcode(), kOpUpdateNvm);
    EXPECT_EQ(r.answer.retval(), 0);
    EXPECT_EQ(Word(Read(0, 2 * 0x30, 2).buffer, 0), 0x1234);

    // An activation through the normal window the same way.
    Descriptor a = Command(kOpActivate);
    a.set8(18, 0x01);
    r = Start(kNormalWindow, a);
    EXPECT_EQ(r.control & 0xE, kControlPending | kControlFirstArea);
    AdvanceNs(kActivateCostMs * 1000000 - 1);
    EXPECT_EQ(Rd(kNormalWindow.control) & 0xE, kControlPending | kControlFirstArea) << "a nanosecond before";
    AdvanceNs(1);
    r = Collect(kNormalWindow, 0);
    EXPECT_EQ(r.control & 0xA, kControlSecondArea);
    EXPECT_EQ(r.answer.opcode(), kOpActivate);
    EXPECT_EQ(r.answer.retval(), 0);
}

TEST_F(ParvoxSimNvm, ChecksumCommitAndPowerOnView) {
    Make();
    auto verify = [&] {
        Descriptor d = Command(kOpChecksum);
        d.set8(16, 1);
        return Start(kToolsWindow, d).answer.u16(18);
    };
    EXPECT_EQ(verify(), kChecksumTarget);
    ASSERT_EQ(Update(2 * 0x30, {0x78, 0x56}).answer.retval(), 0);
    EXPECT_NE(verify(), kChecksumTarget);
    Descriptor recalc = Command(kOpChecksum);
    recalc.set8(16, 2);
    EXPECT_EQ(Start(kToolsWindow, recalc).answer.retval(), 0);
    EXPECT_EQ(verify(), kChecksumTarget);

    // Without a commit a power cycle brings back the flash's words.
    model().powerCycle();
    EXPECT_EQ(Word(Read(0, 2 * 0x30, 2).buffer, 0), 0);
    EXPECT_EQ(Rd(kRegFlashStatus) & 1u << kFlashStatusBankShift, 0u);

    // A commit writes the view to the other bank, which becomes the valid one.
    ASSERT_EQ(Update(2 * 0x30, {0x78, 0x56}).answer.retval(), 0);
    Descriptor commit = Command(kOpActivate);
    commit.set8(18, 0x01);
    Start(kToolsWindow, commit);
    AdvanceMs(kActivateCostMs);
    ASSERT_EQ(Collect(kToolsWindow, 0).answer.retval(), 0);
    EXPECT_EQ(FlashWord(kShadowRamBank1) & kBankMarkMask, kBankValid);
    EXPECT_EQ(FlashWord(kShadowRamBank0) & kBankMarkMask, 0);
    EXPECT_EQ(FlashWord(kShadowRamBank1 + 2 * 0x30), 0x5678);
    EXPECT_EQ(Rd(kRegFlashStatus) & 1u << kFlashStatusBankShift, 1u << kFlashStatusBankShift);
    model().powerCycle();
    EXPECT_EQ(Word(Read(0, 2 * 0x30, 2).buffer, 0), 0x5678);

    // An activation of an erased copy is refused.
    Descriptor erase = Command(kOpEraseNvm);
    erase.set16(20, kWordNvmPointer);
    Start(kToolsWindow, erase);
    AdvanceMs(kEraseCostMs);
    ASSERT_EQ(Collect(kToolsWindow, 0).answer.retval(), 0);
    Descriptor other = Command(kOpActivate);
    other.set8(19, 0x08);
    Start(kToolsWindow, other);
    AdvanceMs(kActivateCostMs);
    EXPECT_EQ(Collect(kToolsWindow, 0).answer.retval(), hostsim::admin::kRcInvalid);
}

TEST_F(ParvoxSimNvm, EmpResetAnswersThenRestartsTheFirmware) {
    Make();
    ASSERT_EQ(Update(2 * 0x30, {0x11, 0x22}).answer.retval(), 0);
    Wr(kToolsOwnerWord, 0x12340000);
    // Held, the host's clock moves only by what is advanced: the reset still runs at each look
    // however long a loaded machine takes over them.
    HoldClock();
    const Reply r = Start(kToolsWindow, Command(kOpEmpReset));
    EXPECT_EQ(r.control & 0xE, kControlFirstArea);
    EXPECT_EQ(r.answer.retval(), 0);
    // While it runs neither window is enabled and the counter has not moved.
    EXPECT_EQ(Rd(kToolsWindow.enable) & kControlEnabled, 0u);
    EXPECT_EQ(Rd(kNormalWindow.control) & kControlEnabled, 0u);
    EXPECT_EQ(Rd(kRegEmpResetCount), 0u);
    AdvanceMs(kEmpResetMs / 2);
    EXPECT_EQ(Rd(kToolsWindow.enable) & kControlEnabled, 0u) << "half way through";
    AdvanceNs((kEmpResetMs - kEmpResetMs / 2) * 1000000 - 1);
    EXPECT_EQ(Rd(kToolsWindow.enable) & kControlEnabled, 0u) << "a nanosecond before the end";
    AdvanceNs(1);
    EXPECT_EQ(Rd(kRegEmpResetCount), 1u);
    EXPECT_EQ(Rd(kToolsWindow.enable) & kControlEnabled, kControlEnabled);
    EXPECT_EQ(Rd(kNormalWindow.control) & kControlEnabled, kControlEnabled);
    EXPECT_EQ(Rd(kToolsOwnerWord), kOwnerFree);
    // The firmware reloaded its view from the valid bank: the uncommitted word is gone.
    EXPECT_EQ(Word(Read(0, 2 * 0x30, 2).buffer, 0), 0);
}

TEST_F(ParvoxSimNvm, FlashIsReachedAroundTheFirmwareThroughSpiAndBitBang) {
    Make();
    auto spi = [&](uint32_t op, uint32_t offset, uint32_t count, uint32_t go) {
        Wr(0xB70F4, op);
        Wr(0xB70F8, offset);
        Wr(0xB70FC, count);
        Wr(0xB7020, go);
        for (int i = 0; i < 8 && (Rd(0xB7020) & 0x80000000u) != 0; ++i) {
        }
        return Rd(0xB7024);
    };
    const uint32_t readOne = 0x80000003u | 1u << 8;
    ASSERT_EQ(spi(0x11000, kShadowRamBank0, 4, readOne), 0u);
    EXPECT_EQ(Rd(0xB7300) & 0xFFFF, kBankValid);
    // Erase a sector and write a dword into it; the firmware's raw read sees it.
    const uint32_t sector = 0xFF0000;
    ASSERT_EQ(spi(0x41000, sector, 16, 0xC0000003u), 0u);
    Wr(0xB7100, 0xA5A55A5A);
    ASSERT_EQ(spi(0x21000, sector, 4, 0xC0000003u), 0u);
    EXPECT_EQ(Word(Read(0, sector, 2, 0x81).buffer, 0), 0x5A5A);

    // The bit-bang pins: a read command (0x03 and a 24-bit address), then the data.
    auto shift = [&](uint8_t out) {
        uint8_t in = 0;
        for (int bit = 7; bit >= 0; --bit) {
            const uint32_t d = (out >> bit) & 1;
            Wr(0x83110, d << 5 | 0x1);
            Wr(0x83110, d << 5 | 0x9);
            in = (uint8_t)(in << 1 | ((Rd(0x83110) >> 7) & 1));
        }
        return in;
    };
    Wr(0x83110, 0x1);
    for (uint8_t b : {0x03, 0xFF, 0x00, 0x00}) {
        shift(b);
    }
    EXPECT_EQ(shift(0xFF), 0x5A);
    EXPECT_EQ(shift(0xFF), 0x5A);
    Wr(0x83110, 0x3);

    // A globally blank chip answers the controller with the SPI error bit.
    Knob("blank_flash", 2);
    EXPECT_NE(spi(0x11000, kShadowRamBank0, 4, readOne) & 0x80000000u, 0u);
}

TEST_F(ParvoxSimNvm, ReadOnlyWordRefusesOnlyUpdatesThatChangeIt) {
    Make("0x57B0", {{"nvm_ro_word", 0x31}});
    EXPECT_EQ(Update(2 * 0x30, {1, 0, 2, 0}).answer.retval(), hostsim::admin::kRcNotPermitted);
    EXPECT_EQ(Word(Read(0, 2 * 0x30, 2).buffer, 0), 0);            // nothing of it written
    EXPECT_EQ(Update(2 * 0x30, {1, 0, 0, 0}).answer.retval(), 0);  // word 0x31 stays as it was
    EXPECT_EQ(Update(2 * 0x32, {9, 9}).answer.retval(), 0);
    EXPECT_EQ(Word(Read(0, 2 * 0x30, 6).buffer, 0), 1);
}

}  // namespace
}  // namespace parvoxsim
