// Generic flash verifications and the shared-image writer that the modules install into
// their VerifyFlash, VerifyNvm, VerifyNvmModule and WriteSharedFlashImageEx slots.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// Compares the flash with the image from the module's start offset + skip; 0xC86A203F for an
// image larger than the part, 0xC86A2010 (and the offset) at the first difference,
// 0xC86A2052 (and the offset) for a failed read. Bytes of the image beyond the reported
// (mapped) flash size would need the serial flash read, which this access layer does not
// have: they count as a failed read at the first of them, so such a verify never passes.
KOR_STATUS KorGenericVerifyFlash(KOR_ADAPTER_HANDLE handle, uint32_t skip, const uint8_t* image, uint32_t size,
                                 uint32_t* offset, KOR_PROGRESS_CALLBACK progress);
// Verifies one module of a combined image against the flash.
KOR_STATUS _KorGenericVerifyNvmModule(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t module,
                                      uint32_t* offset, KOR_PROGRESS_CALLBACK progress);
// Verifies every supported module 1 to 27 but 22; the failing module is named.
KOR_STATUS KorGenericVerifyNvm(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t* failingModule,
                               uint32_t* detail, KOR_PROGRESS_CALLBACK progress);
// Writes a combined image (at least 1 MB, at most the flash) module by module; the image's
// manageability checksums are updated in place first. Flag 0x2 goes to the shadow-RAM write,
// flag 0x4 skips the option ROM.
constexpr uint32_t KOR_SHARED_IMAGE_FLAG_SHADOW_RAM = 0x2;
constexpr uint32_t KOR_SHARED_IMAGE_FLAG_SKIP_OPTION_ROM = 0x4;
constexpr uint32_t KOR_SHARED_IMAGE_MINIMUM_SIZE = 0x100000;
KOR_STATUS KorGenericWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, uint8_t* image, uint32_t size, uint32_t flags,
                                             KOR_PROGRESS_CALLBACK progress);
KOR_STATUS KorGenericWriteSharedFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* image, uint32_t size,
                                           KOR_PROGRESS_CALLBACK progress);
// Each word as its high byte, then its low byte.
void KorConvertWordsToBytes(const uint16_t* words, uint32_t count, uint8_t* bytes);
// 0xC86A2001 for an invalid handle or a null out flag, 0xC86A0003 for an empty slot.
KOR_STATUS KorIsSecurityCheckDisabled(KOR_ADAPTER_HANDLE handle, bool* disabled);
