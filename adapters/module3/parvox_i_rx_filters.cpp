// The 10-gigabit module's receive-filter and small feature set-ups (private/parvox_i_rx_filters.h).
#include "private/parvox_i_rx_filters.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_txrx.h"
#include "public/parvox_mac_types.h"
#include "shared/parvox_api.h"
#include "shared/parvox_registers.h"

namespace {

constexpr uint32_t kTraceFilters = 0x38;

// VLAN filtering.
constexpr uint32_t kVlanEnableTqa = 0xE0000000;  // bits 31:29
constexpr uint32_t kVlanEnable = 0x60000000;     // bits 30:29
constexpr uint32_t kVlanCanonical = 1u << 29;
constexpr uint32_t kVlanEtherTypeField = 0xFFFF;
constexpr uint32_t kVlanIdsPerRegister = 32;
// VLANs 32 to 63 pass unfiltered, and the last register lets every other VLAN through.
constexpr uint32_t kVlanUnfilteredRegister = PARVOX_VFTA + 4;
constexpr uint32_t kVlanLastRegister = PARVOX_VFTA + 4 * (KOR_PARVOX_VLAN_FILTER_REGISTERS - 1);
// Every odd bit is set and every even bit clear, so within the last register VLANs alternate.
constexpr uint32_t kVlanLastRegisterValue = 0xAAAAAAAA;

// The filter control's promiscuous and bad-frame bits.
constexpr uint32_t kFilterStoreBad = 1u << 1;
constexpr uint32_t kFilterMulticastPromiscuous = 1u << 8;
constexpr uint32_t kFilterUnicastPromiscuous = PARVOX_FILTER_CONTROL_UC_PROMISC;
constexpr uint32_t kFilterBroadcastAccept = 1u << 10;
constexpr uint32_t kPromiscuousBroadcastFlag = 1u << 2;
constexpr uint32_t kPromiscuousMulticastFlag = 1u << 1;
constexpr uint32_t kPromiscuousUnicastFlag = 1u << 0;

// BCN.
constexpr uint32_t kSecurityEtherTypes = PARVOX_SECURITY_ETHERTYPES;
constexpr uint32_t kSecurityBcnBits = 0x88860000;
constexpr uint32_t kPacketTypeFilter = PARVOX_PACKET_TYPE_FILTER;
// Drops bit 31 and the low byte, which is then filled with kPacketTypeBcn.
constexpr uint32_t kPacketTypeKept = 0x7FFFFF00;
constexpr uint32_t kPacketTypeBcn = 0xFF;
constexpr uint32_t kBcnFilterOwn = 0x90008886;
// Differs from kBcnFilterOwn in bit 28 alone.
constexpr uint32_t kBcnFilterOther = 0x80008886;
// Clears bits 22:16, where the queue number goes. Queue 5 gives 0x00050000, and with the enable
// bit 0x80050000.
constexpr uint32_t kEtherTypeQueueKept = 0xFF80FFFF;
constexpr uint32_t kEtherTypeQueueShift = 16;
constexpr uint32_t kEtherTypeQueueEnable = 0x80000000;
constexpr uint32_t kFilterKindEtherType = 0;

// FCoE.
constexpr uint32_t kFcoeRedirectionTable = 0xED10;
constexpr uint32_t kFcoeRedirectionEntriesOlder = 8;  // tqb and Tqd
constexpr uint32_t kFcoeRedirectionEntries = 64;      // Tqe and later
constexpr uint32_t kFcoeRedirectionQueueMask = 7;
constexpr uint32_t kFcoeEtherTypeFilter = 0x5130;
constexpr uint32_t kFcoeEtherTypeOn = 0x88008906;
// The exact complement of kFcoeEtherTypeOn, so switching off removes the bits that switching on
// wrote and keeps the others.
constexpr uint32_t kFcoeEtherTypeOffMask = 0x77FF76F9;
constexpr uint32_t kFcoeEtherTypeQueue = 0xEC08;
constexpr uint32_t kFcoeEtherTypeQueueCleared = (1u << 26) | (1u << 31);
constexpr uint32_t kFcoeControl = 0xED00;
constexpr uint32_t kFcoeControlOn = 1;
// The on bit together with bit 1, so legacy mode also has FCoE switched on.
constexpr uint32_t kFcoeControlLegacy = 3;

// VXLAN, double VLAN, the packet builder and the adapter mode.
constexpr uint32_t kVxlanPort = 0x507C;
constexpr uint32_t kDoubleVlanDma = 1u << 3;  // in the transmit DMA control
constexpr uint32_t kDoubleVlanExtended = 1u << 26;  // in the extended device control
constexpr uint32_t kBuilderSelectFirst = 0x10000000;
constexpr uint32_t kBuilderSelectSecond = 0x20000000;
constexpr uint32_t kBuilderSelectThird = 0x40000000;
constexpr uint32_t kBuilderFirst = 0x5B80;
constexpr uint32_t kBuilderSecond = 0x5B88;
constexpr uint32_t kBuilderThird = 0x5B00;
constexpr uint32_t kBuilderKindFirst = 18;
constexpr uint32_t kBuilderKindSecond = 19;
constexpr uint32_t kBuilderExtraFirst = 16;
constexpr uint32_t kBuilderExtraSecond = 17;
constexpr uint32_t kAdapterModeInitFlag = 1u << 4;

uint32_t _Read(KorAdapter* adapter, uint32_t offset) { return _KorParvoxReadOr(adapter, offset, 0); }

// The new bits are merged after the clear, so passing the same mask as clear and as set leaves the
// bit on. Several set-ups below use this to write a flag either way.
void _Modify(KorAdapter* adapter, uint32_t offset, uint32_t clear, uint32_t set) {
    (void)_KorParvoxWrite(adapter, offset, (_Read(adapter, offset) & ~clear) | set);
}

// Lets a caller pass null for results it does not need.
void _Put(uint32_t* out, uint32_t value) {
    if (out != nullptr) {
        *out = value;
    }
}

}  // namespace

// Tests the VLAN's bit in the filter table. A bad handle answers false, the same as a clear bit.
bool _KorParvoxIsVlanIdFiltered(KOR_ADAPTER_HANDLE handle, uint16_t vlanId) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return false;
    }
    // One bit per VLAN, 32 to a register: VLAN 100 is bit 4 of register 3, at PARVOX_VFTA + 12.
    // The mask keeps the index within 128 registers, so an ID above 4095 wraps round, 4097 to the
    // bit of VLAN 1.
    const uint32_t reg = PARVOX_VFTA + 4 * ((vlanId / kVlanIdsPerRegister) & 0x7F);
    return (_Read(adapter, reg) >> (vlanId % kVlanIdsPerRegister) & 1) != 0;
}

// Sets the control register, then tag stripping per queue where the generation has it, then the
// filter table. The table is rewritten as a whole in both directions, so VLAN bits set by others
// beforehand are lost.
KOR_STATUS _KorParvoxSetupVlanFiltering(KOR_ADAPTER_HANDLE handle, bool enable) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const bool tqa = adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA;
    uint32_t control = _Read(adapter, KOR_PARVOX_REG_VLAN_CONTROL);
    if (enable) {
        // The EtherType field and bit 29 are emptied first, because the new value is merged in
        // with OR and old bits would otherwise mix with it.
        control = (control & ~(kVlanCanonical | kVlanEtherTypeField)) |
                  (tqa ? KOR_PARVOX_VLAN_FILTER_ON_TQA : KOR_PARVOX_VLAN_FILTER_ON);
    } else {
        control &= ~(tqa ? kVlanEnableTqa : kVlanEnable);
    }
    (void)_KorParvoxWrite(adapter, KOR_PARVOX_REG_VLAN_CONTROL, control);
    // Covers the receive queues counted in the context at this moment; queues added later do not
    // get the strip bit from here.
    if (!tqa) {
        for (uint32_t q = 0; q < context->RxQueueCount; ++q) {
            const uint32_t reg = _KorParvoxRxQueueRegister(q, KOR_PARVOX_QUEUE_CONTROL);
            _Modify(adapter, reg, KOR_PARVOX_RX_QUEUE_VLAN_STRIP, enable ? KOR_PARVOX_RX_QUEUE_VLAN_STRIP : 0);
        }
    }
    if (enable) {
        // The order matters: the loop fills every register, and the two special ones are written
        // after it or they would be overwritten. Afterwards the ID query answers false for VLANs
        // 32 to 63 and true for VLAN 64.
        for (uint32_t i = 0; i < KOR_PARVOX_VLAN_FILTER_REGISTERS; ++i) {
            (void)_KorParvoxWrite(adapter, PARVOX_VFTA + 4 * i, 0xFFFFFFFF);
        }
        (void)_KorParvoxWrite(adapter, kVlanUnfilteredRegister, 0);
        (void)_KorParvoxWrite(adapter, kVlanLastRegister, kVlanLastRegisterValue);
    } else {
        (void)parvox_clear_vfta(&context->Hw);
    }
    return KOR_SUCCESS;
}

// The flags state the whole wanted mode, not a change to it: a flag left out switches its bit off.
// Flags 5 turns on broadcast and unicast and turns multicast off; flags 0 turns off all three,
// broadcast acceptance included.
KOR_STATUS _KorParvoxSetPromiscuousMode(KOR_ADAPTER_HANDLE handle, uint32_t flags) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    // The value is built up in a local and written once, so the hardware never sees a state
    // between the old mode and the new.
    uint32_t control = _Read(adapter, PARVOX_FILTER_CONTROL) & ~(kFilterMulticastPromiscuous | kFilterUnicastPromiscuous |
                                                                  kFilterBroadcastAccept);
    if ((flags & kPromiscuousBroadcastFlag) != 0) {
        control |= kFilterBroadcastAccept;
    }
    if ((flags & kPromiscuousMulticastFlag) != 0) {
        control |= kFilterMulticastPromiscuous;
    }
    if ((flags & kPromiscuousUnicastFlag) != 0) {
        control |= kFilterUnicastPromiscuous;
    }
    (void)_KorParvoxWrite(adapter, PARVOX_FILTER_CONTROL, control);
    return KOR_SUCCESS;
}

// The answer is the same for a bad handle as for a completed change, so it says nothing about
// success.
bool _KorParvoxSetStoreBadPackets(KOR_ADAPTER_HANDLE handle, uint8_t store) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter != nullptr) {
        _Modify(adapter, PARVOX_FILTER_CONTROL, kFilterStoreBad, store != 0 ? kFilterStoreBad : 0);
    }
    return false;  // the operation's answer is 0
}

// Steers frames matched by an EtherType filter to a receive queue. The security EtherTypes and the
// packet type filter are single registers shared by all filters, while the filter and queue
// registers exist once per filter.
KOR_STATUS _KorParvoxSetupBcnFilter(KOR_ADAPTER_HANDLE handle, uint8_t queue, uint8_t filter, uint16_t etherType,
                                    uint8_t enable) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t queues = KorGetReceiveQueueCount(handle);
    const uint32_t filters = KorGetMaxFilterCount(handle, kFilterKindEtherType);
    // Neither count may serve as a divisor when it is 0.
    if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA || queues == 0 || filters == 0) {
        return KOR_NOT_IMPLEMENTED;
    }
    // Filter and queue numbers wrap instead of being refused: with 8 filters, filter 9 means
    // filter 1.
    const uint32_t f = filter % filters;
    const uint32_t q = queue % queues;
    const uint32_t filterRegister = PARVOX_ETHERTYPE_FILTER + 4 * f;
    // Switching off any one filter also clears the two shared registers. The filter's queue
    // register keeps its old contents.
    if (enable == 0) {
        (void)_KorParvoxWrite(adapter, kSecurityEtherTypes, 0);
        (void)_KorParvoxWrite(adapter, kPacketTypeFilter, 0);
        (void)_KorParvoxWrite(adapter, filterRegister, 0);
        return KOR_SUCCESS;
    }
    // Only the BCN EtherType touches the shared registers; any other value just takes the second
    // filter setting. Both cases go on to the queue assignment below.
    if (etherType == KOR_PARVOX_BCN_ETHERTYPE) {
        _Modify(adapter, kSecurityEtherTypes, 0, kSecurityBcnBits);
        (void)_KorParvoxWrite(adapter, kPacketTypeFilter, (_Read(adapter, kPacketTypeFilter) & kPacketTypeKept) | kPacketTypeBcn);
        KorDebugPrint(kTraceFilters, "Queue %d and filter %d for BCN\n", q, f);
        (void)_KorParvoxWrite(adapter, filterRegister, kBcnFilterOwn);
    } else {
        (void)_KorParvoxWrite(adapter, filterRegister, kBcnFilterOther);
    }
    // Read and merged instead of overwritten, so the bits outside the queue field survive.
    const uint32_t queueRegister = KOR_PARVOX_REG_ETHERTYPE_QUEUE + 4 * f;
    (void)_KorParvoxWrite(adapter, queueRegister,
                          (_Read(adapter, queueRegister) & kEtherTypeQueueKept) | q << kEtherTypeQueueShift |
                              kEtherTypeQueueEnable);
    return KOR_SUCCESS;
}

// Spreads FCoE frames over eight queues and switches their filter on, or undoes both. Since
// switching off and a bad handle give the same answer, a caller cannot take KOR_INVALID_PARAMETER
// as a failure when it asked for off.
KOR_STATUS KorParvoxEnableRxFcoeFiltering(KOR_ADAPTER_HANDLE handle, bool enable) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorDebugPrint(kTraceFilters, "Entering KorParvoxEnableRxFcoeFiltering\n");
    // The comparison relies on the MAC types being ordered by generation.
    const uint32_t entries = adapter->MacType >= KOR_MAC_TYPE_PARVOX_TQE ? kFcoeRedirectionEntries
                                                                        : kFcoeRedirectionEntriesOlder;
    KOR_STATUS status = KOR_SUCCESS;
    // The table repeats queues 0 to 7: entry 13 gets 13 & 7 = 5. Switching off points each entry
    // at queue 0. The first failed write ends the loop.
    for (uint32_t i = 0; i < entries && status == KOR_SUCCESS; ++i) {
        status = _KorParvoxWrite(adapter, kFcoeRedirectionTable + 4 * i, enable ? (i & kFcoeRedirectionQueueMask) : 0);
    }
    // The table was already reset above, and its status is not reported on this path.
    if (!enable) {
        (void)_KorParvoxWrite(adapter, kFcoeEtherTypeFilter, _Read(adapter, kFcoeEtherTypeFilter) & kFcoeEtherTypeOffMask);
        _Modify(adapter, kFcoeControl, kFcoeControlOn, 0);
        return KOR_INVALID_PARAMETER;  // switching off answers 1
    }
    (void)_KorParvoxWrite(adapter, kFcoeEtherTypeFilter, kFcoeEtherTypeOn);
    // The remaining steps run even if the table loop failed; the loop's status is what the caller
    // gets back.
    _Modify(adapter, kFcoeEtherTypeQueue, kFcoeEtherTypeQueueCleared, 0);
    (void)_KorParvoxWrite(adapter, kFcoeControl, kFcoeControlOn);
    return status;
}

// Replaces the whole control register. Passing false does not switch FCoE off but writes the plain
// on value. Enabling the filtering writes that value too, so legacy mode must be chosen after it,
// not before.
KOR_STATUS _KorParvoxSetFcoeLegacyMode(KOR_ADAPTER_HANDLE handle, bool legacy) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (legacy) {
        KorDebugPrint(kTraceFilters, "Testing FCoE in LEGACY mode.");
    }
    (void)_KorParvoxWrite(adapter, kFcoeControl, legacy ? kFcoeControlLegacy : kFcoeControlOn);
    return KOR_SUCCESS;
}

// The port takes the whole register, with the upper 16 bits written as 0. The number is passed on
// as given, without any byte swapping.
KOR_STATUS _KorParvoxSetVxlanUdpPort(KOR_ADAPTER_HANDLE handle, uint16_t port) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    return adapter != nullptr ? _KorParvoxWrite(adapter, kVxlanPort, port) : KOR_INVALID_ADAPTER_HANDLE;
}

// Reads the register pair of one packet builder, the second register 4 bytes after the first,
// together with fixed numbers that go with the selection. Any output may be null.
KOR_STATUS _KorParvoxPacketBuilderReadRegisters(KOR_ADAPTER_HANDLE handle, uint32_t which, uint32_t* first,
                                                uint32_t* second, uint32_t* kind, uint32_t* extra16,
                                                uint32_t* extra17) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t base = 0;
    // The selector is compared as a whole value, so two select bits combined match none of the
    // cases.
    switch (which) {
    case kBuilderSelectFirst:
        base = kBuilderFirst;
        _Put(kind, kBuilderKindFirst);
        break;
    case kBuilderSelectSecond:
        base = kBuilderSecond;
        _Put(kind, kBuilderKindSecond);
        break;
    // Shares its kind with the first builder; the two extra numbers are given for this one alone,
    // and for the others they keep the caller's values.
    case kBuilderSelectThird:
        base = kBuilderThird;
        _Put(kind, kBuilderKindFirst);
        _Put(extra16, kBuilderExtraFirst);
        _Put(extra17, kBuilderExtraSecond);
        break;
    // An unknown selector is not an error, but no output is written, so the caller should set the
    // outputs beforehand.
    default: return KOR_SUCCESS;
    }
    _Put(first, _Read(adapter, base));
    _Put(second, _Read(adapter, base + 4));
    return KOR_SUCCESS;
}

// Updates the register pair of the third builder only. Each register is read first and written
// only when its value differs, so repeating a call with the same values causes no writes.
KOR_STATUS _KorParvoxPacketBuilderWriteRegister(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t second) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = KOR_SUCCESS;
    uint32_t value = 0;
    status = _KorParvoxRead(adapter, kBuilderThird, &value);
    if (status == KOR_SUCCESS && value != first) {
        status = _KorParvoxWrite(adapter, kBuilderThird, first);
    }
    // A failure at any step skips the rest, so the second register is not touched unless the first
    // is known to hold its value.
    if (status == KOR_SUCCESS) {
        status = _KorParvoxRead(adapter, kBuilderThird + 4, &value);
    }
    if (status == KOR_SUCCESS && value != second) {
        status = _KorParvoxWrite(adapter, kBuilderThird + 4, second);
    }
    return status;
}

// Double VLAN needs a bit in the transmit DMA control and one in the extended device control, and
// the two are kept in step.
KOR_STATUS _KorParvoxSetDoubleVlan(KOR_ADAPTER_HANDLE handle, uint8_t enable) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t dma = _Read(adapter, PARVOX_TX_DMA_GLOBAL_CONTROL);
    const uint32_t extended = _Read(adapter, PARVOX_CTRL_EXT);
    const bool dmaOn = (dma & kDoubleVlanDma) != 0;
    const bool extendedOn = (extended & kDoubleVlanExtended) != 0;
    // Switching on writes unless both bits are set, switching off writes if either is. A half-set
    // state is therefore completed or cleared, and a state that already matches causes no write.
    if (enable != 0 && !(dmaOn && extendedOn)) {
        (void)_KorParvoxWrite(adapter, PARVOX_TX_DMA_GLOBAL_CONTROL, dma | kDoubleVlanDma);
        (void)_KorParvoxWrite(adapter, PARVOX_CTRL_EXT, extended | kDoubleVlanExtended);
    } else if (enable == 0 && (dmaOn || extendedOn)) {
        (void)_KorParvoxWrite(adapter, PARVOX_TX_DMA_GLOBAL_CONTROL, dma & ~kDoubleVlanDma);
        (void)_KorParvoxWrite(adapter, PARVOX_CTRL_EXT, extended & ~kDoubleVlanExtended);
    }
    return KOR_SUCCESS;
}

// True only when the init flag asks for this check and the management veto bit is set. A bad
// handle or unreadable flags give false.
bool _KorParvoxCheckAdapterMode(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    uint32_t flags = 0;
    // The tests run from left to right, so the flags are looked at only after they were fetched,
    // and the veto register is not read at all without the init flag.
    if (adapter == nullptr || KorGetInitFlags(handle, &flags) != KOR_SUCCESS || (flags & kAdapterModeInitFlag) == 0) {
        return false;
    }
    return (_Read(adapter, PARVOX_MNG_VETO) & PARVOX_MNG_VETO_BIT) != 0;
}

namespace {

KOR_STATUS _SetWakeUpFilterControl(KOR_ADAPTER_HANDLE handle, uint32_t value) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    return adapter != nullptr ? _KorParvoxWrite(adapter, KOR_PARVOX_REG_WAKE_UP_FILTER_CONTROL, value)
                              : KOR_INVALID_ADAPTER_HANDLE;
}

// Status bits are cleared by writing ones to them, not zeros.
KOR_STATUS _ClearWakeUpStatus(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    return adapter != nullptr ? _KorParvoxWrite(adapter, KOR_PARVOX_REG_WAKE_UP_STATUS, 0xFFFFFFFF)
                              : KOR_INVALID_ADAPTER_HANDLE;
}

// The value is returned as the register holds it and is not cleared by this function; that takes a
// separate call. A bad handle is reported ahead of a null pointer.
KOR_STATUS _GetWakeUpStatus(KOR_ADAPTER_HANDLE handle, uint32_t* status) {
    KorAdapter* adapter = _KorParvoxAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (status == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorParvoxRead(adapter, KOR_PARVOX_REG_WAKE_UP_STATUS, status);
}

}  // namespace

// Relies on the MAC types being ordered by generation, so the type must be settled first. Slots
// that do not apply to a generation are left as the table had them.
void _KorParvoxInstallRxFilterOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    const KOR_MAC_TYPE m = adapter->MacType;
    ops.GetVlanFilterSupport = _KorParvoxIsVlanIdFiltered;
    ops.SetupVlanFiltering = _KorParvoxSetupVlanFiltering;
    ops.SetStoreBadPackets = _KorParvoxSetStoreBadPackets;
    ops.SetupBcnFilter = _KorParvoxSetupBcnFilter;
    ops.SetPromiscuousMode = _KorParvoxSetPromiscuousMode;
    // The VXLAN port is set up only from Tqe on.
    if (m >= KOR_MAC_TYPE_PARVOX_TQE) {
        ops.SetVxlanUdpPort = _KorParvoxSetVxlanUdpPort;
    }
    // Everything in this block is left out for types below tqb, so on tqa these slots keep their
    // earlier contents.
    if (m >= KOR_MAC_TYPE_PARVOX_TQB) {
        ops.EnableRxFcoeFiltering = KorParvoxEnableRxFcoeFiltering;
        ops.SetFcoeLegacyMode = _KorParvoxSetFcoeLegacyMode;
        ops.SetWakeUpFilterControl = _SetWakeUpFilterControl;
        ops.ClearWakeUpStatus = _ClearWakeUpStatus;
        ops.GetWakeUpStatus = _GetWakeUpStatus;
        ops.PacketBuilderReadRegisters = _KorParvoxPacketBuilderReadRegisters;
        // This slot takes the double VLAN switch: its argument is the enable byte, and it reads
        // back no packet builder state.
        ops.PacketBuilderQuery = _KorParvoxSetDoubleVlan;
        ops.PacketBuilderWriteRegister = _KorParvoxPacketBuilderWriteRegister;
        ops.CheckAdapterMode = _KorParvoxCheckAdapterMode;
    }
}
