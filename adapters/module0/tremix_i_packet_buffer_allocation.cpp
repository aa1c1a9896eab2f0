// The split of the gigabit packet buffer between receive and transmit (the packet-buffer
// allocation register: the receive share in KB, the transmit share the rest).
#include "kor_ops_logic.h"
#include "private/tremix_i_packet_buffer.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

// The last MAC type whose split the module sets.
constexpr KOR_MAC_TYPE kLastAllocatedMacType = 63;
// On MAC types 50 to 52 the early-receive threshold shares its offset with the hub types'
// packet-buffer size register.
constexpr uint32_t kRegEarlyReceiveThreshold = KOR_TREMIX_REG_HUB_PBS;
constexpr uint32_t kEarlyReceive2kSegments = 0x100;
// The minimum receive share, and what the maximum leaves for transmit, in KB.
constexpr uint32_t kMinimumReceiveKb = 8;
constexpr uint32_t kMaximumTransmitKb = 8;
constexpr uint32_t kKb = 1024;
// gqf (MAC type 8) sets its default split only where it has an I/O port.
constexpr KOR_MAC_TYPE kIoPortDependentMacType = 8;

// The default split by MAC type; a receive share of 0 leaves the register as it is.
struct DefaultSplit {
    KOR_MAC_TYPE first, last;
    uint32_t receiveKb;
    bool earlyReceive;  // the early-receive threshold is set first
    const char* log;
};
constexpr char kNoMatch[] = "PBA no match for mactype, leaving at default.\n";
constexpr DefaultSplit kDefaultSplits[] = {
    {3, 3, 40, false, "Setting PBA to 40k Rx, 24k TX.\n"},
    {6, 7, 40, false, "Setting PBA to 40k Rx, 24k TX.\n"},
    {8, 8, 40, false, "Setting PBA to 40k Rx, 24k TX.\n"},
    {11, 11, 40, false, "Setting PBA to 40k Rx, 24k TX.\n"},
    {13, 13, 24, false, "Setting PBA to 24k Rx, 16k TX.\n"},
    {20, 20, 32, false, "Setting PBA to 32k Rx, 16k TX.\n"},
    {40, 40, 32, false, "Setting PBA to 32k Rx, 16k TX.\n"},
    {63, 63, 32, false, "Setting PBA to 32k Rx, 16k TX.\n"},
    {30, 30, 16, false, "Setting PBA to 16k Rx, 16k TX.\n"},
    {31, 31, 20, false, "Setting PBA to 20k Rx, 20k TX.\n"},
    {50, 50, 10, false, "Setting PBA to 10k Rx, 10k TX - enabling ERT @ 2k segments\n"},
    {51, 52, 6, true, "Setting PBA to 6k Rx, 18k TX - enabling ERT @ 2k segments\n"},
    {54, 55, 18, false, "Setting PBA to 18k Rx, 14k TX.\n"},
    {57, 62, 19, false, "Setting PBA to 19k Rx, 13k TX.\n"},
};

void _setAllocation(KorAdapter* adapter, uint32_t receiveKb) {
    (void)_KorTremixWrite(adapter, KOR_TREMIX_REG_PBA, receiveKb);
}

void _setDefault(KorAdapter* adapter, const KOR_TREMIX_ADAPTER_INTERFACE* context) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (mac == kIoPortDependentMacType && context->IoPortBase == 0) {
        return;
    }
    for (const DefaultSplit& s : kDefaultSplits) {
        if (_KorTremixIsIn(mac, s.first, s.last)) {
            if (s.earlyReceive) {
                (void)_KorTremixWrite(adapter, kRegEarlyReceiveThreshold, kEarlyReceive2kSegments);
            }
            KorDebugPrint(KOR_TREMIX_TRACE_FRAME, "%s", s.log);
            _setAllocation(adapter, s.receiveKb);
            return;
        }
    }
    KorDebugPrint(KOR_TREMIX_TRACE_FRAME, "%s", kNoMatch);
}

void _setMaximum(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter) {
    const uint32_t size = KorGetFifoSize(handle, 0);
    KorDebugPrint(KOR_TREMIX_TRACE_FRAME, "Part has a 0x%08x sized FIFO\n", size);
    if (size == 0) {
        KorDebugPrint(KOR_TREMIX_TRACE_FRAME,
                      "ERROR: FIFO Size not set in _KorTremixGetFifoSize, not changing PBA\n");
        return;
    }
    // A buffer no larger than the transmit reserve has no receive share to give: left as it is.
    if (size / kKb <= kMaximumTransmitKb) {
        return;
    }
    const uint32_t receiveKb = size / kKb - kMaximumTransmitKb;
    KorDebugPrint(KOR_TREMIX_TRACE_FRAME, "Setting PBA to 0x%08x RX Max\n", receiveKb);
    _setAllocation(adapter, receiveKb);
}

}  // namespace

KOR_STATUS _KorTremixSetPacketBufferAllocation(KOR_ADAPTER_HANDLE handle, uint32_t kind) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (context->Hw.mac.emulation_platform == 0 && adapter->MacType <= kLastAllocatedMacType) {
        switch (kind) {
        case KOR_TREMIX_PBA_MINIMUM:
            KorDebugPrint(KOR_TREMIX_TRACE_FRAME, "Setting PBA to 0x%08x RX Min\n", kMinimumReceiveKb);
            _setAllocation(adapter, kMinimumReceiveKb);
            break;
        case KOR_TREMIX_PBA_MAXIMUM: _setMaximum(handle, adapter); break;
        default: _setDefault(adapter, context); break;
        }
    }
    // The largest frame follows the receive share.
    uint32_t limit = 0;
    (void)KorGetMaxFrameSize(handle, &limit);
    return KOR_SUCCESS;
}
