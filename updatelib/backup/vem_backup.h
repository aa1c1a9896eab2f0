// Backup of a device's current images before it is written: one folder per device named after
// its MAC address under the archive path, holding the EEPROM words as text or the whole flash,
// the netlist, and the other images the family has. A backup that cannot be completed is a
// failed backup: the device is then not written.
#pragma once

#include <cstdint>
#include <cstdio>

#include "devices/vem_device.h"
#include "kor_adapter.h"
#include "messages/vem_messages.h"

// Room of the backup folder's path (its text holds at most 4095 characters).
constexpr uint32_t VEM_BACKUP_PATH_SIZE = 4096;
// Characters of the MAC text that names the folder and its files.
constexpr uint32_t VEM_BACKUP_MAC_TEXT_LENGTH = 12;
// The backup's failure code: the exit code of a backup copy that failed.
constexpr VEM_STATUS VEM_BACKUP_FAILED = VEM_BACKUP_COPY_FAILED;
// The option word's restore-on-failure bit (no command-line option sets it).
constexpr uint32_t VEM_BACKUP_RESTORE_ON_FAILURE_OPTION = 0x100;
// The flash module that holds the adapter's serial numbers and MAC addresses.
constexpr uint32_t VEM_BACKUP_SERIAL_NUMBERS_MODULE = 24;
// Words per line of the EEPROM text.
constexpr uint32_t VEM_BACKUP_WORDS_PER_LINE = 8;
// Room of the FLB image rebuilt from the option ROM.
constexpr uint32_t VEM_BACKUP_FLB_SIZE = 604160;
// Room of a PHY backup file name.
constexpr uint32_t VEM_BACKUP_PHY_PATH_SIZE = 4160;
// The name of a PHY backup could not be formed, or its PHY identifier could not be read.
constexpr VEM_STATUS VEM_BACKUP_PHY_NAME_FAILED = 128;
// Characters the -oem h flow strips from the end of the base of a PHY backup name.
constexpr uint32_t VEM_BACKUP_OEM_H_STRIPPED = 4;
// The medium of a PHY's NVM as the adapter record gives it.
constexpr uint32_t VEM_BACKUP_PHY_NVM_EEPROM = 1;
constexpr uint32_t VEM_BACKUP_PHY_NVM_FLASH = 2;
// Kinds of VemBackupImage.
constexpr uint32_t VEM_BACKUP_KIND_EEPROM = 1;
constexpr uint32_t VEM_BACKUP_KIND_FLASH = 3;
constexpr uint32_t VEM_BACKUP_KIND_FLB = 7;
constexpr uint32_t VEM_BACKUP_KIND_PHY_NVM = 8;

// A backup file while it is written: the stream of its temporary file, "<path>.partial<pid>"
// in the same folder, which takes the file's own name only once complete.
struct VEM_BACKUP_FILE {
    FILE* Stream;
    const char* Path;
    char Temporary[VEM_BACKUP_PHY_PATH_SIZE + 32];
};
// Opens the temporary file of `path` with `mode`; false when it cannot be named or opened.
bool _VemBackupOpenFile(VEM_BACKUP_FILE* file, const char* path, const char* mode);
// Closes the file. When `result` is success and every byte reached the file, the file is made
// read-only and renamed to its path, and the result is that of making it read-only (22 when
// the rename fails); otherwise the temporary file is removed, any older file of that name
// stays, and the result is `result`, or 22 for a write or close that failed.
VEM_STATUS _VemBackupCloseFile(VEM_BACKUP_FILE* file, VEM_STATUS result);
// A whole image saved the same way, raw: 0 (or the result of making it read-only); 104 for a
// file that cannot be made or completed; 101 for a missing path or data.
VEM_STATUS _VemBackupSaveImage(const char* path, const void* data, uint32_t length);

// Where the backup reads from: the adapter's public operations, or a test's stand-in.
struct VEM_BACKUP_SOURCE {
    void* Context;
    KOR_STATUS (*GetEepromSize)(void* context, uint32_t* words);
    KOR_STATUS (*ReadEepromBuffer16)(void* context, uint32_t offset, uint32_t count, uint16_t* words);
    KOR_STATUS (*ReadEeprom16)(void* context, uint32_t offset, uint16_t* word);
    KOR_STATUS (*GetFlashSize)(void* context, uint32_t* bytes);
    KOR_STATUS (*ReadFlashImage)(void* context, uint8_t* buffer, uint32_t* bytes);
    KOR_STATUS (*ReadFlash8)(void* context, uint32_t offset, uint8_t* value);
};
// The source that reads the adapter.
VEM_BACKUP_SOURCE _VemBackupAdapterSource(KOR_ADAPTER_HANDLE adapter);

// The EEPROM words as text, eight per line ("%-4.4X " each); trailing words that do not fill
// a line make a last, shorter line. 0 (or the result of making the file read-only); 22 when
// the file cannot be written, the size or a word cannot be read, or memory runs out.
VEM_STATUS _VemBackupEepromFrom(const VEM_BACKUP_SOURCE* source, const char* path);
VEM_STATUS _VemBackupEeprom(KOR_ADAPTER_HANDLE adapter, const char* path);
// The whole flash, raw. 0 (or the result of making the file read-only); 8 when the size
// cannot be read; 22 when the file cannot be written, the flash cannot be read or memory
// runs out.
VEM_STATUS _VemBackupFlashFrom(const VEM_BACKUP_SOURCE* source, const char* path);
VEM_STATUS _VemBackupFlash(KOR_ADAPTER_HANDLE adapter, const char* path);

// The option-ROM area rebuilt as an FLB image. 0 without a file when the flash has no
// option-ROM area or the area holds no option ROM (no 55 AA at its start) or one the image
// library cannot rebuild; 22 when the area cannot be read, memory runs out or the file cannot
// be written; else the result of making the file read-only.
VEM_STATUS _VemBackupFlb(KOR_ADAPTER_HANDLE adapter, const char* path);
// The whole ID EEPROM, raw: 101, 8 without an adapter, an unknown size or a failed read, 103
// without memory, 22 when the file cannot be written.
VEM_STATUS _VemBackupIdeeprom(VEM_DEVICE* device, const char* path);

// The PHY NVM of one adapter, raw, by the medium its record names: 0; 100 (a warning) when
// the adapter cannot read its PHY NVM; 8 when the size or the contents cannot be read; 101
// for a PHY without NVM; 103 without memory; 22 when the file cannot be written.
VEM_STATUS _VemBackupSinglePhyNvm(KOR_ADAPTER_HANDLE adapter, const char* path);
// The PHY NVM of each distinct PHY of the device's selected functions into the folder: 0; 101
// when a function record cannot be read; 8 without an adapter; else the last failure of a
// PHY (100 counts as none).
VEM_STATUS _VemBackupPhyNvms(VEM_DEVICE* device, const char* folder);
// The PHY backup file name of a function: "<base>/<mac>_phy.bin" when the device has one PHY,
// "<base>/<mac>_phy<n>.bin" (n: the PCI function number) when it has more; under -oem h the
// base without its last four characters stands for "<base>/<mac>_phy". With more PHYs and an
// identifier asked for, the PHY identifier is read too (0 and 128 when it cannot be). 128
// when the name does not fit `path` (VEM_BACKUP_PHY_PATH_SIZE bytes) or the MAC address
// cannot be read.
VEM_STATUS _VemPreparePhyNvmFileName(VEM_FUNCTION* function, const char* base, uint32_t* identifier, char* path);
// The stem of a PHY backup name: "<base>/<mac>_phy", or under -oem h the base without its
// last four characters. The file name: the stem and ".bin" for a device with one PHY, the stem,
// the PCI function number and ".bin" for one with more. false when it does not fit `size`.
bool _VemBackupPhyStem(char* stem, uint32_t size, const char* base, const char* macText);
bool _VemBackupPhyFileName(char* path, uint32_t size, const char* stem, bool onePhy, uint32_t functionNumber);
// Where the PHY identifier of a function is read from (the family's PHY operations install
// it); without one an identifier asked for cannot be read.
typedef VEM_STATUS (*VEM_PHY_IDENTIFIER_READER)(VEM_FUNCTION* function, uint32_t* identifier);
void _VemSetPhyIdentifierReader(VEM_PHY_IDENTIFIER_READER reader);

// Points the device's configured images at the backup files of `folder` (made by the backup
// of the same device): the EEPROM text and the FLB image for an adapter with an EEPROM, the
// whole flash for one whose EEPROM lives in its flash, and the PHY NVMs; each module named
// is marked update required. Without an adapter nothing changes.
void _VemSetImagesToRollback(VEM_DEVICE* device, const char* folder);
// The PHY records of the selected functions (each PHY once) get "<base><n>.bin" and the state
// update required, as does the device's PHY summary.
void _VemSetPhyImagesToRollback(VEM_DEVICE* device, const char* base);

// The MAC address that names the device's backup folder, the adapter's own (from its serial-
// numbers module when the flash has one, else from its EEPROM): 0; 8 without an adapter; 3 or
// 22 when the address cannot be read.
VEM_STATUS _VemBackupReadMac(VEM_DEVICE* device, uint8_t mac[6]);
// The same as the folder's MAC text (`size` at least 13 bytes).
VEM_STATUS _VemBackupReadMacText(VEM_DEVICE* device, char* text, uint32_t size);
// The backup folder of a MAC text: the archive path, "/" when it does not end in one, and the
// MAC text. false when it does not fit `size` bytes.
bool _VemBackupFolderPath(const char* macText, char* folder, uint32_t size);

// "%02X" x 6 of the address into a buffer of at least 13 bytes.
void _VemBackupMacText(const uint8_t mac[6], char* text, uint32_t size);
// Writes the backup files of the device into its folder (copied to `folder`, 4096 bytes):
// 0; 3 or 22 when the MAC address cannot be read; 8 without an adapter; 22 when a file fails.
VEM_STATUS _VemBackupDeviceContent(VEM_DEVICE* device, char* folder);
// The backup before an update: nothing (0) for an empty module mask, a device in recovery
// mode, or when neither -b nor the restore-on-failure bit with a family that can roll back
// asks for one; else _VemBackupDeviceContent, whose failure is logged and returned.
VEM_STATUS _VemBackupSequence(VEM_DEVICE* device, uint32_t moduleMask, char* folder);
// One image of the device to a file of the caller's choosing: 101, 8, 102 for a kind other
// than 1 (EEPROM text), 3 (flash), 7 (FLB) or 8 (PHY NVMs, `path` naming their folder), else
// that backup's result.
VEM_STATUS VemBackupImage(VEM_DEVICE* device, const char* path, uint32_t kind);
