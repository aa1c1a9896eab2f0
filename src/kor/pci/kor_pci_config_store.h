// The store of whole PCI Express configuration spaces that keeps functions' settings across a
// power cycle of their slot, the list of locations to restore after it, and the device serial
// number. Every access goes through the memory-mapped extended configuration space, so the tool
// kernel driver (or the physical-memory access the OS layer gives) is needed.
//
// The store and the list are process-wide and unguarded: both programs are single-threaded.
#pragma once

#include <cstdint>

#include "kor_adapter_records.h"
#include "kor_types.h"

constexpr uint32_t KOR_CONFIG_STORE_ENTRIES = 32;
constexpr uint32_t KOR_RESTORE_LIST_ENTRIES = 32;
constexpr uint16_t KOR_PCIE_EXT_CAP_SERIAL_NUMBER = 0x0003;

// The entry of the location (`isNew` 0), else the first free entry (`isNew` 1); -1 when the
// store is full.
int32_t KorFindStorageForConfigSpace(KOR_DEVICE_LOCATION location, uint8_t* isNew);
// Stores the 4096 bytes of the function, or of every present function of a multi-function
// device; 0xC86A0002 when nothing could be stored.
KOR_STATUS _KorStoreConfigSpace(KOR_DEVICE_LOCATION location);
// Writes the stored bytes back (all stored functions of a multi-function device); 0xC86A2001
// when the location has no stored entry.
KOR_STATUS _KorRestoreConfigSpace(KOR_DEVICE_LOCATION location);
// Empties the store (tests and a new run).
void _KorClearConfigStore();

// The restore list: locations in the order they were stored, at most 32. Appending to a full list
// fails with 0xC86A0002 and keeps the list as it is.
KOR_STATUS _KorRestoreListAppend(KOR_DEVICE_LOCATION location);
uint32_t _KorRestoreListCount();
void _KorRestoreListClear();
// Restores the listed locations, last stored first, each followed by 1 s and taken off the
// list; the first failure stops and is returned.
KOR_STATUS _KorRestoreListRestore();

// The 64-bit value of the device serial-number capability.
KOR_STATUS KorGetPciExpressSerialNumber(KOR_DEVICE_LOCATION location, uint64_t* serialNumber);
