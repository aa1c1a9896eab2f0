// Adapters as text: branding strings (the marketing name of a device), the host network
// interface name, the flash part's name, the physical-layer type name and printable text
// from raw bytes; beside them PHY register access by page and the MSI and MSI-X capability
// services that modules install into their slots.
//
// Text results use a caller buffer and an in/out 32-bit length: the text is copied with its
// terminator, cut to the buffer (length - 1 characters at most); the length comes back as
// the full text's length, and a text that does not fit answers 0xC86A0002.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

constexpr const char* KOR_NO_FLASH_NAME = "No FLASH";

// The core's branding table: gigabit devices that no module claims.
constexpr uint32_t KOR_CORE_BRANDING_COUNT = 5;
extern const KOR_BRANDING_ENTRY KOR_CORE_BRANDING_TABLE[KOR_CORE_BRANDING_COUNT];

// The branding override: one board whose EEPROM may ask for a replacement name.
constexpr uint16_t KOR_BRANDING_OVERRIDE_DEVICE_ID = 0x107B;
// Placeholder subsystem ids of the server maker's board.
constexpr uint16_t KOR_BRANDING_OVERRIDE_SUBSYSTEM_VENDOR_ID = 0x1A2B;
constexpr uint16_t KOR_BRANDING_OVERRIDE_SUBSYSTEM_ID = 0x0C3D;
constexpr uint32_t KOR_BRANDING_OVERRIDE_LENGTH = 45;
extern const char* const KOR_BRANDING_OVERRIDE_NAME;
// EEPROM word 3 bit that keeps the device's own name on that board.
constexpr uint16_t KOR_BRANDING_KEEP_NAME_BIT = 0x0800;

// Copies `text` by the buffer-and-length rule: 0, or 0xC86A0002 when it does not fit.
KOR_STATUS _KorCopyTextToBuffer(const char* text, char* buffer, uint32_t* length);

// ---- Branding strings --------------------------------------------------------------------
KOR_STATUS KorGetDeviceBrandingString(KOR_DEVICE_LOCATION location, char* buffer, uint32_t* length);
KOR_STATUS KorGetDeviceBrandingStringFromIds(const KOR_VENDOR_INFORMATION* information, char* buffer, uint32_t* length);
KOR_STATUS KorGetBrandingStringFromPciDevice(const uint8_t* header, char* buffer, uint32_t* length);
KOR_STATUS KorGetAdapterBrandingString(KOR_ADAPTER_HANDLE handle, char* buffer, uint32_t* length);
// The host network interface name of the function.
KOR_STATUS KorGetAdapterConnectionName(const KOR_DEVICE_LOCATION* location, char* buffer, uint32_t* length);

// ---- Flash part and physical layer ----------------------------------------------------------
// 0 and the part's name (the generic part for an unknown id); 0xC86A200D for an id that
// means no flash is fitted.
KOR_STATUS _KorGetFlashPartInfo(uint16_t flashId, const char** name);
bool _KorIsNoFlashId(uint16_t flashId);
KOR_STATUS KorGetFlashPartName(KOR_ADAPTER_HANDLE handle, char* buffer, uint32_t* length);
// The name of a physical-layer value ("None" for a value without one).
const char* _KorGetPhysicalLayerName(uint64_t value);
// Always 1; the name of the adapter's physical layer and its length.
KOR_STATUS KorGetPhysicalLayerTypeName(KOR_ADAPTER_HANDLE handle, char* buffer, uint32_t* length);
// Appends the printable bytes (32 to 126) that fit, terminated; 1 for a missing or zero argument.
KOR_STATUS KorCopyPrintableText(const uint8_t* bytes, uint32_t count, char* buffer, uint32_t bufferSize);

// ---- PHY registers by page, MSI and MSI-X -----------------------------------------------------
// Register address page << 5 | (register & 0x1F), cut to 16 bits.
KOR_STATUS KorReadPhyRegisterByPage(KOR_ADAPTER_HANDLE handle, uint32_t page, uint32_t reg, uint16_t* value);
KOR_STATUS KorWritePhyRegisterByPage(KOR_ADAPTER_HANDLE handle, uint32_t page, uint32_t reg, uint16_t value);
// Slot form of GetMsiCapability: 0; the MSI capability's offset and whether it exists.
KOR_STATUS KorGetMsiCapabilityOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset, uint32_t* present);
// Slot form of GetMsixCapability: 0; the GetMsixTableLocation answer, the table BAR address,
// the table offset, the capability offset and whether the capability exists.
KOR_STATUS KorGetMsixTableInfo(KOR_ADAPTER_HANDLE handle, uint32_t* locationStatus, uint32_t* tableBarAddress,
                               uint32_t* tableOffset, uint32_t* capabilityOffset, uint32_t* present);
// GetMsixCapability of the modules whose vectors are a vector mask (the module's answer to
// GetMsixTableLocation) rather than a count of the capability: 1 for a missing output; the
// table's BAR, offset, the capability's offset and whether it exists, as above, and the mask
// (0 without the capability).
KOR_STATUS KorGetMsixCapabilityByVectorMask(KOR_ADAPTER_HANDLE handle, uint32_t* vectorMask, uint64_t* tableAddress,
                                            uint32_t* tableOffset, uint32_t* capabilityOffset, bool* present);
// A dword of an MSI-X table window the module mapped at `window` (`size` bytes), at byte
// `offset`: 0xC86A0005 without a window or past its end; 1 for a null output.
KOR_STATUS KorReadMsixWindow32(KorAdapter* adapter, uintptr_t window, uint32_t size, uint32_t offset, uint32_t* value);
KOR_STATUS KorWriteMsixWindow32(KorAdapter* adapter, uintptr_t window, uint32_t size, uint32_t offset, uint32_t value);
