// The 40-gigabit module's external-PHY operations: PHY registers, id and address, the
// external PHY's information, the arbitration with the firmware's link management, I2C (the
// command registers, the admin queue and the bit-banged checksummed transfers), the sideband
// fabric, the SFP type, and the PHY's own memories (PHY flash, PHY EEPROM, identification NVM).
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"
#include "selk_i.h"

constexpr KOR_STATUS KOR_SELK_PHY_REGISTER_FAILED = 0xC86A2007;

// MDIO/I2C select, I2C parameter and I2C command registers of MDIO port n (+ 4n), the sideband
// registers and the register the bit-banged pins flush with.
constexpr uint32_t KOR_SELK_REG_MDIO_SELECT = 0x881C0;
constexpr uint32_t KOR_SELK_REG_I2C_PARAMETERS = 0x881AC;
constexpr uint32_t KOR_SELK_REG_I2C_COMMAND = 0x881E0;
constexpr uint32_t KOR_SELK_REG_SIDEBAND_COMMAND = 0xBE708;
constexpr uint32_t KOR_SELK_REG_SIDEBAND_DATA = 0xBE70C;
constexpr uint32_t KOR_SELK_REG_PIN_FLUSH = 0xB612C;
constexpr uint32_t KOR_SELK_PHY_PORTS = 4;
constexpr uint32_t KOR_SELK_PHY_ID_NOT_READ = 0xDEADBEAF;
constexpr uint8_t KOR_SELK_MODULE_EEPROM_ADDRESS = 0xA0;

// ---- Registers, id and address ---------------------------------------------------------------
KOR_STATUS _KorSelkReadPhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t device, uint32_t reg, uint16_t* value);
KOR_STATUS _KorSelkWritePhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t device, uint32_t reg, uint16_t value);
KOR_STATUS _KorSelkReadPhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t* value);
KOR_STATUS _KorSelkWritePhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t value);
KOR_STATUS _KorSelkReadPhyRegisterSafe16Ex(KOR_ADAPTER_HANDLE handle, uint32_t device, uint32_t reg, uint16_t* value);
KOR_STATUS _KorSelkCs4227ReadPhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t device, uint32_t reg,
                                              uint16_t* value);
KOR_STATUS _KorSelkCs4227WritePhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t device, uint32_t reg,
                                               uint16_t value);
KOR_STATUS _KorSelkCs4227ReadPhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t* value);
KOR_STATUS _KorSelkCs4227WritePhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t value);
KOR_STATUS _KorSelkGetPhyId(KOR_ADAPTER_HANDLE handle, uint32_t* id);
uint32_t _KorSelkGetPhyAddress(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkSetPhyAddress(KOR_ADAPTER_HANDLE handle, uint32_t address);

// ---- The external PHY's information and the firmware's link management --------------------------
KOR_STATUS _KorSelkGetExternalPhyType(KorAdapter* adapter, uint32_t* type);
KOR_STATUS _KorSelkGetExternalPhyAddress(KorAdapter* adapter, uint32_t mdioPort, uint32_t phyPort, uint32_t* address);
KOR_STATUS _KorSelkFillExternalPhyInfo(KorAdapter* adapter);
KOR_STATUS _KorSelkSetPhyDebugMode(KorAdapter* adapter, bool enable, bool allLinkManagement);
KOR_STATUS _KorSelkAcquirePhyInterface(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkReleasePhyInterface(KOR_ADAPTER_HANDLE handle);

// ---- I2C, sideband and SFP type --------------------------------------------------------------------
KOR_STATUS _KorSelkReadI2CByte(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t deviceAddress, uint8_t* value);
KOR_STATUS _KorSelkWriteI2CByte(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t deviceAddress, uint8_t value);
KOR_STATUS _KorSelkReadI2CEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorSelkWriteI2CEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);
KOR_STATUS _KorSelkReadI2CWordByMdioPort(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t deviceAddress, uint8_t port,
                                         uint16_t* value);
KOR_STATUS _KorSelkWriteI2CWordByMdioPort(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t deviceAddress,
                                          uint8_t port, uint16_t value);
KOR_STATUS _KorSelkReadI2CByteByMdioPort(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t deviceAddress, uint8_t port,
                                         uint8_t* value);
KOR_STATUS _KorSelkWriteI2CByteByMdioPort(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t deviceAddress,
                                          uint8_t port, uint8_t value);
// The checksummed combined transfers of the bit-banged bus (argument order of the slots:
// device address, value, register).
KOR_STATUS _KorSelkReadI2CCombinedUnlocked(KOR_ADAPTER_HANDLE handle, uint32_t deviceAddress, uint16_t* value,
                                           uint32_t reg);
KOR_STATUS _KorSelkWriteI2CCombinedUnlocked(KOR_ADAPTER_HANDLE handle, uint32_t deviceAddress, uint16_t value,
                                            uint32_t reg);
KOR_STATUS _KorSelkReadI2CCombined(KOR_ADAPTER_HANDLE handle, uint32_t deviceAddress, uint16_t* value, uint32_t reg);
KOR_STATUS _KorSelkWriteI2CCombined(KOR_ADAPTER_HANDLE handle, uint32_t deviceAddress, uint16_t value, uint32_t reg);
KOR_STATUS _KorSelkReadSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint32_t destination, uint32_t* value);
KOR_STATUS _KorSelkWriteSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint32_t destination, uint32_t value);
uint32_t _KorSelkGetSfpType(KOR_ADAPTER_HANDLE handle);

// The inverted ones'-complement checksum of a combined transfer.
uint8_t _KorSelkI2cChecksum(const uint8_t* bytes, uint32_t count);

// ---- PHY memories -------------------------------------------------------------------------------------
KOR_STATUS _KorSelkAcquirePhyFlashOwnership(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkReleasePhyFlashOwnership(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkAqantiaAcquirePhyFlashOwnership(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkAqantiaReleasePhyFlashOwnership(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkWritePhyFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint8_t option,
                                      KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorSelkReadPhyFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                     KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorSelkErasePhyFlash(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkReadPhyFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorSelkWritePhyFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);
KOR_STATUS _KorSelkDetectPhyFlash(KOR_ADAPTER_HANDLE handle, KOR_PHY_FLASH_INFO* info);
KOR_STATUS _KorSelkAquantiaResetPhy(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkCs4227ResetPhy(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkCs4227DetectI2CPhyEeprom(KOR_ADAPTER_HANDLE handle, KOR_PHY_EEPROM_INFO* info);
KOR_STATUS _KorSelkCs4227WritePhyEepromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                              uint8_t ignored, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorSelkCs4227ReadPhyEepromImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                             KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorSelkGetPhyIdNvmConfiguration(KOR_ADAPTER_HANDLE handle);
bool _KorSelkIsPhyIdNvmSupported(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkWritePhyIdNvm8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);
KOR_STATUS _KorSelkReadPhyIdNvm8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorSelkWritePhyIdNvmImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                      KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorSelkReadPhyIdNvmImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                     KOR_PROGRESS_CALLBACK progress);

// The slots of the PHY groups of the installer (PHY and I2C always, PHY by device id, sideband
// on MAC type 0x50003, the identification NVM always).
void _KorSelkInstallPhyOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
