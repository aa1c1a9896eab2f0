// The 10-gigabit family's diagnostic slots: the filler of the adapter list, the diagnostic
// context, the preferred loopback mode, the list of supported tests and the read-outs of the
// statistics, and the slots of the tests built so far (the loopback tests of
// parvox_diag_loopback.h and parvox_diag_self_tests.h); the other test slots stay empty and
// answer Not Implemented.
#include "parvox_diag.h"
#include "parvox_diag_cable.h"
#include "parvox_diag_fifo.h"
#include "parvox_diag_filter_tests.h"
#include "parvox_diag_traffic.h"
#include "parvox_diag_tunnel_filters.h"
#include "parvox_diag_engine_features.h"
#include "parvox_diag_traits.h"
#include "parvox_diag_flash_security.h"
#include "parvox_diag_interrupts.h"
#include "parvox_diag_offloads.h"
#include "parvox_diag_peer.h"
#include "parvox_diag_security.h"
#include "parvox_diag_segmentation.h"
#include "parvox_diag_queue_tests.h"
#include "parvox_diag_steering.h"
#include "parvox_diag_time_sync.h"
#include "parvox_diag_shadow_ram.h"
#include "parvox_diag_eeprom.h"
#include "parvox_diag_tqk_eeprom.h"
#include "parvox_diag_loopback.h"
#include "parvox_diag_self_tests.h"

#include <cstring>
#include <initializer_list>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "parvox_i.h"
#include "parvox_i_internal.h"
#include "shared/parvox_api.h"

namespace {

constexpr KOR_STATUS kStatisticsUnavailable = 0x486B6004;
constexpr uint32_t kTxBytesCounter = 65;
constexpr uint32_t kRxBytesCounter = 81;
constexpr uint32_t kPacketsSentCounter = 83;
// The longest list the steps below can build (every id once, id 6 twice).
constexpr uint32_t kMaxTests = 64;
constexpr uint32_t kTimeSyncCapability = 0x10000;
constexpr uint32_t kMediaFiber = 1;
constexpr uint32_t kPhyKindTnx = 4;
constexpr uint32_t kPhyKindSfp = 5;

// What the list reads of the open adapter.
struct ParvoxDiagFacts {
    KOR_MAC_TYPE Mac = 0;
    uint16_t DeviceId = 0;
    uint32_t PhyType = 0;
    bool Fpga = false;
};

ParvoxDiagFacts _BrunParvoxFacts(BRUN_ADAPTER_NODE* node) {
    ParvoxDiagFacts facts;
    facts.Mac = KorGetMacType(node->AdapterHandle);
    facts.DeviceId = node->Device.DeviceId;
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(node->AdapterHandle);
    if (context != nullptr) {
        facts.PhyType = context->Hw.phy.type;
        facts.Fpga = context->Hw.mac.special_device != 0;
    }
    return facts;
}

bool _BrunParvoxIsOneOf(uint32_t value, std::initializer_list<uint32_t> values) {
    for (uint32_t candidate : values) {
        if (candidate == value) {
            return true;
        }
    }
    return false;
}

uint64_t _BrunParvoxCounter(BRUN_ADAPTER_NODE* node, uint32_t index) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(node->AdapterHandle);
    return context != nullptr ? context->Statistics[index] : 0;
}

template <typename F>
BRUN_DIAGNOSTIC_SLOT _BrunParvoxSlot(F function) {
    return reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(function);
}

// The list's steps; a step that ends the list answers false.
class ParvoxTestList {
public:
    void Add(uint32_t id) {
        if (count_ < kMaxTests) {
            ids_[count_++] = id;
        }
    }
    uint32_t Count() const { return count_; }
    uint32_t At(uint32_t i) const { return ids_[i]; }

private:
    uint32_t ids_[kMaxTests] = {};
    uint32_t count_ = 0;
};

void _BrunParvoxBuildTestList(BRUN_ADAPTER_NODE* node, ParvoxTestList& list) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t flags = node->InitFlags;
    const bool t = (flags & KOR_INIT_FLAG_TX_RX) != 0;
    const bool f = (flags & KOR_INIT_FLAG_FLASH) != 0;
    const bool e = (flags & KOR_INIT_FLAG_EEPROM) != 0;
    const ParvoxDiagFacts facts = _BrunParvoxFacts(node);
    const KOR_MAC_TYPE m = facts.Mac;
    const uint32_t phy = facts.PhyType;

    if (KorCheckAdapterMode(handle)) {
        if (e) {
            list.Add(1);
        }
        list.Add(3);
        return;
    }
    KOR_FLASH_INFO info = {};
    const bool flash = KorGetFlashInfo(handle, &info) == KOR_SUCCESS && info.MappedAddress != nullptr;
    if (flash && f) {
        list.Add(63);
    }
    if (e) {
        list.Add(1);
    }
    list.Add(3);
    list.Add(4);
    if (t) {
        list.Add(12);
        list.Add(5);
    }
    const uint32_t media = KorGetMediaType(handle);
    uint64_t phys = 0;
    (void)KorGetPhysicalLayerType(handle, &phys);
    bool toStep8 = false;
    // External loopback.
    if (m == KOR_MAC_TYPE_PARVOX_TQD || m == KOR_MAC_TYPE_PARVOX_TQE) {
        if (t) {
            list.Add(8);
        }
    } else if (media == kMediaFiber && phys != 1 && phys != 2) {
        if (t) {
            list.Add(8);
        } else {
            list.Add(44);
            toStep8 = true;
        }
    } else if (t && (facts.DeviceId == 0x10FC || _BrunParvoxIsOneOf(phy, {7, 8, PARVOX_PHY_FW}))) {
        list.Add(8);
    }
    if (!toStep8) {
        // FIFO and PHY loopback.
        if (media != 0 || facts.Fpga || phy == 8) {
            if (t && m != KOR_MAC_TYPE_PARVOX_TQA) {
                list.Add(2);
            }
        } else if (!t) {
            list.Add(44);
            toStep8 = true;
        } else {
            list.Add(BRUN_PARVOX_TEST_PHY_LOOPBACK);
            if (m != KOR_MAC_TYPE_PARVOX_TQA) {
                list.Add(2);
            }
        }
    }
    if (!toStep8) {
        if (t) {
            for (uint32_t id : {11u, 17u, 18u, 19u, 20u, 21u, 22u, 23u}) {
                list.Add(id);
            }
            if (m <= KOR_MAC_TYPE_PARVOX_TQD) {
                list.Add(24);
            }
            list.Add(25);
            list.Add(26);
            list.Add(31);
        }
        list.Add(44);
    }
    // Offload tests.
    const bool olderPair = m == KOR_MAC_TYPE_PARVOX_TQA || m == KOR_MAC_TYPE_PARVOX_TQB;
    if (t && m != KOR_MAC_TYPE_PARVOX_TQA) {
        if (m <= KOR_MAC_TYPE_PARVOX_TQD) {
            list.Add(32);
        }
        list.Add(33);
        if (m <= KOR_MAC_TYPE_PARVOX_TQF_X) {
            list.Add(34);
        }
        for (uint32_t id : {36u, 37u, 39u}) {
            list.Add(id);
        }
        if (m <= KOR_MAC_TYPE_PARVOX_TQE) {
            for (uint32_t id : {28u, 29u, 27u}) {
                list.Add(id);
            }
        }
        for (uint32_t id : {41u, 40u, 45u, 46u}) {
            list.Add(id);
        }
    }
    if (!t && olderPair) {
        return;
    }
    // NVM and the later generations' tests.
    if (!(t && olderPair)) {
        if (e) {
            list.Add(49);
        }
        if (m == KOR_MAC_TYPE_PARVOX_TQD) {
            if (!t) {
                return;
            }
        } else {
            if (f) {
                list.Add(55);
            }
            if (!t) {
                return;
            }
        }
        for (uint32_t id : {50u, 57u, 58u, 59u, 60u}) {
            list.Add(id);
        }
        if (!(phy == kPhyKindTnx && m == KOR_MAC_TYPE_PARVOX_TQF_A)) {
            if (phy == kPhyKindTnx || phy == kPhyKindSfp) {
                list.Add(BRUN_PARVOX_TEST_PHY_LOOPBACK);
            }
            if (m == KOR_MAC_TYPE_PARVOX_TQF_X) {
                list.Add(64);
            }
        }
    }
    if (KorIsOffloadSupported(handle, kTimeSyncCapability, nullptr) && facts.DeviceId != 0x15AC &&
        facts.DeviceId != 0x15CE) {
        list.Add(30);
    }
    if (facts.DeviceId == 0x15C6 || facts.DeviceId == 0x15C7) {
        list.Add(BRUN_PARVOX_TEST_PHY_LOOPBACK);
    }
}

}  // namespace

KOR_STATUS _BrunParvoxInitFunctionPointers(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_SUCCESS;
    }
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    slots.BrunFuncPacketHook = _BrunParvoxSlot(_BrunParvoxPacketHook);
    slots.BrunFuncInitializeDiagnosticContext = _BrunParvoxInitializeDiagnosticContext;
    slots.BrunFuncGetDefaultLinkSettings = _BrunParvoxSlot(_BrunParvoxGetDefaultLinkSettings);
    slots.BrunFuncGetIeeeStatistics = _BrunParvoxSlot(_BrunParvoxGetIeeeStatistics);
    slots.BrunFuncSetDiagnosticState = _BrunParvoxSetDiagnosticState;
    slots.BrunFuncGetTxByteCount = _BrunParvoxSlot(_BrunParvoxGetTransmitByteCount);
    slots.BrunFuncGetRxByteCount = _BrunParvoxSlot(_BrunParvoxGetReceiveByteCount);
    slots.BrunFuncGetSupportedTests = _BrunParvoxSlot(_BrunParvoxGetSupportedTests);
    slots.BrunFuncGetHardwareStatistics = _BrunParvoxSlot(_BrunParvoxGetTrafficStatistics);
    // The loopback tests.
    slots.BrunFuncLoopback = _BrunParvoxSlot(_BrunParvoxLoopback);
    slots.BrunFuncTestLoopback = _BrunParvoxSlot(_BrunParvoxTestLoopback);
    slots.BrunFuncTestMacLoopback = _BrunParvoxSlot(_BrunParvoxTestMacLoopback);
    slots.BrunFuncTestPhyLoopback = _BrunParvoxSlot(_BrunParvoxTestPhyLoopback);
    slots.BrunFuncTestTcvrLoopback = _BrunParvoxSlot(_BrunParvoxTestTcvrLoopback);
    slots.BrunFuncPreconfiguredLoopbackTest = _BrunParvoxSlot(_BrunParvoxPreconfiguredMacPhyLoopback);
    slots.BrunFuncTestExternalLoopback = _BrunParvoxSlot(_BrunParvoxTestExternalLoopback);
    // The register, autoload and sensor tests.
    _BrunParvoxInstallSelfTests(node);
    // The cable test of slot 44 (parvox_diag_cable.cpp).
    _BrunParvoxInstallCableTests(node);
    // The FIFO, memory-shorts and ECC tests (parvox_diag_fifo.cpp).
    _BrunParvoxInstallFifoTests(node);
    // The MSI test (parvox_diag_interrupts.cpp).
    _BrunParvoxInstallInterruptTests(node);
    // The shadow-RAM test (parvox_diag_shadow_ram.cpp).
    _BrunParvoxInstallShadowRamTest(node);
    // The flash-security test (parvox_diag_flash_security.cpp).
    _BrunParvoxInstallFlashSecurityTest(node);
    // The EEPROM tests: tqa to TQF_a (parvox_diag_eeprom.cpp), Tqk/Vqh (parvox_diag_tqk_eeprom.cpp).
    _BrunParvoxInstallEepromTest(node);
    _BrunParvoxInstallTqkEepromTest(node);
    // The checksum and SCTP CRC offload checks (parvox_diag_offloads.cpp).
    _BrunParvoxInstallOffloadTests(node);
    // The security offload tests (parvox_diag_security.cpp).
    _BrunParvoxInstallSecurityTests(node);
    // The segmentation test (parvox_diag_segmentation.cpp).
    _BrunParvoxInstallSegmentationTest(node);
    // The 5-tuple and flow-director tests (parvox_diag_steering.cpp).
    _BrunParvoxInstallSteeringTests(node);
    // The DCE, VMDq and VMDq-with-RSS tests (parvox_diag_queue_tests.cpp).
    _BrunParvoxInstallQueueTests(node);
    // The time-sync tests (parvox_diag_time_sync.cpp).
    _BrunParvoxInstallTimeSyncTest(node);
    // The responder and time-to-link tests (parvox_diag_peer.cpp).
    _BrunParvoxInstallPeerTests(node);
    // The VLAN, NFS, FCoE, DMA-coalescing and tunnel-filter tests (parvox_diag_filter_tests.cpp).
    _BrunParvoxInstallFilterTests(node);
    // The engine's own traffic tests (parvox_diag_traffic.cpp).
    _BrunParvoxInstallTrafficTests(node);
    // The tunnel filter of the engine's tunnel tests (parvox_diag_tunnel_filters.cpp).
    _BrunParvoxInstallTunnelFilterSlot(node);
    // The engine's tunnel, coalescing, wake-up and congestion tests (parvox_diag_engine_features.cpp).
    _BrunParvoxInstallEngineFeatureTests(node);
    // What the engine's tests ask of the MAC types (parvox_diag_traits.cpp).
    _BrunParvoxRegisterDiagnosticTraits();
    return KOR_SUCCESS;
}

bool _BrunTqkEnterTest(BRUN_ADAPTER_NODE* node, const char* name) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Entering %s\n", name);
    if (node == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Invalid node.\n");
        return false;
    }
    if (!KorIsAdapterHandleValid(node->AdapterHandle)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Invalid handle.\n");
        return false;
    }
    return true;
}

KOR_STATUS _BrunParvoxPacketHook(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    (void)KorUpdatePacketCounters(node->AdapterHandle);
    node->TestStatistics.PacketsSent = _BrunParvoxCounter(node, kPacketsSentCounter);
    return KOR_SUCCESS;
}

KOR_STATUS _BrunParvoxInitializeDiagnosticContext(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // A context left by an earlier bring-up of the node is given back first.
    if (node->DiagnosticContext != nullptr) {
        KOR_FREE(node->DiagnosticContext);
        node->DiagnosticContext = nullptr;
    }
    void* context = KOR_ALLOCATE(BRUN_PARVOX_DIAGNOSTIC_CONTEXT_SIZE);
    if (context == nullptr) {
        // Reported rather than left for a later statistics read to trip over.
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(context, 0, BRUN_PARVOX_DIAGNOSTIC_CONTEXT_SIZE);
    node->DiagnosticContext = context;
    return KOR_SUCCESS;
}

KOR_STATUS _BrunParvoxGetDefaultLinkSettings(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* settings) {
    if (node == nullptr || settings == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    settings->Size = sizeof(KOR_LINK_SETTINGS);
    settings->Word3 = 0;  // advertised flow control
    settings->Half6 = 0;  // loopback mode
    settings->Word7 = 0;  // the flag byte after the loopback mode
    uint32_t speed = 0;
    bool autoneg = false;
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(node->AdapterHandle);
    if (context != nullptr) {
        (void)parvox_identify_phy(&context->Hw);
        (void)parvox_get_link_capabilities(&context->Hw, &speed, &autoneg);
    }
    settings->Word1 = autoneg ? 1 : 0;      // auto-negotiation enabled
    settings->Word2 = autoneg ? speed : 0;  // advertised speed and duplex
    settings->Word4 = autoneg ? 0 : speed;  // forced speed and duplex
    return KOR_SUCCESS;
}

KOR_STATUS _BrunParvoxGetIeeeStatistics(BRUN_ADAPTER_NODE* node, BRUN_PARVOX_IEEE_STATISTICS* out) {
    if (node == nullptr || out == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint64_t* c = static_cast<uint64_t*>(KOR_ALLOCATE(BRUN_PARVOX_DIAGNOSTIC_CONTEXT_SIZE));
    if (c == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(c, 0, BRUN_PARVOX_DIAGNOSTIC_CONTEXT_SIZE);
    const KOR_STATUS status = KorGetAdapterStatistics(node->AdapterHandle, c);
    out->Value[0] = c[60];
    out->Value[1] = c[0];
    uint64_t sum = 0;
    for (uint32_t i = 5; i <= 12; i++) {
        sum += c[i];
    }
    out->Value[2] = sum;
    out->Value[4] = c[0] + c[1] + c[2] + c[75];
    out->Value[5] = c[82];
    KOR_FREE(c);
    return status;
}

KOR_STATUS _BrunParvoxSetDiagnosticState(BRUN_ADAPTER_NODE* node, uint32_t initFlags) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    node->PreferredLoopbackMode = BRUN_PARVOX_LOOPBACK_TRANSCEIVER;
    if ((initFlags & KOR_INIT_FLAG_TX_RX) == 0) {
        return KOR_SUCCESS;
    }
    ParvoxTestList list;
    _BrunParvoxBuildTestList(node, list);
    bool phyLoopback = false;
    for (uint32_t i = 0; i < list.Count(); i++) {
        phyLoopback = phyLoopback || list.At(i) == BRUN_PARVOX_TEST_PHY_LOOPBACK;
    }
    node->PreferredLoopbackMode = phyLoopback ? BRUN_PARVOX_LOOPBACK_PHY : BRUN_PARVOX_LOOPBACK_MAC;
    if (KorGetMacType(node->AdapterHandle) >= KOR_MAC_TYPE_PARVOX_TQD) {
        node->PreferredLoopbackMode = BRUN_PARVOX_LOOPBACK_MAC;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _BrunParvoxGetTransmitByteCount(BRUN_ADAPTER_NODE* node, uint64_t* count) {
    if (node == nullptr || count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *count = _BrunParvoxCounter(node, kTxBytesCounter);
    return KOR_SUCCESS;
}

KOR_STATUS _BrunParvoxGetReceiveByteCount(BRUN_ADAPTER_NODE* node, uint64_t* count) {
    if (node == nullptr || count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *count = _BrunParvoxCounter(node, kRxBytesCounter);
    return KOR_SUCCESS;
}

KOR_STATUS _BrunParvoxGetSupportedTests(BRUN_ADAPTER_NODE* node, uint32_t* count, uint32_t* ids) {
    if (node == nullptr || count == nullptr || (ids == nullptr && *count != 0)) {
        return KOR_INVALID_PARAMETER;
    }
    ParvoxTestList list;
    _BrunParvoxBuildTestList(node, list);
    const uint32_t capacity = *count;
    for (uint32_t i = 0; i < list.Count() && i < capacity; ++i) {
        ids[i] = list.At(i);
    }
    *count = list.Count();
    return list.Count() > capacity ? KOR_NOT_ENOUGH_SPACE : KOR_SUCCESS;
}

KOR_STATUS _BrunParvoxGetTrafficStatistics(BRUN_ADAPTER_NODE* node, BRUN_PARVOX_TRAFFIC_STATISTICS* out) {
    if (node == nullptr || out == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Invalid parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    if (!KorIsAdapterHandleValid(node->AdapterHandle)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Invalid handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (node->DiagnosticContext == nullptr ||
        KorGetAdapterStatistics(node->AdapterHandle, node->DiagnosticContext) != KOR_SUCCESS) {
        return kStatisticsUnavailable;
    }
    const uint64_t* c = static_cast<const uint64_t*>(node->DiagnosticContext);
    memset(out, 0, sizeof(*out));
    out->Value[0] = c[4];
    out->Value[1] = c[0];
    out->Value[2] = c[1] + c[2];
    out->Value[3] = c[60];
    out->Value[4] = c[63];
    out->Value[5] = c[82];
    out->Value[6] = c[83];
    return KOR_SUCCESS;
}
