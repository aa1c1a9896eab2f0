// The gigabit MSI-X test: the three variants by generation over one frame that saves and
// programs the MSI-X table, switches the function to MSI-X and puts both back on every path.
#include "tremix_diag_msix.h"

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_pci.h"
#include "shared/gemlo_registers.h"
#include "tremix_diag_interrupts.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

// Room for 128 entries of four words.
constexpr uint32_t kSaveBufferBytes = 2048;
// Entry n starts at dword 4n and its vector control is dword 4n + 3, so vector 2 is controlled by
// dword 11.
constexpr uint32_t kWordsPerVector = 4;
constexpr uint32_t kVectorControlWord = 3;
constexpr uint32_t kVectorMasked = 1u << 0;
// The message control word is the upper half of the dword that holds it, and its table size field
// counts from zero, hence the + 1 where it is used.
constexpr uint32_t kMessageControlShift = 16;
constexpr uint32_t kMessageControlTableSize = 0x7FF;  // table size - 1
constexpr uint32_t kRegisterWaitUs = 1;
constexpr uint32_t kCauseWaitMs = 10;
// gql: CTRL_EXT bit 31 set for the test (and left set); the queue causes from bit 20.
constexpr uint32_t kGqlCtrlExtBit31 = 1u << 31;
constexpr uint32_t kGqlFirstCause = 20;
// The register takes five 4-bit fields, each made of a vector number and a valid bit. Vector 2
// gives 0xA per field and 0xAAAAA for the whole value.
constexpr uint32_t kGqlIvarFields = 5;
constexpr uint32_t kGqlIvarValid = 0x8;
// gqm: the vector of bit 31 is the legacy causes' one, triggered through ICS bit 26.
constexpr uint32_t kGqmLegacyVectorBit = 0x80000000u;
constexpr uint32_t kGqmLegacyCause = 0x4000000u;
constexpr uint32_t kGqmTriggerWaitUs = 50;
// Leaves out bit 31, whose vector is triggered through the legacy cause registers instead of EICS.
constexpr uint32_t kGqmAutoClearCauses = 0x7FFFFFFF;
// gqn and later: GPIE with multiple vectors, auto-mask and the pending-bit array on.
constexpr uint32_t kGqnGpie = 0xC0000010;
constexpr uint32_t kGqnTriggerWaitUs = 500;
constexpr uint32_t kGqnAutoClearCauses = 0xFFFF;
constexpr uint32_t kRegPbacl = KOR_TREMIX_REG_INDIRECT_DATA;  // the pending-bit array's low dword
// Fills a slot to 0x55555555, a nonzero pattern that stays visible in the failure line when no
// message arrived.
constexpr uint8_t kSlotFill = 0x55;

// Waits after the read, so back-to-back calls are spaced out. The callers that discard the value
// want the effect of the read alone.
uint32_t _Read(KOR_ADAPTER_HANDLE h, uint32_t offset) {
    uint32_t value = 0;
    (void)KorReadMacRegister32(h, offset, &value);
    KorDelayMicroseconds(kRegisterWaitUs);
    return value;
}

// Must come before the trigger; otherwise a message left from an earlier trigger would pass for
// the new one.
void _ClearSlot(const BRUN_MSIX_VECTOR& vector) { (void)KorKMemset(vector.Slot, 0, sizeof(uint32_t)); }

// True when the vector's slot holds its message; the failure line otherwise.
bool _MessageArrived(const BRUN_MSIX_VECTOR& vector) {
    const uint32_t received = _BrunMsixSlotMessage(vector);
    if (received != vector.MessageData) {
        KorDebugPrint(BRUN_DEBUG_ERROR, " MSI-X Interrupt Test: Failed. Message Received/Expected %8.8X/%8.8X\n",
                      received, vector.MessageData);
        return false;
    }
    return true;
}

// The vectors tested: those the message control word enables, at most the context's.
uint32_t _EnabledVectors(BRUN_ADAPTER_NODE* node) {
    // Bits above the size field are masked off. An upper half of 0x8004 gives 4 + 1 = 5 enabled
    // vectors; with 3 vectors in the context, 3 are tested.
    const uint32_t enabled = ((_BrunMsixMessageControl(node) >> kMessageControlShift) & kMessageControlTableSize) + 1;
    return enabled < node->MsixVectorCount ? enabled : node->MsixVectorCount;
}

// ---- gql (MAC type 31) --------------------------------------------------------------------------

void _GqlPrepare(KOR_ADAPTER_HANDLE h) {
    _BrunWriteRegisterSettled(h, KOR_TREMIX_REG_IMS, 0);
    _BrunWriteRegisterSettled(h, KOR_TREMIX_REG_IMC, 0);
    (void)_Read(h, KOR_TREMIX_REG_ICR);
}

// Routes all cause fields to one vector at a time and triggers each cause, so every tested vector
// is tried with every queue cause. The first cause that stays silent or message that fails to
// arrive ends the test.
KOR_STATUS _GqlRun(BRUN_ADAPTER_NODE* node, uint32_t tested) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    BRUN_MSIX_VECTOR* vectors = _BrunMsixVectors(node);
    for (uint32_t c = 0; c < tested; ++c) {
        uint32_t ivar = 0;
        for (uint32_t field = 0; field < kGqlIvarFields; ++field) {
            ivar |= (c | kGqlIvarValid) << (4 * field);
        }
        _BrunWriteRegisterSettled(h, KOR_TREMIX_REG_IVAR, ivar);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Testing MSIx for vector %d. Wrote 0x%08x to IVAR\n", (int)c, ivar);
        // One cause per vector of the context: 5 vectors use bits 20 to 24, which makes 25
        // triggers when all 5 are tested. The bound of 32 keeps the shift within the register.
        for (uint32_t b = kGqlFirstCause; b < kGqlFirstCause + node->MsixVectorCount && b < 32; ++b) {
            const uint32_t bit = 1u << b;
            // Masking everything and clearing the slot before IMS and ICS are written ties both
            // the cause and the message to this one trigger.
            _BrunTremixMaskAllInterrupts(h);
            _ClearSlot(vectors[c]);
            KorDebugPrint(BRUN_DEBUG_PROGRESS, " Bit %d, Setting IMS for bit %x\n", (int)b, bit);
            (void)KorWriteMacRegister32(h, KOR_TREMIX_REG_IMS, bit);
            KorDebugPrint(BRUN_DEBUG_PROGRESS, " Bit %d, Setting ICS for bit %x\n", (int)b, bit);
            (void)KorWriteMacRegister32(h, KOR_TREMIX_REG_ICS, bit);
            KorDelayMilliseconds(kCauseWaitMs);
            uint32_t cause = 0;
            (void)KorReadMacRegister32(h, KOR_TREMIX_REG_ICR, &cause);
            KorDebugPrint(BRUN_DEBUG_PROGRESS, " Bit %d, Read ICR: %x\n", (int)b, cause);
            // Only the triggered bit matters here; other causes in ICR are ignored. The gqm test
            // is stricter and compares the whole register.
            if ((cause & bit) == 0) {
                KorDebugPrint(BRUN_DEBUG_ERROR, " Failed. The ICR did not respond to the ICS trigger for bit %d\n",
                              bit);
                return BRUN_STATUS_INTERRUPT_TEST_FAILED;
            }
            if (!_MessageArrived(vectors[c])) {
                return BRUN_STATUS_INTERRUPT_TEST_FAILED;
            }
            KorDebugPrint(BRUN_DEBUG_PROGRESS, " Bit %d, Received MSIx message buffer of 0x%08x correctly\n", (int)b,
                          vectors[c].MessageData);
            KorDebugPrint(BRUN_DEBUG_PROGRESS, " Pass %d, Clearing IMC for bit %x\n", (int)(b - kGqlFirstCause), bit);
            (void)KorWriteMacRegister32(h, KOR_TREMIX_REG_IMC, bit);
            KorDelayMilliseconds(kCauseWaitMs);
        }
    }
    return KOR_SUCCESS;
}

// ---- gqm (MAC type 63) --------------------------------------------------------------------------

void _GqmZero(KOR_ADAPTER_HANDLE h) {
    for (uint32_t offset : {KOR_TREMIX_REG_EICR, KOR_TREMIX_REG_EIMS, KOR_TREMIX_REG_EIMC, KOR_TREMIX_REG_EIAC,
                            KOR_TREMIX_REG_ICR, KOR_TREMIX_REG_IMS, KOR_TREMIX_REG_IMC}) {
        _BrunWriteRegisterSettled(h, offset, 0);
    }
}

// Hides the two trigger paths from the run, which deals in cause bits alone. The legacy cause is
// enabled in IMS first, since the EIMS mask written by the run covers just the extended causes.
void _GqmTrigger(KOR_ADAPTER_HANDLE h, uint32_t bit) {
    if (bit == kGqmLegacyVectorBit) {
        _BrunWriteRegisterSettled(h, KOR_TREMIX_REG_IMS, kGqmLegacyCause);
        (void)KorWriteMacRegister32(h, KOR_TREMIX_REG_ICS, kGqmLegacyCause);
    } else {
        (void)KorWriteMacRegister32(h, KOR_TREMIX_REG_EICS, bit);
    }
}

// Runs twice over the vectors: first with auto-clear off, when each cause must show in EICR, then
// with auto-clear on, when no cause may remain.
KOR_STATUS _GqmRun(BRUN_ADAPTER_NODE* node, uint32_t tested) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    BRUN_MSIX_VECTOR* vectors = _BrunMsixVectors(node);
    uint32_t mask = 0;
    for (uint32_t n = 0; n < tested; ++n) {
        // Each vector has its own 32-bit register, so vector 3 sits 12 bytes after the first. It
        // receives the cause bit that is to raise that vector.
        _BrunWriteRegisterSettled(h, KOR_TREMIX_REG_VECTOR_BITMAP + 4 * n, vectors[n].CauseBit);
        mask |= vectors[n].CauseBit;
    }
    for (uint32_t n = 0; n < tested; ++n) {
        _ClearSlot(vectors[n]);
    }
    _BrunWriteRegisterSettled(h, KOR_TREMIX_REG_EIMS, mask);
    for (uint32_t n = 0; n < tested; ++n) {
        const uint32_t bit = vectors[n].CauseBit;
        _GqmTrigger(h, bit);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, " MSI-X Interrupt Test: Pass %d, Setting EICS for bit %x\n", (int)n, bit);
        KorDelayMicroseconds(kGqmTriggerWaitUs);
        const uint32_t cause = _Read(h, KOR_TREMIX_REG_EICR);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, " MSI-X Interrupt Test: Pass %d, Read EICR: %x\n", (int)n, cause);
        // An exact match is required, so a cause left over from another vector fails the test just
        // as a missing one does.
        if (cause != bit) {
            KorDebugPrint(BRUN_DEBUG_ERROR, " MSI-X Interrupt Test: Failed. EICR Read/Expected %8.8X/%8.8X\n", cause,
                          bit);
            return BRUN_STATUS_INTERRUPT_TEST_FAILED;
        }
        if (!_MessageArrived(vectors[n])) {
            return BRUN_STATUS_INTERRUPT_TEST_FAILED;
        }
    }
    // The auto-clear pass: every vector but the last, each cause gone once its message went.
    for (uint32_t n = 0; n < tested; ++n) {
        // The first pass left a matching message in each slot, so without this the second pass
        // would succeed without any new message.
        _ClearSlot(vectors[n]);
    }
    _BrunWriteRegisterSettled(h, KOR_TREMIX_REG_EIAC, mask);
    uint32_t covered = 0;
    // Written as covered + 1 so that the unsigned arithmetic cannot wrap when tested is 0. With 5
    // vectors it covers 0 to 3; with 1 it triggers nothing and the EICR check below decides.
    while (covered + 1 < tested) {
        _GqmTrigger(h, vectors[covered].CauseBit);
        KorDelayMicroseconds(kGqmTriggerWaitUs);
        if (_BrunMsixSlotMessage(vectors[covered]) != vectors[covered].MessageData) {
            break;
        }
        covered++;
    }
    // Read once after all triggers: a cause that was not cleared automatically is still set here,
    // whichever vector it came from.
    const uint32_t left = _Read(h, KOR_TREMIX_REG_EICR) & kGqmAutoClearCauses;
    if (left != 0 || covered + 1 < tested) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "MSI-X Interrupt Test:  Failed Auto-Clear test.");
        KorDebugPrint(BRUN_DEBUG_ERROR, "Vectors test %d out of %d. InterruptRegister = 0x%08x (should be 0).",
                      (int)covered, (int)(tested - 1), left);
        return BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    return KOR_SUCCESS;
}

// Clears the routing registers of every vector in the context, since this step is not told how
// many were tested.
void _GqmFinish(BRUN_ADAPTER_NODE* node) {
    _GqmZero(node->AdapterHandle);
    for (uint32_t n = 0; n < node->MsixVectorCount; ++n) {
        _BrunWriteRegisterSettled(node->AdapterHandle, KOR_TREMIX_REG_VECTOR_BITMAP + 4 * n, 0);
    }
}

// ---- gqn and later (MAC types 64 and above) ----------------------------------------------------

void _GqnPrepare(KOR_ADAPTER_HANDLE h) {
    _BrunWriteRegisterSettled(h, KOR_TREMIX_REG_EIMS, 0);
    _BrunWriteRegisterSettled(h, KOR_TREMIX_REG_EIMC, 0);
    _BrunWriteRegisterSettled(h, KOR_TREMIX_REG_EIAC, 0);
    (void)_Read(h, KOR_TREMIX_REG_EICR);
    _BrunWriteRegisterSettled(h, KOR_TREMIX_REG_GPIE, kGqnGpie);
}

// Adds the control word, the table entry and the pending bits to the log after a missing message.
// It has no influence on the result.
void _GqnDumpVector(BRUN_ADAPTER_NODE* node, uint32_t n) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    KorDebugPrint(BRUN_DEBUG_ERROR, " MSI-X PCI-E message control word 0x%08x\n",
                  _BrunMsixMessageControl(node) >> kMessageControlShift);
    _BrunLogMsixTableEntry(node, n);
    KorDebugPrint(BRUN_DEBUG_ERROR, " PBACL (0x5b68) = 0x%08x\n", _Read(h, kRegPbacl));
}

// Triggers each vector while it is masked in the table, then unmasks it and expects the message.
// This exercises the path through the pending bits as well as delivery and auto-clear.
KOR_STATUS _GqnRun(BRUN_ADAPTER_NODE* node, uint32_t tested) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    BRUN_MSIX_VECTOR* vectors = _BrunMsixVectors(node);
    uint32_t mask = 0;
    for (uint32_t n = 0; n < tested; ++n) {
        mask |= vectors[n].CauseBit;
        _ClearSlot(vectors[n]);
    }
    _BrunWriteRegisterSettled(h, KOR_TREMIX_REG_EIMS, mask);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Starting MSIx auto-clear test\n");
    for (uint32_t n = 0; n < tested; ++n) {
        (void)KorKMemset(vectors[n].Slot, kSlotFill, sizeof(uint32_t));
    }
    // Switched on before the first trigger, because the final check expects EICR to be empty once
    // all messages have gone out.
    _BrunWriteRegisterSettled(h, KOR_TREMIX_REG_EIAC, mask);
    uint32_t passed = 0;
    for (uint32_t n = 0; n < tested; ++n) {
        const uint32_t control = kWordsPerVector * n + kVectorControlWord;
        const uint32_t bit = vectors[n].CauseBit;
        KorDebugPrint(BRUN_DEBUG_PROGRESS, " Setting bit 0=1 in MSIx Vector control for DWORD %d\n", (int)control);
        (void)KorWriteMsixTable32(h, control, kVectorMasked);
        uint32_t readBack = 0;
        (void)KorReadMsixTable32(h, control, &readBack);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, " Reading vector control DWORD %d = 0x%08x\n", (int)control, readBack);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, " Triggering interrupt vector by writing 0x%08x to EICS (0x%08x)\n", bit,
                      KOR_TREMIX_REG_EICS);
        (void)KorWriteMacRegister32(h, KOR_TREMIX_REG_EICS, bit);
        KorDelayMicroseconds(kGqnTriggerWaitUs);
        // The pending bits are read for the log alone; a zero here does not fail the vector.
        uint32_t pending = 0;
        (void)KorReadMacRegister32(h, kRegPbacl, &pending);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, " Reading PBACL (0x5b68) = 0x%08x\n", pending);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, " Setting bit 0=0 in MSIx Vector control for DWORD %d\n", (int)control);
        (void)KorWriteMsixTable32(h, control, 0);
        // Under MSI-X a masked vector holds its message back as pending, and clearing the mask bit
        // releases it. The wait gives the message time to reach the slot.
        KorDelayMilliseconds(kCauseWaitMs);
        // The loop ends at the first failure. The count in passed then falls short of tested,
        // which the check below turns into the failed status.
        if (!_MessageArrived(vectors[n])) {
            _GqnDumpVector(node, n);
            break;
        }
        KorDebugPrint(BRUN_DEBUG_PROGRESS, " MSI-X Interrupt Test: OK. Message Received/Expected %8.8X/%8.8X\n",
                      _BrunMsixSlotMessage(vectors[n]), vectors[n].MessageData);
        passed++;
    }
    const uint32_t left = _Read(h, KOR_TREMIX_REG_EICR) & kGqnAutoClearCauses;
    if (passed != tested || left != 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "MSI-X Interrupt Test:  Failed Auto-Clear test.");
        KorDebugPrint(BRUN_DEBUG_ERROR, "Vectors test %d out of %d. InterruptRegister = 0x%08x (should be 0).",
                      (int)passed, (int)tested, left);
        return BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    return KOR_SUCCESS;
}

// Masks the legacy causes too, although the run used the extended ones.
void _GqnFinish(BRUN_ADAPTER_NODE* node) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    _BrunTremixMaskAllInterrupts(h);
    _GqlPrepare(h);  // IMS <- 0, IMC <- 0 and a read of ICR
}

void _GqlFinish(BRUN_ADAPTER_NODE* node) { _GqlPrepare(node->AdapterHandle); }

// ---- The frame ------------------------------------------------------------------------------------

struct MsixVariant {
    const char* entering;
    const char* countLine;  // nullptr: every vector of the context is tested
    void (*prepare)(KOR_ADAPTER_HANDLE h);
    KOR_STATUS (*run)(BRUN_ADAPTER_NODE* node, uint32_t tested);
    void (*finish)(BRUN_ADAPTER_NODE* node);
};

// A countLine must take exactly one integer, because it is passed to the log as the format string.
const MsixVariant kGql = {"Entering gql MSI-X Interrupt Test\n", "%d MSIx vectors enabled by word 0x1B in EEPROM\n",
                          _GqlPrepare, _GqlRun, _GqlFinish};
const MsixVariant kGqm = {"Entering gqm MSI-X Interrupt Test\n", nullptr, _GqmZero, _GqmRun, _GqmFinish};
const MsixVariant kGqn = {"Entering gqn MSI-X Interrupt Test\n",
                          "%d MSIx vectors enabled by PCI-E 0x72 (EEPROM word 0x16)\n", _GqnPrepare, _GqnRun,
                          _GqnFinish};

// The first two match a single MAC type each, the last covers its type and everything above. A
// type in between gets no variant, so the order of the type numbers matters.
const MsixVariant* _VariantOf(KOR_MAC_TYPE mac) {
    if (mac == KOR_MAC_TYPE_GEMLO_GQL) {
        return &kGql;
    }
    if (mac == KOR_MAC_TYPE_GEMLO_GQM) {
        return &kGqm;
    }
    return mac >= KOR_MAC_TYPE_GEMLO_GQN ? &kGqn : nullptr;
}

KOR_STATUS _RunVariant(BRUN_ADAPTER_NODE* node, const MsixVariant& variant) {
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s", variant.entering);
    // Compares addresses, which works because the variants are single objects passed by reference.
    // A copied variant would miss this step.
    if (&variant == &kGql) {
        uint32_t extended = 0;
        if (KorReadMacRegister32(h, GEMLO_CTRL_EXT, &extended) == KOR_SUCCESS) {
            (void)KorWriteMacRegister32(h, GEMLO_CTRL_EXT, extended | kGqlCtrlExtBit31);
        }
    }
    // 128 vectors take 128 * 4 * 4 = 2048 bytes and just fit; 129 would need 2064 and are refused
    // before anything is saved.
    if (node->MsixVectorCount * kWordsPerVector * sizeof(uint32_t) > kSaveBufferBytes) {
        return BRUN_STATUS_INTERRUPT_TEST_FAILED;  // the context never holds more than the buffer takes
    }
    // Allocated before the interrupt mode is switched, so running out of memory leaves neither the
    // mode nor the table to be put back.
    auto* saved = static_cast<uint32_t*>(KOR_ALLOCATE(kSaveBufferBytes));
    if (saved == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Could not allocate memory to save current MSI-X table\n");
        return BRUN_STATUS_INTERRUPT_TEST_FAILED;
    }
    // Filled by the call that turns MSI-X on and handed back to the same function after the test,
    // so they must stay untouched in between.
    uint32_t savedMsi = 0;
    uint32_t savedMsix = 0;
    KOR_STATUS status = _BrunSetPciExpressMsiMode(node, false, true, &savedMsi, &savedMsix);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, " MSI-X Interrupt Test: Failed. MSI-X could not be enabled\n");
    }
    // Without a countLine the context's full count stands; the other variants reduce it to what
    // the message control word enables.
    uint32_t tested = node->MsixVectorCount;
    if (variant.countLine != nullptr) {
        tested = _EnabledVectors(node);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, variant.countLine, (int)tested);
    }
    variant.prepare(h);
    (void)_BrunProgramMsixTableForTest(node, saved, true);
    // The table has been saved and programmed even when the switch to MSI-X failed. Only the run
    // is skipped, so that the steps below undo the same things on both paths.
    if (status == KOR_SUCCESS) {
        status = variant.run(node, tested);
    }
    // Quiets the interrupt causes before the mode and the table go back, while the test's own
    // setup is still in place.
    variant.finish(node);
    const KOR_STATUS restored = _BrunSetPciExpressMsiMode(node, false, false, &savedMsi, &savedMsix);
    (void)_BrunProgramMsixTableForTest(node, saved, false);
    KOR_FREE(saved);
    // The test's failure takes precedence. After a passed test, a failure to restore the interrupt
    // mode becomes the result.
    return status == KOR_SUCCESS ? restored : status;
}

}  // namespace

// Resets the adapter, builds the MSI test context, runs the variant and then releases the context
// and stops the adapter. An unsupported MAC type returns before any of this, with the adapter left
// as it was.
KOR_STATUS _BrunTremixTestMsixInterrupts(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    const MsixVariant* variant = _VariantOf(KorGetMacType(h));
    if (variant == nullptr) {
        return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    (void)KorResetAdapter(h);
    (void)_BrunInitializeMsiTestContext(node);
    // A function without vectors tests nothing: not supported, never success.
    KOR_STATUS status = KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    // Both a vector count and a capability offset are needed. If either is 0 the initial status
    // stands, and the release and stop below still take place.
    if (node->MsixVectorCount != 0 && node->MsixCapabilityOffset != 0) {
        status = _RunVariant(node, *variant);
    }
    _BrunReleaseMsiTestContext(node);
    (void)KorStopAdapter(h);
    return status;
}

// The cast stores the test under the table's general slot type. C++ requires it to be converted
// back to a function taking just the node before it is called.
void _BrunTremixInstallMsixTests(BRUN_ADAPTER_NODE* node) {
    node->Diagnostics.BrunFuncTestMsixInterrupts =
        reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(_BrunTremixTestMsixInterrupts);
}
