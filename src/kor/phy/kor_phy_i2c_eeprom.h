// The external PHY that keeps its firmware in an EEPROM behind its own register interface
// (10- and 40-gigabit adapters; register 0 reads 0x03E5), reached over MDIO at a PHY address or
// over I2C at an I2C address, both found by scanning, and its firmware version.
// The modules install these as their PHY operations. EEPROM accesses run under PHY-flash
// ownership (AcquirePhyFlashOwnership / ReleasePhyFlashOwnership).
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"
#include "kor_phy_firmware_version.h"

// The PHY's registers (16 bits, no device number).
constexpr uint16_t KOR_EEPROM_PHY_REG_ID = 0x0000;
constexpr uint16_t KOR_EEPROM_PHY_REG_RELOAD = 0x000D;
constexpr uint16_t KOR_EEPROM_PHY_REG_WRITING = 0x0011;
constexpr uint16_t KOR_EEPROM_PHY_REG_WRITTEN = 0x0014;
constexpr uint16_t KOR_EEPROM_PHY_REG_VERSION = 0x0024;
constexpr uint16_t KOR_EEPROM_PHY_REG_RELOAD_STATUS = 0x5001;
constexpr uint16_t KOR_EEPROM_PHY_REG_COMMAND = 0x5005;
constexpr uint16_t KOR_EEPROM_PHY_REG_DONE = 0x5006;
constexpr uint16_t KOR_EEPROM_PHY_REG_ADDRESS = 0x5007;
constexpr uint16_t KOR_EEPROM_PHY_REG_READ_DATA = 0x5008;
constexpr uint16_t KOR_EEPROM_PHY_REG_WRITE_DATA = 0x5009;
constexpr uint16_t KOR_EEPROM_PHY_ID = 0x03E5;
constexpr uint16_t KOR_EEPROM_PHY_RELOAD_KEY = 0xDEAD;
constexpr uint16_t KOR_EEPROM_PHY_WRITTEN_KEY = 0xD232;
constexpr uint32_t KOR_EEPROM_PHY_EEPROM_SIZE = 0xFFFF;
// The I2C address tried first; then the even addresses 0 to 254.
constexpr uint32_t KOR_EEPROM_PHY_I2C_ADDRESS = 0xBE;

// ---- Register transports (the slots ReadPhyRegister16/WritePhyRegister16 and the Ex forms) ------
KOR_STATUS _KorEepromPhyReadRegisterMdio(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t* value);
KOR_STATUS _KorEepromPhyWriteRegisterMdio(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t value);
KOR_STATUS _KorEepromPhyReadRegisterI2c(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t* value);
KOR_STATUS _KorEepromPhyWriteRegisterI2c(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t value);
KOR_STATUS _KorEepromPhyReadRegisterI2cEx(KOR_ADAPTER_HANDLE handle, uint32_t device, uint32_t reg, uint16_t* value);
KOR_STATUS _KorEepromPhyWriteRegisterI2cEx(KOR_ADAPTER_HANDLE handle, uint32_t device, uint32_t reg, uint16_t value);

// ---- EEPROM --------------------------------------------------------------------------------------
// One byte without ownership: polled up to 501 times 1 ms apart; 0xC86A2029 (read) or
// 0xC86A200C (write) when it never completes.
KOR_STATUS _KorEepromPhyReadEeprom8Unlocked(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t* value);
KOR_STATUS _KorEepromPhyWriteEeprom8Unlocked(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t value);
KOR_STATUS _KorEepromPhyReadEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t* value);
KOR_STATUS _KorEepromPhyWriteEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t value);
// Reloads the PHY from its EEPROM (the slot ResetPhy).
KOR_STATUS _KorEepromPhyReload(KOR_ADAPTER_HANDLE handle);
// Marks the image invalid: byte 0 becomes 0 (the slot ErasePhyEeprom).
KOR_STATUS _KorEepromPhyEraseEeprom(KOR_ADAPTER_HANDLE handle);
// Image transfers give ownership up for 5 ms at every 512 bytes. A write puts 0 into byte 0
// first and the image's byte 0 last, so that an interrupted write leaves an invalid image, then
// reloads the PHY.
KOR_STATUS _KorEepromPhyReadEepromImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t count,
                                        KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorEepromPhyWriteEepromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint8_t flag,
                                         KOR_PROGRESS_CALLBACK progress);
// Detection (the slot GetPhyEepromInfo through the wrappers below): the current PHY address or
// the addresses 0 to 31 over MDIO; 0xBE or the even I2C addresses over I2C. 0xC86A2019 when
// none answers and none was found before.
KOR_STATUS _KorEepromPhyDetectMdio(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorEepromPhyDetectI2c(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorEepromPhyGetEepromInfoMdio(KOR_ADAPTER_HANDLE handle, KOR_PHY_EEPROM_INFO* info);
KOR_STATUS _KorEepromPhyGetEepromInfoI2c(KOR_ADAPTER_HANDLE handle, KOR_PHY_EEPROM_INFO* info);
// The PHY's address after the adapter's GetPhyEepromInfo (the slot GetPhyAddress).
uint32_t _KorEepromPhyGetPhyAddress(KOR_ADAPTER_HANDLE handle);

// ---- Firmware version ----------------------------------------------------------------------------
KOR_STATUS _KorEepromPhyGetFirmwareVersion(KOR_ADAPTER_HANDLE handle, void* version);
// `version` is a KOR_PHY_FIRMWARE_VERSION; a set flag gives 1.
KOR_STATUS _KorEepromPhyGetFirmwareVersionEx(KOR_ADAPTER_HANDLE handle, uint32_t flag, void* version);
// "major.minor.build" in hexadecimal; *size is the buffer size.
KOR_STATUS _KorEepromPhyGetFirmwareVersionExString(KOR_ADAPTER_HANDLE handle, uint32_t flag, char* buffer,
                                                   uint32_t* size);
