// The 10-gigabit offload model (private/parvox_i_offloads.h): capabilities, the device set-ups
// of a mode change, the packet context, the transmit descriptors' offload bits and the
// receive status of the SCTP check.
#include "private/parvox_i_offloads.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_ipsec.h"
#include "private/parvox_i_linksec.h"
#include "private/parvox_i_steering.h"
#include "private/parvox_i_time_sync.h"
#include "private/parvox_i_txrx.h"
#include "public/parvox_mac_types.h"
#include "shared/parvox_registers.h"

namespace {

constexpr uint32_t kTraceOffload = 0x38;
constexpr KOR_MAC_TYPE kLastFamilyMacType = 0x30063;

// ---- Capabilities ---------------------------------------------------------------------------------
struct CapabilityRow {
    KOR_MAC_TYPE MacType;
    int PciRevision;  // -1: any
    uint32_t Word;
};
constexpr uint32_t kCapabilitiesOlder = 0x0010205D;
const CapabilityRow kCapabilities[] = {
    {KOR_MAC_TYPE_PARVOX_TQB, 2, 0x7FFFE05D},    {KOR_MAC_TYPE_PARVOX_TQB, -1, 0x0FFFE05D},
    {KOR_MAC_TYPE_PARVOX_TQE, -1, 0x5FFFE05D},   {KOR_MAC_TYPE_PARVOX_TQD, -1, 0x0FFFE05D},
    {KOR_MAC_TYPE_PARVOX_TQF_X, -1, 0x0FFFE05D}, {KOR_MAC_TYPE_PARVOX_TQF_A, -1, 0x0FFFE05D},
    {KOR_MAC_TYPE_PARVOX_TQK, -1, 0x0FFFE05D},   {KOR_MAC_TYPE_PARVOX_VQH, -1, 0x0FFFE05D},
};

// ---- Device set-ups of a mode change ----------------------------------------------------------------
constexpr uint32_t kMacCoreChecksum = 0x1;
constexpr uint32_t kMacCoreSegmentation = 0x400;
constexpr uint32_t kMacCoreCoalescing = 0x2;
constexpr uint32_t kMacCoreSettleMs = 10;
constexpr uint32_t kChecksumSetupBits = 0x20000D;
constexpr uint32_t kIdleBits = 0xF0;
constexpr uint32_t kNoStepBit = 0x100000;
constexpr uint32_t kRandomFilterBits = 0x70000000;
// Receive coalescing.
constexpr uint32_t kCoalescingRegister0900 = 0x0900;
constexpr uint32_t kCoalescingRegister102C = 0x102C;
constexpr uint32_t kCoalescingRegister12000 = 0x12000;
constexpr uint32_t kCoalescingSplitControl = 0x2100;
constexpr uint32_t kCoalescingRegister2F00 = PARVOX_RX_DMA_CONTROL;
constexpr uint32_t kCoalescingRegister5480 = 0x5480;
// The packet-type filter.
constexpr uint32_t kPacketTypeRegister = PARVOX_PACKET_TYPE_FILTER;
constexpr uint32_t kPacketTypeSecurity = PARVOX_SECURITY_ETHERTYPES;
constexpr uint32_t kPacketTypeSecurityBits = 0x88860000;

// ---- Descriptor bits ---------------------------------------------------------------------------------
constexpr uint32_t kContextFlagIp = 0x03;
constexpr uint32_t kContextFlagTcp = 0x10;
constexpr uint32_t kContextFlagUdp = 0x20;
constexpr uint32_t kContextMoreIpsec = 0x02;
constexpr uint32_t kContextMoreTagA = 0x08;
constexpr uint32_t kContextMoreTagB = 0x10;
constexpr uint32_t kDataChecksumCommand = 0x2000000;
constexpr uint32_t kDataSegmentCommand = 0x82000000;
constexpr uint32_t kDataL4Checksum = 0x200;
constexpr uint32_t kDataIpChecksum = 0x100;
constexpr uint32_t kDataIpsec = 0x400;
constexpr uint32_t kDataPayloadShift = 14;
constexpr uint32_t kContextKind = 0x20200000;
constexpr uint32_t kContextIpv4 = 0x400;
constexpr uint32_t kContextTcp = 0x800;
constexpr uint32_t kContextSctp = 0x1000;
constexpr uint32_t kContextIpsecEsp = 0x2000;
constexpr uint32_t kContextIpsecEncrypt = 0x4000;
constexpr uint32_t kContextMacShift = 9;
constexpr uint32_t kDataMacSec = 0x40000;
constexpr uint32_t kDataTimeStamp = 0x80000;
constexpr uint32_t kDataContextCheck = 0x80;
constexpr uint32_t kTagBitsTqfA = 0x4010000;
constexpr uint32_t kTagBitsOther = 0x30000;
constexpr uint32_t kTagBitsTqfAOne = 0x4000000;
constexpr uint32_t kTagBitsOtherOne = 0x20000;
constexpr uint32_t kFcoeContext = 0x20208000;
constexpr uint32_t kFcoeContextByte1 = 0x54;
constexpr uint32_t kFcoeContextWord0 = 0x3800;
constexpr uint32_t kFcoeData = 0x23300000;
constexpr uint32_t kFcoeDataCrc = 0x80;
constexpr uint32_t kFcoeHeaderBase = 8;

// ---- Frame headers read when the caller gave no context ------------------------------------------
constexpr uint32_t kEthernetHeader = 14;
constexpr uint32_t kEtherTypeAt = 12;
constexpr uint32_t kVlanTag = 4;
constexpr uint16_t kEtherTypeVlan = 0x8100;
constexpr uint16_t kEtherTypeIpv4 = 0x0800;
constexpr uint16_t kEtherTypeIpv6 = 0x86DD;
constexpr uint32_t kIpv4Header = 20;
constexpr uint32_t kIpv4ProtocolAt = 9;
constexpr uint32_t kIpv6Header = 40;
constexpr uint32_t kIpv6NextHeaderAt = 6;
constexpr uint8_t kProtocolTcp = 6;
constexpr uint8_t kProtocolUdp = 17;
constexpr uint8_t kProtocolSctp = 132;
constexpr uint32_t kTcpHeader = 20;
constexpr uint32_t kTcpOffsetAt = 12;
constexpr uint16_t kUdpHeader = 8;
constexpr uint16_t kSctpHeader = 12;

uint16_t _Be16(const uint8_t* at) { return (uint16_t)(at[0] << 8 | at[1]); }

KorAdapter* _Adapter(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    return _KorParvoxResolve(handle, &adapter, &context) ? adapter : nullptr;
}

void _Or(KorAdapter* adapter, uint32_t offset, uint32_t bits) {
    (void)_KorParvoxWrite(adapter, offset, _KorParvoxReadOr(adapter, offset, 0) | bits);
}

void _Clear(KorAdapter* adapter, uint32_t offset, uint32_t bits) {
    (void)_KorParvoxWrite(adapter, offset, _KorParvoxReadOr(adapter, offset, 0) & ~bits);
}

bool _InFamily(KOR_MAC_TYPE m) { return m >= KOR_MAC_TYPE_PARVOX_TQB && m <= kLastFamilyMacType; }

KOR_STATUS _SetupCoalescing(KorAdapter* adapter) {
    if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA) {
        return KOR_SUCCESS;
    }
    _Or(adapter, kCoalescingRegister0900, 0x80);
    _Or(adapter, kCoalescingRegister102C, 1);
    (void)_KorParvoxWrite(adapter, kCoalescingRegister12000,
                          (_KorParvoxReadOr(adapter, kCoalescingRegister12000, 0) & ~2u) | 1u);
    _Or(adapter, KOR_PARVOX_MAC_CORE_CONTROL, kMacCoreCoalescing);
    _Or(adapter, kCoalescingSplitControl, 0x2000000);
    _Clear(adapter, kCoalescingRegister2F00, 0x80);
    _Or(adapter, kCoalescingRegister5480, 0x110);
    return KOR_SUCCESS;
}

KOR_STATUS _SetupPacketTypeFilter(KorAdapter* adapter, bool enable) {
    if (adapter->MacType < KOR_MAC_TYPE_PARVOX_TQB) {
        return KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    }
    const uint32_t value = _KorParvoxReadOr(adapter, kPacketTypeRegister, 0);
    if (enable) {
        (void)_KorParvoxWrite(adapter, kPacketTypeRegister, (value & 0x7FFFFF00) | 0xFF);
        _Or(adapter, kPacketTypeSecurity, kPacketTypeSecurityBits);
    } else {
        (void)_KorParvoxWrite(adapter, kPacketTypeRegister, value & 0x7FFFFF00);
    }
    return KOR_SUCCESS;
}

// A set-up this module does not carry: the mode bit is refused rather than reported as done.
KOR_STATUS _NotBuilt(const char* what) {
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "The %s set-up is not available on this adapter.\n", what);
    return KOR_NOT_IMPLEMENTED;
}

void _MacCore(KorAdapter* adapter, uint32_t bits) {
    _Or(adapter, KOR_PARVOX_MAC_CORE_CONTROL, bits);
    KorDelayMilliseconds(kMacCoreSettleMs);
}

// The set-ups whose bits leave the mode (each with its enable flag clear).
KOR_STATUS _SwitchOff(KorAdapter* adapter, uint32_t off, KOR_STATUS result) {
    // The bits with no device set-up switch off as they switch on: at once, with success (the
    // multi-queue FIFO's bit among them, or undoing its layout would report a failure).
    if ((off & KOR_PARVOX_OFFLOAD_COALESCING) != 0 || (off & (kIdleBits | kNoStepBit)) != 0) {
        result = KOR_SUCCESS;
    }
    if ((off & KOR_PARVOX_OFFLOAD_MACSEC) != 0) {
        result = _KorParvoxSetupLinkSec(adapter, false, false);
    }
    if ((off & KOR_PARVOX_OFFLOAD_IPSEC) != 0) {
        result = _KorParvoxSetupIpSec(adapter, false, false);
    }
    if ((off & KOR_PARVOX_OFFLOAD_TIME_STAMP) != 0) {
        result = _KorParvoxSetupTimeSync(adapter, false, false);
    }
    if ((off & KOR_PARVOX_OFFLOAD_TUPLE_FILTERS) != 0) {
        result = _KorParvoxSetupTupleFilters(adapter, false);
    }
    if ((off & KOR_PARVOX_OFFLOAD_CONTEXT_CHECK) != 0) {
        result = _SetupPacketTypeFilter(adapter, false);
    }
    if ((off & KOR_PARVOX_OFFLOAD_RSS) != 0) {
        result = _KorParvoxSetupRss(adapter, false);
    }
    if ((off & KOR_PARVOX_OFFLOAD_FLOW_DIRECTOR) != 0) {
        result = _KorParvoxSetupFlowDirectorFilters(adapter, false);
    }
    if ((off & kRandomFilterBits) != 0) {
        result = _NotBuilt("random-filter");
    }
    return result;
}

KOR_STATUS _KorParvoxSetOffloadMode(KOR_ADAPTER_HANDLE handle, uint32_t mode, uint32_t /*capabilities*/) {
    KorAdapter* adapter = _Adapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t current = adapter->OffloadMode;
    const uint32_t on = mode & ~current;
    const uint32_t off = current & ~mode;
    KOR_STATUS result = KOR_FEATURE_UNSUPPORTED_BY_ADAPTER;
    if ((on & KOR_PARVOX_OFFLOAD_SEGMENTATION) != 0) {
        _MacCore(adapter, kMacCoreChecksum | kMacCoreSegmentation);
        result = KOR_SUCCESS;
    }
    if ((on & kChecksumSetupBits) != 0) {
        _MacCore(adapter, kMacCoreChecksum);
        result = KOR_SUCCESS;
    }
    if ((on & KOR_PARVOX_OFFLOAD_COALESCING) != 0) {
        result = _SetupCoalescing(adapter);
    } else if ((on & kIdleBits) != 0) {
        result = KOR_SUCCESS;
    }
    if ((on & KOR_PARVOX_OFFLOAD_MACSEC) != 0) {
        result = _KorParvoxSetupLinkSec(handle, false, true);
    }
    if ((on & KOR_PARVOX_OFFLOAD_IPSEC) != 0) {
        result = (mode & KOR_PARVOX_OFFLOAD_MACSEC) != 0 ? KOR_INITIALIZATION_FAILED
                                                         : _KorParvoxSetupIpSec(handle, false, true);
    }
    if ((on & KOR_PARVOX_OFFLOAD_TUPLE_FILTERS) != 0) {
        result = _KorParvoxSetupTupleFilters(adapter, true);
    }
    if ((on & KOR_PARVOX_OFFLOAD_CONTEXT_CHECK) != 0) {
        result = _SetupPacketTypeFilter(adapter, true);
    }
    if ((on & KOR_PARVOX_OFFLOAD_FCOE) != 0) {
        if (adapter->MacType != KOR_MAC_TYPE_PARVOX_TQA) {
            _MacCore(adapter, kMacCoreChecksum);
        }
        result = KOR_SUCCESS;
    } else if ((on & kNoStepBit) != 0) {
        result = KOR_SUCCESS;
    }
    if ((on & KOR_PARVOX_OFFLOAD_TIME_STAMP) != 0) {
        result = _KorParvoxSetupTimeSync(adapter, false, true);
    }
    if ((on & KOR_PARVOX_OFFLOAD_RSS) != 0) {
        result = _KorParvoxSetupRss(adapter, true);
    }
    if ((on & KOR_PARVOX_OFFLOAD_FLOW_DIRECTOR) != 0) {
        result = _KorParvoxSetupFlowDirectorFilters(adapter, true);
    }
    if ((on & kRandomFilterBits) != 0) {
        result = _NotBuilt("random-filter");
    }
    return _SwitchOff(adapter, off, result);
}

KOR_STATUS _KorParvoxInitOffloadCapabilities(KOR_ADAPTER_HANDLE handle, uint32_t* capabilities) {
    KorAdapter* adapter = _Adapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    adapter->OffloadCapabilities =
        _KorParvoxOffloadCapabilityWord(adapter->MacType, adapter->PciRevision) & KOR_PARVOX_BUILT_OFFLOADS;
    if (capabilities != nullptr) {
        *capabilities = adapter->OffloadCapabilities;
    }
    return KOR_SUCCESS;
}

// Bytes 0 and 1, 24 and 25 and 29 do not count as a change of the context.
bool _ContextChanged(const uint8_t* stored, const uint8_t* fresh) {
    for (uint32_t i = 0; i < sizeof(KOR_PARVOX_PACKET_CONTEXT); ++i) {
        const bool ignored = i <= 1 || i == 24 || i == 25 || i == offsetof(KOR_PARVOX_PACKET_CONTEXT, Changed);
        if (!ignored && stored[i] != fresh[i]) {
            return true;
        }
    }
    return false;
}

KOR_STATUS _KorParvoxUpdatePacketContextInfo(KOR_ADAPTER_HANDLE handle, void* record) {
    KorAdapter* adapter = _Adapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    static_assert(sizeof(adapter->AdapterSettings) == sizeof(KOR_PARVOX_PACKET_CONTEXT), "the context fits");
    const bool changed = _ContextChanged(adapter->AdapterSettings, static_cast<const uint8_t*>(record));
    memcpy(adapter->AdapterSettings, record, sizeof(adapter->AdapterSettings));
    if (changed) {
        adapter->AdapterSettings[offsetof(KOR_PARVOX_PACKET_CONTEXT, Changed)] = 1;
    }
    return KOR_SUCCESS;
}

uint32_t _HeaderLengths(const KOR_PARVOX_PACKET_CONTEXT& p) {
    return (uint32_t)p.MacHeaderLength << kContextMacShift | p.IpHeaderLength;
}

void _DumpDescriptor(const char* line, const uint32_t* x) {
    KorDebugPrint(kTraceOffload, line, x[0], x[1], x[2], x[3]);
}

KOR_STATUS _SctpCrcInDescriptor(const KorAdapter* adapter, const KOR_PARVOX_PACKET_CONTEXT& p, uint32_t mode,
                                uint32_t* d, uint32_t* c) {
    if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA) {
        return KOR_NOT_IMPLEMENTED;
    }
    KorDebugPrint(kTraceOffload, "In SetupSctpCrcOffload function\n");
    if (c != nullptr) {
        c[2] |= kContextKind | kContextSctp | (p.IpVersion == 1 ? kContextIpv4 : 0);
        c[0] |= _HeaderLengths(p);
        _DumpDescriptor("\nContextDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", c);
    }
    if (d != nullptr) {
        d[3] |= kDataL4Checksum | ((mode & KOR_PARVOX_OFFLOAD_IP_CHECKSUM) != 0 ? kDataIpChecksum : 0);
        d[2] |= kDataChecksumCommand;
        _DumpDescriptor("\nDataDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", d);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _FcoeCrcInDescriptor(const KorAdapter* adapter, const KOR_PARVOX_PACKET_CONTEXT& p, uint32_t* d,
                                uint32_t* c) {
    if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA) {
        return KOR_NOT_IMPLEMENTED;
    }
    KorDebugPrint(kTraceOffload, "In SetupFcoeCrcOffload function\n");
    const uint32_t header = (uint32_t)(p.FcoeHeaderLength - kFcoeHeaderBase);
    if (c != nullptr) {
        c[2] |= kFcoeContext;
        c[1] |= kFcoeContextByte1 << 8;
        c[0] |= kFcoeContextWord0 | (header & 0x1FF);
        _DumpDescriptor("\nContextDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", c);
    }
    if (d != nullptr) {
        d[2] |= kFcoeData | p.PayloadLength;
        d[3] |= kFcoeDataCrc | (c != nullptr ? header << kDataPayloadShift : 0);
        _DumpDescriptor("\nDataDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", d);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _IpsecInDescriptor(KorAdapter* adapter, const KOR_PARVOX_PACKET_CONTEXT& p, uint32_t* d, uint32_t* c) {
    if (!_InFamily(adapter->MacType)) {
        return KOR_NOT_IMPLEMENTED;
    }
    if (d == nullptr || c == nullptr) {
        return 1;
    }
    d[3] |= kDataIpsec;
    c[2] = (c[2] & ~(kContextIpv4 | kContextTcp)) | (p.IpVersion == 1 ? kContextIpv4 : 0) |
           (p.L4Type == 1 ? kContextTcp : 0) | kContextKind | p.SaIndex;
    c[0] |= _HeaderLengths(p);
    // The current association: its index in dword 1, its protocol in bits 13 (ESP) and 14
    // (encrypting).
    uint32_t entry[KOR_IPSEC_SA_WORDS] = {};
    c[1] |= KorGetIpSecSaEntry(adapter, entry) & 0xFF;
    const uint32_t protocol = entry[KOR_IPSEC_SA_WORD_PROTOCOL];
    c[2] &= ~(kContextIpsecEsp | kContextIpsecEncrypt);
    if (protocol == KOR_IPSEC_PROTOCOL_ESP_ENCRYPT) {
        c[2] |= kContextIpsecEsp | kContextIpsecEncrypt;
    } else if (protocol == KOR_IPSEC_PROTOCOL_ESP_AUTHENTICATE) {
        c[2] |= kContextIpsecEsp;
    }
    return KOR_SUCCESS;
}

}  // namespace

uint32_t _KorParvoxOffloadCapabilityWord(KOR_MAC_TYPE macType, uint8_t pciRevision) {
    for (const CapabilityRow& row : kCapabilities) {
        if (row.MacType == macType && (row.PciRevision < 0 || row.PciRevision == pciRevision)) {
            return row.Word;
        }
    }
    return kCapabilitiesOlder;
}

bool _KorParvoxContextFromFrame(const uint8_t* frame, uint32_t length, KOR_PARVOX_PACKET_CONTEXT* context) {
    if (frame == nullptr || context == nullptr || length < kEthernetHeader) {
        return false;
    }
    memset(context, 0, sizeof(*context));
    uint32_t l2 = kEthernetHeader;
    uint16_t type = _Be16(frame + kEtherTypeAt);
    if (type == kEtherTypeVlan && length >= kEthernetHeader + kVlanTag) {
        l2 += kVlanTag;
        type = _Be16(frame + kEtherTypeAt + kVlanTag);
    }
    uint32_t l3 = 0;
    uint8_t protocol = 0;
    if (type == kEtherTypeIpv4 && length >= l2 + kIpv4Header) {
        l3 = (uint32_t)(frame[l2] & 0x0F) * 4;
        protocol = frame[l2 + kIpv4ProtocolAt];
        context->IpVersion = 1;
        context->Flags = 0x01;
    } else if (type == kEtherTypeIpv6 && length >= l2 + kIpv6Header) {
        l3 = kIpv6Header;
        protocol = frame[l2 + kIpv6NextHeaderAt];
    } else {
        return false;
    }
    context->MacHeaderLength = (uint16_t)l2;
    context->IpHeaderLength = (uint8_t)l3;
    const uint32_t l4 = l2 + l3;
    if (protocol == kProtocolTcp && length >= l4 + kTcpHeader) {
        context->Flags |= kContextFlagTcp;
        context->L4Type = 1;
        context->L4HeaderLength = (uint16_t)((frame[l4 + kTcpOffsetAt] >> 4) * 4);
    } else if (protocol == kProtocolUdp && length >= l4 + kUdpHeader) {
        context->Flags |= kContextFlagUdp;
        context->L4HeaderLength = kUdpHeader;
    } else if (protocol == kProtocolSctp && length >= l4 + kSctpHeader) {
        context->Flags |= kContextFlagTcp | kContextFlagUdp;
        context->L4Type = 2;
        context->L4HeaderLength = kSctpHeader;
    }
    const uint32_t headers = l4 + context->L4HeaderLength;
    context->PayloadLength = (uint16_t)(length > headers ? length - headers : 0);
    return true;
}

KOR_STATUS _KorParvoxSetupOffloadsInDescriptor(KorAdapter* adapter, uint32_t descriptorType, const uint8_t* frame,
                                               uint32_t length, uint32_t* d, uint32_t* c, bool* contextNeeded) {
    if (adapter == nullptr || contextNeeded == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *contextNeeded = true;
    if (descriptorType != KOR_PARVOX_DESCRIPTOR_ADVANCED) {
        return KOR_NOT_IMPLEMENTED;
    }
    KOR_PARVOX_PACKET_CONTEXT p;
    memcpy(&p, adapter->AdapterSettings, sizeof(p));
    if (p.Flags == 0) {
        KOR_PARVOX_PACKET_CONTEXT own;
        if (_KorParvoxContextFromFrame(frame, length, &own)) {
            // The frame's headers give no segment size: the adapter's default one.
            own.SegmentSize = adapter->TcpSegmentSize;
            p = own;
        }
    }
    const uint32_t m = adapter->OffloadMode;
    const uint32_t f = p.Flags;
    KOR_STATUS result = KOR_NOT_IMPLEMENTED;
    if ((m & (KOR_PARVOX_OFFLOAD_SEGMENTATION | KOR_PARVOX_OFFLOAD_COALESCING)) != 0 && (f & kContextFlagTcp) != 0) {
        if (d != nullptr) {
            d[2] |= kDataSegmentCommand;
            d[3] |= 0x300 | (uint32_t)p.PayloadLength << kDataPayloadShift;
        }
        if (c != nullptr) {
            c[3] |= p.SegmentSize << 16 | (uint32_t)p.L4HeaderLength << 8;
            c[2] |= (p.IpVersion == 1 ? kContextIpv4 : 0) | (p.L4Type == 1 ? kContextTcp : 0) | kContextKind;
            c[0] |= _HeaderLengths(p);
        }
        result = KOR_SUCCESS;
    } else if ((m & KOR_PARVOX_OFFLOAD_SCTP) != 0 && (f & (kContextFlagTcp | kContextFlagUdp)) != 0) {
        result = _SctpCrcInDescriptor(adapter, p, m, d, c);
    } else if (((m & KOR_PARVOX_OFFLOAD_IPSEC_L3) != 0 && (p.MoreFlags & kContextMoreIpsec) != 0) ||
               ((m & KOR_PARVOX_OFFLOAD_TCP_CHECKSUM) != 0 && (f & kContextFlagTcp) != 0) ||
               ((m & KOR_PARVOX_OFFLOAD_UDP_CHECKSUM) != 0 && (f & kContextFlagUdp) != 0) ||
               ((m & KOR_PARVOX_OFFLOAD_IP_CHECKSUM) != 0 && (f & kContextFlagIp) != 0)) {
        if (d != nullptr) {
            d[3] |=
                (m & (KOR_PARVOX_OFFLOAD_TCP_CHECKSUM | KOR_PARVOX_OFFLOAD_UDP_CHECKSUM)) != 0 ? kDataL4Checksum : 0;
            d[3] |= (m & KOR_PARVOX_OFFLOAD_IP_CHECKSUM) != 0 ? kDataIpChecksum : 0;
            d[3] |= (m & KOR_PARVOX_OFFLOAD_IPSEC_L3) != 0 ? kDataIpsec : 0;
            d[2] |= kDataChecksumCommand;
        }
        if (c != nullptr) {
            c[2] |= (p.IpVersion == 1 ? kContextIpv4 : 0) | kContextKind;
            c[2] |= p.L4Type == 1 ? kContextTcp : (p.L4Type != 0 ? kContextSctp : 0);
            c[0] |= _HeaderLengths(p);
            if ((m & KOR_PARVOX_OFFLOAD_IPSEC_L3) != 0) {
                KorDebugPrint(kTraceOffload, "Setting up IPSec in descriptor for CTSL3 header\n");
                c[2] |= p.SaIndex | kContextIpsecEsp;
            }
        }
        result = KOR_SUCCESS;
    }
    if ((m & KOR_PARVOX_OFFLOAD_MACSEC) != 0 && adapter->LinkSec.Initialized != 0) {
        KorDebugPrint(kTraceOffload, "Enabling MacSec in Hw\n");
        *contextNeeded = false;
        result = d != nullptr ? KOR_SUCCESS : 1;
        if (d != nullptr) {
            d[2] |= kDataMacSec;
            _DumpDescriptor("Tx Desc in SetupMacSecInDesc function: %08X %08X %08X %08X\n", d);
        }
    } else if ((m & KOR_PARVOX_OFFLOAD_IPSEC) != 0) {
        KorDebugPrint(kTraceOffload, "Setting up Ipsec offload in descriptor\n");
        result = _IpsecInDescriptor(adapter, p, d, c);
    }
    if ((m & KOR_PARVOX_OFFLOAD_TIME_STAMP) != 0) {
        *contextNeeded = false;
        KorDebugPrint(kTraceOffload, "Setting up Timesync offload in descriptor\n");
        result = d != nullptr ? KOR_SUCCESS : 1;
        if (d != nullptr) {
            d[2] |= kDataTimeStamp;
            KorDebugPrint(kTraceOffload, "Timesync Tx Desc - Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n", d[1], d[0],
                          d[3], d[2]);
        }
    }
    if ((m & KOR_PARVOX_OFFLOAD_CONTEXT_CHECK) != 0) {
        result = d != nullptr && c != nullptr ? KOR_SUCCESS : 1;
        if (result == KOR_SUCCESS) {
            c[2] |= kContextKind;
            if (adapter->MacType != KOR_MAC_TYPE_PARVOX_TQA) {
                d[3] |= kDataContextCheck;
                _DumpDescriptor("Tx Desc: %08X %08X %08X %08X\n", d);
            }
        }
    }
    if ((m & KOR_PARVOX_OFFLOAD_FCOE) != 0) {
        KorDebugPrint(kTraceOffload, "Setting up Fcoe CRC offload in descriptor\n");
        result = _FcoeCrcInDescriptor(adapter, p, d, c);
    }
    if ((p.MoreFlags & (kContextMoreTagA | kContextMoreTagB)) != 0 && (m & kChecksumSetupBits) != 0 && d != nullptr) {
        const bool tqfA = adapter->MacType == KOR_MAC_TYPE_PARVOX_TQF_A;
        if ((p.MoreFlags & kContextMoreTagA) != 0) {
            d[2] |= tqfA ? kTagBitsTqfA : kTagBitsOther;
        } else {
            d[2] |= tqfA ? kTagBitsTqfAOne : kTagBitsOtherOne;
        }
        if (c != nullptr) {
            c[1] |= (uint32_t)p.ExtraTag[0] << 16 | (uint32_t)p.ExtraTag[1] << 24;
        }
    }
    return result;
}

KOR_STATUS _KorParvoxGetRxFcoeStatus(KOR_MAC_TYPE macType, const uint32_t* d, uint32_t* statusWord) {
    if (!_InFamily(macType) || d == nullptr || statusWord == nullptr || (d[2] & KOR_PARVOX_RX_SCTP_CHECKED) == 0 ||
        (d[0] & KOR_PARVOX_RX_SECURITY_PACKET) == 0) {
        return KOR_FEATURE_NOT_ENABLED;
    }
    if ((d[2] & (KOR_PARVOX_RX_FCOE_ERROR | KOR_PARVOX_RX_L4_ERROR)) == 0) {
        *statusWord += KOR_PARVOX_STATUS_SECURITY_GOOD;
    } else if ((d[2] & KOR_PARVOX_RX_FCOE_ERROR) != 0) {
        *statusWord |= KOR_PARVOX_STATUS_SECURITY_FAILED;
    } else {
        *statusWord |= KOR_PARVOX_STATUS_SECURITY_UNKNOWN;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxGetRxSctpStatus(KOR_MAC_TYPE macType, const uint32_t* d, uint32_t* statusWord) {
    if (!_InFamily(macType) || d == nullptr || statusWord == nullptr || (d[2] & KOR_PARVOX_RX_SCTP_CHECKED) == 0) {
        return KOR_FEATURE_NOT_ENABLED;
    }
    KorDebugPrint(kTraceOffload, "RxDescriptor: \n");
    KorDebugPrint(kTraceOffload, "LowPart: %08X, %08X\n", d[0], d[1]);
    KorDebugPrint(kTraceOffload, "HighPart: %08X, %08X\n", d[2], d[3]);
    if ((d[2] & (KOR_PARVOX_RX_FCOE_ERROR | KOR_PARVOX_RX_L4_ERROR)) == 0) {
        *statusWord += KOR_PARVOX_STATUS_SCTP_GOOD;
    } else if ((d[2] & KOR_PARVOX_RX_FCOE_ERROR) != 0) {
        *statusWord |= KOR_PARVOX_STATUS_SCTP_FCOE_BAD;
    } else {
        *statusWord |= KOR_PARVOX_STATUS_SCTP_BAD;
    }
    KorDebugPrint(kTraceOffload, "StatusError = %08X\n", *statusWord);
    return KOR_SUCCESS;
}

void _KorParvoxSetOffloadDefaults(KorAdapter* adapter) {
    const uint32_t built =
        _KorParvoxOffloadCapabilityWord(adapter->MacType, adapter->PciRevision) & KOR_PARVOX_BUILT_OFFLOADS;
    if ((built & KOR_PARVOX_OFFLOAD_MACSEC) != 0) {
        (void)_KorParvoxSetLinkSecDefaults(adapter);
    }
    if ((built & KOR_PARVOX_OFFLOAD_TIME_STAMP) != 0) {
        (void)_KorParvoxSetTimeSyncDefaults(adapter);
    }
}

void _KorParvoxInstallOffloadOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.InitOffloadCapabilities = _KorParvoxInitOffloadCapabilities;
    ops.SetOffloadMode = _KorParvoxSetOffloadMode;
    ops.UpdatePacketContextInfo = _KorParvoxUpdatePacketContextInfo;
    ops.GetRssHwSpecs = _KorParvoxGetRssHwSpecs;
    ops.GetRssRedirectionEntry = _KorParvoxGetRssRedirectionEntry;
}
