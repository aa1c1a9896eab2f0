// Bit-banged SPI flash of the 100-gigabit module: in the global blank flash mode (flash access
// mode 5) the module drives the SPI NOR chip's pins through one register (directly on MAC
// type 0x70003, through the RDA indirect access otherwise), with the NOR commands and the
// whole-flash image operations on top.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

constexpr uint32_t KOR_VEXA_BB_PIECE = 32;        // bytes per program or read step
constexpr uint32_t KOR_VEXA_BB_PAGE = 256;        // NOR page
constexpr uint32_t KOR_VEXA_BB_SUBSECTOR = 4096;  // NOR erase unit
constexpr uint32_t KOR_VEXA_BB_MAX_ADDRESS = 0xFFFFFF;
constexpr uint32_t KOR_VEXA_BB_BLANK_RUN = 5;  // 0xFF bytes a short run absorbs

// ---- Transfer and pins ------------------------------------------------------------------------
KOR_STATUS _KorVexaAccessRda(KOR_ADAPTER_HANDLE handle, uint64_t* value, bool write);
KOR_STATUS _KorVexaBitBang(KOR_ADAPTER_HANDLE handle, const uint8_t* command, uint32_t commandLength, uint8_t* receive,
                           uint32_t receiveLength);

// ---- NOR commands and the flash layer -----------------------------------------------------------
KOR_STATUS _KorVexaBitBangSendCommandReadStatusRegister(KOR_ADAPTER_HANDLE handle, uint8_t* status);
KOR_STATUS _KorVexaBitBangWaitWriteInProgress(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaBitBangRead(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t* buffer, uint32_t length);
KOR_STATUS _KorVexaBitBangErase(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t size);
KOR_STATUS _KorVexaBitBangProgramBuffer(KOR_ADAPTER_HANDLE handle, uint32_t address, const uint8_t* data,
                                        uint32_t length);
KOR_STATUS _KorVexaBitBangProgramBlank(KOR_ADAPTER_HANDLE handle, uint32_t address, const uint8_t* data,
                                       uint32_t length);

// The runs of a piece that a blank-skipping program writes (start, count), at most `room`;
// the number of runs.
uint32_t _KorVexaBitBangBlankRuns(const uint8_t* data, uint32_t length, uint32_t (*runs)[2], uint32_t room);

// The flash size from the chip's identification (command 0x9F, capacity byte = log2 of the
// size): a blank flash has no other source for it. Capacities outside 64 KB .. 16 MB (the
// 24-bit address space) are refused.
KOR_STATUS _KorVexaBitBangGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);

// ---- Whole-flash slots ------------------------------------------------------------------------
KOR_STATUS _KorVexaBitBangWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                          KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorVexaBitBangWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                                  uint32_t flags, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorVexaBitBangReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length,
                                         KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorVexaBitBangEraseFlashImage(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaBitBangVerifyFlash(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                      uint32_t* mismatch, KOR_PROGRESS_CALLBACK progress);

// Installs the whole-flash slots in flash access mode 5.
void _KorVexaInstallBitBangOperations(KorAdapter* adapter);
