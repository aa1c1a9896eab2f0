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
#include "kor_security_setup.h"
#include "shared/gemlo_registers.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

// LinkSec's control registers (the association and key registers are in kLinkSec below).
constexpr uint32_t kRegTxControl = 0xB004;
constexpr uint32_t kRegRxControl = 0xB304;
constexpr uint32_t kTxModeBits = 0x3;
constexpr uint32_t kTxProtect = 0x20;
constexpr uint32_t kTxGqaaBit = 1u << 7;
constexpr uint32_t kRxValidationBits = 0xC;
constexpr uint32_t kRxReplay = 0x70;
constexpr uint32_t kRxNoReplay = 0x30;
constexpr uint32_t kRxFlagBit = 1u << 7;
constexpr uint32_t kCtrlExtBit12 = 1u << 12;
constexpr uint16_t kDeviceF0fc = 0xF0FC;
constexpr uint8_t kF0fcReceiveAddress[6] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
// The default record's key index and association mode (association 1 on both sides).
constexpr uint32_t kAssociationSelector = 1;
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

// One entry of the adapter's SA table (56 bytes), of the access layer's layout
// (kor_ops_logic.h): the one the diagnostics fill and the packet builder reads. An encrypting
// association (protocol 2) is the one the receive side decrypts.
constexpr size_t kSaAddress = 4 * KOR_IPSEC_SA_WORD_ADDRESS;
constexpr size_t kSaSpi = 4 * KOR_IPSEC_SA_WORD_SPI;
constexpr size_t kSaKey = 4 * KOR_IPSEC_SA_WORD_KEY;
constexpr size_t kSaSalt = 4 * KOR_IPSEC_SA_WORD_SALT;
constexpr size_t kSaMode = 4 * KOR_IPSEC_SA_WORD_PROTOCOL;
constexpr size_t kSaDelete = KOR_IPSEC_SA_BYTE_ACTION;
// The SA table record's family flag: the third engine flag.
constexpr size_t kFlagThird = KOR_IPSEC_FLAG_FAMILY;

uint32_t _Word(const uint8_t* at) {
    uint32_t v = 0;
    memcpy(&v, at, sizeof(v));
    return v;
}

bool _HasLinkSec(const KorAdapter* adapter) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    return mac == 64 || _KorTremixIsIn(mac, 52, 55) || _KorTremixIsIn(mac, 57, 62);
}

void _Update(KorAdapter* adapter, uint32_t offset, uint32_t set, uint32_t clear) {
    _KorTremixWrite(adapter, offset, (_KorTremixReadOr(adapter, offset, 0) & ~clear) | set);
}

// Waits for the receive table to take what was written: 0, or 0xC86A0004 after the bound.
KOR_STATUS _WaitNotBusy(KorAdapter* adapter) {
    for (uint32_t i = 0; i < kBusyPolls; ++i) {
        if ((_KorTremixReadOr(adapter, kRegRxFlags, kRxBusy) & kRxBusy) == 0) {
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(kPollMicroseconds);
    }
    KorDebugPrint(KOR_TRACE_SECURITY, "IPsec receive SA table still busy after %u polls\n", kBusyPolls);
    return KOR_TIMEOUT_ERROR;
}

void _WriteWords(KorAdapter* adapter, uint32_t first, const uint32_t* words, bool swap) {
    for (uint32_t i = 0; i < 4; ++i) {
        _KorTremixWrite(adapter, first + 4 * i, swap ? __builtin_bswap32(words[i]) : words[i]);
    }
}

// The transmit control from the record, with the chipset-hub MACs' steps around it.
void _ProgramTransmitControl(KorAdapter* adapter) {
    const KOR_LINKSEC_CONFIGURATION& c = adapter->LinkSec;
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
        KorDebugPrint(KOR_TRACE_SECURITY, "Regvalue %x\n", control);
    }
    control |= c.PacketNumberThreshold << 8;  // the record keeps its value for a later set-up
    _KorTremixWrite(adapter, kRegTxControl, control);
    if (adapter->PciDeviceId == kDeviceF0fc) {
        (void)KorSetReceiveAddress(adapter, kF0fcReceiveAddress, 0);
    }
}

void _ProgramReceiveControl(KorAdapter* adapter) {
    const KOR_LINKSEC_CONFIGURATION& c = adapter->LinkSec;
    uint32_t rx = _KorTremixReadOr(adapter, kRegRxControl, 0) & ~(kRxValidationBits | kRxFlagBit);
    rx |= (c.ReplayProtection != 0 ? kRxReplay : kRxNoReplay) | (c.ValidationMode & 0x3) << 2 |
          (c.ReceiveFlag != 0 ? kRxFlagBit : 0);
    _KorTremixWrite(adapter, kRegRxControl, rx);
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
                KorDebugPrint(KOR_TRACE_SECURITY, "Found a match to delete from Rx SA entry\n");
                _Update(adapter, kRegRxFlags, 0, kRxValid);
                _KorTremixWrite(adapter, kRegRxIndex, 0);
                return KOR_SUCCESS;
            }
        }
        KorDebugPrint(KOR_TRACE_SECURITY, "Error Found no match in Rx table\n");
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
    const uint32_t flags = (mode == KOR_IPSEC_PROTOCOL_ESP_ENCRYPT ? kRxDecrypt : 0) |
                           (mode == 0   ? 0
                            : mode == 2 ? kRxModeBoth
                                        : kRxModeOne) |
                           kRxValid;
    _KorTremixWrite(adapter, kRegRxFlags, flags);
    return KOR_SUCCESS;
}

// IPsec's engine and its tables from the adapter's SA table: the transmit and receive engines
// and the third flag as the table record says, then each entry in use.
KOR_STATUS _ProgramIpSec(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter) {
    const uint8_t* flags = KorIpSecSaTableFlags(adapter);
    (void)_KorTremixSetIpSecEngine(handle, flags[KOR_IPSEC_FLAG_TRANSMIT] != 0, flags[KOR_IPSEC_FLAG_RECEIVE] != 0);
    if (flags[kFlagThird] != 0) {
        _Update(adapter, kRegIpSecControl, kEngineThird, 0);
    }
    // An entry in use is one whose address is set (and its key: the table's end).
    KOR_STATUS status = KOR_SUCCESS;
    KorForEachIpSecSaEntry(handle, adapter, kMaxSaEntries, [&](uint32_t i, const uint8_t* entry) {
        static const uint8_t kNoAddress[16] = {};
        if (memcmp(entry + kSaAddress, kNoAddress, sizeof(kNoAddress)) == 0) {
            return false;
        }
        status = _ProgramSa(adapter, i, entry);
        return status == KOR_SUCCESS;
    });
    return status != KOR_SUCCESS ? status : _WaitNotBusy(adapter);
}

void _SwitchIpSecOff(KOR_ADAPTER_HANDLE handle, KorAdapter* /*adapter*/) {
    (void)_KorTremixSetIpSecEngine(handle, false, false);
}

constexpr KOR_LINKSEC_FAMILY kLinkSec = {
    .TxControl = kRegTxControl,
    .TxSciLow = 0xB008,
    .TxSciHigh = 0xB00C,
    .TxSa = 0xB010,
    .TxPacketNumber0 = 0xB018,
    .TxPacketNumber1 = 0xB01C,
    .TxKey = 0xB020,
    .RxControl = kRegRxControl,
    .RxSciLow = 0xB3D0,
    .RxSciHigh = 0xB3E0,
    .RxSa = 0xB310,
    .RxSaValid = 0xB314,
    .RxPacketNumber = 0xB330,
    .RxKey = 0xB350,
    .TxModeBits = kTxModeBits,
    .RxValidationBits = kRxValidationBits,
    .AssociationSelector = kAssociationSelector,
    .RefusalTrace = KOR_TRACE_SECURITY,
    .TraceWrites = false,
    .Supported = _HasLinkSec,
    .Defaults = _KorTremixSetDefaultLinkSecConfiguration,
    .Open = nullptr,
    .ProgramTransmitControl = _ProgramTransmitControl,
    .ProgramReceiveControl = _ProgramReceiveControl,
};

constexpr KOR_IPSEC_FAMILY kIpSec = {_SwitchIpSecOff, nullptr, _ProgramIpSec, "IPSec initialization complete.\n"};

}  // namespace

KOR_STATUS _KorTremixSetDefaultLinkSecConfiguration(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS status = KorFillDefaultLinkSecRecord(handle, kLinkSec);
    adapter->LinkSec.TransmitPacketNumber[1] = 1;  // this engine keeps association 1's number too
    return status;
}

KOR_STATUS _KorTremixSetupLinkSec(KOR_ADAPTER_HANDLE handle, bool installDefaults, bool enable) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KorSwitchLinkSec(handle, adapter, kLinkSec, installDefaults, enable);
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
    return KorSwitchIpSec(handle, adapter, kIpSec, allocateTable, enable);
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
