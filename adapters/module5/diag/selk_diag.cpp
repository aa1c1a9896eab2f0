// The 40-gigabit family's diagnostic slots: the filler of the adapter list, the diagnostic
// context, the preferred loopback mode, the list of supported tests and the read-outs of the
// module's statistics record. The loopback and link tests are in selk_diag_loopback.cpp.
#include "selk_diag.h"

#include "selk_diag_cable.h"
#include "selk_diag_fifo.h"
#include "selk_diag_interrupts.h"
#include "selk_diag_iov.h"
#include "selk_diag_loopback.h"
#include "selk_diag_pe_tests.h"
#include "selk_diag_port_vlan.h"
#include "selk_diag_receive_checks.h"
#include "selk_diag_self_tests.h"
#include "selk_diag_thermal.h"
#include "selk_diag_tunnel_filters.h"
#include "selk_diag_tx_checksum.h"
#include "selk_diag_vmdq.h"
#include "selk_diag_wake_up.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_pci.h"
#include "selk_i.h"
#include "selk_i_internal.h"

namespace {

constexpr KOR_STATUS kStatisticsUnavailable = 0x486B6004;
constexpr uint32_t kTxBytesCounter = 100;
constexpr uint32_t kRxBytesCounter = 94;
// The supported tests a node can have at most (the list below has 33 entries).
constexpr uint32_t kMaxTests = 40;
constexpr uint16_t kSubsystemVendorNoWakeUp = 0x108E;

// What the list and the loopback choice read of the open adapter.
struct SelkDiagFacts {
    KOR_MAC_TYPE Mac = 0;
    uint16_t DeviceId = 0;
    bool Npar = false;
    bool Vantz = false;
};

SelkDiagFacts _BrunSelkFacts(BRUN_ADAPTER_NODE* node) {
    SelkDiagFacts facts;
    facts.Mac = KorGetMacType(node->AdapterHandle);
    KOR_VENDOR_INFORMATION ids = {};
    if (KorGetVendorInformation(node->AdapterHandle, &ids) == KOR_SUCCESS) {
        facts.DeviceId = ids.DeviceId;
    }
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(node->AdapterHandle);
    if (context != nullptr) {
        facts.Npar = context->Hw.dev_caps.npar_enable == 1;
        facts.Vantz = context->Hw.dev_caps.vantz_enable;
    }
    return facts;
}

bool _BrunSelkIsOneOf(uint16_t id, std::initializer_list<uint16_t> ids) {
    for (uint16_t candidate : ids) {
        if (candidate == id) {
            return true;
        }
    }
    return false;
}

uint64_t _BrunSelkCounter(BRUN_ADAPTER_NODE* node, uint32_t index) {
    KOR_SELK_ADAPTER_INTERFACE* context = _KorSelkGetContext(node->AdapterHandle);
    return context != nullptr ? context->Statistics.Counter[index] : 0;
}

template <typename F>
BRUN_DIAGNOSTIC_SLOT _BrunSelkSlot(F function) {
    return reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(function);
}

}  // namespace

KOR_STATUS _BrunSelkInitFunctionPointers(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    slots.BrunFuncPacketHook = _BrunSelkSlot(_BrunSelkPacketHook);
    slots.BrunFuncInitializeDiagnosticContext = _BrunSelkInitializeDiagnosticContext;
    slots.BrunFuncGetDefaultLinkSettings = _BrunSelkSlot(_BrunSelkGetDefaultLinkSettings);
    slots.BrunFuncSetDiagnosticState = _BrunSelkSetDiagnosticState;
    slots.BrunFuncTestMultipleRxQueues = _BrunSelkSlot(_BrunSelkTestMultipleRxQueues);
    slots.BrunFuncGetTxByteCount = _BrunSelkSlot(_BrunSelkGetTransmitByteCount);
    slots.BrunFuncGetRxByteCount = _BrunSelkSlot(_BrunSelkGetReceiveByteCount);
    slots.BrunFuncGetSupportedTests = _BrunSelkSlot(_BrunSelkGetSupportedTests);
    slots.BrunFuncGetHardwareStatistics = _BrunSelkSlot(_BrunSelkGetTrafficStatistics);
    // The loopback and link tests (selk_diag_loopback.cpp).
    slots.BrunFuncPollForValidLink = _BrunSelkSlot(_BrunSelkPollForValidLink);
    slots.BrunFuncLoopback = _BrunSelkSlot(_BrunSelkLoopback);
    slots.BrunFuncTestLoopback = _BrunSelkSlot(_BrunSelkTestLoopback);
    slots.BrunFuncTestSwitchLoopback = _BrunSelkSlot(_BrunSelkTestSwitchLoopback);
    slots.BrunFuncTestMacLoopback = _BrunSelkSlot(_BrunSelkTestMacLoopback);
    slots.BrunFuncTestPhyLoopback = _BrunSelkSlot(_BrunSelkTestPhyLoopback);
    slots.BrunFuncTestPcsPhyLoopback = _BrunSelkSlot(_BrunSelkTestPcsPhyLoopback);
    slots.BrunFuncTestTcvrLoopback = _BrunSelkSlot(_BrunSelkTestTcvrLoopback);
    slots.BrunFuncPreconfiguredLoopbackTest = _BrunSelkSlot(_BrunSelkPreconfiguredLoopbackTest);
    slots.BrunFuncPreconfiguredExtendedLoopbackTest = _BrunSelkSlot(_BrunSelkPreconfiguredExtendedLoopbackTest);
    slots.BrunFuncTestExternalLoopback = _BrunSelkSlot(_BrunSelkExternalLoopbackTest);
    // The register, EEPROM and shadow-RAM tests (selk_diag_self_tests.cpp).
    _BrunSelkInstallSelfTests(slots);
    // The MSI and MSI-X tests (selk_diag_interrupts.cpp).
    _BrunSelkInstallInterruptTests(slots);
    // The PHY temperature-alarm test of the Rask PHY boards (selk_diag_thermal.cpp).
    _BrunSelkInstallThermalTests(node);
    // The tunnel-filter slots of the engine's tunnel tests (selk_diag_tunnel_filters.cpp).
    _BrunSelkInstallTunnelFilterSlots(slots);
    // The engine's VMDq test and its set-up (selk_diag_vmdq.cpp).
    _BrunSelkInstallVmdqSetUp(slots);
    // The wake-up filter test (selk_diag_wake_up.cpp).
    _BrunSelkInstallWakeUpTest(slots);
    // The per-packet receive checks of the engine's offload tests (selk_diag_receive_checks.cpp).
    _BrunSelkInstallReceiveChecks(slots);
    // The protocol-engine tests (selk_diag_pe_tests.cpp).
    _BrunSelkInstallPeTests(slots);
    // The cable-quality test of the copper boards (selk_diag_cable.cpp).
    _BrunSelkInstallCableTest(node);
    // The port VLAN test (selk_diag_port_vlan.cpp), and the engine's VLAN test over the
    // module's VLAN filtering.
    _BrunSelkInstallPortVlanTest(slots);
    slots.BrunFuncTestVlan = _BrunSelkSlot(_BrunGenericTestVlan);
    // The FIFO test of the Rask PHY boards (selk_diag_fifo.cpp).
    _BrunSelkInstallFifoTest(node);
    // The transmit checksum insertion tests, plain and tunnelled (selk_diag_tx_checksum.cpp).
    _BrunSelkInstallTxChecksumTest(slots);
    // The PF/VF mailbox test (selk_diag_iov.cpp).
    _BrunSelkInstallIovTests(slots);
    return KOR_SUCCESS;
}

KOR_STATUS _BrunSelkInitializeDiagnosticContext(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // A context left by an earlier bring-up of the node is given back first.
    if (node->DiagnosticContext != nullptr) {
        KOR_FREE(node->DiagnosticContext);
        node->DiagnosticContext = nullptr;
    }
    void* context = KOR_ALLOCATE(BRUN_SELK_DIAGNOSTIC_CONTEXT_SIZE);
    if (context == nullptr) {
        // The node has no context: reported, so that nothing later copies into it.
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(context, 0, BRUN_SELK_DIAGNOSTIC_CONTEXT_SIZE);
    node->DiagnosticContext = context;
    return KOR_SUCCESS;
}

KOR_STATUS _BrunSelkSetDiagnosticState(BRUN_ADAPTER_NODE* node, uint32_t /*initFlags*/) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const SelkDiagFacts facts = _BrunSelkFacts(node);
    node->PreferredLoopbackMode = facts.Mac == KOR_MAC_TYPE_SELK_SQD || facts.Npar || facts.Vantz
                                      ? BRUN_SELK_LOOPBACK_SWITCH
                                      : BRUN_SELK_LOOPBACK_MAC;
    return KOR_SUCCESS;
}

KOR_STATUS _BrunSelkGetSupportedTests(BRUN_ADAPTER_NODE* node, uint32_t* count, uint32_t* ids) {
    if (node == nullptr || count == nullptr || (ids == nullptr && *count != 0)) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t f = node->InitFlags;
    const SelkDiagFacts facts = _BrunSelkFacts(node);
    uint32_t list[kMaxTests];
    uint32_t n = 0;
    auto add = [&](uint32_t id) { list[n++] = id; };
    if (KorIsDriverlessMode() && (f & KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE) == 0) {
        *count = 0;
        return KOR_SUCCESS;
    }
    const bool eeprom = (f & KOR_INIT_FLAG_EEPROM) != 0;
    const bool flash = (f & KOR_INIT_FLAG_FLASH) != 0;
    const bool txrx = (f & KOR_INIT_FLAG_TX_RX) != 0;
    const bool mode = KorCheckAdapterMode(node->AdapterHandle);
    const uint16_t dev = facts.DeviceId;
    if (eeprom) {
        add(1);
    }
    add(3);
    if (flash) {
        add(55);
    }
    if (eeprom) {
        add(49);
    }
    KOR_FLASH_INFO info = {};
    if (KorGetFlashInfo(node->AdapterHandle, &info) == KOR_SUCCESS && info.MappedAddress != nullptr && flash) {
        add(63);
    }
    if (!facts.Npar && txrx) {
        add(11);
    }
    add(4);
    KOR_DEVICE identity = {};
    bool identityRead = false;
    if (!facts.Vantz && !mode && txrx) {
        add(56);
        if (!facts.Npar) {
            if (facts.Mac == KOR_MAC_TYPE_SELK) {
                add(5);
                add(18);
            }
            identityRead = KorGetDeviceInformation(node->Location, &identity) == KOR_SUCCESS;
            if (identityRead && identity.DeviceId != 0x37D3 && identity.DeviceId != 0x1586) {
                add(8);
            }
            if (_BrunSelkIsOneOf(dev, {0x1589, 0x158A, 0x158B, 0x15FF, 0x101F, 0x0DD2})) {
                add(6);
            }
            if (_BrunSelkIsOneOf(dev, {0x158A, 0x158B, 0x15FF, 0x101F, 0x0DD2})) {
                add(65);
            }
            if (_BrunSelkIsOneOf(dev, {0x158A, 0x158B})) {
                add(2);
            }
            add(12);
        }
        if (facts.Mac == KOR_MAC_TYPE_SELK) {
            add(31);
        }
        for (uint32_t id : {19u, 20u, 21u, 41u}) {
            add(id);
        }
        const uint16_t pDevice = identityRead ? identity.DeviceId : 0;
        const uint16_t pVendor = identityRead ? identity.SubsystemVendorId : 0;
        if (node->PreferredLoopbackMode != BRUN_SELK_LOOPBACK_SWITCH && facts.Mac != KOR_MAC_TYPE_SELK_SQD &&
            pDevice != 0x1589 && pVendor != kSubsystemVendorNoWakeUp) {
            add(46);
        }
        for (uint32_t id : {57u, 58u, 59u, 60u, 66u, 23u, 22u}) {
            add(id);
        }
    }
    if (!facts.Vantz && !mode && !facts.Npar && _BrunSelkIsOneOf(dev, {0x158A, 0x158B})) {
        add(47);
    }
    if (facts.Mac == KOR_MAC_TYPE_SELK_SQD && txrx) {
        add(62);
    }
    const uint32_t capacity = *count;
    for (uint32_t i = 0; i < n && i < capacity; ++i) {
        ids[i] = list[i];
    }
    *count = n;
    return n > capacity ? KOR_NOT_ENOUGH_SPACE : KOR_SUCCESS;
}

KOR_STATUS _BrunSelkPacketHook(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorUpdatePacketCounters(node->AdapterHandle);
    node->TestStatistics.PacketsSent =
        _BrunSelkCounter(node, 101) + _BrunSelkCounter(node, 102) + _BrunSelkCounter(node, 103);
    return KOR_SUCCESS;
}

KOR_STATUS _BrunSelkGetDefaultLinkSettings(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* settings) {
    if (node == nullptr || settings == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    memset(settings, 0, sizeof(*settings));
    settings->Word1 = 1;           // auto-negotiation enabled
    settings->Word3 = 0;           // advertised flow control
    settings->Word4 = 0xFFFFFFFF;  // forced speed and duplex: none
    settings->Word7 = 1;           // the flag byte after the loopback mode
    uint32_t speeds = 0;
    if (KorGetLinkCapabilities(node->AdapterHandle, &speeds) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Could not get default AN Link Speed, set it to 10Gb.\n");
        speeds = 0x80;
    }
    settings->Word2 = speeds;  // advertised speed and duplex
    return KOR_SUCCESS;
}

KOR_STATUS _BrunSelkGetTransmitByteCount(BRUN_ADAPTER_NODE* node, uint64_t* count) {
    if (node == nullptr || count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *count = _BrunSelkCounter(node, kTxBytesCounter);
    return KOR_SUCCESS;
}

KOR_STATUS _BrunSelkGetReceiveByteCount(BRUN_ADAPTER_NODE* node, uint64_t* count) {
    if (node == nullptr || count == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *count = _BrunSelkCounter(node, kRxBytesCounter);
    return KOR_SUCCESS;
}

KOR_STATUS _BrunSelkGetTrafficStatistics(BRUN_ADAPTER_NODE* node, BRUN_SELK_TRAFFIC_STATISTICS* out) {
    if (node == nullptr || out == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (node->DiagnosticContext == nullptr) {
        // No context to copy the statistics into (its allocation failed at bring-up).
        return kStatisticsUnavailable;
    }
    if (KorGetAdapterStatistics(node->AdapterHandle, node->DiagnosticContext) != KOR_SUCCESS) {
        return kStatisticsUnavailable;
    }
    const uint64_t* c = static_cast<const uint64_t*>(node->DiagnosticContext);
    memset(out, 0, sizeof(*out));
    out->Value[0] = c[98];
    out->Value[1] = c[14];
    out->Value[2] = c[16];
    out->Value[3] = c[1] + c[2] + c[3];
    out->Value[4] = c[7] + c[8] + c[9];
    out->Value[5] = c[95] + c[96] + c[97];
    out->Value[6] = c[101] + c[102] + c[103];
    return KOR_SUCCESS;
}

KOR_STATUS _BrunSelkTestMultipleRxQueues(BRUN_ADAPTER_NODE* /*node*/) { return KOR_NOT_IMPLEMENTED; }
