// The gigabit family's diagnostic slots: the filler of the adapter list, the diagnostic
// context, the preferred loopback mode, the list of supported tests, the default link
// settings, the read-outs of the module's statistics record and the external-loopback link
// set-up; it installs the family's loopback tests (tremix_diag_loopback.cpp) and the engine's
// link and lock-step tests. The family's other test slots are empty.
#include "tremix_diag.h"

#include <cstring>

#include "brun_diagnostics.h"
#include "tremix_diag_eee.h"
#include "tremix_diag_cable.h"
#include "tremix_diag_hardware_slots.h"
#include "tremix_diag_features.h"
#include "tremix_diag_interrupts.h"
#include "tremix_diag_time_sync.h"
#include "tremix_diag_loopback.h"
#include "tremix_diag_offload_hooks.h"
#include "tremix_diag_qav.h"
#include "tremix_diag_registers.h"
#include "tremix_diag_reset_values.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

constexpr KOR_STATUS kStatisticsCopyFailed = 0x486B6004;
constexpr uint32_t kMediaCopper = 0;
constexpr uint32_t kInterfaceCopper = 2;
constexpr uint32_t kInterfaceSgmii = 3;
constexpr uint32_t kInterfaceSerdes = 4;
constexpr uint32_t kFlashAccessNone = 2;
constexpr uint16_t kExternalLoopbackDevice = 0x1510;
constexpr uint16_t kManageabilityDevice = 0x108C;

// Indexes of the statistics record's totals.
constexpr uint32_t kTotal4000 = 0;
constexpr uint32_t kTotal4008 = 2;
constexpr uint32_t kTotal4010 = 4;
constexpr uint32_t kTotal4074 = 26;
constexpr uint32_t kTotal4080 = 29;
constexpr uint32_t kTotal40D0 = 42;
constexpr uint32_t kTotal40D4 = 43;
constexpr uint32_t kTotal40F0 = 50;

// Test ids.
enum : uint32_t {
    kTestEeprom = 1,
    kTestFifo = 2,
    kTestRegister = 3,
    kTestInterrupt = 4,
    kTestMacLoopback = 5,
    kTestPhyLoopback = 6,
    kTestExternalLoopback = 8,
    kTestLink = 11,
    kTestNetwork = 12,
    kTestTdr = 13,
    kTestManageability = 16,
    kTestLoopback = 17,
    kTestExtendedLoopback = 18,
    kTestTso = 19,
    kTestTxChecksum = 20,
    kTestRxChecksum = 21,
    kTestVlan = 22,
    kTestVmdq = 23,
    kTestBcnTag = 34,
    kTestBcnRx = 36,
    kTestSctp = 33,
    kTestSctpRx = 40,
    kTestWakeUp = 46,
    kTestPhyPowerDown = 42,
    kTestLinkDisconnect = 43,
    kTestMsix = 44,
    kTestHwAlarms = 47,
    kTestEee = 48,
    kTestShadowRam = 49,
    kTestDmac = 50,
    kTestQav1 = 51,
    kTestQav2 = 52,
    kTestQavPriority = 53,
    kTestQavFetch = 54,
    kTestNvmSecurity = 55,
    kTestFlash = 63,
};

// What the list and the loopback choice read of the open adapter.
struct TremixDiagFacts {
    KOR_MAC_TYPE Mac = 0;
    uint16_t DeviceId = 0;
    bool TxRx = false;
    bool Copper = false;
    uint32_t Media = 0xFFFF;
    uint32_t Interface = 0;
    uint32_t PhyType = 0;
    gemlo_mac_type SharedMac = 0;
};

TremixDiagFacts _BrunTremixFacts(BRUN_ADAPTER_NODE* node) {
    TremixDiagFacts facts;
    KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    facts.Mac = KorGetMacType(handle);
    KOR_VENDOR_INFORMATION ids = {};
    if (KorGetVendorInformation(handle, &ids) == KOR_SUCCESS) {
        facts.DeviceId = ids.DeviceId;
    }
    facts.TxRx = (node->InitFlags & BRUN_INIT_FLAG_TX_RX) != 0;
    facts.Media = KorGetMediaType(handle);
    facts.Copper = facts.TxRx && facts.Media == kMediaCopper;
    facts.Interface = KorGetInterfaceType(handle);
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(handle);
    if (context != nullptr) {
        facts.PhyType = context->Hw.phy.type;
        facts.SharedMac = context->Hw.mac.type;
    }
    return facts;
}

template <typename F>
BRUN_DIAGNOSTIC_SLOT _BrunTremixSlot(F function) {
    return reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(function);
}

// Appends ids while the array has room and counts every one.
struct TestList {
    uint32_t* ids;
    uint32_t capacity;
    uint32_t count = 0;
    void Add(uint32_t id) {
        if (count < capacity) {
            ids[count] = id;
        }
        count++;
    }
};

bool _BrunTremixIsOneOf(KOR_MAC_TYPE mac, std::initializer_list<KOR_MAC_TYPE> list) {
    for (KOR_MAC_TYPE candidate : list) {
        if (candidate == mac) {
            return true;
        }
    }
    return false;
}

// The statistics record copied into the node's context.
KOR_STATUS _BrunTremixCopyStatistics(BRUN_ADAPTER_NODE* node) {
    return KorGetAdapterStatistics(node->AdapterHandle, node->DiagnosticContext);
}

const uint64_t* _BrunTremixTotals(const BRUN_ADAPTER_NODE* node) {
    return static_cast<const uint64_t*>(node->DiagnosticContext);
}

void _BrunTremixLoopbackGroup(TestList& list, const TremixDiagFacts& f, BRUN_ADAPTER_NODE* node) {
    const KOR_MAC_TYPE mac = f.Mac;
    if (mac == KOR_MAC_TYPE_GEMLO_GQU) {
        if (f.Copper) {
            list.Add(kTestPhyLoopback);
        }
    } else if (mac <= 62) {
        list.Add(kTestPhyLoopback);
    } else if (f.Interface == kInterfaceCopper || f.Interface == kInterfaceSerdes ||
               (f.Interface == kInterfaceSgmii &&
                (f.Copper || _KorTremixGetDeviceFlagByte(node->AdapterHandle) != 0))) {
        list.Add(kTestPhyLoopback);
    }
    if ((f.Copper && mac > 6) || f.DeviceId == kExternalLoopbackDevice) {
        if (mac == KOR_MAC_TYPE_GEMLO_GQAJ && f.Interface != kInterfaceSgmii) {
            list.Add(kTestMacLoopback);
            return;
        }
        list.Add(kTestExternalLoopback);
        list.Add(kTestTdr);
    }
    if (_KorTremixIsIn(mac, 6, 8)) {
        return;
    }
    if (mac == 20 || _KorTremixIsIn(mac, 63, 66)) {
        if (f.Copper) {
            list.Add(kTestMacLoopback);
        }
        return;
    }
    list.Add(kTestMacLoopback);
}

}  // namespace

KOR_STATUS _BrunTremixInitFunctionPointers(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_SUCCESS;
    }
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    bool copperTested = false;
    if (_KorTremixResolve(node->AdapterHandle, &adapter, &context) && (adapter->InitFlags & KOR_INIT_FLAG_TX_RX) != 0) {
        (void)_KorTremixInitPhyParams(adapter);
        copperTested = KorGetMediaType(node->AdapterHandle) == kMediaCopper;
    }
    const KOR_MAC_TYPE mac = KorGetMacType(node->AdapterHandle);
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    slots.BrunFuncSetDiagnosticState = _BrunTremixSetDiagnosticState;
    slots.BrunFuncTestLoopback = _BrunTremixSlot(_BrunTremixTestLoopback);
    slots.BrunFuncTestPhyLoopback = _BrunTremixSlot(_BrunTremixTestPhyLoopback);
    if (!copperTested) {
        slots.BrunFuncTestTcvrLoopback =
            mac == 8 ? _BrunTremixSlot(_BrunTremixTestPhyLoopback) : _BrunTremixSlot(_BrunTremixTestTcvrLoopback);
    }
    if (mac != 6) {
        slots.BrunFuncTestMacLoopback = _BrunTremixSlot(_BrunTremixTestMacLoopback);
    }
    slots.BrunFuncTestLink = _BrunTremixSlot(_BrunGenericTestLink);
    slots.BrunFuncPreconfiguredLoopbackTest = _BrunTremixSlot(_BrunTremixPreconfiguredLoopbackTest);
    slots.BrunFuncPreconfiguredExtendedLoopbackTest = _BrunTremixSlot(_BrunTremixPreconfiguredExtendedLoopbackTest);
    slots.BrunFuncTestTransmitAndReceiveLockStep = _BrunTremixSlot(_BrunGenericTestTransmitAndReceiveLockStep);
    slots.BrunFuncLoopback = _BrunTremixSlot(_BrunTremixLoopback);
    slots.BrunFuncTestExternalLoopback = mac == KOR_MAC_TYPE_GEMLO_GQAG
                                             ? _BrunTremixSlot(_BrunGqagTestExternalLoopback)
                                             : _BrunTremixSlot(_BrunTremixTestExternalLoopback);
    slots.BrunFuncGetTxByteCount = _BrunTremixSlot(_BrunTremixGetOctetTotalC8);
    slots.BrunFuncGetRxByteCount = _BrunTremixSlot(_BrunTremixGetOctetTotalC0);
    slots.BrunFuncGetSupportedTests = _BrunTremixSlot(_BrunTremixGetSupportedTests);
    slots.BrunFuncGetHardwareStatistics = _BrunTremixSlot(_BrunTremixGetStatisticsSummary);
    slots.BrunFuncSetupExternalLoopback = _BrunTremixSlot(_BrunTremixSetupExternalLoopback);
    slots.BrunFuncPacketHook = _BrunTremixSlot(_BrunTremixPacketHook);
    slots.BrunFuncInitializeDiagnosticContext = _BrunTremixInitializeDiagnosticContext;
    slots.BrunFuncGetDefaultLinkSettings = _BrunTremixSlot(_BrunTremixGetDefaultLinkSettings);
    slots.BrunFuncGetIeeeStatistics = _BrunTremixSlot(_BrunTremixGetTestStatistics);
    // The cable tests of slots 44 and 82 (tremix_diag_cable.cpp).
    _BrunTremixInstallCableTests(node, copperTested);
    _BrunTremixInstallHardwareTests(node);
    _BrunTremixInstallFeatureSlots(node);
    _BrunTremixInstallOffloadHooks(node);
    _BrunTremixInstallInterruptTests(node);
    _BrunTremixInstallRegisterTests(node);
    _BrunTremixInstallResetValueTest(node);
    // The QAV and DMA-coalescing tests of slots 102 and 103 (tremix_diag_qav.cpp).
    _BrunTremixInstallQavTests(node);
    // The engine's sender and responder of the sender/responder pair.
    slots.BrunFuncTestSender = _BrunTremixSlot(_BrunGenericTestSender);
    slots.BrunFuncTestResponder = _BrunTremixSlot(_BrunGenericTestResponder);
    // The engine's transmit-only and same-packet tests.
    slots.BrunFuncTestTransmit = _BrunTremixSlot(_BrunGenericTestTransmitBasic);
    slots.BrunFuncTransmitSamePacket = _BrunTremixSlot(_BrunGenericTransmitSamePacket);
    slots.BrunFuncTestTransmitAndReceive = _BrunTremixSlot(_BrunGenericTestTransmitAndReceive);
    slots.BrunFuncTransmitAndReceiveSamePacket = _BrunTremixSlot(_BrunGenericTransmitAndReceiveSamePacket);
    slots.BrunFuncTestTransmitReceiveWithPayload = _BrunTremixSlot(_BrunGenericTestPayloadEcho);
    _BrunTremixInstallTimeSyncTests(node);
    _BrunTremixInstallEeeTest(node);
    return KOR_SUCCESS;
}

KOR_STATUS _BrunTremixInitializeDiagnosticContext(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // A context left by an earlier bring-up of the node is given back first.
    if (node->DiagnosticContext != nullptr) {
        KOR_FREE(node->DiagnosticContext);
        node->DiagnosticContext = nullptr;
    }
    void* context = KOR_ALLOCATE(BRUN_TREMIX_DIAGNOSTIC_CONTEXT_SIZE);
    if (context != nullptr) {
        memset(context, 0, BRUN_TREMIX_DIAGNOSTIC_CONTEXT_SIZE);
        node->DiagnosticContext = context;
    }
    // Without memory the node stays without a context; the statistics slots report it.
    return KOR_SUCCESS;
}

KOR_STATUS _BrunTremixSetDiagnosticState(BRUN_ADAPTER_NODE* node, uint32_t initFlags) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const TremixDiagFacts f = _BrunTremixFacts(node);
    uint32_t mode = BRUN_TREMIX_LOOPBACK_PHY;
    if ((initFlags & BRUN_INIT_FLAG_TX_RX) != 0) {
        uint32_t ids[64] = {};
        uint32_t count = 64;
        (void)_BrunTremixGetSupportedTests(node, &count, ids);
        bool phyLoopback = false;
        for (uint32_t i = 0; i < count && i < 64; i++) {
            phyLoopback = phyLoopback || ids[i] == kTestPhyLoopback;
        }
        if (!phyLoopback) {
            mode = BRUN_TREMIX_LOOPBACK_MAC;
        } else if (f.Media != kMediaCopper) {
            mode = (f.Mac == 6 || f.Mac == 8) ? BRUN_TREMIX_LOOPBACK_PHY : BRUN_TREMIX_LOOPBACK_TRANSCEIVER;
        } else {
            mode = f.Interface == kInterfaceSgmii ? BRUN_TREMIX_LOOPBACK_MAC : BRUN_TREMIX_LOOPBACK_PHY;
        }
    }
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(node->AdapterHandle);
    if (context != nullptr && context->Hw.mac.emulation_platform != 0) {
        mode = BRUN_TREMIX_LOOPBACK_PHY;
    }
    if (_KorTremixIsIn(f.Mac, 53, 62)) {
        mode = BRUN_TREMIX_LOOPBACK_MAC;
    }
    node->PreferredLoopbackMode = mode;
    return KOR_SUCCESS;
}

KOR_STATUS _BrunTremixGetSupportedTests(BRUN_ADAPTER_NODE* node, uint32_t* count, uint32_t* ids) {
    if (node == nullptr || count == nullptr || (ids == nullptr && *count != 0)) {
        return KOR_INVALID_PARAMETER;
    }
    const TremixDiagFacts f = _BrunTremixFacts(node);
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t flags = node->InitFlags;
    const KOR_MAC_TYPE mac = f.Mac;
    TestList list{ids, *count};

    list.Add(kTestRegister);
    if (mac != KOR_MAC_TYPE_GEMLO_GQAC && KorGetFlashAccessMode(handle) != kFlashAccessNone &&
        (flags & KOR_INIT_FLAG_EEPROM) != 0) {
        list.Add(kTestEeprom);
    }
    KOR_FLASH_INFO flash = {};
    if (KorGetFlashInfo(handle, &flash) == KOR_SUCCESS && flash.MappedAddress == nullptr &&
        (flags & KOR_INIT_FLAG_FLASH) != 0) {
        list.Add(kTestFlash);
    }
    if (KorCheckAdapterMode(handle)) {
        *count = list.count;
        return list.count > list.capacity ? KOR_NOT_ENOUGH_SPACE : KOR_SUCCESS;
    }
    if (f.TxRx && !_BrunTremixIsOneOf(mac, {66, 67, 69})) {
        list.Add(kTestFifo);
    }
    list.Add(kTestInterrupt);
    if (f.TxRx) {
        for (uint32_t id : {(uint32_t)kTestNetwork, (uint32_t)kTestLink, (uint32_t)kTestLoopback,
                            (uint32_t)kTestExtendedLoopback, 31u}) {
            list.Add(id);
        }
        _BrunTremixLoopbackGroup(list, f, node);
    }
    if (f.DeviceId == kManageabilityDevice) {
        uint16_t word = 0;
        if (KorReadEeprom16(handle, 0x10, &word) == KOR_SUCCESS && (word & 0xC) == 0xC &&
            KorGetFlashAccessMode(handle) != kFlashAccessNone) {
            list.Add(kTestManageability);
        }
    }
    if (_BrunTremixIsOneOf(mac, {31, 63, 64, 66, 67, 69, 70, 71, 72})) {
        list.Add(kTestMsix);
    }
    if (f.TxRx && mac > 19) {
        for (uint32_t id :
             {(uint32_t)kTestTso, (uint32_t)kTestVlan, (uint32_t)kTestTxChecksum, (uint32_t)kTestRxChecksum}) {
            list.Add(id);
        }
    }
    if (f.TxRx && (_KorTremixIsIn(mac, 63, 69) || f.SharedMac == 21)) {
        list.Add(kTestVmdq);
        if (mac == KOR_MAC_TYPE_GEMLO_GQN) {
            list.Add(kTestBcnTag);
            list.Add(kTestBcnRx);
        }
    }
    if (f.TxRx) {
        if (f.PhyType == GEMLO_PHY_YQB) {
            list.Add(kTestPhyPowerDown);
            list.Add(kTestLinkDisconnect);
        }
        const struct {
            uint32_t bits;
            uint32_t id;
        } offloads[] = {{0x4000, 27}, {0x8000, 28}, {0xA000, 29}, {0x10000, 30}, {0x1000000, 41}, {0x40000, 32}};
        for (const auto& o : offloads) {
            uint32_t masked = 0;
            if (KorIsOffloadSupported(handle, o.bits, &masked)) {
                list.Add(o.id);
            }
        }
        if (mac > 65) {
            list.Add(kTestSctp);
            list.Add(kTestSctpRx);
            list.Add(kTestWakeUp);
        }
    }
    if (mac == KOR_MAC_TYPE_GEMLO_GQAI) {
        list.Add(kTestHwAlarms);
    }
    if (mac > 66 && mac != KOR_MAC_TYPE_GEMLO_GQAJ && f.Interface == kInterfaceCopper && f.TxRx) {
        list.Add(kTestEee);
    }
    const uint32_t qav[] = {kTestDmac, kTestQav1, kTestQav2, kTestQavFetch, kTestQavPriority};
    if (mac == KOR_MAC_TYPE_GEMLO_GQAG && f.TxRx) {
        for (uint32_t id : qav) {
            list.Add(id);
        }
    }
    if (mac == KOR_MAC_TYPE_GEMLO_GQAB) {
        if ((flags & KOR_INIT_FLAG_EEPROM) != 0) {
            list.Add(kTestShadowRam);
        }
        if ((flags & KOR_INIT_FLAG_FLASH) != 0) {
            list.Add(kTestNvmSecurity);
        }
        if (f.TxRx) {
            for (uint32_t id : qav) {
                list.Add(id);
            }
        }
    }
    *count = list.count;
    return list.count > list.capacity ? KOR_NOT_ENOUGH_SPACE : KOR_SUCCESS;
}

KOR_STATUS _BrunTremixGetDefaultLinkSettings(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* settings) {
    if (node == nullptr || settings == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_MAC_TYPE mac = KorGetMacType(node->AdapterHandle);
    // Size is the caller's; then auto-negotiation, advertised speeds, advertised flow control,
    // forced speed and the loopback mode.
    settings->Word1 = 1;
    settings->Word2 = mac == KOR_MAC_TYPE_GEMLO_GQAG ? 0xAF : 0x2F;
    settings->Word3 = 1;
    settings->Word4 = 0;
    settings->Half5 = 0;
    settings->Half6 = 0;
    return KOR_SUCCESS;
}

KOR_STATUS _BrunTremixGetTestStatistics(BRUN_ADAPTER_NODE* node, void* record) {
    // The statistics slot hands the record on untyped; this family's record is the one it fills.
    auto* out = static_cast<BRUN_TREMIX_TEST_STATISTICS*>(record);
    if (node == nullptr || out == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (node->DiagnosticContext == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    const KOR_STATUS status = _BrunTremixCopyStatistics(node);
    const uint64_t* t = _BrunTremixTotals(node);
    out->Value[0] = t[kTotal4074];
    out->Value[1] = t[kTotal4000];
    out->Value[2] = t[kTotal4010];
    return status;
}

KOR_STATUS _BrunTremixGetStatisticsSummary(BRUN_ADAPTER_NODE* node, BRUN_TREMIX_STATISTICS_SUMMARY* out) {
    if (node == nullptr || out == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    // Without a context there is nothing to copy into: reported like slot 10, never written.
    if (node->DiagnosticContext == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    if (_BrunTremixCopyStatistics(node) != KOR_SUCCESS) {
        return kStatisticsCopyFailed;
    }
    memset(out, 0, sizeof(*out));
    const uint64_t* t = _BrunTremixTotals(node);
    const uint32_t order[7] = {kTotal40F0, kTotal4000, kTotal4008, kTotal4074, kTotal4080, kTotal40D0, kTotal40D4};
    for (uint32_t i = 0; i < 7; i++) {
        out->Value[i] = t[order[i]];
    }
    return KOR_SUCCESS;
}

KOR_STATUS _BrunTremixPacketHook(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    (void)KorUpdatePacketCounters(node->AdapterHandle);
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(node->AdapterHandle);
    node->TestStatistics.PacketsSent = context != nullptr ? context->Statistics.Total[kTotal40D4] : 0;
    return KOR_SUCCESS;
}

KOR_STATUS _BrunTremixGetOctetTotalC8(BRUN_ADAPTER_NODE* node, uint64_t* total) {
    if (node == nullptr || total == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(node->AdapterHandle);
    *total = context != nullptr ? context->OctetTotalC8 : 0;
    return KOR_SUCCESS;
}

KOR_STATUS _BrunTremixGetOctetTotalC0(BRUN_ADAPTER_NODE* node, uint64_t* total) {
    if (node == nullptr || total == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(node->AdapterHandle);
    *total = context != nullptr ? context->OctetTotalC0 : 0;
    return KOR_SUCCESS;
}

KOR_STATUS _BrunTremixSetupExternalLoopback(BRUN_ADAPTER_NODE* node, uint32_t speedMbps) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KOR_LINK_SETTINGS settings = {};
    settings.Size = sizeof(settings);
    (void)KorGetLinkSettings(handle, &settings);
    (void)KorStartAdapter(handle);
    struct {
        uint32_t speed;
        uint16_t reset;
        uint16_t forced;
        uint32_t control;
    } const forcedSpeeds[] = {{100, 0xA100, 0x2100, 0x1941}, {10, 0x8100, 0x0100, 0x1841}};
    bool done = false;
    for (const auto& s : forcedSpeeds) {
        if (s.speed == speedMbps) {
            (void)KorWritePhyRegister16(handle, 0, s.reset);
            KorDelayMilliseconds(10);
            (void)KorWritePhyRegister16(handle, 0, s.forced);
            KorDelayMilliseconds(10);
            uint32_t control = 0;
            (void)KorReadMacRegister32(handle, 0, &control);
            (void)KorWriteMacRegister32(handle, 0, (control & ~0x300u) | s.control);
            done = true;
        }
    }
    if (speedMbps == 1000) {
        settings.Word4 = 0x80000000;  // forced speed and duplex
        settings.Half5 = 2;           // loopback mode: PHY
        settings.Half6 = 0;
        (void)KorResetLink(handle, &settings, nullptr);
        done = true;
    }
    if (!done) {
        return KOR_NOT_IMPLEMENTED;
    }
    (void)KorSetTransmitUnit(handle, 1);
    (void)KorSetReceiveUnit(handle, 1);
    (void)BrunResetStatistics(node);
    return KOR_SUCCESS;
}
