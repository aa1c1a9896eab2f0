// Parallel JEDEC flash of the oldest gigabit adapters: erase and program with the JEDEC command
// sequences and the toggle-bit poll, byte by byte through the adapter's byte-wide flash
// operations (ReadFlash8 and WriteFlash8 at flash offsets). Which programmer and which erase a
// part takes is a table by flash id.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

// The command addresses of the JEDEC sequences.
constexpr uint32_t KOR_PARALLEL_UNLOCK1 = 0x5555;
constexpr uint32_t KOR_PARALLEL_UNLOCK2 = 0x2AAA;

typedef KOR_STATUS (*KOR_PARALLEL_PROGRAMMER)(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count,
                                              KOR_PROGRESS_CALLBACK progress);

// 0 once bit 6 of offset 0 stops toggling; 0xC86A2051 after 1000 polls 10 us apart.
KOR_STATUS _KorParallelFlashPollToggle(KOR_ADAPTER_HANDLE handle);
// 0 when every byte of the window reads 0xFF; 1 otherwise or for an invalid handle.
KOR_STATUS _KorParallelFlashIsNotBlank(KOR_ADAPTER_HANDLE handle);
// EraseFlashImage: nothing on a blank flash, the erase-verify sequence on the parts that take it,
// else the chip erase.
KOR_STATUS _KorParallelFlashEraseImage(KOR_ADAPTER_HANDLE handle);
// EraseFlashRegion: parallel parts have no region erase (always 0xC86A0004).
KOR_STATUS _KorParallelFlashEraseRegion(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t size);
KOR_STATUS _KorParallelFlashPageProgram(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count,
                                        KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorParallelFlashVerifiedProgram(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count,
                                            KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorParallelFlashByteProgram(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count,
                                        KOR_PROGRESS_CALLBACK progress);
// The programmer of a parallel part by its id; null for every other id (serial parts).
KOR_PARALLEL_PROGRAMMER _KorParallelFlashProgrammerFor(uint16_t flashId);
