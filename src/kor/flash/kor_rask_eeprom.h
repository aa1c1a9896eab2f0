// The 128 KB EEPROM of the Rask PHY (part 0x31), reached through the I2C/MDIO bridge in the
// PHY's register space. The PHY's own firmware shares the bridge, so every access runs while
// the tool holds PHY-flash ownership (the adapter's AcquirePhyFlashOwnership and
// ReleasePhyFlashOwnership operations): taken around the access when the caller does not
// hold it already.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

// The bridge on MDIO device 0x1E: the command (bit 8 set reads, clear writes; bit 11 is bit 16
// of the EEPROM address; the other bits belong to the bridge and are kept), the address bits
// 15..0, the status (bits 10..8 the status code, 2 while in progress; bits 7..0 the data byte
// of the last operation) and the write data (low byte; the high byte is kept).
constexpr uint32_t KOR_RASK_BRIDGE_DEVICE = 0x1E;
constexpr uint32_t KOR_RASK_BRIDGE_COMMAND = 0xF848;
constexpr uint32_t KOR_RASK_BRIDGE_ADDRESS = 0xF849;
constexpr uint32_t KOR_RASK_BRIDGE_STATUS = 0xF84A;
constexpr uint32_t KOR_RASK_BRIDGE_WRITE_DATA = 0xF84B;
constexpr uint16_t KOR_RASK_BRIDGE_READ = 0x0100;
constexpr uint16_t KOR_RASK_BRIDGE_ADDRESS_BIT16 = 0x0800;
constexpr uint32_t KOR_RASK_BRIDGE_STATUS_SHIFT = 8;
constexpr uint16_t KOR_RASK_BRIDGE_STATUS_MASK = 0x7;
constexpr uint16_t KOR_RASK_BRIDGE_IN_PROGRESS = 2;
// Device 0x1F register 0xF428: bit 1 set when the PHY knows its EEPROM is there.
constexpr uint32_t KOR_RASK_EEPROM_STATUS_DEVICE = 0x1F;
constexpr uint32_t KOR_RASK_EEPROM_STATUS = 0xF428;
constexpr uint16_t KOR_RASK_EEPROM_STATUS_PRESENT = 0x0002;

constexpr uint32_t KOR_RASK_EEPROM_SIZE = 0x20000;
constexpr uint32_t KOR_RASK_EEPROM_LAST_ADDRESS = KOR_RASK_EEPROM_SIZE - 1;
// The completion wait: a first pause, then up to 200 status reads 200 microseconds apart.
constexpr uint32_t KOR_RASK_BRIDGE_FIRST_WAIT_US = 100;
constexpr uint32_t KOR_RASK_BRIDGE_POLLS = 200;
constexpr uint32_t KOR_RASK_BRIDGE_POLL_US = 200;
// Image transfers report progress every 200 bytes.
constexpr uint32_t KOR_RASK_PROGRESS_STEP = 200;

// Waits for the bridge's current operation: 0 when it ended with status code 0 or 1,
// 0xC86A0004 when it ended with another code or was still in progress after the last poll;
// a failing status read gives its status. `data` (may be null) gets the data byte.
KOR_STATUS _KorRaskWaitForEepromOperationCompletion(KOR_ADAPTER_HANDLE handle, uint8_t* data);
// One byte at a 17-bit address, without taking ownership.
KOR_STATUS _KorRaskReadPhyEepromByte(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t* value);
KOR_STATUS _KorRaskWritePhyEepromByte(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t value);
// One byte with ownership taken around it unless already held; an address above 0x1FFFF: 1.
// The slots ReadPhyEeprom8 / WritePhyEeprom8.
KOR_STATUS _KorRaskReadPhyEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t* value);
KOR_STATUS _KorRaskWritePhyEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t value);
// The whole EEPROM. A read needs room for the EEPROM (count at least 0x20000, else 1) and
// fills the first 0x20000 bytes; a write takes at most 0x20000 bytes (else 1) from byte 0 on.
// `flag` is not used. The slots ReadPhyEepromImage / WritePhyEepromImage.
KOR_STATUS _KorRaskReadPhyEepromImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t count,
                                      KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorRaskWritePhyEepromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint8_t flag,
                                       KOR_PROGRESS_CALLBACK progress);
// Finds the EEPROM (the PHY's EEPROM status, else a read of byte 0) and records it in the
// adapter's PHY EEPROM information: present, 0x20000 bytes.
KOR_STATUS _KorRaskDetectPhyEeprom(KOR_ADAPTER_HANDLE handle);
// The slot GetPhyEepromInfo: the detection, then the adapter's information copied to `info`.
KOR_STATUS _KorRaskGetPhyEepromInfo(KOR_ADAPTER_HANDLE handle, KOR_PHY_EEPROM_INFO* info);
// Writes 0 to every byte. The slot ErasePhyEeprom.
KOR_STATUS _KorRaskErasePhyEeprom(KOR_ADAPTER_HANDLE handle);
