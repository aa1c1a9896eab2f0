// The update library's platform hooks: what differs between the host operating systems the
// library is written for. On this host most hooks give a fixed answer; the root check, the
// OS name, the file-attribute setter and a few small services have behaviour of their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor_adapter.h"
#include "log/vem_result_codes.h"

struct VEM_DEVICE;

// Smallest buffer of _VemGetTimeText: the 24-character calendar text, its line end and the
// terminator.
constexpr uint32_t VEM_TIME_TEXT_SIZE = 26;

// ---- Hooks with behaviour -----------------------------------------------------------------
// Clears the flag (when given); 0 when the real user is root, else prints "Administrator
// privileges are needed to run application." and gives 1.
VEM_STATUS _VemCheckAdministratorRights(uint8_t* flag);
// The name of the OS layer's OS id ("VMware" on this host; "Unknown" for an id without one).
const char* _VemGetOsName();
// The name of one OS id (the table behind _VemGetOsName).
const char* _VemGetOsNameById(uint32_t osId);
// Makes the file read-only for its owner (mode 0400); 0, 101 for a missing path, 104 when the
// change fails.
VEM_STATUS _VemSetFileAttributes(const char* path);
// The text's value as a signed 64-bit number in the base (C library rules); 0 for a missing
// text. `end` (may be NULL) gets the first character not converted.
int64_t _VemStringToInt64(const char* text, char** end, int base);
uint32_t VemGetProcessId();
// Zeroes the caller's vendor-information record of `size` bytes (functions reached through
// devlink carry none).
void _VemClearVendorInformation(const VEM_DEVICE* device, void* vendorInformation, size_t size);
// The calendar text of the current time ("Wed Jun 30 21:49:08 1993\n"); 0, 101 for a missing
// buffer or one below VEM_TIME_TEXT_SIZE, 1 with an empty text when the time cannot be read.
VEM_STATUS _VemGetTimeText(char* buffer, uint32_t size);

// True when the adapter's location record marks it as served by a native base driver (byte
// 12 not 0); when the location cannot be read, logs "KorGetAdapterLocation error [0x%X]." and
// answers false. The message context is not used on this host.
bool _VemIsNativeBaseDriverDevice(KOR_ADAPTER_HANDLE handle, void* messageContext);

// ---- Hooks with a fixed answer on this host ------------------------------------------------
// Memory-mapped access to the device is allowed: true.
bool _VemSysIsMmioAccessAllowed(const VEM_DEVICE* device);
// Nothing to unload before flash access by registers, nor to reload after an update: 0.
VEM_STATUS _VemUnloadDriver(VEM_DEVICE* device);
VEM_STATUS _VemLoadDriver(VEM_DEVICE* device);
// Not supported here: 100.
VEM_STATUS _VemForceFlashMode(VEM_DEVICE* device);
VEM_STATUS VemCheckBaseDriverAccessToDevice(VEM_DEVICE* device);
VEM_STATUS _VemSysUpdateMinSrev(VEM_DEVICE* device);
VEM_STATUS _VemGetAbsoluteFilePathToFile(const char* path, char* absolutePath, uint32_t size);
VEM_STATUS _VemSysReadIoctlRegister32(VEM_DEVICE* device, uint32_t address, uint32_t* value);
