// Checks around an update: the preparation that hands the firmware the package data and the
// component table, the image validation against the modules in flash (CSS header fields and
// security revisions), end of manufacturing, firmware lockdown and the DPLL firmware
// upgrade wait.
#pragma once

#include <cstdint>

#include "vexa_i.h"

// Flags of PrepareUpdate.
constexpr uint32_t KOR_VEXA_PREPARE_SKIP_OPTION_ROM = 0x4;
constexpr uint32_t KOR_VEXA_PREPARE_SKIP_VALIDATION = 0x20;
constexpr uint32_t KOR_VEXA_PREPARE_SKIP_NETLIST = 0x800;
constexpr uint32_t KOR_VEXA_PREPARE_UNIFORM_FLOW = 0x400000;
// Image sizes the preparation accepts.
constexpr uint32_t KOR_VEXA_IMAGE_SIZE_MIN = 0x7FF000;
constexpr uint32_t KOR_VEXA_IMAGE_SIZE_MAX = 0x1000000;

// Validation flags of ValidateImageForUpdate and ValidateModuleForUpdate.
constexpr uint32_t KOR_VEXA_VALIDATE_SREV = 0x1;
constexpr uint32_t KOR_VEXA_VALIDATE_MODULE_ID = 0x4;
constexpr uint32_t KOR_VEXA_VALIDATE_MODULE_SIZE = 0x8;
constexpr uint32_t KOR_VEXA_VALIDATE_DEVICE_ID = 0x10;
constexpr uint32_t KOR_VEXA_VALIDATE_SIGNING_KEY = 0x20;
constexpr uint32_t KOR_VEXA_VALIDATE_OPTION_ROM = 0x40;

// The word at byte 4 of the factory-settings area once manufacturing is done. The value is
// the maker's and not known here: 0x4D46 stands in for it.
constexpr uint16_t KOR_VEXA_EOM_MARKER = 0x4D46;
constexpr uint32_t KOR_VEXA_EOM_MARKER_OFFSET = 4;

// The DPLL status register: firmware load busy and completed.
constexpr uint32_t KOR_VEXA_REG_DPLL_STATUS = 0xB6134;
constexpr uint32_t KOR_VEXA_DPLL_LOAD_BUSY = 0x40000000;
constexpr uint32_t KOR_VEXA_DPLL_LOAD_DONE = 0x80000000;

// `record` is a KOR_PASS_COMPONENT_TABLE of `recordSize` bytes (or none).
KOR_STATUS _KorVexaPrepareUpdate(KOR_ADAPTER_HANDLE handle, void* record, uint32_t recordSize, const uint8_t* image,
                                 uint32_t imageSize, uint8_t checkImage, uint32_t flags);
KOR_STATUS _KorVexaIsEomDone(KOR_ADAPTER_HANDLE handle, bool* done);
KOR_STATUS _KorVexaGetFwLockdownSupport(KOR_ADAPTER_HANDLE handle, bool* supported);
KOR_STATUS _KorVexaGetFwLockdownStatus(KOR_ADAPTER_HANDLE handle, bool* status);
KOR_STATUS _KorVexaCheckDpllFwUpgrade(KOR_ADAPTER_HANDLE handle, uint32_t* inProgress, uint32_t* complete);

KOR_STATUS _KorVexaValidateImageForUpdate(KOR_ADAPTER_HANDLE handle, uint32_t flags, const uint8_t* image,
                                          uint32_t size);
KOR_STATUS _KorVexaValidateModuleForUpdate(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t flags,
                                           const uint8_t* data, uint32_t length);
KOR_STATUS _KorVexaCheckSecurityRevision(KOR_ADAPTER_HANDLE handle, uint32_t module, const uint8_t* data,
                                         uint32_t length);
KOR_STATUS _KorVexaIsSecurityCheckDisabled(KOR_ADAPTER_HANDLE handle, bool* disabled);

void _KorVexaInstallUpdateCheckOperations(KorAdapter* adapter);
