// The 10-gigabit module's LinkSec set-up (private/parvox_i_linksec.h).
#include "private/parvox_i_linksec.h"

#include "kor_debug.h"
#include "kor_linksec.h"
#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "private/parvox_i_txrx.h"
#include "public/parvox_mac_types.h"

namespace {

constexpr uint32_t kTraceSecurity = 0x18;
constexpr uint32_t kQuietMask = 4;

// The security block's transmit and receive controls (0 lets frames through the engines).
constexpr uint32_t kRegSecurityTxControl = 0x8800;
constexpr uint32_t kRegSecurityRxControl = 0x8D00;
// LinkSec transmit registers.
constexpr uint32_t kRegTxControl = 0x8A04;
constexpr uint32_t kRegTxSciLow = 0x8A08;
constexpr uint32_t kRegTxSciHigh = 0x8A0C;
constexpr uint32_t kRegTxSa = 0x8A10;
constexpr uint32_t kRegTxPn0 = 0x8A14;
constexpr uint32_t kRegTxKey = 0x8A1C;
// LinkSec receive registers.
constexpr uint32_t kRegRxControl = 0x8F04;
constexpr uint32_t kRegRxSciLow = 0x8F08;
constexpr uint32_t kRegRxSciHigh = 0x8F0C;
constexpr uint32_t kRegRxSa = 0x8F10;
constexpr uint32_t kRegRxSaValid = 0x8F14;
constexpr uint32_t kRegRxPn = 0x8F18;
constexpr uint32_t kRegRxKey = 0x8F20;
constexpr uint32_t kKeyWords = 4;

constexpr uint32_t kTxModeBits = 0x3;
constexpr uint32_t kTxIncludeSciShift = 5;
constexpr uint32_t kTxThresholdBits = 0xFFFFFF00;
constexpr uint32_t kTxSaSecond = 1u << 4;
constexpr uint32_t kTxSaFirst = 1u << 3;
constexpr uint32_t kSecondSaSelector = 2;
constexpr uint32_t kRxKeptBitsCleared = 0x30;
constexpr uint32_t kRxReplayShift = 6;
constexpr uint32_t kRxValidationShift = 2;
constexpr uint32_t kRxValidationBits = 0xC;
constexpr uint32_t kRxEnableShift = 7;
constexpr uint32_t kRxSecondSa = 4;
constexpr uint32_t kRxSaValidValue = 1;
constexpr uint32_t kRxPnValue = 0x1000000;

// The default record's values.
constexpr uint32_t kDefaultThreshold = 0xFFFFFF;
constexpr uint32_t kDefaultPacketNumber = 1;
// Integrity and confidentiality on transmit, strict checking on receive: the modes under which
// the engine protects and checks every frame it is asked to.
constexpr uint32_t kDefaultTransmitMode = 2;
constexpr uint32_t kDefaultValidationMode = 2;

// Four bytes as the little-endian dword the registers take.
uint32_t _LittleEndian(const uint8_t* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

void _WriteKey(KorAdapter* adapter, uint32_t first, const uint8_t* key) {
    for (uint32_t offset = 0; offset < kKeyWords * 4; offset += 4) {
        (void)_KorParvoxWrite(adapter, first + offset, _LittleEndian(key + offset));
    }
}

void _Clear(KorAdapter* adapter, uint32_t offset, uint32_t bits) {
    (void)_KorParvoxWrite(adapter, offset, _KorParvoxReadOr(adapter, offset, 0) & ~bits);
}

// The engine's registers from the record (the keys are written, never logged).
void _ProgramLinkSec(KorAdapter* adapter) {
    const KOR_LINKSEC_CONFIGURATION& c = adapter->LinkSec;
    // The stored threshold is used as it stands: it keeps its value for a later set-up.
    const uint32_t control = (c.TransmitMode & kTxModeBits) |
                             (uint32_t)(c.ProtectionEnabled != 0) << kTxIncludeSciShift |
                             (c.PacketNumberThreshold & kTxThresholdBits);
    (void)_KorParvoxWrite(adapter, kRegTxControl, control);
    KorDebugPrint(kTraceSecurity, "LSecTxCtrl Regvalue %08x\n", control);
    uint8_t mac[6] = {};
    (void)KorReadAdapterMacAddress(adapter, mac);
    const uint32_t sciLow = _LittleEndian(mac);
    const uint32_t sciHigh = (uint32_t)mac[4] | (uint32_t)mac[5] << 8;
    (void)_KorParvoxWrite(adapter, kRegTxSciLow, sciLow);
    KorDebugPrint(kTraceSecurity, "LSECTXSCL = %08X\n", sciLow);
    (void)_KorParvoxWrite(adapter, kRegTxSciHigh, sciHigh);
    KorDebugPrint(kTraceSecurity, "LSECTXSCH = %08X\n", sciHigh);
    uint32_t sa = _KorParvoxReadOr(adapter, kRegTxSa, 0) | kTxSaFirst;
    sa = c.TransmitKeyIndex == kSecondSaSelector ? sa | kTxSaSecond : sa & ~kTxSaSecond;
    (void)_KorParvoxWrite(adapter, kRegTxSa, sa);
    KorDebugPrint(kTraceSecurity, "LSECTXSA = %08X\n", sa);
    const uint32_t pn = __builtin_bswap32(c.TransmitPacketNumber[0]);
    (void)_KorParvoxWrite(adapter, kRegTxPn0, pn);
    KorDebugPrint(kTraceSecurity, "LSECTXPN0 = %08X\n", pn);
    _WriteKey(adapter, kRegTxKey, c.TransmitKey);
    uint32_t rx = _KorParvoxReadOr(adapter, kRegRxControl, 0);
    rx &= ~(kRxKeptBitsCleared | kRxValidationBits | 1u << kRxReplayShift | 1u << kRxEnableShift);
    rx |= (uint32_t)(c.ReplayProtection != 0) << kRxReplayShift | (c.ValidationMode & 0x3) << kRxValidationShift |
          (uint32_t)(c.ReceiveFlag != 0) << kRxEnableShift;
    (void)_KorParvoxWrite(adapter, kRegRxControl, rx);
    KorDebugPrint(kTraceSecurity, "LSecRxCtrl Regvalue %x\n", rx);
    (void)_KorParvoxWrite(adapter, kRegRxSciLow, c.ReceiveSciLow);
    KorDebugPrint(kTraceSecurity, "LSECRXSCL = %08X\n", c.ReceiveSciLow);
    const uint32_t rxSciHigh = c.ReceivePortIdentifier << 16 | c.ReceiveSciHigh;
    (void)_KorParvoxWrite(adapter, kRegRxSciHigh, rxSciHigh);
    KorDebugPrint(kTraceSecurity, "LSECRXSCH = %08X\n", rxSciHigh);
    const uint32_t rxSa = (c.ReceiveSaNumber & 0x3) + (c.AssociationMode == kSecondSaSelector ? kRxSecondSa : 0);
    (void)_KorParvoxWrite(adapter, kRegRxSa, rxSa);
    KorDebugPrint(kTraceSecurity, "LSECRXSA(0) = %08X\n", rxSa);
    (void)_KorParvoxWrite(adapter, kRegRxSaValid, kRxSaValidValue);
    (void)_KorParvoxWrite(adapter, kRegRxPn, kRxPnValue);
    KorDebugPrint(kTraceSecurity, "LSECRXPN(0) = %08X\n", kRxPnValue);
    _WriteKey(adapter, kRegRxKey, c.ReceiveKey);
}

}  // namespace

KOR_STATUS _KorParvoxSetLinkSecDefaults(KOR_ADAPTER_HANDLE handle) {
    const KOR_STATUS cleared = KorClearLinkSecConfiguration(handle);
    if (cleared != KOR_SUCCESS) {
        return cleared;
    }
    KOR_LINKSEC_CONFIGURATION& c = _KorGetAdapterFromHandle(handle)->LinkSec;
    c.ProtectionEnabled = 1;
    c.TransmitPacketNumber[0] = kDefaultPacketNumber;
    c.PacketNumberThreshold = kDefaultThreshold;
    c.ReceiveSaNumber = 0;
    c.TransmitKeyIndex = kSecondSaSelector;
    c.AssociationMode = kSecondSaSelector;
    c.ReceiveFlag = 1;
    c.TransmitMode = kDefaultTransmitMode;
    c.ValidationMode = kDefaultValidationMode;
    uint8_t mac[6] = {};
    (void)KorReadAdapterMacAddress(handle, mac);
    KorDebugPrint(kTraceSecurity, "Permanent mac %x %x %x %x %x %x\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    c.ReceiveSciLow = _LittleEndian(mac);
    c.ReceiveSciHigh = (uint16_t)(mac[4] | mac[5] << 8);
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxSetupLinkSec(KOR_ADAPTER_HANDLE handle, bool setDefaults, bool enable) {
    KorAdapter* adapter = nullptr;
    KOR_PARVOX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorParvoxResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA) {
        return enable ? KOR_FEATURE_UNSUPPORTED_BY_ADAPTER : KOR_SUCCESS;
    }
    if (setDefaults) {
        (void)_KorParvoxSetLinkSecDefaults(handle);
    }
    if (!enable) {
        // Off forgets that the engine was programmed, so that on programs it again (it would
        // otherwise stay off while reported on).
        _Clear(adapter, kRegTxControl, kTxModeBits);
        _Clear(adapter, kRegRxControl, kRxValidationBits);
        adapter->LinkSec.Initialized = 0;
        return KOR_SUCCESS;
    }
    if (adapter->LinkSec.KeysSupplied == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "LinkSec refused: no keys were supplied\n");
        return KOR_CONFIGURATION_FAILED;
    }
    (void)_KorParvoxWrite(adapter, kRegSecurityTxControl, 0);
    (void)_KorParvoxWrite(adapter, kRegSecurityRxControl, 0);
    if (adapter->LinkSec.Initialized != 0) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(kTraceSecurity, "Initializing LinkSec configuration settings:\n");
    uint32_t index = 0;
    const bool pushed = KorPushDebugPrintMask(kTraceSecurity, kQuietMask, &index, false) == KOR_SUCCESS;
    _ProgramLinkSec(adapter);
    if (pushed) {
        KorRestoreDebugPrintMask(kTraceSecurity, index);
    }
    adapter->LinkSec.Initialized = 1;
    KorDebugPrint(kTraceSecurity, "LinkSec initialization complete.\n");
    return KOR_SUCCESS;
}

void _KorParvoxGetRxLinkSecStatus(const uint32_t* d, uint32_t* statusWord) {
    if (d != nullptr && statusWord != nullptr && (d[2] & KOR_PARVOX_RX_LINKSEC_PROCESSED) != 0) {
        *statusWord |= KOR_PARVOX_STATUS_LINKSEC_GOOD;
    }
}
