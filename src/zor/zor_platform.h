// The adapter family classification the library chooses word locations, registers and image
// rules by, and the two option-ROM combination tests on PCI ids.
#pragma once

#include <cstdint>

#include "kor_mac_type_facts.h"
#include "kor_operations.h"
#include "zor_device_id.h"

// The generation classes of the access layer's MAC-type facts: codes 2 to 13 and 15 sort the
// gigabit generations; the others are named.
typedef KOR_GENERATION_CLASS ZOR_ADAPTER_FAMILY;
constexpr ZOR_ADAPTER_FAMILY ZOR_FAMILY_10G = KOR_GENERATION_CLASS_10G;  // 10-gigabit module devices
constexpr ZOR_ADAPTER_FAMILY ZOR_FAMILY_40G = KOR_GENERATION_CLASS_40G;
constexpr ZOR_ADAPTER_FAMILY ZOR_FAMILY_100G = KOR_GENERATION_CLASS_100G;
constexpr ZOR_ADAPTER_FAMILY ZOR_FAMILY_10G_ADMIN = KOR_GENERATION_CLASS_10G_ADMIN;  // admin-command generation
constexpr ZOR_ADAPTER_FAMILY ZOR_FAMILY_NONE = KOR_GENERATION_CLASS_NONE;            // unclassified, or any failure

// The family code of an open adapter (0xFFFFFFFF for a missing handle, after registering
// "Bad parameter", for a failing query, or for a device no row covers). Not cached.
ZOR_ADAPTER_FAMILY _ZorGetAdapterFamily(KOR_ADAPTER_HANDLE adapter);
// The family code for a MAC type, claiming module and PCI device id: the MAC type's
// registered facts and those of the claiming module's family.
ZOR_ADAPTER_FAMILY _ZorClassifyAdapter(uint64_t macType, uint32_t moduleId, uint16_t deviceId);

// True when the module that claims the ids classifies them as a MAC type whose facts name the
// one extra option-ROM combination (UEFI, PXE and AArch64; UEFI and PXE); the module is asked
// through the module registry, so false while none that claims them is registered.
bool _ZorTakesUefiPxeAarch64Combo(const ZOR_4PART_DEVICE_ID* ids);
bool _ZorTakesUefiPxeCombo(const ZOR_4PART_DEVICE_ID* ids);
