// The 128 KB EEPROM of the Rask PHY, reached one byte at a time through the I2C/MDIO bridge
// in the PHY's register space. The byte and image operations fill the adapter's PHY EEPROM
// slots; they take the adapter's PHY-flash ownership (the module's EEPROM arbitration) when
// the caller does not hold it.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// Bridge registers of MDIO device 0x1E: 0xF848 command (bit 8: 1 read, 0 write; bit 11:
// address bit 16; the other bits kept), 0xF849 address bits 15..0, 0xF84A status (bits
// 10..8 the status code, 2 while in progress; bits 7..0 the data byte of the last
// operation), 0xF84B write data (low byte; the high byte kept). Register 0xF428 of device
// 0x1F: EEPROM status, bit 1 set when the EEPROM is known to be there.
constexpr uint32_t KOR_RASK_BRIDGE_DEVICE = 0x1E;
constexpr uint32_t KOR_RASK_REG_BRIDGE_COMMAND = 0xF848;
constexpr uint32_t KOR_RASK_REG_BRIDGE_ADDRESS = 0xF849;
constexpr uint32_t KOR_RASK_REG_BRIDGE_STATUS = 0xF84A;
constexpr uint32_t KOR_RASK_REG_BRIDGE_DATA = 0xF84B;
constexpr uint16_t KOR_RASK_BRIDGE_READ = 0x0100;
constexpr uint16_t KOR_RASK_BRIDGE_ADDRESS_BIT16 = 0x0800;
constexpr uint32_t KOR_RASK_BRIDGE_IN_PROGRESS = 2;
constexpr uint32_t KOR_RASK_STATUS_DEVICE = 0x1F;
constexpr uint32_t KOR_RASK_REG_EEPROM_STATUS = 0xF428;
constexpr uint16_t KOR_RASK_EEPROM_KNOWN = 0x0002;
constexpr uint32_t KOR_RASK_EEPROM_SIZE = 0x20000;
constexpr uint32_t KOR_RASK_COMPLETION_POLLS = 200;
constexpr uint32_t KOR_RASK_COMPLETION_DELAY_US = 200;
constexpr uint32_t KOR_RASK_PROGRESS_STEP = 200;

// Waits for the bridge to finish its operation; the data byte it reports goes to `data`
// (may be null). 0 for status codes 0 and 1, 0xC86A0004 otherwise; a failing register read
// ends the wait with its own status.
KOR_STATUS _KorRaskWaitForEepromOperationCompletion(KOR_ADAPTER_HANDLE handle, uint8_t* data);
// One byte at a 17-bit address, without taking ownership.
KOR_STATUS _KorRaskReadPhyEepromByte(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t* value);
KOR_STATUS _KorRaskWritePhyEepromByte(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t value);

// Slots ReadPhyEeprom8, WritePhyEeprom8, ReadPhyEepromImage, WritePhyEepromImage,
// ErasePhyEeprom and GetPhyEepromInfo.
KOR_STATUS _KorRaskReadPhyEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t* value);
KOR_STATUS _KorRaskWritePhyEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t value);
KOR_STATUS _KorRaskReadPhyEepromImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t count,
                                      KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorRaskWritePhyEepromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint8_t flag,
                                       KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorRaskErasePhyEeprom(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorRaskGetPhyEepromInfo(KOR_ADAPTER_HANDLE handle, KOR_PHY_EEPROM_INFO* info);
