// The SPI flash of an external PHY, reached through the NVR interface of the PHY's MDIO device
// 0x1E: one SPI command (opcode, address, dummy and up to 4 data bytes) per NVR operation.
// Modules install these as their PHY flash operations or call them from their own wrappers.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

// Registers of MDIO device 0x1E.
constexpr uint32_t KOR_NVR_MDIO_DEVICE = 0x1E;
constexpr uint16_t KOR_NVR_REG_STANDARD_CONTROL = 0x0000;
constexpr uint16_t KOR_NVR_REG_FIRMWARE_VERSION = 0x0020;
constexpr uint16_t KOR_NVR_REG_CONTROL = 0x0100;
constexpr uint16_t KOR_NVR_REG_OFFSET_HIGH = 0x0102;
constexpr uint16_t KOR_NVR_REG_OFFSET_LOW = 0x0103;
constexpr uint16_t KOR_NVR_REG_DATA_HIGH = 0x0104;
constexpr uint16_t KOR_NVR_REG_DATA_LOW = 0x0105;
constexpr uint16_t KOR_NVR_REG_GLOBAL_CONTROL2 = 0xC001;
constexpr uint16_t KOR_NVR_REG_GLOBAL_RESET = 0xC006;
constexpr uint16_t KOR_NVR_REG_CONFIG = 0xC450;
constexpr uint16_t KOR_NVR_REG_PROVISIONING2 = 0xC451;
constexpr uint16_t KOR_NVR_REG_PROVISIONING3 = 0xC452;

// Bits of the NVR control register.
constexpr uint16_t KOR_NVR_EXECUTE = 0x8000;
constexpr uint16_t KOR_NVR_WRITE = 0x4000;
constexpr uint16_t KOR_NVR_TOOL_HOLDS = 0x2000;
constexpr uint16_t KOR_NVR_CONTINUE = 0x0400;
constexpr uint16_t KOR_NVR_BUSY = 0x0100;

// NVR command words (execute bit, write bit, SPI opcode).
constexpr uint16_t KOR_NVR_CMD_READ_ID = 0x809F;
constexpr uint16_t KOR_NVR_CMD_READ = 0x800B;
constexpr uint16_t KOR_NVR_CMD_PAGE_PROGRAM = 0xC002;
constexpr uint16_t KOR_NVR_CMD_PAGE_BUFFER_PAGE_PROGRAM = 0xC082;
constexpr uint16_t KOR_NVR_CMD_WRITE_ENABLE = 0xC006;
constexpr uint16_t KOR_NVR_CMD_WRITE_DISABLE = 0xC004;
constexpr uint16_t KOR_NVR_CMD_READ_STATUS = 0x8005;
constexpr uint16_t KOR_NVR_CMD_PAGE_BUFFER_READ_STATUS = 0x80D7;
constexpr uint16_t KOR_NVR_CMD_CHIP_ERASE = 0xC0C7;
constexpr uint16_t KOR_NVR_CMD_PAGE_BUFFER_PAGE_SIZE = 0xC03D;

// The page-buffer part (maker 0x1F, memory type 0x24, capacity code 0), which programs through a
// page buffer and has no write latch: its status reports ready in bit 7 and a power-of-two page
// size in bit 0. Other parts: bit 0 write in progress, bit 1 write enable latch, bit 5 erase error.
constexpr uint32_t KOR_NVR_PAGE_BUFFER_PART_ID = 0x2400;
constexpr uint16_t KOR_NVR_PAGE_BUFFER_READY = 0x80;
constexpr uint16_t KOR_NVR_PAGE_BUFFER_BINARY_PAGES = 0x01;
constexpr uint16_t KOR_NVR_STATUS_WRITE_IN_PROGRESS = 0x01;
constexpr uint16_t KOR_NVR_STATUS_WRITE_LATCH = 0x02;
constexpr uint16_t KOR_NVR_STATUS_ERASE_ERROR = 0x20;

constexpr uint32_t KOR_NVR_PAGE_SIZE = 256;

// The flash size of a JEDEC answer (maker, memory type, capacity code); 0 when it is unknown.
uint32_t _KorNvrFlashSizeFromId(uint8_t maker, uint8_t memoryType, uint8_t capacity);

KOR_STATUS _KorNvrSetPhyFlashOffset(KOR_ADAPTER_HANDLE handle, uint32_t offset);
KOR_STATUS _KorNvrChangePhyNvrConfig(KOR_ADAPTER_HANDLE handle, uint32_t dataBytes, uint32_t dummyBytes,
                                     uint32_t addressBytes);
bool _KorNvrIsPhyNvrBusy(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorNvrWaitForNvr(KOR_ADAPTER_HANDLE handle);
// Stops the PHY's own processor from using the flash, and lets it use the flash again.
KOR_STATUS _KorNvrAcquirePhyFlash(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorNvrReleasePhyFlash(KOR_ADAPTER_HANDLE handle);
// Waits for the interface and takes the flash (an AcquirePhyFlashOwnership operation); a
// page-buffer part without power-of-two pages is switched and fails until the next power-on.
KOR_STATUS _KorNvrPreparePhyFlash(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorNvrGetPhyFlashControl(KOR_ADAPTER_HANDLE handle, uint16_t* status);
bool _KorNvrIsPhyFlashBusy(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorNvrEnablePhyFlashWrite(KOR_ADAPTER_HANDLE handle, uint8_t enable);
KOR_STATUS _KorNvrSetPhyFlashPageSize(KOR_ADAPTER_HANDLE handle);
// The generic page write: `page` holds the bytes from `startAddress` up to `endAddress` (at most
// one page); the rest of the 256-byte page is written as 0xFF.
KOR_STATUS _KorNvrWritePhyFlashPage(KOR_ADAPTER_HANDLE handle, const uint8_t* page, uint32_t endAddress,
                                    uint32_t startAddress);
KOR_STATUS _KorNvrWritePhyFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);
KOR_STATUS _KorNvrReadPhyFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
// Word and dword access on top of the public byte and word operations, most significant part first.
KOR_STATUS _KorWritePhyFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value);
KOR_STATUS _KorWritePhyFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
KOR_STATUS _KorReadPhyFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorReadPhyFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorNvrReadPhyFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t count,
                                    KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorNvrWritePhyFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t count,
                                     uint8_t eraseFirst, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorNvrErasePhyFlashWithoutPreparing(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorNvrErasePhyFlash(KOR_ADAPTER_HANDLE handle);
// Reads the flash's JEDEC id and stores maker, id, size and the found flags in the record.
KOR_STATUS _KorNvrDetectPhyFlash(KOR_ADAPTER_HANDLE handle);
// `version` points at a 16-bit word.
KOR_STATUS _KorNvrGetExternalPhyFirmwareVersion(KOR_ADAPTER_HANDLE handle, void* version);
KOR_STATUS _KorNvrResetPhy(KOR_ADAPTER_HANDLE handle);
