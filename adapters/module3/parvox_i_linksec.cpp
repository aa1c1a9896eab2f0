// The 10-gigabit module's LinkSec set-up (private/parvox_i_linksec.h).
#include "private/parvox_i_linksec.h"

#include "kor_debug.h"
#include "kor_linksec.h"
#include "kor_ops_logic.h"
#include "kor_security_setup.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_txrx.h"
#include "public/parvox_mac_types.h"

namespace {

// The security block's transmit and receive controls (0 lets frames through the engines).
constexpr uint32_t kRegSecurityTxControl = 0x8800;
constexpr uint32_t kRegSecurityRxControl = 0x8D00;
// LinkSec's control registers (the association and key registers are in kLinkSec below).
constexpr uint32_t kRegTxControl = 0x8A04;
constexpr uint32_t kRegRxControl = 0x8F04;

constexpr uint32_t kTxModeBits = 0x3;
constexpr uint32_t kTxIncludeSciShift = 5;
constexpr uint32_t kTxThresholdBits = 0xFFFFFF00;
constexpr uint32_t kRxKeptBitsCleared = 0x30;
constexpr uint32_t kRxReplayShift = 6;
constexpr uint32_t kRxValidationShift = 2;
constexpr uint32_t kRxValidationBits = 0xC;
constexpr uint32_t kRxEnableShift = 7;
// The default record's key index and association mode (the second association on both sides).
constexpr uint32_t kAssociationSelector = 2;

bool _HasLinkSec(const KorAdapter* adapter) { return adapter->MacType != KOR_MAC_TYPE_PARVOX_TQA; }

// The security block's controls let frames through the engines at every switch on.
void _OpenSecurityBlock(KorAdapter* adapter) {
    (void)_KorParvoxWrite(adapter, kRegSecurityTxControl, 0);
    (void)_KorParvoxWrite(adapter, kRegSecurityRxControl, 0);
}

void _ProgramTransmitControl(KorAdapter* adapter) {
    const KOR_LINKSEC_CONFIGURATION& c = adapter->LinkSec;
    // The stored threshold is used as it stands: it keeps its value for a later set-up.
    const uint32_t control = (c.TransmitMode & kTxModeBits) |
                             (uint32_t)(c.ProtectionEnabled != 0) << kTxIncludeSciShift |
                             (c.PacketNumberThreshold & kTxThresholdBits);
    (void)_KorParvoxWrite(adapter, kRegTxControl, control);
    KorDebugPrint(KOR_TRACE_SECURITY, "LSecTxCtrl Regvalue %08x\n", control);
}

void _ProgramReceiveControl(KorAdapter* adapter) {
    const KOR_LINKSEC_CONFIGURATION& c = adapter->LinkSec;
    uint32_t rx = _KorParvoxReadOr(adapter, kRegRxControl, 0);
    rx &= ~(kRxKeptBitsCleared | kRxValidationBits | 1u << kRxReplayShift | 1u << kRxEnableShift);
    rx |= (uint32_t)(c.ReplayProtection != 0) << kRxReplayShift | (c.ValidationMode & 0x3) << kRxValidationShift |
          (uint32_t)(c.ReceiveFlag != 0) << kRxEnableShift;
    (void)_KorParvoxWrite(adapter, kRegRxControl, rx);
    KorDebugPrint(KOR_TRACE_SECURITY, "LSecRxCtrl Regvalue %x\n", rx);
}

constexpr KOR_LINKSEC_FAMILY kLinkSec = {
    .TxControl = kRegTxControl,
    .TxSciLow = 0x8A08,
    .TxSciHigh = 0x8A0C,
    .TxSa = 0x8A10,
    .TxPacketNumber0 = 0x8A14,
    .TxPacketNumber1 = 0,
    .TxKey = 0x8A1C,
    .RxControl = kRegRxControl,
    .RxSciLow = 0x8F08,
    .RxSciHigh = 0x8F0C,
    .RxSa = 0x8F10,
    .RxSaValid = 0x8F14,
    .RxPacketNumber = 0x8F18,
    .RxKey = 0x8F20,
    .TxModeBits = kTxModeBits,
    .RxValidationBits = kRxValidationBits,
    .AssociationSelector = kAssociationSelector,
    .RefusalTrace = KOR_PARVOX_TRACE_ERROR,
    .TraceWrites = true,
    .Supported = _HasLinkSec,
    .Defaults = _KorParvoxSetLinkSecDefaults,
    .Open = _OpenSecurityBlock,
    .ProgramTransmitControl = _ProgramTransmitControl,
    .ProgramReceiveControl = _ProgramReceiveControl,
};

}  // namespace

KOR_STATUS _KorParvoxSetLinkSecDefaults(KOR_ADAPTER_HANDLE handle) {
    const KOR_STATUS status = KorFillDefaultLinkSecRecord(handle, kLinkSec);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const KOR_LINKSEC_CONFIGURATION& c = _KorGetAdapterFromHandle(handle)->LinkSec;
    KorDebugPrint(KOR_TRACE_SECURITY, "Permanent mac %x %x %x %x %x %x\n", c.ReceiveSciLow & 0xFF,
                  c.ReceiveSciLow >> 8 & 0xFF, c.ReceiveSciLow >> 16 & 0xFF, c.ReceiveSciLow >> 24,
                  c.ReceiveSciHigh & 0xFF, c.ReceiveSciHigh >> 8);
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxSetupLinkSec(KOR_ADAPTER_HANDLE handle, bool setDefaults, bool enable) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KorSwitchLinkSec(handle, adapter, kLinkSec, setDefaults, enable);
}

void _KorParvoxGetRxLinkSecStatus(const uint32_t* d, uint32_t* statusWord) {
    if (d != nullptr && statusWord != nullptr && (d[2] & KOR_PARVOX_RX_LINKSEC_PROCESSED) != 0) {
        *statusWord |= KOR_PARVOX_STATUS_LINKSEC_GOOD;
    }
}
