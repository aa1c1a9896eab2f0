// The simulated serial-lane test registers behind the embedded generations' sideband.
#include "model/parvox/parvox_lane_test_registers.h"

#include <cstdio>
#include <string>

namespace hostsim::parvox {

namespace {

// Tells which sideband registers belong to the lane tests and works out from their contents which
// test signals run. isLaneTestRegister judges an address alone, while laneTestReport and
// laneTestSignalRunning fetch the contents through the caller's sideband function and keep no
// state here. Those two test the same enable bits, so a change to one condition has to be made in
// both, or the link and the report would disagree.
constexpr uint32_t kLaneTargets = 2;  // targets 0 and 1 carry the banks
constexpr uint32_t kTestBitsTarget = 2;
constexpr uint32_t kBanks[] = {0x4000, 0x8000};
// Looks at bits 15..12 only. Higher bits pass the bank test but stay in the offset: 0x14E50 counts
// as the low bank, gives offset 0x10E50 and then matches no register.
constexpr uint32_t kBankMask = 0xF000;
// Offsets within a bank (the low bank's less 0x4000).
constexpr uint32_t kPmdTest = 0x0264;
constexpr uint32_t kTestSignal = 0x0E08;
constexpr uint32_t kTestSelect = 0x0E3C;
constexpr uint32_t kPatternControl = 0x0E50;
constexpr uint32_t kPatternFirst = 0x0EA8;
// Inclusive: 0x0EA8 to 0x0ED0 in steps of 4 makes 11 words.
constexpr uint32_t kPatternLast = 0x0ED0;
// The pattern words are left out because isLaneTestRegister tests them as a range.
constexpr uint32_t kBankRegisters[] = {0x020C, 0x0224, kPmdTest, 0x0294, kTestSignal, kTestSelect, kPatternControl};
constexpr uint32_t kTestSignalOn = 1u << 24;
constexpr uint32_t kPatternOn = 1u << 8;
constexpr uint32_t kPrbsOn = 1u << 4;
constexpr uint32_t kPatternKind = 0x2800;
constexpr uint32_t kPrbsSelect = 0x7;
constexpr uint32_t kTestSelectMask = 0x7F;
// Target 2.
constexpr uint32_t kTestEnable = 0x6C;
constexpr uint32_t kTestBitsRegisters[] = {kTestEnable, 0x100, 0x104, 0x10C, 0x110, 0x114};

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", v);
    return text;
}

// Writes *offset only when a bank matches; on false the caller's value stays as it was.
bool inBank(uint32_t reg, uint32_t* offset) {
    for (uint32_t bank : kBanks) {
        if ((reg & kBankMask) >= bank && (reg & kBankMask) < bank + 0x1000) {
            *offset = reg - bank;
            return true;
        }
    }
    return false;
}

}  // namespace

bool isLaneTestRegister(uint32_t target, uint32_t reg) {
    // Target 2 has no banks, so its registers are compared whole and the answer is final here.
    if (target == kTestBitsTarget) {
        for (uint32_t r : kTestBitsRegisters) {
            if (r == reg) {
                return true;
            }
        }
        return false;
    }
    uint32_t offset = 0;
    if (target >= kLaneTargets || !inBank(reg, &offset)) {
        return false;
    }
    // The alignment test refuses addresses between the words: 0x4EAC is a register, 0x4EAE is not.
    if (offset >= kPatternFirst && offset <= kPatternLast && (offset & 3) == 0) {
        return true;
    }
    for (uint32_t r : kBankRegisters) {
        if (r == offset) {
            return true;
        }
    }
    return false;
}

nlohmann::json laneTestReport(const SidebandRegister& sideband) {
    nlohmann::json signals = nlohmann::json::array();
    for (uint32_t target = 0; target < kLaneTargets; ++target) {
        for (uint32_t bank : kBanks) {
            const uint32_t pattern = sideband(target, bank + kPatternControl);
            const uint32_t signal = sideband(target, bank + kTestSignal);
            nlohmann::json s = {{"target", target}, {"bank", hex(bank)}};
            if ((pattern & kPatternOn) != 0) {
                nlohmann::json words = nlohmann::json::array();
                for (uint32_t r = kPatternFirst; r <= kPatternLast; r += 4) {
                    words.push_back(hex(sideband(target, bank + r)));
                }
                s["signal"] = "pattern";
                // The kind bits stay in place, not shifted down: a control of 0x2900 gives
                // 0x00002800.
                s["kind"] = hex(pattern & kPatternKind);
                s["words"] = words;
                signals.push_back(s);
            }
            if ((pattern & kPrbsOn) != 0) {
                s["signal"] = "prbs";
                // A plain number, unlike the hexadecimal texts: a control of 0x13 has bit 4 on and
                // gives select 3.
                s["select"] = pattern & kPrbsSelect;
                s["pmd_test"] = hex(sideband(target, bank + kPmdTest));
                signals.push_back(s);
            }
            if ((signal & kTestSignalOn) != 0) {
                s["signal"] = "test signal";
                s["select"] = sideband(target, bank + kTestSelect) & kTestSelectMask;
                signals.push_back(s);
            }
        }
    }
    if ((sideband(kTestBitsTarget, kTestEnable) & 1) != 0) {
        nlohmann::json bits = {{"target", kTestBitsTarget}, {"signal", "test bits"}};
        for (uint32_t r : kTestBitsRegisters) {
            bits[hex(r)] = hex(sideband(kTestBitsTarget, r));
        }
        signals.push_back(bits);
    }
    return signals;
}

// The same conditions as the report, without building it: the link asks this on every read.
bool laneTestSignalRunning(const SidebandRegister& sideband) {
    for (uint32_t target = 0; target < kLaneTargets; ++target) {
        for (uint32_t bank : kBanks) {
            const uint32_t pattern = sideband(target, bank + kPatternControl);
            // The test signal register is read only when the pattern control shows neither signal,
            // which saves a sideband call.
            if ((pattern & (kPatternOn | kPrbsOn)) != 0 || (sideband(target, bank + kTestSignal) & kTestSignalOn) != 0) {
                return true;
            }
        }
    }
    return (sideband(kTestBitsTarget, kTestEnable) & 1) != 0;
}

}  // namespace hostsim::parvox
