// Image files of the update library: recognising a file's type by its first bytes, reading
// it the way the requested image kind asks (binary, EEPROM word text, or an image out of an
// FLB file), writing image files read-only for their owner, the EEPROM user-settings file,
// small file helpers and the option-ROM component signatures. The archive path in front of
// the tool's file names is with the file paths (readers/vem_readers.h).
//
// Files read go through _VemOpenInputFile (regular files only, never waiting on a FIFO or
// a device), files written through KorOpenFile; all close with KorCloseFile. Memory goes
// through KOR_ALLOCATE/KOR_FREE. Single-threaded.
#pragma once

#include <cstdint>
#include <cstdio>

#include "images/pldm_package.h"
#include "log/vem_result_codes.h"

struct VEM_DEVICE;

// Statuses of these readers beside the library's common ones (101, 103, 104).
constexpr VEM_STATUS VEM_STATUS_IMAGE_NOT_FOUND = 107;  // the file holds no image of the kind

// ---- File types ---------------------------------------------------------------------------
constexpr uint32_t VEM_FILE_TYPE_UNREADABLE = 0;  // cannot be opened or positioned, or under 41 bytes
constexpr uint32_t VEM_FILE_TYPE_TEXT = 1;        // an EEPROM word file
constexpr uint32_t VEM_FILE_TYPE_BINARY = 3;
constexpr uint32_t VEM_FILE_TYPE_FLB = 4;  // starts with the bytes "FLB"
// Bytes read to tell the types apart.
constexpr uint32_t VEM_FILE_TYPE_PROBE_SIZE = 41;

uint32_t VemDetermineFileType(const char* path);

// ---- Image kinds a caller asks for ----------------------------------------------------------
constexpr uint32_t VEM_IMAGE_KIND_EEPROM = 1;
constexpr uint32_t VEM_IMAGE_KIND_BINARY = 3;  // RO, ID EEPROM and other whole files
constexpr uint32_t VEM_IMAGE_KIND_NVM = 4;
constexpr uint32_t VEM_IMAGE_KIND_OROM = 7;  // an FLB file read whole
constexpr uint32_t VEM_IMAGE_KIND_PHY_NVM = 8;
constexpr uint32_t VEM_IMAGE_KIND_PHY_SECOND = 9;

// ---- Files read once ------------------------------------------------------------------------
// A file the readers below take is read whole once and its bytes are shared, read-only, by
// every reader and image handle that refers to them, counted by holder. Outside a run the
// bytes go when the last holder lets go; during a run (VemBeginImageFileRun to
// VemEndImageFileRun) a file read stays until the run ends, so that every step and device of
// the run sees the same bytes and the file is read once. A file the tool writes
// (_VemSaveImage, _VemCopyFile) is forgotten first: its next reader reads it anew, while
// holders keep the bytes they have. Single-threaded, like the rest of the library.
//
// The file's bytes and length (an empty file gives a length of 0 and bytes that must not be
// read); the caller is a holder until _VemReleaseImageFile. 0, 101 for a missing argument,
// 103 without memory, 104 when the file cannot be opened or positioned, 107 when it reads
// short.
VEM_STATUS _VemAcquireImageFile(const char* path, const uint8_t** bytes, uint32_t* length);
// Makes a block of the caller's (from KOR_ALLOCATE) shared bytes of their own, with the caller
// their one holder: from then on they are read-only, copies of a handle on them refer to them
// and they are freed with their last holder. Bytes already shared are left as they are. 0, 101
// for no bytes, 103 without memory (the block then stays the caller's).
VEM_STATUS _VemShareImageBytes(uint8_t* bytes, uint32_t length);
// One more holder of the bytes of an acquired file; bytes of no such file are ignored.
void _VemRetainImageFile(const uint8_t* bytes);
// One holder less; bytes of no such file are ignored.
void _VemReleaseImageFile(const uint8_t* bytes);
// True when `bytes` are the start of a shared file's bytes, or (the second) point anywhere
// inside them.
bool _VemIsSharedImageFile(const uint8_t* bytes);
bool _VemIsInSharedImageFile(const uint8_t* at);
// True while the path's bytes are kept (held, or read in the running run).
bool _VemIsImageFileKept(const char* path);
// The path's bytes are no longer handed out; the next acquire reads the file again.
void _VemForgetImageFile(const char* path);
// The run's span: files read in it stay until its end, when those nobody holds any more go.
void VemBeginImageFileRun();
void VemEndImageFileRun();
// Files read whole since the process started: a figure for tests and benchmarks.
uint64_t VemImageFileReads();

// Reads the image of the kind from the file. Without a buffer only *size is set to what the
// image needs; with one, at most *size bytes are filled and *size becomes the bytes read.
// 0, 103 without memory for the file's bytes, or 104 after "Failed to load %s. Please verify
// if the file is valid.\n" (error).
VEM_STATUS _VemReadImageFromFile(const VEM_DEVICE* device, const char* path, uint32_t kind, uint8_t* buffer,
                                 uint32_t* size);
// The whole file (no buffer: its length) or its first *size bytes. 0, 101 or 104.
VEM_STATUS _VemReadImageFromBin(const char* path, uint8_t* buffer, uint32_t* size);
// The 16-bit words of an EEPROM text file in host order; *size out is twice the words
// counted. 0, 101 or 104 (a word that is not hexadecimal, more words than the buffer holds,
// or a line of more than 2001 characters before its comment, which is never split in a word).
VEM_STATUS _VemReadImageFromEep(const char* path, uint8_t* buffer, uint32_t* size);
// The device's NVM image (kinds 1 and 4) or the PHY image of the index (kind 8) out of an
// FLB file; other kinds read nothing and give 0. 0, 103, 104, 107, or the image library's
// failure (100 when no image library is installed).
VEM_STATUS _VemReadImageFromFlb(const VEM_DEVICE* device, const char* path, uint32_t kind, uint32_t phyIndex,
                                uint8_t* buffer, uint32_t* size);

// What the FLB reader needs of the image format library: the size of the device's image in
// an FLB buffer (0 when it holds none) and a copy of it. Installed by the image library;
// without it the FLB reader answers 100.
struct VEM_FLB_IMAGE_LIBRARY {
    VEM_STATUS (*GetNvmImageSize)(const VEM_DEVICE* device, const uint8_t* flb, uint32_t length, uint32_t* size);
    VEM_STATUS(*ReadNvmFromFlb)
    (const VEM_DEVICE* device, const uint8_t* flb, uint32_t length, uint8_t* buffer, uint32_t size);
    VEM_STATUS(*GetPhyNvmImageSize)
    (const VEM_DEVICE* device, const uint8_t* flb, uint32_t length, uint32_t phyIndex, uint32_t* size);
    VEM_STATUS(*ReadPhyNvmFromFlb)
    (const VEM_DEVICE* device, const uint8_t* flb, uint32_t length, uint32_t phyIndex, uint8_t* buffer, uint32_t size);
};
// NULL removes the library. The record is copied.
void _VemSetFlbImageLibrary(const VEM_FLB_IMAGE_LIBRARY* library);

// ---- Image handles --------------------------------------------------------------------------
// A buffer read from an image file and the part of it that holds the image proper: a firmware
// package header and a 4096-byte SPI header in front of the image are stripped (kept in the
// buffer, their places recorded), and for an image whose shadow RAM has two banks the active
// bank is found. Copies of a handle share the buffer; one holder releases it. The buffer is
// either the handle's own block or the shared bytes of an image file (see above), which the
// handle holds once and must not write: _VemMakeImageHandleWritable gives it a copy of its
// own first.
struct VEM_IMAGE_HANDLE {
    uint32_t ImageType;
    uint8_t* Buffer;  // owned, or a shared file's bytes held once; NULL for an empty handle
    uint32_t BufferSize;
    uint8_t* Payload;           // the image proper, inside Buffer
    uint32_t PayloadSize;       // words or bytes by ImageType (below)
    uint32_t ActiveBankOffset;  // byte offset of the active shadow-RAM bank (VEM_IMAGE_SR_BANKS)
    // The stripped headers come last, so that handles written out field by field in the
    // order above keep their meaning; a handle made by hand leaves them zero.
    uint8_t* PldmHeader;  // the stripped package header inside Buffer, or NULL
    uint32_t PldmHeaderSize;
    uint32_t PldmImageSize;  // bytes before the package header was stripped, or 0
    uint8_t* SpiHeader;      // the stripped SPI header inside Buffer, or NULL
    uint32_t SpiHeaderSize;  // 4096 or 0
};

// What an image handle holds, as its word and byte accessors read it. PayloadSize counts
// 16-bit words for EEPROM, ID EEPROM, word and PFA images and bytes for the others.
constexpr uint32_t VEM_IMAGE_NONE = 0;
constexpr uint32_t VEM_IMAGE_EEPROM = 1;     // words in host order
constexpr uint32_t VEM_IMAGE_SR_MODULE = 2;  // the shadow-RAM module of a flash image, bytes
constexpr uint32_t VEM_IMAGE_FLASH = 3;      // a flat flash image, bytes
constexpr uint32_t VEM_IMAGE_SR_BANKS = 4;   // a flash image whose shadow RAM has two banks
constexpr uint32_t VEM_IMAGE_OROM_COMBO = 5;
constexpr uint32_t VEM_IMAGE_ID_EEPROM = 6;
constexpr uint32_t VEM_IMAGE_WORDS = 8;  // readable only
constexpr uint32_t VEM_IMAGE_PFA = 10;

// Statuses of the accessors beside 0 and 101 (type not readable or writable there).
constexpr VEM_STATUS VEM_STATUS_OUT_OF_RANGE = 109;

// A resolved NVM place: a byte or a word offset.
constexpr uint32_t VEM_OFFSET_BYTE = 0;
constexpr uint32_t VEM_OFFSET_WORD = 1;
struct VEM_NVM_OFFSET {
    uint32_t Type;
    uint32_t Offset;
};

// Word access; the index counts 16-bit words from the start of the image. In an image whose
// shadow RAM has two banks the first bank-size words are the active bank and the next ones
// the other bank, whichever of them comes first in the buffer; what follows both banks reads
// in place. 0, 101 or 109.
VEM_STATUS _VemGetImageValue16(const VEM_IMAGE_HANDLE* image, uint32_t index, uint16_t* value);
VEM_STATUS _VemSetImageValue16(VEM_IMAGE_HANDLE* image, uint32_t index, uint16_t value);
// `count` words one by one; 101 for a missing handle or output; 0 for count 0.
VEM_STATUS _VemGetImageBuffer16(const VEM_IMAGE_HANDLE* image, uint32_t first, uint32_t count, uint16_t* words);
// Byte access at a byte address (Type VEM_OFFSET_BYTE only, else 109): reads on flash and
// ID EEPROM images, writes and 24-bit big-endian reads on flash images only (else 101).
VEM_STATUS _VemGetImageValue8(const VEM_IMAGE_HANDLE* image, VEM_NVM_OFFSET address, uint8_t* value);
VEM_STATUS _VemSetImageValue8(VEM_IMAGE_HANDLE* image, VEM_NVM_OFFSET address, uint8_t value);
// `count` bytes from byte `first` one by one (VEM_IMAGE_FLASH and VEM_IMAGE_ID_EEPROM); 101
// for a missing handle or output or a count of 0, else the first failing read's status.
VEM_STATUS _VemGetImageBuffer8(const VEM_IMAGE_HANDLE* image, uint32_t first, uint32_t count, uint8_t* bytes);
VEM_STATUS _VemGetImageValue24(const VEM_IMAGE_HANDLE* image, VEM_NVM_OFFSET address, uint32_t* value);
// The image's size in bytes for the NVM image kinds (EEPROM words, shadow-RAM module, flash,
// banked flash); 0 for any other kind.
uint32_t _VemGetImageByteSize(const VEM_IMAGE_HANDLE* image);
// Wraps the image of the file in the handle under the kind: an image that is the file as it
// is refers to the file's shared bytes, any other (an image out of an FLB file, EEPROM word
// text) is read into a new buffer. 0; 101 when the handle already holds a buffer or the path
// is empty; 103 without memory; 104 when the file cannot be read.
VEM_STATUS _VemCreateImage(const VEM_DEVICE* device, const char* path, uint32_t kind, VEM_IMAGE_HANDLE* handle);
// Frees the handle's buffer and zeroes the handle (the same as _VemReleaseImageHandle).
void _VemFreeImageHandle(VEM_IMAGE_HANDLE* handle);
// While set, what a refused image file or header would say to the user log goes to the debug
// trace only: for a load that merely probes an image which a later check reports on.
void _VemSetImageRefusalsQuiet(bool quiet);

// Fills the handle for the buffer, which becomes the handle's, and strips what lies in front
// of the image: a firmware package header, then an SPI header; for VEM_IMAGE_SR_BANKS (and a
// function that does not use devlink) finds the active shadow-RAM bank, which needs the
// device record. A NULL buffer gives an empty handle. 0; 101 (no handle, an image of 19 bytes
// or less, a banked image without device record or of an unknown MAC type), 23 (unusable
// package or SPI header, a component outside the file) or 107 (no valid bank). On failure the
// handle keeps what was set, the buffer included: release it.
VEM_STATUS _VemInitializeImageHandle(const VEM_DEVICE* device, uint32_t type, uint8_t* buffer, uint32_t size,
                                     VEM_IMAGE_HANDLE* handle);
// Frees Buffer (or lets go of the shared file's bytes) and zeroes every field; safe on an
// empty or released handle.
void _VemReleaseImageHandle(VEM_IMAGE_HANDLE* handle);
// Gives a handle on a shared file's bytes a copy of its own, every pointer moved to the same
// place in it, before anything writes into the image; a handle with a buffer of its own (or
// none) is left as it is. 0, 101 for no handle, 103 without memory (the handle unchanged).
VEM_STATUS _VemMakeImageHandleWritable(VEM_IMAGE_HANDLE* handle);
// A second handle on the same image: a handle on shared bytes becomes one more holder of
// them, one with a buffer of its own gets a copy. 0, 101, 103 (the target then empty).
VEM_STATUS _VemCopyImageHandle(VEM_IMAGE_HANDLE* target, const VEM_IMAGE_HANDLE* source);
// True when the handle carries a stripped firmware package header.
bool _VemIsPldmImage(const VEM_IMAGE_HANDLE* handle);
// The image type of the NVM image of the device's current function: VEM_IMAGE_SR_BANKS over
// devlink or when the adapter has the shadow-RAM flash module, else VEM_IMAGE_FLASH; 0 without
// an adapter handle.
uint32_t _VemGetImageType(const VEM_DEVICE* device);
// The byte offset of the active shadow-RAM bank of an image of `size` bytes, by the MAC type
// of the device's current function: 0 when the first bank's signature is valid, else the bank
// size when the second's is. 101 for a MAC type without a bank layout, 107 when neither bank
// is valid (or the image ends before the signature byte).
VEM_STATUS _VemGetOffsetToActiveEepromBank(const VEM_DEVICE* device, const uint8_t* image, uint32_t size,
                                           uint32_t* offset);

// ---- Word order -------------------------------------------------------------------------------
// In place on a byte buffer of 16-bit words: little-endian bytes to host-order words (by byte
// count or by word count), and host-order words back to little-endian bytes.
void _VemConvertImageToWords(uint8_t* buffer, uint32_t byteCount);
void _VemConvertLittleEndianToWords(uint8_t* buffer, uint32_t wordCount);
void _VemConvertWordsToLittleEndian(uint8_t* buffer, uint32_t wordCount);

// ---- Writing -----------------------------------------------------------------------------
// Writes the bytes to the file and makes it read-only for its owner (mode 0400). 0, 101 for
// a missing path, or 104.
VEM_STATUS _VemSaveImage(const char* path, const void* data, uint32_t length);

// ---- EEPROM user-settings file --------------------------------------------------------------
constexpr uint32_t VEM_FILE_KIND_USER_SETTINGS = 2;
struct VEM_USER_SETTING {
    uint16_t Offset;
    uint16_t Value;
};
// A zeroed buffer of one element per setting line of the file and its byte size; NULL (size
// 0) for another kind, a file that cannot be opened or one without settings. The caller frees
// it with KOR_FREE.
void* _VemAllocArrayBuffer(const char* path, uint32_t fileKind, uint32_t elementSize, uint32_t* size);
// Fills up to `count` settings in file order. 0, 101 for a value or offset that is not a
// 16-bit hexadecimal number, 104 when the file cannot be opened.
VEM_STATUS _VemReadUserSettingsFromFile(const char* path, VEM_USER_SETTING* array, uint32_t count);

// ---- File helpers -------------------------------------------------------------------------
// The next line that is not empty once cut at ';' (CR, LF or CR LF end a line; a line holding
// only its line end is not empty). At most size - 1 characters: the rest of a longer line is
// skipped when the part read held a ';', else it comes as the next line. 0, 101 for a missing
// argument or a size below 2, 104 at end of file.
VEM_STATUS _VemReadLine(FILE* file, char* buffer, uint32_t size, uint32_t* lineCounter);
// 0, 101, 103 or 104.
VEM_STATUS _VemCopyFile(const char* source, const char* destination);
// Appends the text (the file is created when missing). 0, 101 or 104.
VEM_STATUS _VemAddStringToFile(const char* path, const char* text);
// True for an empty path or a file whose bytes are kept (see above), else when the file opens
// for reading.
bool _VemIsFileReadable(const char* path);
// The first entry of the current directory whose name matches the pattern over its whole
// length ('?' matches any one character). 0, 101, or 104 when none matches or the name does
// not fit in `size`.
VEM_STATUS _VemFindFileByPattern(const char* pattern, char* name, uint32_t size);
// The text after the last '/', or the whole text; NULL for NULL.
const char* _VemGetFileNameFromPath(const char* path);
// The text up to and including the last '/' ("" when there is none). 0, or 101 for a missing
// argument or when it does not fit in `size`.
VEM_STATUS _VemGetDirectoryFromPath(const char* path, char* directory, uint32_t size);
// Removes every file of the folder, then the folder. 0, 101 for an empty path, or 104.
VEM_STATUS VemRemoveDirectory(const char* path);

// ---- Option-ROM components --------------------------------------------------------------
typedef uint32_t VEM_OROM_COMPONENT_TYPE;
constexpr VEM_OROM_COMPONENT_TYPE VEM_OROM_COMPONENT_NONE = 0;
constexpr VEM_OROM_COMPONENT_TYPE VEM_OROM_COMPONENT_SMCLP = 2;
constexpr VEM_OROM_COMPONENT_TYPE VEM_OROM_COMPONENT_ISCSI = 3;
constexpr VEM_OROM_COMPONENT_TYPE VEM_OROM_COMPONENT_ISCSI_SETUP = 4;
constexpr VEM_OROM_COMPONENT_TYPE VEM_OROM_COMPONENT_FCOE = 5;
constexpr VEM_OROM_COMPONENT_TYPE VEM_OROM_COMPONENT_OCD = 11;
constexpr VEM_OROM_COMPONENT_TYPE VEM_OROM_COMPONENT_CLP_LOADER = 13;
constexpr VEM_OROM_COMPONENT_TYPE VEM_OROM_COMPONENT_IMAGE_SHARED_40G = 14;
// The component whose signature text equals the text exactly; NONE otherwise.
VEM_OROM_COMPONENT_TYPE _VemGetOromTypeFromSignature(const char* text);
