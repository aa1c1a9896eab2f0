// The 40-gigabit module's Rask PHY (devices 0x158A / 0x158B) and register-window PHY (0x0DD2,
// 0x101F, 0x15FF): the Rask EEPROM arbitration, temperature, line loopback and FEC, the PHY
// firmware uploads, the PHY resets and the PHY firmware versions (also of the NVR-flash PHY).
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

constexpr KOR_STATUS KOR_SELK_PHY_CRC_FAILED = 0xC86A2042;
constexpr uint32_t KOR_SELK_QRLN_MAX_WORDS = 0x8000;

// The FEC registers of a lane and bank (all on MDIO device 1).
struct KOR_SELK_RASK_FEC_REGISTERS {
    uint32_t Ability;
    uint32_t Request;
    uint32_t Control;
    uint32_t Enable;
};
KOR_SELK_RASK_FEC_REGISTERS _KorSelkRaskFecRegisters(uint32_t lane, uint32_t bank);

// The PHY firmware version record: five parts, bit 31 marks a part present.
constexpr uint32_t KOR_SELK_PHY_VERSION_PRESENT = 0x80000000u;
struct KOR_SELK_PHY_VERSION_RECORD {
    uint32_t Part[5];
};

KOR_STATUS _KorSelkRaskPrepareEepromAccess(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkRaskReleaseEepromAccess(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkRaskGetPhyTemperature(KOR_ADAPTER_HANDLE handle, int8_t* temperature);
KOR_STATUS _KorSelkRaskSetPhyTemperatureThreshold(KOR_ADAPTER_HANDLE handle, int8_t degrees);
KOR_STATUS _KorSelkRaskGetPhyTemperatureThreshold(KOR_ADAPTER_HANDLE handle, int8_t* degrees);
KOR_STATUS _KorSelkRaskReadThermalData(KOR_ADAPTER_HANDLE handle, void* record);
KOR_STATUS _KorSelkRaskSetLineLoopback(KOR_ADAPTER_HANDLE handle, bool enable);
KOR_STATUS _KorSelkRaskSetFecMode(KOR_ADAPTER_HANDLE handle, uint32_t lane, uint32_t bank, uint32_t mode);
KOR_STATUS _KorSelkRaskGetFecMode(KOR_ADAPTER_HANDLE handle, uint32_t lane, uint32_t bank, uint32_t* mode);
// The slot forms (no lane argument): the lane of the adapter's current PHY port, bank 0.
constexpr uint32_t KOR_SELK_RASK_SLOT_FEC_BANK = 0;
KOR_STATUS _KorSelkRaskSlotSetExternalPhyFecMode(KOR_ADAPTER_HANDLE handle, uint32_t mode);
KOR_STATUS _KorSelkRaskSlotGetExternalPhyFecMode(KOR_ADAPTER_HANDLE handle, uint32_t* mode);

// The PCS and PMA loopbacks: 1 when the loopback was set or cleared, 0 when it was not. The
// PMA loopback's enable waits for the MAC to see the link, polling its link state.
constexpr uint32_t KOR_SELK_RASK_LINK_POLLS = 200;
constexpr uint32_t KOR_SELK_RASK_LINK_POLL_MS = 200;
KOR_STATUS _KorSelkRaskPrepareLoopback(KOR_ADAPTER_HANDLE handle);
uint32_t _KorSelkRaskSetPcsLoopback(KOR_ADAPTER_HANDLE handle, bool enable);
uint32_t _KorSelkRaskSetPmaLoopback(KOR_ADAPTER_HANDLE handle, bool enable);

// Uploads, resets and versions.
KOR_STATUS _KorSelkRaskResetPhyEx(KOR_ADAPTER_HANDLE handle, uint32_t mode);
KOR_STATUS _KorSelkRaskResetPhy(KOR_ADAPTER_HANDLE handle);
// The data of module 1, 2 or 3 of a Rask firmware image of `words` 16-bit words; a module whose
// header is longer than its length or whose end passes the image: 0xC86A2010.
KOR_STATUS _KorSelkRaskGetUcodeModuleFromBuffer(const uint16_t* image, uint32_t words, uint32_t type,
                                                const uint16_t** data, uint32_t* length);
KOR_STATUS _KorSelkRaskUploadFirmwareIndirect(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint16_t* data,
                                              uint32_t words, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorSelkRaskUploadQrlnFirmware(KOR_ADAPTER_HANDLE handle, const uint16_t* data, uint32_t count, bool reset,
                                          KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorSelkRaskDownloadQrlnFirmware(KOR_ADAPTER_HANDLE handle, uint16_t* buffer, uint32_t* count);
KOR_STATUS _KorSelkRaskUploadFirmwareModuleEx(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint16_t* image,
                                              uint32_t size, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorSelkRaskUploadFirmwareModule(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* image,
                                            uint32_t size);
KOR_STATUS _KorSelkRaskGetFirmwareVersionEx(KOR_ADAPTER_HANDLE handle, uint32_t type, void* record);
KOR_STATUS _KorSelkRaskGetFirmwareVersionExString(KOR_ADAPTER_HANDLE handle, uint32_t type, char* text, uint32_t* size);
KOR_STATUS _KorSelkTarrowindGetPhyFirmwareVersionEx(KOR_ADAPTER_HANDLE handle, uint32_t type, void* record);
KOR_STATUS _KorSelkTarrowindGetPhyFirmwareVersionExString(KOR_ADAPTER_HANDLE handle, uint32_t type, char* text,
                                                          uint32_t* size);
KOR_STATUS _KorSelkBcmUploadFirmware(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                     KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorSelkBcmUploadFirmwareModule(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* image,
                                           uint32_t size);
KOR_STATUS _KorSelkBcmResetPhy(KOR_ADAPTER_HANDLE handle);
