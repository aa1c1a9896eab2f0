// The write side of the simulated Tqk/Vqh firmware: erases and page programs into the
// inactive copies, the last page's answer, view and PFA-record updates, activations with
// each preservation kind and the EMP reset that runs them, the component table, the
// sanitize status, the fuses and the capabilities that follow knobs.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "commands/image_command.h"
#include "model/flash_store.h"
#include "model/parvox/parvox_firmware.h"
#include "model/parvox/parvox_flash_layout.h"
#include "support.h"
#include "test_parvox_sim_support.h"

namespace parvoxsim {
namespace {

using namespace hostsim::parvox;
using hostsim::admin::kRcInvalid;
using hostsim::admin::kRcNotPermitted;

constexpr uint32_t kPage = hostsim::kFlashSector;

class ParvoxSimUpdate : public ParvoxSimTest {
protected:
    // Sends a late command through the tools window and collects its answer.
    Reply Late(Descriptor d, const std::vector<uint8_t>& data, uint64_t costMs) {
        Start(kToolsWindow, d, data);
        AdvanceMs(costMs);
        return Collect(kToolsWindow, 0);
    }
    Reply Erase(uint16_t module) {
        Descriptor d = Command(kOpEraseNvm);
        d.set16(20, module);
        return Late(d, {}, kEraseCostMs);
    }
    Reply Program(uint16_t module, uint32_t offset, const std::vector<uint8_t>& data, uint8_t flags = 0) {
        Descriptor d = Command(kOpUpdateNvm, (uint16_t)data.size(), true);
        d.set16(16, (uint16_t)offset);
        d.set8(18, (uint8_t)(offset >> 16));
        d.set8(19, flags);
        d.set16(20, module);
        d.set16(22, (uint16_t)data.size());
        return Late(d, data, kUpdateCostMs);
    }
    // Writes `image` into the inactive copy of `module` as the update tool does: an erase,
    // then 4 KB pages, the last one marked.
    void WriteModule(uint16_t module, const std::vector<uint8_t>& image) {
        ASSERT_EQ(Erase(module).answer.retval(), 0);
        for (uint32_t at = 0; at < image.size(); at += kPage) {
            const uint32_t n = std::min<uint32_t>(kPage, (uint32_t)image.size() - at);
            const std::vector<uint8_t> page(image.begin() + at, image.begin() + at + n);
            ASSERT_EQ(Program(module, at, page, at + n == image.size() ? kUpdateLastPage : 0).answer.retval(), 0) << at;
        }
    }
    Reply Activate(uint16_t flags) {
        Descriptor d = Command(kOpActivate);
        d.set8(18, (uint8_t)(flags >> 8));
        d.set8(19, (uint8_t)flags);
        return Late(d, {}, kActivateCostMs);
    }
    void EmpReset() {
        ASSERT_EQ(Start(kToolsWindow, Command(kOpEmpReset)).answer.retval(), 0);
        AdvanceMs(kEmpResetMs);
        ASSERT_EQ(Rd(kToolsWindow.enable) & kControlEnabled, kControlEnabled);
    }
    hostsim::FlashStore& Flash() { return model().aci()->flash(); }
    std::vector<uint16_t> View() {
        const uint16_t* v = model().aci()->ram().state().shadowRam;
        return std::vector<uint16_t>(v, v + kShadowRamWords);
    }
    // The copy of the module at `pointerWord` that is not running, as the view places it.
    uint32_t InactiveCopy(uint16_t pointerWord, bool vqh) {
        const std::vector<uint16_t> v = View();
        const uint32_t copy = activeCopyIndex(v.data(), pointerWord, vqh) == 0 ? 1 : 0;
        return pointerOffset(v[pointerWord]) + copy * v[pointerWord + 1] * kPage;
    }
    uint32_t ActiveCopy(uint16_t pointerWord, bool vqh) {
        const std::vector<uint16_t> v = View();
        return pointerOffset(v[pointerWord]) + activeCopyIndex(v.data(), pointerWord, vqh) * v[pointerWord + 1] * kPage;
    }
    uint16_t FlashWord(uint32_t offset) {
        uint16_t w = 0;
        EXPECT_TRUE(Flash().read(offset, &w, 2));
        return w;
    }
    // The number of one capability in the device list; 0 when it is not listed (a pending
    // update's capability is listed only while its module is pending).
    uint32_t Capability(uint16_t id) {
        bool listed = false;
        const uint32_t n = CapabilityNumber(id, &listed);
        if (!listed && id != 0x0049 && id != 0x004B && id != 0x004D) {
            ADD_FAILURE() << "no capability " << std::hex << id;
        }
        EXPECT_EQ(listed, n != 0 || (id != 0x0049 && id != 0x004B && id != 0x004D))
            << "a pending capability is listed exactly while it is pending: " << std::hex << id;
        return n;
    }
    uint32_t CapabilityNumber(uint16_t id, bool* listed) {
        *listed = false;
        const Reply r = Start(kToolsWindow, Command(kOpDeviceCaps, 4096));
        EXPECT_EQ(r.answer.retval(), 0);
        for (uint32_t i = 0; i < r.answer.u32(20) && (i + 1) * 32 <= r.buffer.size(); ++i) {
            if (Word(r.buffer, i * 32) == id) {
                uint32_t n = 0;
                memcpy(&n, &r.buffer[i * 32 + 4], 4);
                *listed = true;
                return n;
            }
        }
        return 0;
    }
};

uint16_t ViewSum(const std::vector<uint16_t>& v) {
    return (uint16_t)(shadowRamSum(v.data(), (uint32_t)v.size()) + v[kWordChecksum]);
}

uint16_t PfaSum(const std::vector<uint16_t>& v) {
    uint16_t sum = 0;
    for (uint32_t i = v[kWordPfaPointer]; i < v[kWordPfaPointer] + v[v[kWordPfaPointer]]; ++i) {
        sum = (uint16_t)(sum + v[i]);
    }
    return sum;
}

TEST_F(ParvoxSimUpdate, EraseAndProgramReachOnlyTheInactiveCopy) {
    for (const char* id : {"0x57B0", "0x126F"}) {
        Make(id);
        const bool vqh = std::string(id) == "0x126F";
        for (const uint16_t module : {kWordNvmPointer, kWordOromPointer, kWordNetlistPointer}) {
            const uint32_t active = ActiveCopy(module, vqh), inactive = InactiveCopy(module, vqh);
            const uint32_t size = View()[module + 1] * kPage;
            const uint16_t activeFirst = FlashWord(active);
            ASSERT_EQ(Erase(module).answer.retval(), 0) << id << " " << module;
            EXPECT_TRUE(Flash().erased(inactive, size)) << id << " " << module;
            EXPECT_EQ(FlashWord(active), activeFirst) << id << " " << module;
            // A page goes into the free copy; the running one still reads as before.
            ASSERT_EQ(Program(module, size - kPage, std::vector<uint8_t>(kPage, 0x5A)).answer.retval(), 0);
            EXPECT_EQ(FlashWord(inactive + size - kPage), 0x5A5A);
            EXPECT_EQ(Word(Start(kToolsWindow, ReadNvm(module, 0, 2)).buffer, 0), activeFirst);
            // Past the copy's end nothing is written.
            EXPECT_EQ(Program(module, size - 2, {1, 2, 3, 4}).answer.retval(), kRcInvalid);
            EXPECT_EQ(Program(module, size, {1, 2}).answer.retval(), kRcInvalid);
        }
        EXPECT_EQ(Erase(0x99).answer.retval(), kRcInvalid);
    }
    // Tqk has no recovery bank to erase.
    Make();
    EXPECT_EQ(Erase(kRecoveryModuleBase + kWordNvmPointer).answer.retval(), kRcInvalid);
}

TEST_F(ParvoxSimUpdate, LastPageAnswersTheModuleAndTheResetItNeeds) {
    struct Case {
        const char* what;
        int64_t knob;  // -1: unset
        uint8_t level;
    };
    const Case cases[] = {{"default EMPR", -1, 2}, {"POR", 0, 0}, {"PERST", 1, 1}, {"invalid", 3, 3}};
    for (const Case& c : cases) {
        Make("0x57B0", c.knob < 0 ? nlohmann::json::object() : nlohmann::json{{"update_reset_level", c.knob}});
        ASSERT_EQ(Erase(kWordNvmPointer).answer.retval(), 0);
        Reply r = Program(kWordNvmPointer, 0, std::vector<uint8_t>(16, 0));
        EXPECT_EQ(r.answer.u8(19), 0) << c.what;  // not the last page: nothing told
        r = Program(kWordNvmPointer, kPage, std::vector<uint8_t>(16, 0), kUpdateLastPage);
        EXPECT_EQ(r.answer.retval(), 0) << c.what;
        EXPECT_EQ(r.answer.u8(19) & kResetLevelMask, c.level) << c.what;
        EXPECT_EQ(r.answer.u16(20), kWordNvmPointer) << c.what;
    }
}

TEST_F(ParvoxSimUpdate, ViewUpdatesKeepTheLayoutAndRecordWritesKeepTheirLength) {
    Make();
    // Changing a module pointer or size is refused; writing the same words is not.
    const std::vector<uint16_t> before = View();
    std::vector<uint8_t> layout(12);
    memcpy(layout.data(), &before[kWordNvmPointer], 12);
    EXPECT_EQ(Program(0, 2 * kWordNvmPointer, layout).answer.retval(), 0);
    layout[6] ^= 1;  // the option ROM's size
    EXPECT_EQ(Program(0, 2 * kWordNvmPointer, layout).answer.retval(), kRcNotPermitted);
    EXPECT_EQ(View()[kWordOromPointer + 1], before[kWordOromPointer + 1]);

    // A record id writes that PFA record from its length word on.
    const uint32_t at = findPfaTlv(before.data(), kShadowRamWords, kTlvMinSrev);
    ASSERT_NE(at, 0u);
    EXPECT_EQ(Program(kTlvMinSrev, 2, {0x03, 0x00, 0x07, 0x00, 0x00, 0x00}, 0x40).answer.retval(), 0);
    const std::vector<uint16_t> after = View();
    EXPECT_EQ(after[at], 5);
    EXPECT_EQ(after[at + 2], 7);
    EXPECT_EQ(Word(Start(kToolsWindow, ReadNvm(kTlvMinSrev, 4, 2)).buffer, 0), 7);
    // Its length word and the bytes past the record stay.
    EXPECT_EQ(Program(kTlvMinSrev, 0, {0x06, 0x00}).answer.retval(), kRcInvalid);
    EXPECT_EQ(Program(kTlvMinSrev, 10, {1, 0, 2, 0}).answer.retval(), kRcInvalid);
    EXPECT_EQ(View()[at], 5);
}

// The running NVM copy with new identity words and other addresses, settings and part
// number in its shadow RAM: what a newer image brings.
std::vector<uint8_t> NewerNvm(hostsim::FlashStore& flash, uint32_t activeCopy) {
    const uint32_t srAt = 2 * kNvmCopyShadowRamWord;
    std::vector<uint8_t> image(srAt + kShadowRamBytes);
    EXPECT_TRUE(flash.read(activeCopy, image.data(), (uint32_t)image.size()));
    std::vector<uint16_t> sr(kShadowRamWords);
    memcpy(sr.data(), &image[srAt], kShadowRamBytes);
    sr[kWordEtrackLow] = 0x4321;
    sr[kWordNvmVersion] = 0x4030;
    const uint32_t macs = findPfaTlv(sr.data(), kShadowRamWords, kTlvPortMacs);
    const uint32_t minSrev = findPfaTlv(sr.data(), kShadowRamWords, kTlvMinSrev);
    const uint32_t pba = findPfaTlv(sr.data(), kShadowRamWords, kTlvPba);
    sr[macs + 1] ^= 0x00FF;
    sr[minSrev + 2] = 9;
    sr[pba + 2] ^= 0x0101;
    sr[sr[kWordVpdPointer]] = 0x1234;
    memcpy(&image[srAt], sr.data(), kShadowRamBytes);
    return image;
}

TEST_F(ParvoxSimUpdate, EmpResetRunsTheActivationKeepingWhatThePreservationKindNames) {
    struct Case {
        uint16_t base;
        const char* kind;
        bool keepsMacsAndPba;
        bool keepsOtherRecords;
    };
    const Case cases[] = {{0, "none", false, false},
                          {2, "full", true, true},
                          {4, "manufacturing", true, false},
                          {6, "selective", true, true}};
    for (const char* id : {"0x57B0", "0x126F"}) {
        const bool vqh = std::string(id) == "0x126F";
        for (const Case& c : cases) {
            const std::string what = std::string(id) + " " + c.kind;
            Make(id);
            const std::vector<uint16_t> old = View();
            const uint32_t oldNvm = ActiveCopy(kWordNvmPointer, vqh);
            const std::vector<uint8_t> image = NewerNvm(Flash(), oldNvm);
            WriteModule(kWordNvmPointer, image);
            EXPECT_EQ(Capability(0x0049), 0u) << what;

            const Reply a = Activate((uint16_t)(c.base | kActivateNvm));
            ASSERT_EQ(a.answer.retval(), 0) << what;
            EXPECT_EQ(a.answer.u8(19) & kActivateEmprAvailable, kActivateEmprAvailable) << what;
            EXPECT_EQ(Capability(0x0049), 1u) << what;
            EXPECT_EQ(Capability(0x004B), 0u) << what;
            Wr(kToolsOwnerWord, 0x12340000);
            EmpReset();
            EXPECT_EQ(Rd(kToolsOwnerWord), kOwnerFree) << what;

            const std::vector<uint16_t> now = View();
            EXPECT_EQ(now[kWordEtrackLow], 0x4321) << what;
            EXPECT_EQ(now[kWordNvmVersion], 0x4030) << what;
            EXPECT_EQ(ActiveCopy(kWordNvmPointer, vqh) != oldNvm, true) << what;
            EXPECT_EQ(ViewSum(now), kChecksumTarget) << what;
            EXPECT_EQ(PfaSum(now), kChecksumTarget) << what;
            auto record = [](const std::vector<uint16_t>& v, uint16_t type, uint32_t word) {
                return v[findPfaTlv(v.data(), kShadowRamWords, type) + word];
            };
            EXPECT_EQ(record(now, kTlvPortMacs, 1) == record(old, kTlvPortMacs, 1), c.keepsMacsAndPba) << what;
            EXPECT_EQ(record(now, kTlvPba, 2) == record(old, kTlvPba, 2), c.keepsMacsAndPba) << what;
            EXPECT_EQ(now[now[kWordVpdPointer]] == old[old[kWordVpdPointer]], c.keepsMacsAndPba) << what;
            EXPECT_EQ(record(now, kTlvMinSrev, 2) == record(old, kTlvMinSrev, 2), c.keepsOtherRecords) << what;
            // Committed: the other bank holds the new view, the counter grew, nothing is
            // pending, and the resource and the tools window are free.
            EXPECT_EQ(model().aci()->firmware().validBank(), 1) << what;
            EXPECT_EQ(FlashWord(kShadowRamBank1 + 2 * kWordEtrackLow), 0x4321) << what;
            EXPECT_EQ(Rd(kRegEmpResetCount), 1u) << what;
            EXPECT_EQ(Capability(0x0049), 0u) << what;
            EXPECT_EQ(model().aci()->ram().state().nvmHolder, 0) << what;
        }
    }
}

TEST_F(ParvoxSimUpdate, ActivationsMarkRevertAndRefuse) {
    Make();
    // Option ROM and netlist pending together; a revert of the netlist leaves the option
    // ROM; the EMP reset then switches only the option ROM's copy.
    ASSERT_EQ(Activate(2 | kActivateOrom | kActivateNetlist).answer.retval(), 0);
    EXPECT_EQ(Capability(0x004B), 1u);
    EXPECT_EQ(Capability(0x004D), 1u);
    ASSERT_EQ(Activate(kActivateNetlist | kActivateRevert).answer.retval(), 0);
    EXPECT_EQ(Capability(0x004D), 0u);
    const uint16_t control = View()[kWordControl1];
    EmpReset();
    EXPECT_EQ(View()[kWordControl1] ^ control, kTqkOromSecond);
    // Reverting the option ROM once it runs brings its previous copy back at the next reset.
    ASSERT_EQ(Activate(kActivateOrom | kActivateRevert).answer.retval(), 0);
    EXPECT_EQ(Capability(0x004B), 1u);
    EmpReset();
    EXPECT_EQ(View()[kWordControl1], control);
    // With the previous copy erased there is nothing to go back to.
    ASSERT_EQ(Erase(kWordOromPointer).answer.retval(), 0);
    EXPECT_EQ(Activate(kActivateOrom | kActivateRevert).answer.retval(), kRcInvalid);
    EXPECT_EQ(Capability(0x004B), 0u);

    // No module named, or unknown bits: refused and nothing marked.
    EXPECT_EQ(Activate(2).answer.retval(), kRcInvalid);
    EXPECT_EQ(Activate(kActivateNvm | 0x0200).answer.retval(), kRcInvalid);
    EXPECT_EQ(Capability(0x0049), 0u);

    // The knob takes the EMP reset away from the answer.
    Make("0x57B0", {{"activation_no_empr", 1}});
    const Reply r = Activate(kActivateNvm);
    EXPECT_EQ(r.answer.retval(), 0);
    EXPECT_EQ(r.answer.u8(19) & kActivateEmprAvailable, 0);
}

TEST_F(ParvoxSimUpdate, PowerOnRunsWhatAnActivationLeftPending) {
    Make("0x126F");
    const uint32_t oldNvm = ActiveCopy(kWordNvmPointer, true);
    WriteModule(kWordNvmPointer, NewerNvm(Flash(), oldNvm));
    ASSERT_EQ(Activate(2 | kActivateNvm).answer.retval(), 0);
    model().powerCycle();
    EXPECT_EQ(View()[kWordEtrackLow], 0x4321);
    EXPECT_EQ((View()[kWordControl1] >> 2) & 3u, 1u);
    EXPECT_EQ(ViewSum(View()), kChecksumTarget);
    // Nothing pending any more: another power cycle switches nothing back.
    model().powerCycle();
    EXPECT_EQ((View()[kWordControl1] >> 2) & 3u, 1u);
    EXPECT_EQ(View()[kWordEtrackLow], 0x4321);
}

TEST_F(ParvoxSimUpdate, ComponentTableComparesStampsWithTheRunningComponent) {
    Make();
    const std::vector<uint16_t> v = View();
    const uint32_t etrack = (uint32_t)v[kWordEtrackHigh] << 16 | v[kWordEtrackLow];
    auto entry = [](uint16_t identifier, uint32_t stamp, const std::string& version = "1.2") {
        std::vector<uint8_t> e(kComponentEntryHeader + version.size(), 0);
        e[0] = 10;
        memcpy(&e[2], &identifier, 2);
        memcpy(&e[5], &stamp, 4);
        e[9] = 1;
        e[10] = (uint8_t)version.size();
        memcpy(&e[11], version.data(), version.size());
        return e;
    };
    auto send = [&](const std::vector<uint8_t>& e, uint8_t transfer = 5) {
        Descriptor d = Command(kOpComponentTable, (uint16_t)e.size(), true);
        d.set8(19, transfer);
        const Reply r = Start(kToolsWindow, d, e);
        EXPECT_EQ(r.answer.retval(), 0);
        return std::pair<int, int>(r.answer.u8(16), r.answer.u8(17));
    };
    // Without package data first the firmware cannot judge an entry.
    EXPECT_EQ(send(entry(kComponentNvm, etrack + 1)), std::make_pair(2, 6));
    const std::vector<uint8_t> package = {1, 2, 3, 4};
    Descriptor p = Command(kOpPackageData, (uint16_t)package.size(), true);
    ASSERT_EQ(Start(kToolsWindow, p, package).answer.retval(), 0);

    std::vector<uint8_t> shortEntry = entry(kComponentNvm, etrack);
    shortEntry[10] = 40;  // a version string longer than the entry
    struct Case {
        const char* what;
        std::vector<uint8_t> entry;
        std::pair<int, int> answer;
    };
    const Case cases[] = {
        {"newer NVM", entry(kComponentNvm, etrack + 1), {0, 0}},
        {"same NVM", entry(kComponentNvm, etrack), {1, 1}},
        {"older NVM", entry(kComponentNvm, etrack - 1), {1, 2}},
        {"unknown component", entry(7, 1), {2, 8}},
        {"malformed entry", shortEntry, {2, 6}},
        {"newer netlist", entry(kComponentNetlist, 0xFFFF), {0, 0}},
        {"same netlist", entry(kComponentNetlist, kFactoryNetlistVersion[0]), {1, 1}},
        {"same option ROM", entry(kComponentOrom, kFactorySrev), {1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(send(c.entry, 1), c.answer) << c.what;
    }
    // In recovery every entry answers (3, 0); the knob forces a pair.
    Knob("fw_recovery", 0x0B);
    EXPECT_EQ(send(entry(kComponentNvm, etrack + 1)), std::make_pair(3, 0));
    Knob("component_answer", 0x0207);
    EXPECT_EQ(send(entry(kComponentNvm, etrack + 1)), std::make_pair(2, 7));
}

TEST_F(ParvoxSimUpdate, SanitizeFusesAndCapabilitiesFollowTheirKnobs) {
    Make();
    EXPECT_EQ(Capability(0x0077), 1u);
    EXPECT_EQ(Capability(0x0080), 0x08u);
    EXPECT_EQ(Capability(0x0090), 1u);
    Descriptor fuse = Command(kOpReadFuses, 1);
    fuse.set32(16, kFuseEndOfManufacturing);
    Reply r = Start(kToolsWindow, fuse);
    EXPECT_EQ(r.answer.retval(), 0);
    EXPECT_EQ(r.answer.u32(20), kFuseEomDone);
    EXPECT_EQ(r.buffer[0], kFuseEomDone);
    fuse.set32(16, 0x1002);
    EXPECT_NE(Start(kToolsWindow, fuse).answer.retval(), 0);

    Make("0x57B0", {{"reset_restrict", 0},
                    {"srev_disabled", 1},
                    {"netlist_signed", 1},
                    {"orom_recovery_update", 0},
                    {"sanitize_status", 0x0A}});
    EXPECT_EQ(Capability(0x0077), 0u);
    EXPECT_EQ(Capability(0x0080), 0x29u);
    EXPECT_EQ(Capability(0x0090), 0u);
    Descriptor sanitize = Command(kOpSanitizeStatus);
    sanitize.set8(16, 1);
    r = Start(kToolsWindow, sanitize);
    EXPECT_EQ(r.answer.retval(), 0);
    EXPECT_EQ(r.answer.u8(17), 0x0A);
}

class ParvoxSimPowerLoss : public ParvoxSimUpdate {
protected:
    // A cut function is gone from the bus: its registers read all ones, enable bit among them.
    bool Answering() {
        const uint32_t enable = Rd(kToolsWindow.enable);
        return enable != 0xFFFFFFFFu && (enable & kControlEnabled) != 0;
    }
    bool Answered(const Reply& r) { return (r.control & kControlPending) == 0 && r.answer.retval() == 0; }
    // The update as the tool sends it; false as soon as the adapter stops answering.
    bool RunUpdate(const std::vector<uint8_t>& image) {
        if (!Answered(Erase(kWordNvmPointer))) {
            return false;
        }
        for (uint32_t at = 0; at < image.size(); at += kPage) {
            const uint32_t n = std::min<uint32_t>(kPage, (uint32_t)image.size() - at);
            const std::vector<uint8_t> page(image.begin() + at, image.begin() + at + n);
            if (!Answered(Program(kWordNvmPointer, at, page, at + n == image.size() ? kUpdateLastPage : 0))) {
                return false;
            }
        }
        if (!Answered(Activate(2 | kActivateNvm))) {
            return false;
        }
        Start(kToolsWindow, Command(kOpEmpReset));
        AdvanceMs(kEmpResetMs);
        return Answering();
    }
};

// One update takes 1 erase + 17 pages + the 4 commit steps of the EMP reset.
constexpr int kUpdateFlashSteps = 22;

// The cut points: in CI the first and last step, both sides of the erase/program and
// program/commit boundaries, a page between and each commit step (0 cuts nothing); with
// LUMORA_PARVOX_POWER_SWEEP=all (bench/parvox_power_loss_sweep.sh) every step.
std::vector<int> CutPoints(bool vqh) {
    const char* sweep = getenv("LUMORA_PARVOX_POWER_SWEEP");
    if (sweep != nullptr && std::string(sweep) == "all") {
        std::vector<int> all;
        for (int n = 0; n <= kUpdateFlashSteps; ++n) {
            all.push_back(n);
        }
        return all;
    }
    return vqh ? std::vector<int>{1, 18, 19, 21, 22} : std::vector<int>{1, 2, 10, 18, 19, 20, 21, 22, 0};
}

TEST_F(ParvoxSimPowerLoss, CutAtAnyFlashStepLeavesTheWholeOldOrTheWholeNewFirmware) {
    int tried = 0, lostNothing = 0;
    for (const char* id : {"0x57B0", "0x126F"}) {
        const bool vqh = std::string(id) == "0x126F";
        for (const int cut : CutPoints(vqh)) {
            const int failuresBefore =
                ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
            ++tried;
            const std::string what = std::string(id) + " cut at " + std::to_string(cut);
            Make(id, {{"power_loss_after", cut}});
            const std::vector<uint16_t> old = View();
            const uint32_t oldNvm = ActiveCopy(kWordNvmPointer, vqh);
            const std::vector<uint8_t> image = NewerNvm(Flash(), oldNvm);
            const bool finished = RunUpdate(image);
            EXPECT_EQ(finished, cut == 0) << what;
            if (!finished) {
                EXPECT_FALSE(Answering()) << what;
                nlohmann::json state;
                model().addToShow(state);
                const nlohmann::json& fw = state["parvox"]["firmware"];
                EXPECT_EQ(fw["power_lost"], true) << what;
                EXPECT_EQ(fw["flash_steps"], cut) << what;
                // Cut in the EMP reset's commit: the activation still waits.
                EXPECT_EQ(fw["pending_activation"],
                          cut >= 19 ? nlohmann::json::array({"nvm"}) : nlohmann::json::array())
                    << what;
            }
            model().powerCycle();
            ASSERT_TRUE(Answering()) << what;
            auto check = [&](const char* when) {
                const std::vector<uint16_t> now = View();
                const bool isNew = now[kWordEtrackLow] == 0x4321;
                EXPECT_EQ(ViewSum(now), kChecksumTarget) << what << when;
                EXPECT_EQ(model().aci()->firmware().validBank() >= 0, true) << what << when;
                EXPECT_EQ(ActiveCopy(kWordNvmPointer, vqh) != oldNvm, isNew) << what << when;
                EXPECT_EQ(now[kWordNvmVersion], isNew ? 0x4030 : old[kWordNvmVersion]) << what << when;
                // The settings are the old ones either way (full preservation).
                const uint32_t macs = findPfaTlv(now.data(), kShadowRamWords, kTlvPortMacs);
                const uint32_t oldMacs = findPfaTlv(old.data(), kShadowRamWords, kTlvPortMacs);
                EXPECT_NE(macs, 0u) << what << when;
                EXPECT_EQ(now[macs + 1], old[oldMacs + 1]) << what << when;
                return isNew;
            };
            // A cut after the activation leaves it pending: the power-on finishes it.
            const bool isNew = check(" after the power cycle");
            EXPECT_EQ(isNew, cut == 0 || cut >= 19) << what;
            // A second run (no further cut: the count is past the knob) ends new.
            if (!isNew) {
                EXPECT_TRUE(RunUpdate(image)) << what;
                EXPECT_TRUE(check(" after the second run")) << what;
            }
            if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() ==
                failuresBefore) {
                ++lostNothing;
            }
        }
    }
    std::cout << "parvox power-loss sweep: " << tried << " cut points tried, " << lostNothing << " lost nothing\n";
}

// hostsim image for a Tqk or Vqh: the factory flash with the versions asked for, alone or
// in a package whose components the firmware's comparison understands; the NVM copy of
// that image, written and activated, brings its versions.
TEST_F(ParvoxSimUpdate, ImageCommandWritesAPackageTheFirmwareTakes) {
    for (const char* id : {"0x57B0", "0x126F"}) {
        Make(id);
        const bool vqh = std::string(id) == "0x126F";
        const std::string pkg = dir() + "/new.pkg", raw = dir() + "/new.bin";
        std::ostringstream out, err;
        ASSERT_EQ(hostsim::runImageCommand({"image", dir(), kLocation, "--etrack", "0x80001234", "--nvm-version",
                                            "4.50", "--srev", "3", "-o", pkg},
                                           out, err),
                  0)
            << err.str();
        EXPECT_NE(out.str().find("firmware package"), std::string::npos);
        ASSERT_EQ(hostsim::runImageCommand({"image", dir(), kLocation, "--etrack", "0x80001234", "--nvm-version",
                                            "4.50", "--srev", "3", "--raw", "-o", raw},
                                           out, err),
                  0)
            << err.str();
        const std::vector<uint8_t> package = lumora_test::readFileBytes(pkg), image = lumora_test::readFileBytes(raw);
        ASSERT_EQ(image.size(), hostsim::kFlashSize16M) << id;
        ASSERT_GT(package.size(), image.size());
        // The package holds the raw image after its header.
        EXPECT_TRUE(std::equal(image.begin(), image.end(), package.end() - (ptrdiff_t)image.size())) << id;
        // Its NVM component entry: class 10, identifier 6, the ETrack id as the stamp.
        const uint8_t entry[] = {0x0A, 0x00, 0x06, 0x00, 0x34, 0x12, 0x00, 0x80};
        EXPECT_NE(
            std::search(package.begin(), package.end() - (ptrdiff_t)image.size(), std::begin(entry), std::end(entry)),
            package.end() - (ptrdiff_t)image.size())
            << id;
        std::vector<uint16_t> sr(kShadowRamWords);
        memcpy(sr.data(), image.data(), kShadowRamBytes);
        EXPECT_EQ(sr[kWordEtrackLow], 0x1234);
        EXPECT_EQ(sr[kWordNvmVersion], 0x4050);
        EXPECT_EQ(ViewSum(sr), kChecksumTarget);
        uint32_t srev = 0;
        memcpy(&srev, &image[kNvmModuleAt + kHeaderSrevAt], 4);
        EXPECT_EQ(srev, 3u);
        memcpy(&srev, &image[kOromModuleAt + kOromModuleSize - kSignatureHeaderBytes + kHeaderSrevAt], 4);
        EXPECT_EQ(srev, 3u);

        // The image's first NVM copy, written into the device's free copy and activated.
        const std::vector<uint8_t> nvm(image.begin() + kNvmModuleAt,
                                       image.begin() + kNvmModuleAt + 2 * kNvmCopyShadowRamWord + kShadowRamBytes);
        WriteModule(kWordNvmPointer, nvm);
        ASSERT_EQ(Activate(2 | kActivateNvm).answer.retval(), 0);
        EmpReset();
        EXPECT_EQ(View()[kWordEtrackLow], 0x1234) << id;
        EXPECT_EQ(View()[kWordNvmVersion], 0x4050) << id;
        EXPECT_EQ(activeCopyIndex(View().data(), kWordNvmPointer, vqh), 1u) << id;
    }
    // The earlier generations keep no such image; options of other forms are refused.
    Make("0x57B0");
    std::ostringstream out, err;
    EXPECT_EQ(hostsim::runImageCommand({"image", dir(), kLocation, "--flb", "-o", dir() + "/x"}, out, err), 2);
    EXPECT_NE(err.str().find("--flb"), std::string::npos);
}

}  // namespace
}  // namespace parvoxsim
