// The versions of the option-ROM components installed in an adapter's flash and the preboot
// capabilities they provide, read in place from the image headers (the option ROM is never
// copied whole).
#pragma once

#include <cstdint>

#include "kor_operations.h"
#include "zor_orom_chain.h"
#include "zor_status.h"

// Capability bits, as the NVM's preboot capability word holds them.
constexpr uint16_t ZOR_CAPABILITY_PXE = 0x0003;
constexpr uint16_t ZOR_CAPABILITY_UEFI_X64 = 0x0008;
constexpr uint16_t ZOR_CAPABILITY_ISCSI = 0x0010;
constexpr uint16_t ZOR_CAPABILITY_FCOE = 0x0020;
constexpr uint16_t ZOR_CAPABILITY_CLP = 0x0040;
constexpr uint16_t ZOR_CAPABILITY_UNKNOWN_IMAGE = 0x0080;
constexpr uint16_t ZOR_CAPABILITY_UEFI32 = 0x0200;
constexpr uint16_t ZOR_CAPABILITY_UEFI_AARCH64 = 0x0400;
constexpr uint16_t ZOR_CAPABILITY_OCD = 0x2000;

// Version of every component of the flash's option ROM and the capability mask, both cleared
// first. 0xC86E0005 for missing arguments, 0xC86E0001 when the adapter's location cannot be
// read, 0xC86E3001 when the area is unknown, smaller than one header, or a read fails (the
// outputs then hold what was found). An area whose next image has no 55 AA, a PCIR length of
// 0 or one that runs past the area ends the walk without an error.
ZOR_STATUS ZorGetAdapterFlashFirmwareVersions(KOR_ADAPTER_HANDLE adapter, ZOR_OROM_VERSIONS* versions,
                                              uint16_t* capabilities);
// One image at a flash position: its version and capability, and its span (PCIR length x
// 512) when `span` is given. An image without 55 AA records nothing and gives span 0.
ZOR_STATUS _ZorReadFlashImageVersion(KOR_ADAPTER_HANDLE adapter, uint32_t position, ZOR_OROM_VERSIONS* versions,
                                     uint16_t* capabilities, uint32_t* span);
