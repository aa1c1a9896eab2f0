// The gigabit module's LinkSec (MAC security) and IPsec set-ups: the default LinkSec record,
// the LinkSec engine programmed from the adapter's record, and gqn's IPsec engine with its
// transmit slots and receive table programmed from the adapter's SA table.
//
// No LinkSec key is compiled in: the caller supplies both keys (KorSetLinkSecKeys) and the
// engine is not switched on before it has. The waits on the receive table's busy bit are
// bounded and a table that stays busy is reported.
#include "private/tremix_i_security.h"

#include <cstring>

#include "kor_generic_services.h"
#include "kor_linksec.h"
#include "kor_ops_logic.h"
#include "shared/gemlo_registers.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

constexpr uint32_t kTraceSecurity = 0x18;
constexpr uint32_t kQuietMask = 4;

// LinkSec registers.
constexpr uint32_t kRegTxControl = 0xB004;
constexpr uint32_t kRegTxSciLow = 0xB008;
constexpr uint32_t kRegTxSciHigh = 0xB00C;
constexpr uint32_t kRegTxSa = 0xB010;
constexpr uint32_t kRegTxPn0 = 0xB018;
constexpr uint32_t kRegTxPn1 = 0xB01C;
constexpr uint32_t kRegTxKey = 0xB020;
constexpr uint32_t kRegRxControl = 0xB304;
constexpr uint32_t kRegRxSa = 0xB310;
constexpr uint32_t kRegRxSa1 = 0xB314;
constexpr uint32_t kRegRxB330 = 0xB330;
constexpr uint32_t kRegRxKey = 0xB350;
constexpr uint32_t kRegRxSciLow = 0xB3D0;
constexpr uint32_t kRegRxSciHigh = 0xB3E0;
constexpr uint32_t kTxModeBits = 0x3;
constexpr uint32_t kTxProtect = 0x20;
constexpr uint32_t kTxGqaaBit = 1u << 7;
constexpr uint32_t kRxValidationBits = 0xC;
constexpr uint32_t kRxReplay = 0x70;
constexpr uint32_t kRxNoReplay = 0x30;
constexpr uint32_t kRxFlagBit = 1u << 7;
constexpr uint32_t kTxSaBit3 = 1u << 3;
constexpr uint32_t kTxSaBit4 = 1u << 4;
constexpr uint32_t kRxB330Value = 0x1000000;
constexpr uint32_t kCtrlExtBit12 = 1u << 12;
constexpr uint16_t kDeviceF0fc = 0xF0FC;
constexpr uint8_t kF0fcReceiveAddress[6] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
constexpr uint32_t kDefaultThreshold = 0xFFFFFF;
// The descriptor's LinkSec bit: gqn's and the chipset-hub MACs'.
constexpr uint32_t kDescriptorLinkSecGqn = 1u << 18;
constexpr uint32_t kDescriptorLinkSecHub = 1u << 28;

// IPsec registers.
constexpr uint32_t kRegIpSecControl = 0xB430;
constexpr uint32_t kRegTxIndex = 0xB450;
constexpr uint32_t kRegTxSpi = 0xB454;
constexpr uint32_t kRegTxAddress = 0xB460;
constexpr uint32_t kRegRxIndex = 0xB400;
constexpr uint32_t kRegRxSpi = 0xB404;
constexpr uint32_t kRegRxFlags = 0xB408;
constexpr uint32_t kRegRxSalt = 0xB40C;
constexpr uint32_t kRegRxAddress = 0xB410;
constexpr uint32_t kRegRxIpKey = 0xB420;
constexpr uint32_t kRxSelect = 1u << 31;
constexpr uint32_t kRxBusy = 1u << 31;
constexpr uint32_t kRxValid = 1u << 30;
constexpr uint32_t kRxDecrypt = 1u << 4;
constexpr uint32_t kRxModeBoth = 0xC;
constexpr uint32_t kRxModeOne = 0x4;
constexpr uint32_t kEngineTransmit = 1u << 0;
constexpr uint32_t kEngineReceive = 1u << 1;
constexpr uint32_t kEngineThird = 1u << 2;
constexpr uint32_t kMaxSaEntries = 256;
constexpr uint32_t kPollMicroseconds = 100;
// The bound of a wait on the receive table's busy bit, in 100 µs polls (a placeholder: the
// hardware's own time is not given; 100 ms is far beyond one table update).
constexpr uint32_t kBusyPolls = 1000;
constexpr KOR_MAC_TYPE kIpSecMacType = 64;

// One entry of the adapter's SA table (56 bytes).
constexpr size_t kSaAddress = 0;
constexpr size_t kSaSpi = 16;
constexpr size_t kSaKey = 20;
constexpr size_t kSaSalt = 36;
constexpr size_t kSaMode = 40;
constexpr size_t kSaDelete = 44;
constexpr size_t kSaDecrypt = 45;
// The flag bytes of the SA table record after its table pointer and count: transmit enable,
// receive enable, the third engine flag and the initialised mark.
constexpr size_t kFlagTransmit = 10;
constexpr size_t kFlagReceive = 11;
constexpr size_t kFlagThird = 12;
constexpr size_t kFlagInitialized = 13;

uint32_t _Word(const uint8_t* at) {
    uint32_t v = 0;
    memcpy(&v, at, sizeof(v));
    return v;
}

uint8_t* _SaFlags(KorAdapter* adapter) { return reinterpret_cast<uint8_t*>(&adapter->IpSecSaTable); }

bool _HasLinkSec(KOR_MAC_TYPE mac) { return mac == 64 || _KorTremixIsIn(mac, 52, 55) || _KorTremixIsIn(mac, 57, 62); }

void _Update(KorAdapter* adapter, uint32_t offset, uint32_t set, uint32_t clear) {
    _KorTremixWrite(adapter, offset, (_KorTremixReadOr(adapter, offset, 0) & ~clear) | set);
}

// Runs `body` with the module's debug output lowered.
template <typename F>
KOR_STATUS _Quietly(F body) {
    uint32_t index = 0;
    const bool pushed = KorPushDebugPrintMask(kTraceSecurity, kQuietMask, &index, false) == KOR_SUCCESS;
    const KOR_STATUS status = body();
    if (pushed) {
        KorRestoreDebugPrintMask(kTraceSecurity, index);
    }
    return status;
}

// Waits for the receive table to take what was written: 0, or 0xC86A0004 after the bound.
KOR_STATUS _WaitNotBusy(KorAdapter* adapter) {
    for (uint32_t i = 0; i < kBusyPolls; ++i) {
        if ((_KorTremixReadOr(adapter, kRegRxFlags, kRxBusy) & kRxBusy) == 0) {
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(kPollMicroseconds);
    }
    KorDebugPrint(kTraceSecurity, "IPsec receive SA table still busy after %u polls\n", kBusyPolls);
    return KOR_TIMEOUT_ERROR;
}

void _WriteWords(KorAdapter* adapter, uint32_t first, const uint32_t* words, bool swap) {
    for (uint32_t i = 0; i < 4; ++i) {
        _KorTremixWrite(adapter, first + 4 * i, swap ? __builtin_bswap32(words[i]) : words[i]);
    }
}

KOR_STATUS _ProgramLinkSec(KorAdapter* adapter) {
    KOR_LINKSEC_CONFIGURATION& c = adapter->LinkSec;
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (_KorTremixIsIn(mac, 54, 62)) {
        (void)KorSetJumboFramesWorkaround(adapter, false);
    }
    if (adapter->PciDeviceId == kDeviceF0fc) {
        _Update(adapter, GEMLO_CTRL_EXT, 0, kCtrlExtBit12);
    }
    uint32_t control = (c.TransmitMode & kTxModeBits) | (c.ProtectionEnabled != 0 ? kTxProtect : 0);
    if (mac == 52) {
        control |= kTxGqaaBit;
        KorDebugPrint(kTraceSecurity, "Regvalue %x\n", control);
    }
    control |= c.PacketNumberThreshold << 8;  // the record keeps its value for a later set-up
    _KorTremixWrite(adapter, kRegTxControl, control);
    if (adapter->PciDeviceId == kDeviceF0fc) {
        (void)KorSetReceiveAddress(adapter, kF0fcReceiveAddress, 0);
    }
    uint8_t mac6[6] = {};
    (void)KorReadAdapterMacAddress(adapter, mac6);
    _KorTremixWrite(adapter, kRegTxSciLow, _Word(mac6));
    _KorTremixWrite(adapter, kRegTxSciHigh, (uint32_t)mac6[4] | (uint32_t)mac6[5] << 8);
    _Update(adapter, kRegTxSa, kTxSaBit3 | (c.TransmitKeyIndex == 2 ? kTxSaBit4 : 0),
            c.TransmitKeyIndex == 2 ? 0 : kTxSaBit4);
    _KorTremixWrite(adapter, kRegTxPn0, __builtin_bswap32(c.TransmitPacketNumber[0]));
    _KorTremixWrite(adapter, kRegTxPn1, __builtin_bswap32(c.TransmitPacketNumber[1]));
    uint32_t key[4];
    memcpy(key, c.TransmitKey, sizeof(key));
    _WriteWords(adapter, kRegTxKey, key, false);
    uint32_t rx = _KorTremixReadOr(adapter, kRegRxControl, 0) & ~(kRxValidationBits | kRxFlagBit);
    rx |= (c.ReplayProtection != 0 ? kRxReplay : kRxNoReplay) | (c.ValidationMode & 0x3) << 2 |
          (c.ReceiveFlag != 0 ? kRxFlagBit : 0);
    _KorTremixWrite(adapter, kRegRxControl, rx);
    _KorTremixWrite(adapter, kRegRxSciLow, c.ReceiveSciLow);
    _KorTremixWrite(adapter, kRegRxSciHigh, (uint32_t)c.ReceiveSciHigh | c.ReceivePortIdentifier << 16);
    _KorTremixWrite(adapter, kRegRxSa, (c.ReceiveSaNumber & 0x3) | (c.AssociationMode == 1 ? 4 : 0));
    _KorTremixWrite(adapter, kRegRxSa1, 1);
    _KorTremixWrite(adapter, kRegRxB330, kRxB330Value);
    memcpy(key, c.ReceiveKey, sizeof(key));
    _WriteWords(adapter, kRegRxKey, key, false);
    c.Initialized = 1;
    return KOR_SUCCESS;
}

// One SA entry into transmit slot `i` and the receive table (added or deleted).
KOR_STATUS _ProgramSa(KorAdapter* adapter, uint32_t i, const uint8_t* entry) {
    _Update(adapter, kRegTxIndex, i & 0xFF, 0xFF);
    uint32_t held[4];
    for (uint32_t w = 0; w < 4; ++w) {
        held[w] = _KorTremixReadOr(adapter, kRegTxAddress + 4 * w, 0);
    }
    const uint32_t heldSpi = _KorTremixReadOr(adapter, kRegTxSpi, 0);
    const bool remove = entry[kSaDelete] != 0;
    uint32_t address[4] = {};
    uint32_t spi = 0;
    if (!remove) {
        memcpy(address, entry + kSaAddress, sizeof(address));
        spi = _Word(entry + kSaSpi);
    }
    _WriteWords(adapter, kRegTxAddress, address, false);
    _KorTremixWrite(adapter, kRegTxSpi, spi);
    if (remove) {
        const uint32_t count = (_KorTremixReadOr(adapter, kRegRxFlags, 0) >> 8) & 0x1FF;
        for (uint32_t j = 0; j < count; ++j) {
            _KorTremixWrite(adapter, kRegRxIndex, j | kRxSelect);
            KorDelayMicroseconds(kPollMicroseconds);
            bool match = _KorTremixReadOr(adapter, kRegRxSpi, 0) == heldSpi;
            for (uint32_t w = 0; w < 4 && match; ++w) {
                match = _KorTremixReadOr(adapter, kRegRxAddress + 4 * w, 0) == held[w];
            }
            if (match) {
                KorDebugPrint(kTraceSecurity, "Found a match to delete from Rx SA entry\n");
                _Update(adapter, kRegRxFlags, 0, kRxValid);
                _KorTremixWrite(adapter, kRegRxIndex, 0);
                return KOR_SUCCESS;
            }
        }
        KorDebugPrint(kTraceSecurity, "Error Found no match in Rx table\n");
        _KorTremixWrite(adapter, kRegRxIndex, 0);
        return 1;
    }
    const KOR_STATUS ready = _WaitNotBusy(adapter);
    if (ready != KOR_SUCCESS) {
        return ready;
    }
    // No entry selected: the flags' write adds the entry (a selection left by a deletion
    // would make it overwrite that entry instead).
    _KorTremixWrite(adapter, kRegRxIndex, 0);
    _WriteWords(adapter, kRegRxAddress, address, false);
    _KorTremixWrite(adapter, kRegRxSpi, spi);
    _KorTremixWrite(adapter, kRegRxSalt, __builtin_bswap32(_Word(entry + kSaSalt)));
    uint32_t key[4];
    memcpy(key, entry + kSaKey, sizeof(key));
    _WriteWords(adapter, kRegRxIpKey, key, true);
    const uint32_t mode = _Word(entry + kSaMode);
    const uint32_t flags = (entry[kSaDecrypt] != 0 ? kRxDecrypt : 0) |
                           (mode == 0   ? 0
                            : mode == 2 ? kRxModeBoth
                                        : kRxModeOne) |
                           kRxValid;
    _KorTremixWrite(adapter, kRegRxFlags, flags);
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorTremixSetDefaultLinkSecConfiguration(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_LINKSEC_CONFIGURATION& c = adapter->LinkSec;
    KOR_LINKSEC_CONFIGURATION keys = c;
    c = KOR_LINKSEC_CONFIGURATION{};
    if (keys.KeysSupplied != 0) {
        memcpy(c.TransmitKey, keys.TransmitKey, sizeof(c.TransmitKey));
        memcpy(c.ReceiveKey, keys.ReceiveKey, sizeof(c.ReceiveKey));
        c.KeysSupplied = 1;
    }
    c.ProtectionEnabled = 1;
    c.TransmitPacketNumber[0] = 1;
    c.TransmitPacketNumber[1] = 1;
    c.TransmitKeyIndex = 1;
    c.AssociationMode = 1;
    c.ReceiveSaNumber = 0;
    c.PacketNumberThreshold = kDefaultThreshold;
    c.ValidationMode = 2;
    c.TransmitMode = 2;
    c.ReceiveFlag = 1;
    uint8_t mac6[6] = {};
    (void)KorReadAdapterMacAddress(handle, mac6);
    c.ReceiveSciLow = _Word(mac6);
    c.ReceiveSciHigh = (uint16_t)(mac6[4] | mac6[5] << 8);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixSetupLinkSec(KOR_ADAPTER_HANDLE handle, bool installDefaults, bool enable) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!_HasLinkSec(adapter->MacType)) {
        return enable ? KOR_FEATURE_UNSUPPORTED_BY_ADAPTER : KOR_SUCCESS;
    }
    if (installDefaults) {
        (void)_KorTremixSetDefaultLinkSecConfiguration(handle);
    }
    if (!enable) {
        // Off forgets that the engine was programmed, so that on programs it again (it would
        // otherwise stay off while reported on).
        _Update(adapter, kRegTxControl, 0, kTxModeBits);
        _Update(adapter, kRegRxControl, 0, kRxValidationBits);
        adapter->LinkSec.Initialized = 0;
        return KOR_SUCCESS;
    }
    if (adapter->LinkSec.KeysSupplied == 0) {
        KorDebugPrint(kTraceSecurity, "LinkSec refused: no keys were supplied\n");
        return KOR_CONFIGURATION_FAILED;
    }
    if (adapter->LinkSec.Initialized != 0) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(kTraceSecurity, "Initializing LinkSec configuration settings:\n");
    const KOR_STATUS status = _Quietly([&] { return _ProgramLinkSec(adapter); });
    KorDebugPrint(kTraceSecurity, "LinkSec initialization complete.\n");
    return status;
}

KOR_STATUS _KorTremixSetIpSecEngine(KOR_ADAPTER_HANDLE handle, bool transmit, bool receive) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    _Update(adapter, kRegIpSecControl, (transmit ? kEngineTransmit : 0) | (receive ? kEngineReceive : 0),
            kEngineTransmit | kEngineReceive);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixSetupIpSec(KOR_ADAPTER_HANDLE handle, bool allocateTable, bool enable) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->MacType != kIpSecMacType) {
        return enable ? KOR_FEATURE_UNSUPPORTED_BY_ADAPTER : KOR_SUCCESS;
    }
    if (allocateTable) {
        const KOR_STATUS table = KorAllocateIpSecSaTable(handle);
        if (table == KOR_RESOURCE_ALLOCATION_FAILED) {
            return table;
        }
    }
    uint8_t* flags = _SaFlags(adapter);
    if (!enable) {
        flags[kFlagInitialized] = 0;  // as for LinkSec: on programs the engine again
        return _KorTremixSetIpSecEngine(handle, false, false);
    }
    if (flags[kFlagInitialized] != 0) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(kTraceSecurity, "Initializing IpSec configuration settings:\n");
    const KOR_STATUS status = _Quietly([&]() -> KOR_STATUS {
        (void)_KorTremixSetIpSecEngine(handle, flags[kFlagTransmit] != 0, flags[kFlagReceive] != 0);
        if (flags[kFlagThird] != 0) {
            _Update(adapter, kRegIpSecControl, kEngineThird, 0);
        }
        const uint8_t* table = static_cast<const uint8_t*>(adapter->IpSecSaTable.Table);
        uint32_t entries = KorGetIpSecSaTableSize(handle);
        entries = entries < kMaxSaEntries ? entries : kMaxSaEntries;
        for (uint32_t i = 0; table != nullptr && i < entries; ++i) {
            const uint8_t* entry = table + (size_t)i * KOR_IPSEC_SA_ENTRY_SIZE;
            static constexpr uint8_t kEmpty[16] = {};
            if (memcmp(entry + kSaAddress, kEmpty, sizeof(kEmpty)) == 0) {
                break;
            }
            const KOR_STATUS one = _ProgramSa(adapter, i, entry);
            if (one != KOR_SUCCESS) {
                return one;
            }
        }
        return _WaitNotBusy(adapter);
    });
    if (status != KOR_SUCCESS) {
        return status;
    }
    flags[kFlagInitialized] = 1;
    KorDebugPrint(kTraceSecurity, "IPSec initialization complete.\n");
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixLinkSecDescriptor(const KorAdapter* adapter, uint32_t descriptor[4]) {
    if (adapter->MacType == 64) {
        descriptor[2] |= kDescriptorLinkSecGqn;
    } else if (_KorTremixIsIn(adapter->MacType, 52, 55) || _KorTremixIsIn(adapter->MacType, 57, 62)) {
        descriptor[2] |= kDescriptorLinkSecHub;
    } else {
        return KOR_NOT_IMPLEMENTED;
    }
    return KOR_SUCCESS;
}
