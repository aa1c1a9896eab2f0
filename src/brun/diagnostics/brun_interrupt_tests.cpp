// The interrupt tests the families' tables call: the node's MSI test context (its DMA pages
// and MSI-X vector records), switching the function between MSI and MSI-X in configuration
// space, the generic MSI test (each cause triggered in turn, its message checked in the DMA
// page) and the programming of the MSI-X table so that every vector writes into the test's page.
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_pci.h"

namespace {

constexpr uint32_t kMsiPageBytes = 4096;
constexpr uint32_t kMsixMaxVectors = 32;
constexpr uint32_t kMsiEnable = 1u << 16;
constexpr uint32_t kMsixEnable = 1u << 31;
constexpr uint32_t kMessageControlWrites = 5;
// The address low, address high and data dwords of a 64-bit MSI capability.
constexpr uint32_t kMsiMessageDwords[BRUN_MSI_MESSAGE_DWORDS] = {1, 2, 3};
constexpr uint32_t kCauseWaitMs = 10;
constexpr uint32_t kTableWaitUs = 1;
constexpr uint32_t kMsixWordsPerVector = 4;

// The write sites of the Message Control dword, as the log names them.
enum : int {
    kSiteRestoreMsix = 1,
    kSiteRestoreMsi = 2,
    kSiteDisableMsix = 3,
    kSiteEnableMsi = 4,
    kSiteDisableMsi = 5,
    kSiteEnableMsix = 6,
};

BRUN_MSIX_VECTOR* _BrunVectors(BRUN_ADAPTER_NODE* node) { return static_cast<BRUN_MSIX_VECTOR*>(node->MsixVectors); }

// Writes a Message Control dword and reads it back, up to five writes; false when it never took.
bool _BrunWriteMessageControl(BRUN_ADAPTER_NODE* node, uint32_t capability, uint32_t value, int site) {
    bool took = false;
    for (uint32_t attempt = 0; attempt < kMessageControlWrites && !took; ++attempt) {
        (void)KorWritePciConfig32(node->Location, capability / 4, value);
        uint32_t readBack = ~value;
        const KOR_STATUS status = KorReadPciConfig32(node->Location, capability / 4, &readBack);
        took = status == KOR_SUCCESS && readBack == value;
        if (!took) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, " MsgControl word didnt write line %d attempt %d, trying again\n", site,
                          (int)attempt);
        }
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, " MsgControl word write line %d %s\n", site, took ? "done" : "failed");
    return took;
}

// Reads a capability's dword, keeps it in `saved` (when given), and writes it with `set`
// bits set and `clear` bits cleared.
bool _BrunChangeMessageControl(BRUN_ADAPTER_NODE* node, uint32_t capability, uint32_t set, uint32_t clear,
                               uint32_t* saved, int site, const char* line) {
    uint32_t value = 0;
    (void)KorReadPciConfig32(node->Location, capability / 4, &value);
    if (saved != nullptr) {
        *saved = value;
    }
    const bool took = _BrunWriteMessageControl(node, capability, (value | set) & ~clear, site);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s", line);
    return took;
}

void _BrunFreeMsiPages(BRUN_ADAPTER_NODE* node) {
    if (node->MsixPage != nullptr) {
        _KorFreeDeviceDmaMemory(node->AdapterHandle, node->MsixPage, KOR_HERE);
        node->MsixPage = nullptr;
    }
    if (node->MsiPage != nullptr) {
        _KorFreeDeviceDmaMemory(node->AdapterHandle, node->MsiPage, KOR_HERE);
        node->MsiPage = nullptr;
        node->MsiPagePhysical = 0;
    }
}

}  // namespace

KOR_STATUS _BrunInitializeMsiTestContext(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    _BrunReleaseMsiTestContext(node);
    uint32_t vectorMask = 0;
    bool msixPresent = false;
    (void)KorGetMsixCapability(node->AdapterHandle, &vectorMask, &node->MsixTableAddress, &node->MsixTableOffset,
                               &node->MsixCapabilityOffset, &msixPresent);
    if (msixPresent) {
        uint32_t count = 0;
        for (uint32_t bit = 0; bit < kMsixMaxVectors; ++bit) {
            count += (vectorMask >> bit) & 1;
        }
        auto* vectors = static_cast<BRUN_MSIX_VECTOR*>(KOR_ALLOCATE(count * sizeof(BRUN_MSIX_VECTOR) + 1));
        uint64_t physical = 0;
        void* page = vectors != nullptr ? _KorAllocateDeviceDmaMemory(node->AdapterHandle, kMsiPageBytes, kMsiPageBytes,
                                                                      &physical, KOR_HERE)
                                        : nullptr;
        if (page == nullptr) {
            KOR_FREE(vectors);
        } else {
            uint32_t i = 0;
            for (uint32_t bit = 0; bit < kMsixMaxVectors; ++bit) {
                if ((vectorMask & (1u << bit)) == 0) {
                    continue;
                }
                vectors[i].MessageAddress = physical + 4ull * i;
                vectors[i].Slot = static_cast<uint8_t*>(page) + 4 * i;
                vectors[i].MessageData = ~(1u << bit);
                vectors[i].CauseBit = 1u << bit;
                i++;
            }
            node->MsixVectors = vectors;
            node->MsixVectorCount = count;
            node->MsixPage = page;
        }
    }
    bool msiPresent = false;
    uint32_t msiOffset = 0;
    if (KorGetMsiCapability(node->AdapterHandle, &msiOffset, &msiPresent) == KOR_SUCCESS && msiPresent) {
        node->MsiCapabilityOffset = msiOffset;
        node->MsiPage = _KorAllocateDeviceDmaMemory(node->AdapterHandle, kMsiPageBytes, kMsiPageBytes,
                                                    &node->MsiPagePhysical, KOR_HERE);
    }
    return KOR_SUCCESS;
}

void _BrunReleaseMsiTestContext(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return;
    }
    _BrunFreeMsiPages(node);
    KOR_FREE(node->MsixVectors);
    node->MsixVectors = nullptr;
    node->MsixVectorCount = 0;
    node->MsixCapabilityOffset = 0;
    node->MsiCapabilityOffset = 0;
}

KOR_STATUS _BrunSetPciExpressMsiMode(BRUN_ADAPTER_NODE* node, bool msi, bool setup, uint32_t* savedMsi,
                                     uint32_t* savedMsix) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t msiCap = node->MsiCapabilityOffset;
    const uint32_t msixCap = node->MsixCapabilityOffset;
    bool took = true;
    if (!setup) {
        if (msixCap != 0 && savedMsix != nullptr) {
            took = _BrunWriteMessageControl(node, msixCap, *savedMsix, kSiteRestoreMsix) && took;
            KorDebugPrint(BRUN_DEBUG_PROGRESS, " Restored original MSIx in PCI Express\n");
        }
        if (msiCap != 0 && savedMsi != nullptr) {
            took = _BrunWriteMessageControl(node, msiCap, *savedMsi, kSiteRestoreMsi) && took;
            KorDebugPrint(BRUN_DEBUG_PROGRESS, " Restored original MSI in PCI Express\n");
        }
    } else {
        // Selecting one mode turns the other off first.
        struct Step {
            uint32_t capability;
            uint32_t set;
            uint32_t clear;
            uint32_t* saved;
            int site;
            const char* line;
        };
        const Step toMsi[2] = {
            {msixCap, 0, kMsixEnable, savedMsix, kSiteDisableMsix, " Disabled MSIx in PCI Express\n"},
            {msiCap, kMsiEnable, 0, savedMsi, kSiteEnableMsi, " Enabled MSI in PCI Express\n"}};
        const Step toMsix[2] = {
            {msiCap, 0, kMsiEnable, savedMsi, kSiteDisableMsi, " Disabled MSI in PCI Express\n"},
            {msixCap, kMsixEnable, 0, savedMsix, kSiteEnableMsix, " Enabled MSIx in PCI Express\n"}};
        for (const Step& step : msi ? toMsi : toMsix) {
            if (step.capability != 0) {
                took = _BrunChangeMessageControl(node, step.capability, step.set, step.clear, step.saved, step.site,
                                                 step.line) &&
                       took;
            }
        }
    }
    // A Message Control dword that never took its value leaves the function in a mode the
    // caller did not ask for: reported, never success.
    return took ? KOR_SUCCESS : BRUN_STATUS_MESSAGE_CONTROL_NOT_WRITTEN;
}

void _BrunAimMsiAtTestPage(BRUN_ADAPTER_NODE* node, uint32_t saved[BRUN_MSI_MESSAGE_DWORDS]) {
    const uint32_t capability = node->MsiCapabilityOffset / 4;
    const uint32_t values[BRUN_MSI_MESSAGE_DWORDS] = {(uint32_t)node->MsiPagePhysical,
                                                      (uint32_t)(node->MsiPagePhysical >> 32), BRUN_MSI_TEST_DATA};
    for (uint32_t i = 0; i < BRUN_MSI_MESSAGE_DWORDS; ++i) {
        (void)KorReadPciConfig32(node->Location, capability + kMsiMessageDwords[i], &saved[i]);
        (void)KorWritePciConfig32(node->Location, capability + kMsiMessageDwords[i], values[i]);
    }
    (void)KorKMemset(node->MsiPage, 0, sizeof(uint32_t));
}

void _BrunRestoreMsiMessage(BRUN_ADAPTER_NODE* node, const uint32_t saved[BRUN_MSI_MESSAGE_DWORDS]) {
    const uint32_t capability = node->MsiCapabilityOffset / 4;
    for (uint32_t i = 0; i < BRUN_MSI_MESSAGE_DWORDS; ++i) {
        (void)KorWritePciConfig32(node->Location, capability + kMsiMessageDwords[i], saved[i]);
    }
}

bool _BrunMsiTestMessageArrived(BRUN_ADAPTER_NODE* node) {
    uint16_t received = 0;
    if (KorKtoUMemcpy(&received, node->MsiPage, sizeof(received)) == nullptr) {
        received = 0;
    }
    if (received != BRUN_MSI_TEST_DATA) {
        KorDebugPrint(BRUN_DEBUG_ERROR, " MSI Interrupt Test: Failed. Message Received/Expected %4.4X/%4.4X\n",
                      received, BRUN_MSI_TEST_DATA);
        return false;
    }
    return true;
}

KOR_STATUS _BrunGenericTestMsiInterrupt(BRUN_ADAPTER_NODE* node, uint32_t icr, uint32_t ics, uint32_t imc, uint32_t ims,
                                        const uint8_t flags[BRUN_INTERRUPT_CAUSES]) {
    if (node == nullptr || flags == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entering Generic PCI-E MSI Interrupt Test\n");
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    uint32_t savedMsi = 0;
    uint32_t savedMsix = 0;
    KOR_STATUS status = _BrunSetPciExpressMsiMode(node, true, true, &savedMsi, &savedMsix);
    uint32_t saved[BRUN_MSI_MESSAGE_DWORDS] = {};
    _BrunAimMsiAtTestPage(node, saved);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, " MSI Interrupt Test: Failed. MSI could not be enabled\n");
    }
    for (uint32_t i = 0; i < BRUN_INTERRUPT_CAUSES && status == KOR_SUCCESS; ++i) {
        if (flags[i] == 0) {
            continue;
        }
        const uint32_t bit = 1u << i;
        (void)KorKMemset(node->MsiPage, 0, 2);
        uint32_t cause = 0;
        (void)KorWriteMacRegister32(h, imc, 0xFFFFFFFF);
        KorDelayMilliseconds(kCauseWaitMs);
        (void)KorReadMacRegister32(h, icr, &cause);
        (void)KorWriteMacRegister32(h, ims, bit);
        KorDelayMicroseconds(1);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, " MSI Interrupt Test: Pass %d, Setting ICS for bit %x\n", (int)i, bit);
        (void)KorWriteMacRegister32(h, ics, bit);
        KorDelayMilliseconds(kCauseWaitMs);
        cause = 0;
        (void)KorReadMacRegister32(h, icr, &cause);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, " MSI Interrupt Test: Pass %d, Read ICR: %x\n", (int)i, cause);
        if ((cause & bit) == 0) {
            KorDebugPrint(BRUN_DEBUG_ERROR,
                          " MSI Interrupt Test: Failed. The ICR did not respond to the ICS trigger for bit %d\n", bit);
            status = BRUN_STATUS_INTERRUPT_TEST_FAILED;
            break;
        }
        if (!_BrunMsiTestMessageArrived(node)) {
            (void)KorWriteMacRegister32(h, imc, bit);
            status = BRUN_STATUS_INTERRUPT_TEST_FAILED;
            break;
        }
        (void)KorWriteMacRegister32(h, imc, bit);
        KorDelayMilliseconds(kCauseWaitMs);
    }
    const KOR_STATUS restored = _BrunSetPciExpressMsiMode(node, true, false, &savedMsi, &savedMsix);
    _BrunRestoreMsiMessage(node, saved);
    if (status == KOR_SUCCESS && restored != KOR_SUCCESS) {
        status = restored;
    }
    return status;
}

BRUN_MSIX_VECTOR* _BrunMsixVectors(BRUN_ADAPTER_NODE* node) { return _BrunVectors(node); }

void _BrunWriteRegisterSettled(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    (void)KorWriteMacRegister32(handle, offset, value);
    KorDelayMicroseconds(kTableWaitUs);
}

uint32_t _BrunMsixSlotMessage(const BRUN_MSIX_VECTOR& vector) {
    uint32_t received = 0;
    if (KorKtoUMemcpy(&received, vector.Slot, sizeof(received)) == nullptr) {
        received = 0;
    }
    return received;
}

uint32_t _BrunMsixMessageControl(BRUN_ADAPTER_NODE* node) {
    uint32_t dword = 0;
    (void)KorReadPciConfig32(node->Location, node->MsixCapabilityOffset / 4, &dword);
    return dword;
}

void _BrunLogMsixTableEntry(BRUN_ADAPTER_NODE* node, uint32_t vector) {
    for (uint32_t k = 0; k < kMsixWordsPerVector; ++k) {
        uint32_t word = 0;
        (void)KorReadMsixTable32(node->AdapterHandle, kMsixWordsPerVector * vector + k, &word);
        KorDebugPrint(BRUN_DEBUG_ERROR, " MSIx Table[%d] DWORD%d = 0x%08x\n", (int)vector, (int)k, word);
    }
}

KOR_STATUS _BrunProgramMsixTableForTest(BRUN_ADAPTER_NODE* node, uint32_t* saved, bool program) {
    if (node == nullptr || (saved == nullptr && node->MsixVectorCount != 0)) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    const uint32_t count = node->MsixVectorCount;
    BRUN_MSIX_VECTOR* vectors = _BrunVectors(node);
    if (program) {
        for (uint32_t w = 0; w < count * kMsixWordsPerVector; ++w) {
            (void)KorReadMsixTable32(h, w, &saved[w]);
            KorDelayMicroseconds(kTableWaitUs);
        }
        for (uint32_t j = 0; j < count; ++j) {
            const uint32_t words[kMsixWordsPerVector] = {(uint32_t)vectors[j].MessageAddress,
                                                         (uint32_t)(vectors[j].MessageAddress >> 32),
                                                         vectors[j].MessageData, 0};
            for (uint32_t k = 0; k < kMsixWordsPerVector; ++k) {
                (void)KorWriteMsixTable32(h, kMsixWordsPerVector * j + k, words[k]);
                KorDelayMicroseconds(kTableWaitUs);
            }
        }
        for (uint32_t j = 0; j < count; ++j) {
            (void)KorKMemset(vectors[j].Slot, 0, 4);
        }
        return KOR_SUCCESS;
    }
    for (uint32_t v = 0; v < count; ++v) {
        const uint32_t base = kMsixWordsPerVector * v;
        for (uint32_t k : {3u, 0u, 1u, 2u}) {  // vector control first
            (void)KorWriteMsixTable32(h, base + k, saved[base + k]);
            KorDelayMicroseconds(kTableWaitUs);
        }
    }
    return KOR_SUCCESS;
}
