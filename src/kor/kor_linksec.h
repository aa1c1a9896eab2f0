// The LinkSec configuration record the access layer keeps in the adapter record for the
// diagnostics' MAC-security tests, and the operations that fill and read it.
//
// No key is built into the programs: the transmit and receive keys are the caller's. Until a
// caller has supplied them the record says so (KeysSupplied 0), and a family module refuses to
// switch the MAC-security engine on rather than protect frames with a key everybody knows.
#pragma once

#include <cstdint>

#include "kor_status.h"
#include "kor_operations.h"
#include "kor_types.h"

constexpr uint32_t KOR_LINKSEC_KEY_BYTES = 16;

struct KOR_LINKSEC_CONFIGURATION {
    uint32_t ReceiveSciLow;   // the adapter's MAC address, bytes 0..3
    uint16_t ReceiveSciHigh;  // bytes 4..5
    uint8_t TransmitKey[KOR_LINKSEC_KEY_BYTES];
    uint8_t ReceiveKey[KOR_LINKSEC_KEY_BYTES];
    uint32_t TransmitPacketNumber[2];  // of associations 0 and 1
    uint32_t TransmitKeyIndex;         // 2 selects association 1
    uint32_t AssociationMode;
    uint32_t ReceiveSaNumber;
    uint32_t PacketNumberThreshold;
    uint32_t ReceivePortIdentifier;
    uint32_t ValidationMode;
    uint32_t TransmitMode;  // low two bits
    uint8_t ProtectionEnabled;
    uint8_t ReplayProtection;
    uint8_t ReceiveFlag;
    uint8_t Initialized;   // the engine was programmed from this record
    uint8_t KeysSupplied;  // the caller gave both keys (KorSetLinkSecKeys)
};

// Makes the caller's keys the adapter's LinkSec keys and clears the initialised mark, so that
// the next set-up programs them: 0; 1 for a missing key; 0xC86A2001 for an invalid handle.
KOR_STATUS KorSetLinkSecKeys(KOR_ADAPTER_HANDLE handle, const uint8_t* transmitKey, const uint8_t* receiveKey);
// Clears the adapter's record for a family's default settings, keeping the keys a caller
// supplied (and that it did): 0; 0xC86A2001 for an invalid handle.
KOR_STATUS KorClearLinkSecConfiguration(KOR_ADAPTER_HANDLE handle);
// Copies the adapter's record out: 0; 1 for no place; 0xC86A2001 for an invalid handle.
KOR_STATUS KorGetLinkSecConfiguration(KOR_ADAPTER_HANDLE handle, KOR_LINKSEC_CONFIGURATION* configuration);
