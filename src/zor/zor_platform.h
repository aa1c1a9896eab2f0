// The adapter family classification the library chooses word locations, registers and image
// rules by, and the two 100-gigabit device-class tests on PCI ids.
#pragma once

#include <cstdint>

#include "kor_operations.h"
#include "zor_device_id.h"

typedef uint32_t ZOR_ADAPTER_FAMILY;
// Codes 2 to 13 and 15 sort the gigabit generations; the others are named here.
constexpr ZOR_ADAPTER_FAMILY ZOR_FAMILY_10G = 14;  // 10-gigabit module devices
constexpr ZOR_ADAPTER_FAMILY ZOR_FAMILY_40G = 16;
constexpr ZOR_ADAPTER_FAMILY ZOR_FAMILY_100G = 17;
constexpr ZOR_ADAPTER_FAMILY ZOR_FAMILY_10G_ADMIN = 18;     // KOR_MAC_TYPE_PARVOX_TQK
constexpr ZOR_ADAPTER_FAMILY ZOR_FAMILY_NONE = 0xFFFFFFFF;  // unclassified, or any failure

// The family code of an open adapter (0xFFFFFFFF for a missing handle, after registering
// "Bad parameter", for a failing query, or for a device no row covers). Not cached.
ZOR_ADAPTER_FAMILY _ZorGetAdapterFamily(KOR_ADAPTER_HANDLE adapter);
// The family row for a MAC type, claiming module and PCI device id (the table alone).
ZOR_ADAPTER_FAMILY _ZorClassifyAdapter(uint64_t macType, uint32_t moduleId, uint16_t deviceId);

// True when the 100-gigabit module classifies the ids as its VQA (0x70002) or VQF (0x70003)
// device class; it is asked through the module registry, so false while it is not registered.
bool _ZorIsVexaVqaDevice(const ZOR_4PART_DEVICE_ID* ids);
bool _ZorIsVexaVqfDevice(const ZOR_4PART_DEVICE_ID* ids);
