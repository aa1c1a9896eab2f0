// The families' shared LinkSec and IPsec set-up steps (kor_security_setup.h).
#include "kor_security_setup.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_generic_services.h"
#include "kor_ops_logic.h"

namespace {

constexpr uint32_t kKeyWords = 4;
constexpr uint32_t kPacketNumberStart = 1;
constexpr uint32_t kDefaultThreshold = 0xFFFFFF;
// Integrity and confidentiality on transmit, strict checking on receive: the modes under which
// the engine protects and checks every frame it is asked to.
constexpr uint32_t kDefaultTransmitMode = 2;
constexpr uint32_t kDefaultValidationMode = 2;
// The transmit SA register: the first association always, the second when the key index is 2.
constexpr uint32_t kSecondKeyIndex = 2;
constexpr uint32_t kTxSaFirst = 1u << 3;
constexpr uint32_t kTxSaSecond = 1u << 4;
constexpr uint32_t kRxSaNumberBits = 0x3;
constexpr uint32_t kRxSaSecond = 1u << 2;
constexpr uint32_t kRxSaValidValue = 1;
constexpr uint32_t kRxPacketNumberValue = 0x1000000;
constexpr size_t kEmptyEntryBytes = 16;

uint32_t _LittleEndian(const uint8_t* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

uint32_t _Read(KorAdapter* adapter, uint32_t offset) {
    uint32_t value = 0;
    return KorReadMacRegister32(adapter, offset, &value) == KOR_SUCCESS ? value : 0;
}

// Writes one association register, traced under `name` when the family traces its writes.
void _Write(KorAdapter* adapter, const KOR_LINKSEC_FAMILY& family, uint32_t offset, uint32_t value, const char* name) {
    (void)KorWriteMacRegister32(adapter, offset, value);
    if (family.TraceWrites) {
        KorDebugPrint(KOR_TRACE_SECURITY, "%s = %08X\n", name, value);
    }
}

void _WriteKey(KorAdapter* adapter, uint32_t first, const uint8_t* key) {
    for (uint32_t i = 0; i < kKeyWords; ++i) {
        (void)KorWriteMacRegister32(adapter, first + 4 * i, _LittleEndian(key + 4 * i));
    }
}

void _Clear(KorAdapter* adapter, uint32_t offset, uint32_t bits) {
    (void)KorWriteMacRegister32(adapter, offset, _Read(adapter, offset) & ~bits);
}

void _ProgramTransmitAssociation(KorAdapter* adapter, const KOR_LINKSEC_FAMILY& family) {
    const KOR_LINKSEC_CONFIGURATION& c = adapter->LinkSec;
    uint8_t mac[6] = {};
    (void)KorReadAdapterMacAddress(adapter, mac);
    uint32_t sciLow = 0;
    uint32_t sciHigh = 0;
    KorLinkSecSciOfMac(mac, &sciLow, &sciHigh);
    _Write(adapter, family, family.TxSciLow, sciLow, "LSECTXSCL");
    _Write(adapter, family, family.TxSciHigh, sciHigh, "LSECTXSCH");
    uint32_t sa = _Read(adapter, family.TxSa) | kTxSaFirst;
    sa = c.TransmitKeyIndex == kSecondKeyIndex ? sa | kTxSaSecond : sa & ~kTxSaSecond;
    _Write(adapter, family, family.TxSa, sa, "LSECTXSA");
    _Write(adapter, family, family.TxPacketNumber0, __builtin_bswap32(c.TransmitPacketNumber[0]), "LSECTXPN0");
    if (family.TxPacketNumber1 != 0) {
        _Write(adapter, family, family.TxPacketNumber1, __builtin_bswap32(c.TransmitPacketNumber[1]), "LSECTXPN1");
    }
    _WriteKey(adapter, family.TxKey, c.TransmitKey);
}

void _ProgramReceiveAssociation(KorAdapter* adapter, const KOR_LINKSEC_FAMILY& family) {
    const KOR_LINKSEC_CONFIGURATION& c = adapter->LinkSec;
    _Write(adapter, family, family.RxSciLow, c.ReceiveSciLow, "LSECRXSCL");
    _Write(adapter, family, family.RxSciHigh, c.ReceivePortIdentifier << 16 | c.ReceiveSciHigh, "LSECRXSCH");
    const uint32_t sa =
        (c.ReceiveSaNumber & kRxSaNumberBits) | (c.AssociationMode == family.AssociationSelector ? kRxSaSecond : 0);
    _Write(adapter, family, family.RxSa, sa, "LSECRXSA(0)");
    (void)KorWriteMacRegister32(adapter, family.RxSaValid, kRxSaValidValue);
    _Write(adapter, family, family.RxPacketNumber, kRxPacketNumberValue, "LSECRXPN(0)");
    _WriteKey(adapter, family.RxKey, c.ReceiveKey);
}

// Runs `body` with the security set-ups' debug output lowered.
template <typename F>
auto _Quietly(F body) {
    uint32_t index = 0;
    const bool pushed =
        KorPushDebugPrintMask(KOR_TRACE_SECURITY, KOR_TRACE_SECURITY_QUIET, &index, false) == KOR_SUCCESS;
    const auto result = body();
    if (pushed) {
        // Popped under the quiet mask pushed, which the pushed entry holds: under the class that
        // allowed the push nothing would pop and the debug print would stay quiet.
        KorRestoreDebugPrintMask(KOR_TRACE_SECURITY_QUIET, index);
    }
    return result;
}

}  // namespace

void KorLinkSecSciOfMac(const uint8_t mac[6], uint32_t* low, uint32_t* high) {
    *low = _LittleEndian(mac);
    *high = (uint32_t)mac[4] | (uint32_t)mac[5] << 8;
}

KOR_STATUS KorFillDefaultLinkSecRecord(KOR_ADAPTER_HANDLE handle, const KOR_LINKSEC_FAMILY& family) {
    const KOR_STATUS cleared = KorClearLinkSecConfiguration(handle);
    if (cleared != KOR_SUCCESS) {
        return cleared;
    }
    KOR_LINKSEC_CONFIGURATION& c = _KorGetAdapterFromHandle(handle)->LinkSec;
    c.ProtectionEnabled = 1;
    c.TransmitPacketNumber[0] = kPacketNumberStart;
    c.TransmitKeyIndex = family.AssociationSelector;
    c.AssociationMode = family.AssociationSelector;
    c.ReceiveSaNumber = 0;
    c.PacketNumberThreshold = kDefaultThreshold;
    c.ValidationMode = kDefaultValidationMode;
    c.TransmitMode = kDefaultTransmitMode;
    c.ReceiveFlag = 1;
    uint8_t mac[6] = {};
    (void)KorReadAdapterMacAddress(handle, mac);
    uint32_t high = 0;
    KorLinkSecSciOfMac(mac, &c.ReceiveSciLow, &high);
    c.ReceiveSciHigh = (uint16_t)high;
    return KOR_SUCCESS;
}

KOR_STATUS KorSwitchLinkSec(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter, const KOR_LINKSEC_FAMILY& family,
                            bool installDefaults, bool enable) {
    if (!family.Supported(adapter)) {
        return enable ? KOR_FEATURE_UNSUPPORTED_BY_ADAPTER : KOR_SUCCESS;
    }
    if (installDefaults) {
        (void)family.Defaults(handle);
    }
    if (!enable) {
        // Off forgets that the engine was programmed, so that on programs it again (it would
        // otherwise stay off while reported on).
        _Clear(adapter, family.TxControl, family.TxModeBits);
        _Clear(adapter, family.RxControl, family.RxValidationBits);
        adapter->LinkSec.Initialized = 0;
        return KOR_SUCCESS;
    }
    if (adapter->LinkSec.KeysSupplied == 0) {
        KorDebugPrint(family.RefusalTrace, "LinkSec refused: no keys were supplied\n");
        return KOR_CONFIGURATION_FAILED;
    }
    if (family.Open != nullptr) {
        family.Open(adapter);
    }
    if (adapter->LinkSec.Initialized != 0) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_TRACE_SECURITY, "Initializing LinkSec configuration settings:\n");
    _Quietly([&] {
        family.ProgramTransmitControl(adapter);
        _ProgramTransmitAssociation(adapter, family);
        family.ProgramReceiveControl(adapter);
        _ProgramReceiveAssociation(adapter, family);
        return true;
    });
    adapter->LinkSec.Initialized = 1;
    KorDebugPrint(KOR_TRACE_SECURITY, "LinkSec initialization complete.\n");
    return KOR_SUCCESS;
}

uint8_t* KorIpSecSaTableFlags(KorAdapter* adapter) { return reinterpret_cast<uint8_t*>(&adapter->IpSecSaTable); }

bool _KorIpSecSaEntryEmpty(const uint8_t* entry) {
    static constexpr uint8_t kEmpty[kEmptyEntryBytes] = {};
    return memcmp(entry, kEmpty, sizeof(kEmpty)) == 0;
}

uint32_t KorIpSecSaEntryLimit(KOR_ADAPTER_HANDLE handle, uint32_t limit) {
    const uint32_t entries = KorGetIpSecSaTableSize(handle);
    return entries < limit ? entries : limit;
}

KOR_STATUS KorSwitchIpSec(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter, const KOR_IPSEC_FAMILY& family,
                          bool allocateTable, bool enable) {
    if (allocateTable && KorAllocateIpSecSaTable(handle) == KOR_RESOURCE_ALLOCATION_FAILED) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    uint8_t* flags = KorIpSecSaTableFlags(adapter);
    if (!enable) {
        // Off forgets that the tables were programmed, so that on programs them again.
        family.SwitchOff(handle, adapter);
        flags[KOR_IPSEC_FLAG_INITIALIZED] = 0;
        return KOR_SUCCESS;
    }
    if (family.Open != nullptr) {
        family.Open(adapter);
    }
    if (flags[KOR_IPSEC_FLAG_INITIALIZED] != 0) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_TRACE_SECURITY, "Initializing IpSec configuration settings:\n");
    const KOR_STATUS status = _Quietly([&] { return family.Program(handle, adapter); });
    if (status != KOR_SUCCESS) {
        return status;
    }
    flags[KOR_IPSEC_FLAG_INITIALIZED] = 1;
    KorDebugPrint(KOR_TRACE_SECURITY, "%s", family.CompleteTrace);
    return KOR_SUCCESS;
}
