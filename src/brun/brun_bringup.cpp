// Bring-up and release of a node's adapter: the node's copies of location and records, the
// open through the access layer, the diagnostic slots, the MAC address and the per-queue
// counters; and the periodic transmit/receive callback and the test statistics.
#include <cstring>

#include "brun.h"
#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_pci.h"

namespace {

constexpr uint32_t BRUN_BRINGUP_CLASS = 0x200;

// What differs between the list's bring-up and the console's.
enum class BrunBringUpForm { Safe, Console };

// Frees what a bring-up makes for the open adapter (before the next one makes it again).
void _BrunFreeBringUpMemory(BRUN_ADAPTER_NODE* node) {
    KOR_FREE(node->DiagnosticContext);
    node->DiagnosticContext = nullptr;
    KOR_FREE(node->PacketHeaders);
    node->PacketHeaders = nullptr;
    KOR_FREE(node->QueueCounters);
    node->QueueCounters = nullptr;
    node->QueueCounterCount = 0;
}

// Copies the location and the record into the node (step 2 and 3 of a bring-up) and gives
// the record the open uses.
void* _BrunFillNodeCopies(KOR_DEVICE_LOCATION location, const void* record, uint32_t size, uint32_t initFlags,
                          BRUN_ADAPTER_NODE* node) {
    node->InitFlags = initFlags;
    static const uint8_t zeroes[8] = {};
    if (memcmp(&location, zeroes, sizeof(zeroes)) != 0) {
        node->Location = location;
    }
    if (record != nullptr) {
        if (size >= sizeof(uint32_t) && KorIsKorDevice(record)) {
            memset(&node->Device, 0, sizeof(node->Device));
            memcpy(&node->Device, record, size < sizeof(KOR_DEVICE) ? size : sizeof(KOR_DEVICE));
            KorGetPciDeviceFromKorDevice(&node->Device, (PCI_DEVICE*)node->PciConfigSpace);
        } else {
            memcpy(node->PciConfigSpace, record, size < BRUN_PCI_CONFIG_SPACE_SIZE ? size : BRUN_PCI_CONFIG_SPACE_SIZE);
        }
    }
    if (KorIsKorDeviceLocation(&node->Location)) {
        return &node->Device;
    }
    return node->PciConfigSpace;
}

KOR_STATUS _BrunBringUp(KOR_DEVICE_LOCATION location, const void* record, uint32_t size, bool initialize,
                        uint32_t initFlags, BRUN_ADAPTER_NODE* node, BrunBringUpForm form) {
    void* openRecord = _BrunFillNodeCopies(location, record, size, initFlags, node);
    if (!initialize) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(BRUN_BRINGUP_CLASS, "BRUN Initializing adapter\n");
    if (node->AdapterHandle != nullptr) {
        KorDebugPrint(BRUN_BRINGUP_CLASS, "Adapter needs to be released first\n");
        KorReleaseAdapter(node->AdapterHandle);
        node->AdapterHandle = nullptr;
    }
    // What the previous bring-up made belongs to the adapter just released.
    _BrunFreeBringUpMemory(node);

    KOR_STATUS status = KorInitializeAdapter(node->Location, openRecord, &node->AdapterHandle, initFlags);
    KorDebugPrint(BRUN_BRINGUP_CLASS, "KorInitializeAdapter returns %x\n", status);
    if (status != KOR_SUCCESS) {
        node->AdapterHandle = nullptr;
        if (form == BrunBringUpForm::Console || status == KOR_PCI_MEMORY_EXCLUSIVE ||
            status == KOR_AQ_API_NOT_SUPPORTED) {
            return status;
        }
        return BRUN_STATUS_KOR_INITIALIZE_FAILED;
    }

    // The adapter record keeps a pointer to its node (nothing reads it back).
    _KorGetAdapterFromHandle(node->AdapterHandle)->DiagnosticsContext = node;
    // An adapter of no known family keeps empty slots.
    _BrunInitFunctionPointers(&node->Location, node);
    if (node->Diagnostics.BrunFuncInitializeDiagnosticContext != nullptr) {
        node->Diagnostics.BrunFuncInitializeDiagnosticContext(node);
    }
    if ((initFlags & (BRUN_INIT_FLAG_EEPROM | BRUN_INIT_FLAG_TX_RX)) != 0) {
        KorDebugPrint(BRUN_BRINGUP_CLASS, "Reading MAC address\n");
        KorReadAdapterMacAddress(node->AdapterHandle, node->MacAddress);
    }
    BrunUnregisterTxRxCallback(node);
    memset(&node->MismatchCaptured, 0, BRUN_MISMATCH_AREA_SIZE);

    if ((initFlags & BRUN_INIT_FLAG_TX_RX) != 0) {
        _BrunShuffleRandomTable(node, 1);
        // Without memory the node stays without a header stack; the tests that need one fail.
        (void)_BrunAllocatePacketHeaders(node);
        uint32_t queues = KorGetReceiveQueueCount(node->AdapterHandle);
        if (queues > 0 && queues <= UINT32_MAX / sizeof(BRUN_QUEUE_COUNTER)) {
            node->QueueCounters = (BRUN_QUEUE_COUNTER*)KOR_ALLOCATE(queues * sizeof(BRUN_QUEUE_COUNTER));
            node->QueueCounterCount = node->QueueCounters != nullptr ? queues : 0;
        }
    }
    memset(node->LinkState, 0, sizeof(node->LinkState));

    if (node->Diagnostics.BrunFuncSetDiagnosticState != nullptr) {
        return node->Diagnostics.BrunFuncSetDiagnosticState(node, initFlags);
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS BrunInitializeAdapterNodeSafe(KOR_DEVICE_LOCATION location, const void* record, uint32_t recordSize,
                                         bool initialize, uint32_t initFlags, BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        KorDebugPrint(BRUN_BRINGUP_CLASS, "Adapter needs to be not NULL\n");
        return KOR_INVALID_PARAMETER;
    }
    return _BrunBringUp(location, record, recordSize, initialize, initFlags, node, BrunBringUpForm::Safe);
}

KOR_STATUS BrunInitializeAdapter(uint32_t initFlags, BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return BrunInitializeAdapterNodeSafe(node->Location, nullptr, 0, true, initFlags, node);
}

KOR_STATUS BrunInitializeAdapterNode(KOR_DEVICE_LOCATION location, const void* record, bool initialize,
                                     uint32_t initFlags, BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // The console hands over whole records: a device record or a full configuration space.
    uint32_t size = 0;
    if (record != nullptr) {
        size = KorIsKorDevice(record) ? (uint32_t)sizeof(KOR_DEVICE) : BRUN_PCI_CONFIG_SPACE_SIZE;
    }
    return _BrunBringUp(location, record, size, initialize, initFlags, node, BrunBringUpForm::Console);
}

KOR_STATUS _BrunInitializeNodeFromLocation(const KOR_DEVICE_LOCATION* location, BRUN_ADAPTER_NODE* node) {
    if (location == nullptr || node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    memset(node, 0, sizeof(BRUN_ADAPTER_NODE));
    auto* device = (KOR_DEVICE*)KOR_ALLOCATE(sizeof(KOR_DEVICE));
    auto* buffer = (uint32_t*)KOR_ALLOCATE(BRUN_PCI_CONFIG_SPACE_SIZE);
    KOR_STATUS status = KOR_INVALID_PARAMETER;
    if (device != nullptr && buffer != nullptr) {
        if (KorIsKorDeviceLocation(location)) {
            KorGetDeviceInformation(*location, device);
            status = BrunInitializeAdapterNodeSafe(*location, device, sizeof(KOR_DEVICE), false, 0, node);
        } else {
            KorReadPciConfigSpace(*location, buffer, BRUN_PCI_CONFIG_SPACE_SIZE / sizeof(uint32_t));
            status = BrunInitializeAdapterNodeSafe(*location, buffer, BRUN_PCI_CONFIG_SPACE_SIZE, false, 0, node);
        }
    }
    KOR_FREE(device);
    KOR_FREE(buffer);
    return status;
}

KOR_STATUS BrunReleaseAdapter(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_FREE(node->DiagnosticContext);
    node->DiagnosticContext = nullptr;
    // Called even for a closed node: the access layer refuses the NULL handle.
    KOR_STATUS status = KorReleaseAdapter(node->AdapterHandle);
    node->AdapterHandle = nullptr;
    KOR_FREE(node->PacketHeaders);
    node->PacketHeaders = nullptr;
    // The register script is a list of lines and the worker contexts own their buffers.
    _BrunFreeRegisterScript(node);
    if (node->WorkerContexts != nullptr) {
        _BrunFreeThreadContexts(node, nullptr, 0);
    }
    KOR_FREE(node->QueueCounters);
    node->QueueCounters = nullptr;
    node->QueueCounterCount = 0;
    return status == KOR_SUCCESS ? KOR_SUCCESS : KOR_INVALID_PARAMETER;
}

// ---- Periodic callback and statistics ------------------------------------------------------------
KOR_STATUS BrunRegisterTxRxCallback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_CALLBACK callback, uint32_t intervalMs,
                                    void* context) {
    if (node == nullptr || callback == nullptr || intervalMs == 0) {
        return KOR_INVALID_PARAMETER;
    }
    if (node->TxRxCallback != nullptr) {
        return BRUN_STATUS_CALLBACK_NOT_REGISTERED;
    }
    node->TxRxCallbackInterval = intervalMs;
    node->TxRxCallback = callback;
    node->TxRxCallbackLastRun = 0;
    node->TxRxCallbackContext = context;
    return KOR_SUCCESS;
}

KOR_STATUS BrunUnregisterTxRxCallback(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = node->TxRxCallback != nullptr ? KOR_SUCCESS : BRUN_STATUS_CALLBACK_NOT_REGISTERED;
    node->TxRxCallbackInterval = 0;
    node->TxRxCallback = nullptr;
    node->TxRxCallbackLastRun = 0;
    node->TxRxCallbackContext = nullptr;
    return status;
}

KOR_STATUS BrunResetStatistics(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    memset(&node->TestStatistics, 0, sizeof(node->TestStatistics));
    KorClearAdapterStatistics(node->AdapterHandle);
    for (uint32_t i = 0; node->QueueCounters != nullptr && i < node->QueueCounterCount; i++) {
        node->QueueCounters[i].PacketsReceived = 0;
    }
    return KOR_SUCCESS;
}
