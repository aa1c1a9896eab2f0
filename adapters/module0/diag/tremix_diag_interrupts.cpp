// The gigabit interrupt test: the legacy cause pair ICS/ICR for every cause of the MAC type's
// set, then the engine's MSI test with the same causes.
#include "tremix_diag_interrupts.h"
#include "tremix_diag_msix.h"

#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

constexpr uint32_t kGqabInterruptControlBit4 = 1u << 4;
// Used three times for each cause: after masking, after the trigger and after the check. A cause
// therefore takes at least 30 ms, and the nine causes of MAC type 1 at least 270 ms.
constexpr uint32_t kCauseWaitMs = 10;

// The causes a MAC type triggers, as ranges of bits.
struct CauseRange {
    uint8_t first;
    uint8_t last;
};
struct CauseSet {
    KOR_MAC_TYPE fromMac;
    KOR_MAC_TYPE toMac;
    // Both ends of a range are inclusive. Entries a row does not fill are {0, 0}, which marks its
    // end, so a range holding just bit 0 can only stand first, as in the row for MAC type 64.
    CauseRange ranges[10];
};
// The rows are looked at in order; the last one holds for every other MAC type.
constexpr CauseSet kCauseSets[] = {
    {1, 1, {{0, 8}}},
    {2, 2, {{0, 4}, {6, 7}}},
    {4, 5, {{0, 4}, {6, 7}}},
    {3, 3, {{0, 4}, {6, 7}, {9, 10}}},
    {6, 6, {{0, 4}, {6, 7}, {9, 10}}},
    {30, 31, {{0, 2}, {4, 4}, {6, 7}, {9, 9}, {15, 18}}},
    {50, 52, {{0, 7}, {9, 9}, {12, 12}, {15, 21}}},
    {63, 63, {{0, 4}, {6, 7}, {9, 14}, {18, 18}, {20, 26}, {28, 28}}},
    {64, 64, {{0, 0}, {2, 9}, {11, 15}, {18, 18}, {20, 20}, {22, 26}, {28, 28}, {30, 30}}},
    {0, 0xFFFFFFFF, {{0, 4}, {6, 7}, {9, 10}, {12, 12}, {15, 16}}},
};
// Must match the length of CauseSet::ranges: a larger value would read past the row and a smaller
// one could drop causes.
constexpr uint32_t kRangesPerSet = 10;

}  // namespace

// Clears the array, then marks the causes of the first row that holds the MAC type. For type 2 the
// ranges {0, 4} and {6, 7} set flags 0 to 4, 6 and 7, and flag 5 stays 0. The last row spans every
// value, so it has to stay last or it would hide the rows after it.
void _BrunTremixGetInterruptCauses(KOR_MAC_TYPE mac, uint8_t flags[32]) {
    memset(flags, 0, BRUN_INTERRUPT_CAUSES);
    for (const CauseSet& set : kCauseSets) {
        if (mac < set.fromMac || mac > set.toMac) {
            continue;
        }
        for (uint32_t r = 0; r < kRangesPerSet; ++r) {
            const CauseRange& range = set.ranges[r];
            if (range.first == 0 && range.last == 0 && r != 0) {
                break;  // the unused rest of the row
            }
            for (uint32_t bit = range.first; bit <= range.last && bit < BRUN_INTERRUPT_CAUSES; ++bit) {
                flags[bit] = 1;
            }
        }
        return;
    }
}

// The value read from ICR is dropped; the read is there to clear causes still pending, so that the
// next ICR read shows what was triggered since.
void _BrunTremixMaskAllInterrupts(KOR_ADAPTER_HANDLE handle) {
    uint32_t cause = 0;
    (void)KorWriteMacRegister32(handle, KOR_TREMIX_REG_IMC, 0xFFFFFFFF);
    KorDelayMilliseconds(kCauseWaitMs);
    (void)KorReadMacRegister32(handle, KOR_TREMIX_REG_ICR, &cause);
}

// Triggers one cause at a time with everything masked, so the result comes from polling ICR and no
// interrupt has to be delivered. The first cause that fails ends the test, after masking and
// clearing again.
bool _BrunTremixTestInterruptCauses(BRUN_ADAPTER_NODE* node) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    uint8_t flags[BRUN_INTERRUPT_CAUSES];
    _BrunTremixGetInterruptCauses(KorGetMacType(h), flags);
    for (uint32_t i = 0; i < BRUN_INTERRUPT_CAUSES; ++i) {
        if (flags[i] == 0) {
            continue;
        }
        const uint32_t bit = 1u << i;
        _BrunTremixMaskAllInterrupts(h);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, " Pass %d, Setting ICS for bit %x\n", (int)i, bit);
        (void)KorWriteMacRegister32(h, KOR_TREMIX_REG_ICS, bit);
        KorDelayMilliseconds(kCauseWaitMs);
        uint32_t cause = 0;
        const KOR_STATUS read = KorReadMacRegister32(h, KOR_TREMIX_REG_ICR, &cause);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, " Pass %d, Read ICR: %x\n", (int)i, cause);
        // Only the triggered bit has to be present; other causes that appear in the same read are
        // ignored.
        if (read != KOR_SUCCESS || (cause & bit) == 0) {
            KorDebugPrint(BRUN_DEBUG_ERROR, " Failed. The ICR did not respond to the ICS trigger for bit %d\n", bit);
            _BrunTremixMaskAllInterrupts(h);
            return false;
        }
        KorDelayMilliseconds(kCauseWaitMs);
    }
    return true;
}

KOR_STATUS _BrunTremixTestInterrupt(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    const KOR_MAC_TYPE mac = KorGetMacType(h);
    _BrunTremixMaskAllInterrupts(h);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Resetting Adapter to put into known state.\n");
    (void)KorResetAdapter(h);
    // Only bit 4 is cleared and the rest of the register is kept. Nothing is written after a
    // failed read, since control could still be 0 and would wipe the other bits.
    if (mac > 69 && node->Device.Revision == 0) {
        uint32_t control = 0;
        if (KorReadMacRegister32(h, KOR_TREMIX_REG_GPIE, &control) == KOR_SUCCESS) {
            (void)KorWriteMacRegister32(h, KOR_TREMIX_REG_GPIE, control & ~kGqabInterruptControlBit4);
        }
    }
    const bool causes = _BrunTremixTestInterruptCauses(node);
    KOR_STATUS status = causes ? KOR_SUCCESS : BRUN_STATUS_INTERRUPT_TEST_FAILED;
    // These two types finish with the legacy result, before an MSI context exists that would need
    // releasing.
    if (mac == KOR_MAC_TYPE_GEMLO_GQHBLAN || mac == KOR_MAC_TYPE_GEMLO_GQHB2LAN) {
        return status;
    }
    (void)_BrunInitializeMsiTestContext(node);
    node->MsixCapabilityOffset = 0;  // the MSI mode switch leaves MSI-X alone
    // The set-up status is ignored, so the page pointer tells whether MSI can be tested. Without a
    // page, or after a legacy failure, the legacy result stands; otherwise the MSI result replaces
    // it.
    if (causes && node->MsiPage != nullptr) {
        uint8_t flags[BRUN_INTERRUPT_CAUSES];
        _BrunTremixGetInterruptCauses(mac, flags);
        status = _BrunGenericTestMsiInterrupt(node, KOR_TREMIX_REG_ICR, KOR_TREMIX_REG_ICS, KOR_TREMIX_REG_IMC,
                                              KOR_TREMIX_REG_IMS, flags);
    }
    // Reached whether or not the MSI test ran or passed, so the context set up above is released
    // on each path that created it.
    _BrunReleaseMsiTestContext(node);
    (void)KorStopAdapter(h);
    return status;
}

// The node must not be null. The MSI-X tests are installed by their own function, which receives
// the same node.
void _BrunTremixInstallInterruptTests(BRUN_ADAPTER_NODE* node) {
    node->Diagnostics.BrunFuncTestInterrupt = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunTremixTestInterrupt);
    _BrunTremixInstallMsixTests(node);
}
