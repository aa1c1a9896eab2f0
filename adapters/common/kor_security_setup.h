// The steps the families' LinkSec (MAC security) and IPsec set-ups share, each family keeping
// only its registers and facts: the default LinkSec record, the association and key registers
// of a LinkSec engine written from a family's register map, switching a LinkSec or IPsec engine
// on (once, with the module's debug output lowered) or off around a family's own programming,
// and the flag bytes and in-use entries of the adapter's SA table.
//
// No key is compiled in: LinkSec on is refused (0xC86A0006, nothing written) until the caller
// has supplied both keys (KorSetLinkSecKeys), and the keys are written, never traced.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor_adapter.h"
#include "kor_generic_services.h"
#include "kor_linksec.h"

// The debug-print class of the security set-ups, and the mask they run their programming under.
constexpr uint32_t KOR_TRACE_SECURITY = 0x18;
constexpr uint32_t KOR_TRACE_SECURITY_QUIET = 4;

// ---- LinkSec ----------------------------------------------------------------------------------
// What a family's LinkSec engine is: its registers, its facts and its own steps.
struct KOR_LINKSEC_FAMILY {
    // Transmit registers; TxPacketNumber1 0: the engine keeps no second packet number.
    uint32_t TxControl;
    uint32_t TxSciLow;
    uint32_t TxSciHigh;
    uint32_t TxSa;
    uint32_t TxPacketNumber0;
    uint32_t TxPacketNumber1;
    uint32_t TxKey;  // four words
    // Receive registers.
    uint32_t RxControl;
    uint32_t RxSciLow;
    uint32_t RxSciHigh;
    uint32_t RxSa;
    uint32_t RxSaValid;
    uint32_t RxPacketNumber;
    uint32_t RxKey;  // four words
    // The bits switching the engine off clears in the two controls.
    uint32_t TxModeBits;
    uint32_t RxValidationBits;
    // The default record's key index and association mode; the association mode under which the
    // receive SA register selects the second association.
    uint32_t AssociationSelector;
    // The debug class of the refusal without keys.
    uint32_t RefusalTrace;
    // Whether each association register's value is traced as it is written.
    bool TraceWrites;
    bool (*Supported)(const KorAdapter* adapter);
    // The default record: KorFillDefaultLinkSecRecord and the family's own additions.
    KOR_STATUS (*Defaults)(KOR_ADAPTER_HANDLE handle);
    // Optional: run at every switch on with keys, before the engine is found programmed.
    void (*Open)(KorAdapter* adapter);
    // The two control registers from the record, with the family's steps around them.
    void (*ProgramTransmitControl)(KorAdapter* adapter);
    void (*ProgramReceiveControl)(KorAdapter* adapter);
};

// The SCI words of a MAC address: bytes 0-3 little-endian, and bytes 4-5.
void KorLinkSecSciOfMac(const uint8_t mac[6], uint32_t* low, uint32_t* high);

// Clears the record keeping the caller's keys and fills the defaults every family shares:
// protection, packet number 1 on association 0, the key index and association mode of the
// family, receive SA 0, threshold 0xFFFFFF, strict validation, integrity and confidentiality,
// receive on, and the receive SCI of the adapter's MAC address. 0, or 0xC86A2001.
KOR_STATUS KorFillDefaultLinkSecRecord(KOR_ADAPTER_HANDLE handle, const KOR_LINKSEC_FAMILY& family);

// LinkSec off (the controls' bits cleared and the record no longer programmed, so that on
// programs it again), or on: refused without keys, programmed once from the record (with
// installDefaults, the default record first). 0xC86A2026 to switch on an engine the adapter
// lacks. `adapter` is the record of the resolved `handle`.
KOR_STATUS KorSwitchLinkSec(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter, const KOR_LINKSEC_FAMILY& family,
                            bool installDefaults, bool enable);

// ---- IPsec ------------------------------------------------------------------------------------
// The flag bytes of the SA table record after its table pointer and count.
constexpr size_t KOR_IPSEC_FLAG_TRANSMIT = 10;
constexpr size_t KOR_IPSEC_FLAG_RECEIVE = 11;
constexpr size_t KOR_IPSEC_FLAG_FAMILY = 12;  // the family's own use
constexpr size_t KOR_IPSEC_FLAG_INITIALIZED = 13;
uint8_t* KorIpSecSaTableFlags(KorAdapter* adapter);

// The SA table's entries a set-up programs, in order: at most `limit` of the table's size, up to
// the first entry whose first 16 bytes are zero. `visit(index, entry)` answers whether to go on.
bool _KorIpSecSaEntryEmpty(const uint8_t* entry);
uint32_t KorIpSecSaEntryLimit(KOR_ADAPTER_HANDLE handle, uint32_t limit);
template <typename F>
void KorForEachIpSecSaEntry(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter, uint32_t limit, F visit) {
    const uint8_t* table = static_cast<const uint8_t*>(adapter->IpSecSaTable.Table);
    const uint32_t entries = KorIpSecSaEntryLimit(handle, limit);
    for (uint32_t i = 0; table != nullptr && i < entries; ++i) {
        const uint8_t* entry = table + (size_t)i * KOR_IPSEC_SA_ENTRY_SIZE;
        if (_KorIpSecSaEntryEmpty(entry) || !visit(i, entry)) {
            return;
        }
    }
}

// What a family's IPsec engine does in a switch.
struct KOR_IPSEC_FAMILY {
    void (*SwitchOff)(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter);
    // Optional: run at every switch on, before the tables are found programmed.
    void (*Open)(KorAdapter* adapter);
    // The engine and its tables from the SA table: 0, or the failure that ends the set-up.
    KOR_STATUS (*Program)(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter);
    const char* CompleteTrace;
};

// IPsec off (the tables no longer programmed, so that on programs them again), or on: the
// tables programmed once (with allocateTable, the SA table made first; 0xC86A2013 when it
// cannot be). `adapter` is the record of the resolved `handle`, of an adapter with the engine.
KOR_STATUS KorSwitchIpSec(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter, const KOR_IPSEC_FAMILY& family,
                          bool allocateTable, bool enable);
