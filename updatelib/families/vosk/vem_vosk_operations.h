// The server gigabit family's own answers in the operation table: the NVM version of the
// device read as decimal, the image's version word, the ETrack id of an image, the part
// number, option-ROM support and offset, the resets the family takes and the one a rollback
// needs.
#pragma once

#include <cstdint>

#include "adapters/vem_kfo.h"

// The image words of the family's ETrack id and NVM version, and the part-number word.
constexpr uint32_t VEM_VOSK_ETRACK_LOW_WORD = 66;
constexpr uint32_t VEM_VOSK_ETRACK_HIGH_WORD = 67;
constexpr uint32_t VEM_VOSK_NVM_VERSION_WORD = 5;
constexpr uint32_t VEM_VOSK_PBA_WORD = 8;
// The option ROM's place in the flash of the generations with one at a fixed offset.
constexpr uint32_t VEM_VOSK_OROM_OFFSET = 8192;
// The answer for an ETrack id the words do not hold.
constexpr VEM_STATUS VEM_VOSK_NO_ETRACK = 112;

VEM_STATUS _VemVoskGetNvmVersion(VEM_DEVICE* device);
VEM_STATUS _VemVoskGetNvmVersionFromImage(VEM_DEVICE* device);
VEM_STATUS _VemVoskGetETrackIdFromBuffer(VEM_IMAGE_HANDLE* image, uint32_t* eTrackId);
// The ETrack id of the two image words (112 when they hold none).
VEM_STATUS _VemVoskETrackFromWords(uint16_t low, uint16_t high, uint32_t* eTrackId);
VEM_STATUS _VemVoskReadPbaFromDevice(VEM_DEVICE* device);
VEM_STATUS _VemVoskIsOromSupported(VEM_DEVICE* device, bool* supported);
VEM_STATUS _VemVoskGetOromOffset(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image, uint32_t* byteOffset);
bool _VemVoskIsResetSupported(VEM_FUNCTION* function, uint32_t resetKinds);
VEM_STATUS _VemVoskGetRollbackRequiredReset(VEM_DEVICE* device, uint32_t* resetFlags);
