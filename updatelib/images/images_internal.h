// Private helpers shared by the image-file sources.
#pragma once

#include <cstdint>
#include <cstdio>

#include "log/vem_result_codes.h"

struct VEM_DEVICE;

// _VemReadLine with one more answer: `overlong` is set when the line returned is only the
// first part of a physical line longer than the buffer (its rest is read as the next line).
VEM_STATUS _VemReadLinePiece(FILE* file, char* buffer, uint32_t size, uint32_t* lineCounter, bool* overlong);

// The length of an open file, the position put back at its start. 0, or 104 when it cannot be
// positioned or does not fit 32 bits.
VEM_STATUS _VemGetOpenFileLength(FILE* file, uint32_t* length);

// The file type of a file's first bytes (VEM_FILE_TYPE_*): unreadable under the probe size.
uint32_t _VemFileTypeOfBytes(const uint8_t* bytes, uint32_t length);
// True when the image of the kind in a file of the type is the file as it is.
bool _VemImageKindReadsFileAsIs(uint32_t kind, uint32_t fileType);
// An NVM or flash image file larger than the adapter's flash and a package's framing is refused
// by its size (with the user-log error), before anything reads it into memory.
VEM_STATUS _VemRefuseOversizedImageFile(const VEM_DEVICE* device, const char* path, uint32_t kind);
// The user-log error of a refused image file or header; a debug trace while refusals are
// quiet (_VemSetImageRefusalsQuiet).
void _VemImageRefusal(const char* format, ...) __attribute__((format(printf, 1, 2)));
