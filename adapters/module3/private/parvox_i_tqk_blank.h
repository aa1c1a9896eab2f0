// The Tqk and Vqh flash reached around the firmware: the SPI controller (up to 64 bytes a
// command; SPI debug and SPI blank-flash modes) and the bit-banged SPI pins (global blank
// flash, when no firmware runs), with the image writers, readers and erasers built on them.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"
#include "kor_spi_flash.h"

// SPI controller registers.
constexpr uint32_t KOR_TQK_SPI_OPERATION = 0xB70F4;
constexpr uint32_t KOR_TQK_SPI_OFFSET = 0xB70F8;
constexpr uint32_t KOR_TQK_SPI_COUNT = 0xB70FC;
constexpr uint32_t KOR_TQK_SPI_GO = 0xB7020;  // bit 31 busy
constexpr uint32_t KOR_TQK_SPI_RESULT = 0xB7024;
constexpr uint32_t KOR_TQK_SPI_WRITE_DATA = 0xB7100;
constexpr uint32_t KOR_TQK_SPI_READ_DATA = 0xB7300;
constexpr uint32_t KOR_TQK_SPI_OP_READ = 0x11000;
constexpr uint32_t KOR_TQK_SPI_OP_WRITE = 0x21000;
constexpr uint32_t KOR_TQK_SPI_OP_ERASE = 0x41000;     // one 4 KB sector
constexpr uint32_t KOR_TQK_SPI_GO_READ = 0x80000003;   // + (dwords << 8)
constexpr uint32_t KOR_TQK_SPI_GO_WRITE = 0xC0000003;  // also the erase
constexpr uint32_t KOR_TQK_SPI_BUSY = 0x80000000;
constexpr uint32_t KOR_TQK_SPI_RESULT_ERROR = 0x80000000;     // error on the SPI bus
constexpr uint32_t KOR_TQK_SPI_RESULT_MISMATCH = 0x40000000;  // data size mismatch
constexpr uint32_t KOR_TQK_SPI_MAX_BYTES = KOR_SPI_WINDOW_BYTES;
constexpr uint32_t KOR_TQK_SPI_TIMEOUT_US = 500000;
constexpr uint32_t KOR_TQK_SPI_ATTEMPTS = 4;
constexpr uint32_t KOR_TQK_FLASH_SECTOR = 4096;

// Bit-bang register.
constexpr uint32_t KOR_TQK_BIT_BANG = 0x83110;
constexpr uint32_t KOR_TQK_BIT_BANG_ENABLE = 0x1;   // kept set during a transfer, chip selected
constexpr uint32_t KOR_TQK_BIT_BANG_RELEASE = 0x3;  // bit 1 releases chip select
constexpr uint32_t KOR_TQK_BIT_BANG_CLOCK = 0x8;
constexpr uint32_t KOR_TQK_BIT_BANG_OUT_SHIFT = 5;
constexpr uint32_t KOR_TQK_BIT_BANG_IN = 0x80;
constexpr uint32_t KOR_TQK_BIT_BANG_PAGE = 256;
constexpr uint32_t KOR_TQK_BIT_BANG_PIECE = 32;
constexpr uint32_t KOR_TQK_BIT_BANG_STATUS_POLLS = 12666667;
constexpr uint32_t KOR_TQK_BIT_BANG_STATUS_POLL_US = 18;
// Runs of at most this many erased bytes inside a blank-skipping program stay in the run.
constexpr uint32_t KOR_TQK_BIT_BANG_BLANK_GAP = 5;

// Image-writer flags.
constexpr uint32_t KOR_TQK_SPI_WRITE_NO_ERASE = 0x1;
constexpr uint32_t KOR_TQK_SPI_WRITE_NO_MAC_PRESERVATION = 0x200;

// ---- SPI controller -----------------------------------------------------------------------------
// True when the controller is still busy after `timeoutUs`.
bool _KorTqkSpiWaitReady(KOR_ADAPTER_HANDLE handle, uint32_t timeoutUs, uint32_t stepUs);
KOR_STATUS _KorTqkSpiReadFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* dwords, uint32_t count);
KOR_STATUS _KorTqkSpiWriteFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, const uint8_t* bytes, uint32_t count);
KOR_STATUS _KorTqkSpiReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorTqkSpiReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorTqkSpiReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorTqkSpiGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
KOR_STATUS _KorTqkSpiEraseFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector);
KOR_STATUS _KorTqkSpiReadFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector, uint8_t* buffer, uint32_t* size);
KOR_STATUS _KorTqkSpiWriteFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector, const uint8_t* data, uint32_t size);
// Writes a whole flash image; keeps the device's MAC addresses when the flash held an image
// (`image` is changed in place then).
KOR_STATUS _KorTqkSpiWriteFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                       KOR_UPDATE_FLAGS flags, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorTqkSpiWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                     KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorTqkSpiEraseFlashImage(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqkSpiWriteMacAddressByIndex(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* address,
                                            uint32_t index);
// The valid shadow-RAM bank's checksum read over the controller (word 0x3F and the 1 KB areas
// behind the VPD and PCIe auto-load pointers left out), and its write into the bank.
KOR_STATUS _KorTqkSpiCalculateChecksum(KOR_ADAPTER_HANDLE handle, uint16_t* checksum);
KOR_STATUS _KorTqkSpiUpdateChecksum(KOR_ADAPTER_HANDLE handle);
// Switches 0x08 and 0x10 of the firmware's PHY debug mode.
KOR_STATUS _KorTqkSetPhyDebugMode(KOR_ADAPTER_HANDLE handle, bool first, bool second);

// ---- Bit-banged SPI -------------------------------------------------------------------------------
KOR_STATUS _KorTqkShiftByte(KOR_ADAPTER_HANDLE handle, uint8_t* byte, bool send);
KOR_STATUS _KorTqkBitBang(KOR_ADAPTER_HANDLE handle, const uint8_t* command, uint32_t commandLength, uint8_t* answer,
                          uint32_t answerLength);
KOR_STATUS _KorTqkBitBangSendCommandRead(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t* buffer, uint32_t length);
KOR_STATUS _KorTqkBitBangSendCommandReadStatusRegister(KOR_ADAPTER_HANDLE handle, uint8_t* status);
KOR_STATUS _KorTqkBitBangSendCommandWriteEnable(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqkBitBangSendCommandPageProgram(KOR_ADAPTER_HANDLE handle, uint32_t address, const uint8_t* data,
                                                uint32_t length);
KOR_STATUS _KorTqkBitBangSendCommandSubsectorErase(KOR_ADAPTER_HANDLE handle, uint32_t address);
KOR_STATUS _KorTqkBitBangSendCommandBulkErase(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqkBitBangRead(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t* buffer, uint32_t length);
// The flash size from the part's identification, else the one the flash set-up found (the
// GetFlashSize slot of the global blank-flash mode).
KOR_STATUS _KorTqkBitBangGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
KOR_STATUS _KorTqkBitBangWaitWriteInProgress(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqkBitBangProgramBuffer(KOR_ADAPTER_HANDLE handle, uint32_t address, const uint8_t* data,
                                       uint32_t length);
KOR_STATUS _KorTqkBitBangProgramBlank(KOR_ADAPTER_HANDLE handle, uint32_t address, const uint8_t* data,
                                      uint32_t length);
KOR_STATUS _KorTqkBitBangErase(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t size);
KOR_STATUS _KorTqkBitBangReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* size,
                                        KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorTqkBitBangWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                         KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorTqkBitBangVerifyFlash(KOR_ADAPTER_HANDLE handle, uint32_t ignored, const uint8_t* image, uint32_t size,
                                     uint32_t* difference, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorTqkBitBangEraseFlashImage(KOR_ADAPTER_HANDLE handle);

// The slots of the SPI modes (1 and 4) and of the global blank-flash mode (5).
void _KorTqkInstallBlankFlashOperations(KorAdapter* adapter, uint32_t mode);
