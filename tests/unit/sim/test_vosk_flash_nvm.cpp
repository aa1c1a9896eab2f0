// The simulated gqab/gqag NVM on its own registers: the commit on the virtual clock and a cut
// at points of it, power-on from the valid bank, the iNVM's unlock, set-only programming and
// locks, the firmware hand-over of the free-area image, the flash's identity registers and
// the hardware sequencer's device erase.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../module0/test_vosk_sim_support.h"
#include "kor_types.h"
#include "model/vosk/vosk_flash_nvm.h"

namespace {

using namespace hostsim::vosk;
using vosktest::Read;
using vosktest::Write;

constexpr const char* kAt = "0000:30:00.0";

struct Board {
    explicit Board(const char* deviceId, nlohmann::json faults = nlohmann::json::object())
        : host({{kAt, deviceId, faults}}),
          f(host.at(kAt)),
          m(vosktest::Model(f)),
          nvm(*m.flashNvm()) {}

    void srwr(uint32_t word, uint16_t value) {
        Write(f, kRegSrwr, word << 2 | (uint32_t)value << 16 | 1);
        host.advanceUs(5);
        ASSERT_NE(Read(f, kRegSrwr) & 0x2, 0u);
    }
    std::vector<uint16_t> shadow() {
        std::vector<uint16_t> v(kBankWords);
        for (uint32_t i = 0; i < kBankWords; i++) {
            v[i] = m.eeprom().word(i);
        }
        return v;
    }

    vosktest::Host host;
    hostsim::Function* f;
    VoskModel& m;
    FlashNvm& nvm;
};

TEST(VoskFlashNvm, ACommitRunsOnTheClockAndACutAnywhereInItKeepsTheOldBank) {
    // Cut points in the commit's time: just started, a quarter, three quarters, a microsecond
    // before its end; then one at its end.
    struct Case {
        uint64_t afterUs;
        bool committed;
    } cases[] = {{0, false},
                 {kCommitNs / 4000, false},
                 {kCommitNs * 3 / 4000, false},
                 {kCommitNs / 1000 - 1, false},
                 {kCommitNs / 1000, true}};
    for (const Case& c : cases) {
        Board b("0x1533");
        // Held, the host's time moves only by what is advanced: a loaded machine's real time
        // cannot carry the cut past the commit's end.
        b.host.clock.hold(true);
        const std::vector<uint16_t> old = b.shadow();
        ASSERT_EQ(b.nvm.validBank(), 0);
        b.srwr(0x25, (uint16_t)(0xBE00 + c.afterUs % 0x100));
        const std::vector<uint16_t> next = b.shadow();
        ASSERT_NE(Read(b.f, kRegEecd) & kEecdCommitDone, 0u);
        Write(b.f, kRegEecd, Read(b.f, kRegEecd) | kEecdStartCommit);
        EXPECT_EQ(Read(b.f, kRegEecd) & kEecdCommitDone, 0u) << "running";
        b.host.advanceUs(c.afterUs);
        b.m.powerCycle();
        EXPECT_EQ(b.shadow(), c.committed ? next : old) << c.afterUs;
        EXPECT_EQ(b.nvm.validBank(), c.committed ? 1 : 0) << c.afterUs;
        EXPECT_EQ((Read(b.f, kRegEecd) & kEecdBankOneValid) != 0, c.committed) << c.afterUs;
        EXPECT_NE(Read(b.f, kRegEecd) & kEecdCommitDone, 0u);
    }
}

TEST(VoskFlashNvm, TheFirmwareCommitsOnGqagOnlyWhileItIsValid) {
    for (bool invalid : {false, true}) {
        Board b("0x15F2", {{"fw_invalid", invalid ? 1 : 0}});
        EXPECT_EQ((Read(b.f, 0x5B54) & kFwsmFirmwareValidBit) != 0, !invalid);
        b.srwr(0x25, 0x1111);
        Write(b.f, kRegEecd, Read(b.f, kRegEecd) | kEecdStartCommit);
        b.host.advanceUs(kCommitNs / 1000);
        EXPECT_NE(Read(b.f, kRegEecd) & kEecdCommitDone, 0u);
        EXPECT_EQ(b.nvm.validBank(), invalid ? 0 : 1) << invalid;
    }
}

TEST(VoskFlashNvm, TheInvmProgramsOnlyAfterTheUnlockWordAndOnlySetsBits) {
    Board b("0x157B");
    EXPECT_EQ(Read(b.f, kRegEecd) & kEecdFlashDetected, 0u);
    const uint32_t free = kRegInvmData + 4 * 20;
    ASSERT_EQ(Read(b.f, free), 0u);
    Write(b.f, free, 0x00F0);  // locked: nothing
    EXPECT_EQ(Read(b.f, free), 0u);

    Write(b.f, kRegInvmControl, KOR_INVM_UNLOCK_WORD);
    // The program is busy for its time, on a held clock (real time does not move it).
    b.host.clock.hold(true);
    Write(b.f, free, 0x00F0);
    EXPECT_EQ(Read(b.f, kRegInvmControl) & (kInvmBusy | kInvmReady), kInvmBusy);
    b.host.advanceUs(kInvmProgramNs / 1000 - 1);
    EXPECT_EQ(Read(b.f, kRegInvmControl) & (kInvmBusy | kInvmReady), kInvmBusy) << "a microsecond before the end";
    b.host.advanceUs(1);
    EXPECT_EQ(Read(b.f, kRegInvmControl) & kInvmReady, kInvmReady);
    Write(b.f, free, 0x0F0F);  // bits already set stay set
    b.host.advanceUs(kInvmProgramNs / 1000);
    EXPECT_EQ(Read(b.f, free), 0x0FFFu);
    Write(b.f, free, 0);
    b.host.advanceUs(kInvmProgramNs / 1000);
    EXPECT_EQ(Read(b.f, free), 0x0FFFu);

    // A locked dword takes nothing; another control word locks the whole OTP again.
    Write(b.f, kRegInvmLock + 4 * 20, 1);
    EXPECT_EQ(Read(b.f, kRegInvmLock + 4 * 20), 1u);
    Write(b.f, free, 0xF0000);
    b.host.advanceUs(kInvmProgramNs / 1000);
    EXPECT_EQ(Read(b.f, free), 0x0FFFu);
    Write(b.f, kRegInvmControl, 0);
    Write(b.f, free + 4, 0x10);
    EXPECT_EQ(Read(b.f, free + 4), 0u);

    // The OTP protected: even unlocked, nothing.
    vosktest::SetKnob(b.f, "otp_protected", 1);
    EXPECT_EQ(Read(b.f, kRegFlashSecurity) & kFlashSecurityOtp, kFlashSecurityOtp);
    Write(b.f, kRegInvmControl, KOR_INVM_UNLOCK_WORD);
    Write(b.f, free + 4, 0x10);
    EXPECT_EQ(Read(b.f, free + 4), 0u);
}

TEST(VoskFlashNvm, TheFirmwareTakesOverAGoodImageFromTheFreeArea) {
    // In this order on one board: only the good image with no knob changes the words.
    struct Case {
        const char* name;
        bool goodImage;
        const char* knob;
        bool done, bad, swapped;
    } cases[] = {
        {"no marker", false, nullptr, true, true, false},
        {"refused by knob", true, "fw_auth_bad", true, true, false},
        {"late", true, "fw_auth_late", false, false, false},
        {"good image", true, nullptr, true, false, true},
    };
    Board b("0x1533");
    const uint16_t module = b.m.eeprom().word(kWordEmpModule);
    const uint16_t freeArea = b.m.eeprom().word(kWordFreeArea);
    const std::vector<uint8_t> image = firmwareImage(0x0405, 0x2000);
    for (const Case& c : cases) {
        for (const char* knob : {"fw_auth_bad", "fw_auth_late"}) {
            vosktest::SetKnob(b.f, knob, c.knob != nullptr && strcmp(c.knob, knob) == 0 ? 1 : 0);
        }
        if (c.goodImage) {
            ASSERT_TRUE(b.nvm.flash()->replace(kFreeAreaAt, image.data(), (uint32_t)image.size()));
        }
        b.m.powerCycle();
        Write(b.f, kRegFirmwareUpdate, kFirmwareUpdateStart);
        EXPECT_EQ(Read(b.f, kRegFirmwareUpdate) & kFirmwareUpdateDone, 0u) << c.name;
        b.host.advanceUs(25 * 200 * 1000);  // what the software waits at most
        const uint32_t status = Read(b.f, kRegFirmwareUpdate);
        EXPECT_EQ((status & kFirmwareUpdateDone) != 0, c.done) << c.name;
        EXPECT_EQ((status & kFirmwareUpdateBad) != 0, c.bad) << c.name;
        EXPECT_EQ(b.m.eeprom().word(kWordEmpModule), c.swapped ? freeArea : module) << c.name;
        EXPECT_EQ(b.nvm.bankWord(0, kWordEmpModule), c.swapped ? freeArea : module) << c.name;
        nlohmann::json shown;
        b.m.addToShow(shown);
        EXPECT_EQ(shown["vosk"]["flash_nvm"]["firmware_version"], c.swapped ? "4.5" : "3.18") << c.name;
    }
}

TEST(VoskFlashNvm, TheFlashIdentityAndTheSequencersDeviceErase) {
    for (bool invalid : {false, true}) {
        Board b("0x15F2", {{"fw_invalid", invalid ? 1 : 0}});
        EXPECT_EQ(Read(b.f, kRegFlashJedec) & 0xFF, kSerialNorDefaultMaker);
        EXPECT_EQ((Read(b.f, kRegFla) >> 17) & 0x7, 5u);  // 0x10000 << 5 = 2 MB
        EXPECT_NE(Read(b.f, kRegFla) & (1u << 6), 0u);
        Write(b.f, kRegFlswControl, kFlsDeviceErase);
        b.host.advanceUs(3000 * 1000);
        EXPECT_EQ(b.nvm.flash()->erased(0, kNorFlashBytes), !invalid) << invalid;
    }
}

}  // namespace
