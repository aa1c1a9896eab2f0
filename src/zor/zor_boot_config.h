// The boot-configuration words the adapter's boot agents keep in the NVM: the per-port boot
// setup word and the boot capability word, the alternate and SAN MAC addresses with the world
// wide names made from them, the FCoE target table of a port, and the iSCSI boot block with
// its initiator name, its per-port records and the option-ROM version words.
//
// Every access goes word by word through a BCF_HANDLE, whose bridge to the access layer is the
// only place that calls it; a write that changes settings ends with the NVM checksum update.
// Results are the library's small codes (BCF_*), never messages.
//
// Single-threaded. The one state is the last iSCSI port record read, kept for its adapter
// until a record of it is written or the handle is released; its secrets are wiped then.
#pragma once

#include <cstdint>

#include "brun.h"
#include "kor_mac_type_facts.h"
#include "kor_operations.h"

typedef uint32_t BCF_STATUS;
constexpr BCF_STATUS BCF_SUCCESS = 0;
constexpr BCF_STATUS BCF_BAD_ARGUMENT = 1;  // also: a value refused, a feature the capability word lacks
constexpr BCF_STATUS BCF_ACCESS_FAILED = 2;
constexpr BCF_STATUS BCF_TOO_MANY_ADAPTERS = 3;
constexpr BCF_STATUS BCF_NOT_PRESENT = 4;
constexpr BCF_STATUS BCF_NOT_SET = 5;
constexpr BCF_STATUS BCF_NOT_SUPPORTED = 6;

// The layouts of the boot configuration, as the adapter's family gives them (its facts).
constexpr uint32_t BCF_FAMILY_GIGABIT = KOR_BOOT_CONFIG_FAMILY_GIGABIT;
constexpr uint32_t BCF_FAMILY_10G = KOR_BOOT_CONFIG_FAMILY_10G;
constexpr uint32_t BCF_FAMILY_40G = KOR_BOOT_CONFIG_FAMILY_40G;
constexpr uint32_t BCF_FAMILY_100G = KOR_BOOT_CONFIG_FAMILY_100G;

struct BCF_HANDLE {
    uint32_t Family;
    uint32_t Port;  // the PCI function number (0 for the MAC types with one boot-configuration port)
    KOR_ADAPTER_HANDLE Adapter;
    BRUN_ADAPTER_LIST* AdapterList;  // only in handles of an enumeration
};

// ---- Word layout ---------------------------------------------------------------------------------
constexpr uint32_t BCF_WORD_SETUP_BASE = 0x30;
constexpr uint32_t BCF_WORD_ALT_MAC_POINTER = 0x27;
constexpr uint32_t BCF_WORD_SAN_MAC_POINTER = 0x28;
constexpr uint32_t BCF_WORD_BOOT_CAPABILITIES = 0x33;
constexpr uint32_t BCF_WORD_ISCSI_POINTER_GIGABIT = 0x3D;
constexpr uint32_t BCF_WORD_ISCSI_POINTER = 0x17;  // 10- and 40-gigabit; also the FCoE table's block
constexpr uint32_t BCF_WORD_BOOT_CONTROL_POINTER = 0x48;
constexpr uint32_t BCF_REG_BOOT_CONTROL = 0xBE000;
constexpr uint32_t BCF_REG_BOOT_CONTROL_LOCKED = 0x8;  // bit 3
constexpr uint16_t BCF_ISCSI_SIGNATURE = 0x5369;
constexpr uint32_t BCF_ISCSI_INITIATOR_NAME = 3;
constexpr uint32_t BCF_ISCSI_OROM_VERSION = 131;
constexpr uint32_t BCF_ISCSI_HEADER_WORDS = 148;
constexpr uint32_t BCF_ISCSI_PORT_RECORD_WORDS = 302;
constexpr uint32_t BCF_ISCSI_PORT_RECORD_BYTES = 604;
constexpr uint32_t BCF_FCOE_TABLE_WORDS = 36;
constexpr uint32_t BCF_FCOE_TABLE_PORT0 = 370;
constexpr uint32_t BCF_FCOE_TABLE_PORT1 = 672;
constexpr uint32_t BCF_FCOE_ENTRIES = 4;        // entries 1 to 4 of a table
constexpr uint32_t BCF_OROM_VERSION_TLV = 306;  // 100-gigabit
constexpr uint16_t BCF_CAP_PXE = 0x4003;
constexpr uint16_t BCF_CAP_ISCSI = 0x4010;
constexpr uint16_t BCF_CAP_FCOE = 0x4020;
constexpr uint16_t BCF_CAP_SAN = 0x20;
constexpr uint16_t BCF_CAP_ISCSI_BLOCK = 0x10;

// Boot types of BcfGetBootType / BcfSetBootType.
constexpr uint32_t BCF_BOOT_NONE = 0;
constexpr uint32_t BCF_BOOT_ISCSI_PRIMARY = 1;
constexpr uint32_t BCF_BOOT_ISCSI_SECONDARY = 2;
constexpr uint32_t BCF_BOOT_PXE = 3;
constexpr uint32_t BCF_BOOT_FCOE = 4;

// ---- The adapter bridge ----------------------------------------------------------------------
BCF_STATUS BcfInitializeHandle(KOR_ADAPTER_HANDLE adapter, BCF_HANDLE* handle);
// Every adapter of the system, brought up for flash and EEPROM access, into `handles` (at
// most `maximum`; 3 when more are listed). An adapter that cannot be brought up is passed
// over unless it is the only one (6).
BCF_STATUS BcfEnumerateAdapters(uint32_t maximum, BCF_HANDLE* handles, uint32_t* count);
// Frees an enumeration's list (and with it the adapters it opened) and drops what the library
// keeps of them.
void BcfReleaseAdapters(uint32_t count, BCF_HANDLE* handles);
// Drops what the library keeps of the handle's adapter (the cached iSCSI port record).
void BcfReleaseHandle(const BCF_HANDLE* handle);
BCF_STATUS BcfReadWord(const BCF_HANDLE* handle, uint32_t word, uint16_t* value);
BCF_STATUS BcfWriteWord(const BCF_HANDLE* handle, uint32_t word, uint16_t value);
BCF_STATUS BcfReadRegister(const BCF_HANDLE* handle, uint32_t offset, uint32_t* value);
BCF_STATUS BcfReadWords(const BCF_HANDLE* handle, uint32_t word, uint32_t count, uint16_t* words);
BCF_STATUS BcfWriteWords(const BCF_HANDLE* handle, uint32_t word, uint32_t count, const uint16_t* words);
BCF_STATUS BcfUpdateChecksum(const BCF_HANDLE* handle);
uint32_t BcfReadOromByte(const BCF_HANDLE* handle, uint32_t offset, uint8_t* value);
uint32_t BcfGetEepromSize(const BCF_HANDLE* handle, uint32_t* words);
uint32_t BcfGetFlashSize(const BCF_HANDLE* handle, uint32_t* bytes);
void* BcfAllocate(uint32_t size);
void BcfFree(void* pointer);

// ---- Setup words and boot control -------------------------------------------------------------
BCF_STATUS BcfGetSetupWordAddress(const BCF_HANDLE* handle, uint32_t* address);
BCF_STATUS BcfGetBootCapabilities(const BCF_HANDLE* handle, bool* pxe, bool* iscsi, bool* fcoe);
BCF_STATUS BcfGetBootType(const BCF_HANDLE* handle, uint32_t* type);
BCF_STATUS BcfSetBootType(const BCF_HANDLE* handle, uint32_t type);
// Sets "no boot" on each of the `count` handles whose boot type is `type` (1 or 2).
BCF_STATUS BcfDisableBootType(uint32_t type, uint32_t count, const BCF_HANDLE* handles);
bool BcfIsBootControlAllowed(const BCF_HANDLE* handle);

// ---- Alternate and SAN MAC, world wide names ----------------------------------------------------
BCF_STATUS BcfReadAlternateMac(const BCF_HANDLE* handle, uint8_t mac[6]);
BCF_STATUS BcfWriteAlternateMac(const BCF_HANDLE* handle, const uint8_t mac[6]);
BCF_STATUS BcfReadSanMac(const BCF_HANDLE* handle, uint8_t mac[6]);
BCF_STATUS BcfWriteSanMac(const BCF_HANDLE* handle, const uint8_t mac[6]);
BCF_STATUS BcfGetFcoeMac(const BCF_HANDLE* handle, uint8_t mac[6]);
BCF_STATUS BcfSetSanMacKeepingAlternate(const BCF_HANDLE* handle, const uint8_t mac[6]);
BCF_STATUS BcfRestoreSanMacAndClear(const BCF_HANDLE* handle);
// Both MACs read; the SAN MAC returned; 0 when they differ, 5 when they are equal.
BCF_STATUS BcfCompareAlternateWithSanMac(const BCF_HANDLE* handle, uint8_t san[6]);
// The new SAN MAC (the SAN MAC must be readable when no alternate MAC is set).
BCF_STATUS BcfSetSanMac(const BCF_HANDLE* handle, const uint8_t mac[6]);
// BcfRestoreSanMacAndClear without clearing the alternate slot.
BCF_STATUS BcfRestoreSanMac(const BCF_HANDLE* handle);
// The default prefix (20 00, 10 00) and BcfGetFcoeMac as text (24 bytes of room).
BCF_STATUS BcfGetDefaultWwpnText(const BCF_HANDLE* handle, char* text);
BCF_STATUS BcfGetDefaultWwnnText(const BCF_HANDLE* handle, char* text);
// Stores 0xFFFF as the prefix.
BCF_STATUS BcfClearWwpnPrefix(const BCF_HANDLE* handle);
BCF_STATUS BcfClearWwnnPrefix(const BCF_HANDLE* handle);
// Prefix (0xFFFF: the default, 10 00 for a WWNN, 20 00 for a WWPN) and MAC into 8 bytes.
void BcfBuildWwn(uint16_t prefix, const uint8_t mac[6], bool wwnn, uint8_t wwn[8]);
// The stored prefix and the SAN MAC as text (24 bytes of room).
BCF_STATUS BcfGetWwpnText(const BCF_HANDLE* handle, char* text);
BCF_STATUS BcfGetWwnnText(const BCF_HANDLE* handle, char* text);
// The text's last six bytes must be the SAN MAC; its first two become the prefix.
BCF_STATUS BcfSetWwpnText(const BCF_HANDLE* handle, const char* text);
BCF_STATUS BcfSetWwnnText(const BCF_HANDLE* handle, const char* text);

// ---- FCoE target table --------------------------------------------------------------------------
BCF_STATUS BcfReadFcoeTargetTable(const BCF_HANDLE* handle, uint16_t words[BCF_FCOE_TABLE_WORDS]);
BCF_STATUS BcfWriteFcoeTargetTable(const BCF_HANDLE* handle, const uint16_t words[BCF_FCOE_TABLE_WORDS]);
// One entry (index 1 to 4, else 1) of the port's table, read, changed and written back with
// the checksum update. A WWPN text that is not eight ':'-separated hex pairs gives 1 and
// writes nothing; its getter needs 24 bytes of room (else 2, nothing written). Identifiers are
// 1 to 4093 and orders 0 to 4 (0: no order), else 1.
BCF_STATUS BcfSetFcoeTargetWwpn(const BCF_HANDLE* handle, uint32_t index, const char* text);
BCF_STATUS BcfGetFcoeTargetWwpn(const BCF_HANDLE* handle, uint32_t index, uint32_t size, char* text);
BCF_STATUS BcfSetFcoeTargetValue(const BCF_HANDLE* handle, uint32_t index, uint16_t value);
BCF_STATUS BcfGetFcoeTargetValue(const BCF_HANDLE* handle, uint32_t index, uint16_t* value);
BCF_STATUS BcfSetFcoeTargetId(const BCF_HANDLE* handle, uint32_t index, uint16_t id);
BCF_STATUS BcfGetFcoeTargetId(const BCF_HANDLE* handle, uint32_t index, uint16_t* id);
BCF_STATUS BcfGetFcoeTargetOrder(const BCF_HANDLE* handle, uint32_t index, uint8_t* order);
// A boot order belongs to one entry of the system: the entry's order is set, another entry of
// the table with it gets 0, and every other FCoE-capable port of the enumerated adapters gives
// up each order the changed table holds (its table written back only when it changes). A
// failure of the enumeration or of another port's table ends the call before the changed table
// is written.
BCF_STATUS BcfSetFcoeTargetOrder(const BCF_HANDLE* handle, uint32_t index, uint8_t order);

// ---- iSCSI boot block -------------------------------------------------------------------------------
BCF_STATUS BcfFindIscsiBlock(const BCF_HANDLE* handle, bool* present, uint32_t* address, uint16_t* size);
bool BcfIsIscsiBlockPresent(const BCF_HANDLE* handle);
// Needs bit 0x10 of word 0x33 and a present block, else 2.
BCF_STATUS BcfGetIscsiBlockAddress(const BCF_HANDLE* handle, uint32_t* address);
BCF_STATUS BcfReadIscsiBlockHeader(const BCF_HANDLE* handle, uint16_t words[BCF_ISCSI_HEADER_WORDS]);
BCF_STATUS BcfSetOromVersion(const BCF_HANDLE* handle, uint32_t version);
BCF_STATUS BcfGetOromVersion(const BCF_HANDLE* handle, uint32_t* version);
BCF_STATUS BcfSetInitiatorName(const BCF_HANDLE* handle, const char* name);
BCF_STATUS BcfGetInitiatorName(const BCF_HANDLE* handle, uint32_t size, char* name);
// The handle's port record (604 bytes) and its write (then the checksum update).
BCF_STATUS BcfReadPortRecord(const BCF_HANDLE* handle, uint8_t record[BCF_ISCSI_PORT_RECORD_BYTES]);
BCF_STATUS BcfWritePortRecord(const BCF_HANDLE* handle, const uint8_t record[BCF_ISCSI_PORT_RECORD_BYTES]);
BCF_STATUS BcfGetPortAddressA(const BCF_HANDLE* handle, uint32_t size, char* text);
BCF_STATUS BcfSetPortAddressA(const BCF_HANDLE* handle, const char* text);
BCF_STATUS BcfGetPortNumber(const BCF_HANDLE* handle, uint16_t* number);
BCF_STATUS BcfSetPortNumber(const BCF_HANDLE* handle, uint16_t number);
BCF_STATUS BcfGetPortTargetName(const BCF_HANDLE* handle, uint32_t size, char* text);
BCF_STATUS BcfSetPortTargetName(const BCF_HANDLE* handle, const char* text);
BCF_STATUS BcfGetPortSecretA(const BCF_HANDLE* handle, uint32_t size, char* text);
BCF_STATUS BcfSetPortSecretA(const BCF_HANDLE* handle, const char* text);
BCF_STATUS BcfGetPortSecretB(const BCF_HANDLE* handle, uint32_t size, char* text);
BCF_STATUS BcfSetPortSecretB(const BCF_HANDLE* handle, const char* text);
BCF_STATUS BcfGetPortFlag0(const BCF_HANDLE* handle, bool* on);
BCF_STATUS BcfSetPortFlag0(const BCF_HANDLE* handle, bool on);
BCF_STATUS BcfGetPortFlag1(const BCF_HANDLE* handle, bool* on);
BCF_STATUS BcfSetPortFlag1(const BCF_HANDLE* handle, bool on);
// Addresses as dotted quads; getters need 16 bytes of room.
BCF_STATUS BcfGetPortNetmask(const BCF_HANDLE* handle, uint32_t size, char* text);
BCF_STATUS BcfSetPortNetmask(const BCF_HANDLE* handle, const char* text);
BCF_STATUS BcfGetPortAddressB(const BCF_HANDLE* handle, uint32_t size, char* text);
BCF_STATUS BcfSetPortAddressB(const BCF_HANDLE* handle, const char* text);
BCF_STATUS BcfGetPortAddressC(const BCF_HANDLE* handle, uint32_t size, char* text);
BCF_STATUS BcfSetPortAddressC(const BCF_HANDLE* handle, const char* text);
BCF_STATUS BcfGetPortByteValue(const BCF_HANDLE* handle, uint8_t* value);
BCF_STATUS BcfSetPortByteValue(const BCF_HANDLE* handle, uint8_t value);
BCF_STATUS BcfGetPortShortName(const BCF_HANDLE* handle, uint32_t size, char* text);
BCF_STATUS BcfSetPortShortName(const BCF_HANDLE* handle, const char* text);
BCF_STATUS BcfGetPortControlValue(const BCF_HANDLE* handle, uint16_t* value);
BCF_STATUS BcfSetPortControlValue(const BCF_HANDLE* handle, uint16_t value);
BCF_STATUS BcfClearPortControlValue(const BCF_HANDLE* handle);
BCF_STATUS BcfIsPortControlValueSet(const BCF_HANDLE* handle, bool* set);
// Authentication level: 0 none, 1 one-way, 2 mutual (3 refused with 1).
BCF_STATUS BcfSetPortAuthLevel(const BCF_HANDLE* handle, uint32_t level);
BCF_STATUS BcfIsPortAuthEnabled(const BCF_HANDLE* handle, bool* enabled);
BCF_STATUS BcfIsPortAuthMutual(const BCF_HANDLE* handle, bool* mutual);
// One-way becomes mutual (on) and mutual one-way (off); on without any authentication gives 1
// and writes nothing; a stored level 3 gives 2.
BCF_STATUS BcfSetPortAuthMutual(const BCF_HANDLE* handle, bool on);
// The count field is stored as value * 4 + 1 (value 0 to 63), the mode field as (value - 1) & 3
// (value 0 to 3); other values give 1.
BCF_STATUS BcfSetPortCountField(const BCF_HANDLE* handle, uint32_t value);
BCF_STATUS BcfSetPortModeField(const BCF_HANDLE* handle, uint32_t value);

// ---- Value checks ---------------------------------------------------------------------------------
bool _BcfIsValidAddressText(const char* text);
bool _BcfIsValidIscsiNameText(const char* text);
bool _BcfIsValidSecretText(const char* text);
bool _BcfIsValidPortNumber(uint16_t number);
bool _BcfIsValidNetmaskText(const char* text);
bool _BcfIsValidShortNameText(const char* text);
bool _BcfIsValidFcoeTargetId(uint16_t id);  // 1 to 4093
bool _BcfIsValidFcoeOrder(uint8_t order);   // 0 to 4
bool _BcfIsBelow4095(uint32_t value);
bool _BcfIsFrom5To60(uint32_t value);
