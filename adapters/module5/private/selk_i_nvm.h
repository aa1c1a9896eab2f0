// The 40-gigabit module's NVM read side, for the module's own files: the module map over the
// layout table (support, pointer words, offsets, sizes, free areas, signing, the layout and
// the map version, modules inside an update image), the shadow-RAM slots, the MAC-address
// locations, the feature-configuration area, flash reads by admin command, the firmware
// identity read from flash and the base driver's NVM reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor_adapter.h"
#include "selk_i.h"
#include "shared/selk_nvm_layout.h"

// ---- Statuses of the NVM side -----------------------------------------------------------------------
constexpr KOR_STATUS KOR_SELK_CHECKSUM_FAILED = 0xC86A202A;
constexpr KOR_STATUS KOR_SELK_NO_NVM_AREA = 0xC86A0005;
constexpr KOR_STATUS KOR_SELK_RO_UPDATE_NOT_IN_IMAGE = 0xC86A0007;
constexpr KOR_STATUS KOR_SELK_FW_COMMAND_FAILED = 0xC86A0A02;

// ---- Facts and the layout -----------------------------------------------------------------------------
// The facts record of an adapter for the layout engine: its MAC type, ids, layout, the
// transition flag, and callbacks that read the device (`image` words, when given, answer the
// shadow-RAM words instead).
void _KorSelkFillNvmFacts(KorAdapter* adapter, selk_nvm_facts* facts);
// The layout of the device (image null) or of an image; MAC type 0x50001 answers structured
// without reading. On a failed read the answer is structured and the read's status returned.
KOR_STATUS _KorSelkIsFlatNvm(KorAdapter* adapter, bool* flat, const uint8_t* image, uint32_t imageSize);
// A shadow-RAM word from an image (0xC86A200A beyond it), or from the device.
KOR_STATUS _KorSelkReadSrWord(KorAdapter* adapter, uint32_t index, uint16_t* word, const uint16_t* image,
                              uint32_t imageWords);
// Map version (major << 20 | minor) and structure version (0xFFFF reads as 0); both null: 1;
// word 0x29 = 0xFFFF: 0xC86A200F.
KOR_STATUS _KorSelkGetNvmMapVersion(KorAdapter* adapter, uint32_t* mapVersion, uint32_t* structureVersion,
                                    const uint16_t* image, uint32_t imageWords);
KOR_STATUS _KorSelkGetModuleFpa(KorAdapter* adapter, uint32_t id, uint32_t* fpa);
bool _KorSelkIsFlashModulePointer(KorAdapter* adapter, uint32_t fwVersion, uint32_t word);
// The first valid basic bank (0 or 0x10000) of an image: 0xC86A2010 when neither is.
KOR_STATUS _KorSelkGetImageSrBank(const uint8_t* image, uint32_t imageSize, uint32_t* bank);

// ---- Module-map slots ------------------------------------------------------------------------------------
bool _KorSelkIsFlashModuleSupported(KOR_ADAPTER_HANDLE handle, uint32_t id);
bool _KorSelkIsFlashModuleSigned(KOR_ADAPTER_HANDLE handle, uint32_t id);
KOR_STATUS _KorSelkGetFlashModulePointerOffset(KOR_ADAPTER_HANDLE handle, uint32_t id, uint32_t* word);
// Id 0: the first valid bank (0xC86A200F without one). Others: the pointer converted by the
// one pointer rule (bit 15: sectors, else words x 2).
KOR_STATUS _KorSelkGetFlashModuleOffset(KOR_ADAPTER_HANDLE handle, uint32_t id, uint32_t* offset);
KOR_STATUS _KorSelkGetFlashModuleSize(KOR_ADAPTER_HANDLE handle, uint32_t id, uint32_t* size);
KOR_STATUS _KorSelkGetFlashModuleSizeFromBuffer(KOR_ADAPTER_HANDLE handle, uint32_t id, const uint8_t* image,
                                                uint32_t imageSize, uint32_t* size);
KOR_STATUS _KorSelkGetModuleFromComboImage(KOR_ADAPTER_HANDLE handle, uint32_t id, uint8_t* image, uint32_t imageSize,
                                           uint8_t** module, uint32_t* length);

// ---- Firmware identity read from flash and the preservation-rules check -----------------------------------------
KOR_STATUS _KorSelkReadFwVersionFromFlash(KorAdapter* adapter, uint32_t* version);
bool _KorSelkIsAnvmSupported(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkIsPreservationRulesModuleSupported(KorAdapter* adapter, bool* supported);
constexpr uint32_t KOR_SELK_FW_VERSION_OFFSET = 0x3C8;  // in module 21

// ---- Shadow-RAM slots ----------------------------------------------------------------------------------------
KOR_STATUS _KorSelkGetShadowRamSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
KOR_STATUS _KorSelkReadShadowRam16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorSelkReadShadowRamBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t count, uint16_t* words);
KOR_STATUS _KorSelkCalculateShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle, uint16_t* checksum);
KOR_STATUS _KorSelkVerifyShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle);
constexpr uint32_t KOR_SELK_NVM_VERSION_TEXT_SIZE = 64;
KOR_STATUS _KorSelkGetNvmVersionString(KOR_ADAPTER_HANDLE handle, char* text);
// The same text from an image's words (null: the device).
KOR_STATUS _KorSelkGetNvmVersionStringFromImage(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords,
                                                char* text);
KOR_STATUS _KorSelkReadETrackId(KOR_ADAPTER_HANDLE handle, uint32_t* id);
bool _KorSelkIsProtectedShadowRamWord(KOR_ADAPTER_HANDLE handle, uint32_t word);

// ---- MAC addresses ------------------------------------------------------------------------------------------------
constexpr uint32_t KOR_SELK_MAC_LAN = 0;
constexpr uint32_t KOR_SELK_MAC_SAN = 1;
constexpr uint32_t KOR_SELK_MAC_MANAGEABILITY = 2;
constexpr uint32_t KOR_SELK_MAC_PORT = 3;
constexpr uint32_t KOR_SELK_MAC_LAN_ALT = 4;
constexpr uint32_t KOR_SELK_MAC_PCIE_SERIAL = 5;
constexpr uint32_t KOR_SELK_MAC_INDEXES = 16;
constexpr uint32_t KOR_SELK_MAC_PORTS = 4;
// Word offsets of entry `index` of a MAC kind: A holds words 0 and 1 (and 2 but for the port
// MAC, whose word 2 is at B). `b` may be null. With `image`, read from the image's words.
KOR_STATUS _KorSelkGetMacAddressLocation(KorAdapter* adapter, uint32_t type, uint32_t index, uint32_t* a, uint32_t* b,
                                         const uint16_t* image, uint32_t imageWords);
// The port of a PF from the PF-to-port map.
KOR_STATUS _KorSelkGetMacAddressOffset(KorAdapter* adapter, uint32_t pf, uint32_t* port, const uint16_t* image,
                                       uint32_t imageWords);
KOR_STATUS _KorSelkReadMacAddressFromEeprom(KOR_ADAPTER_HANDLE handle, uint32_t type, uint8_t* mac);
KOR_STATUS _KorSelkReadMacAddressFromEepromByIndex(KOR_ADAPTER_HANDLE handle, uint32_t type, uint8_t* mac,
                                                   uint32_t index);
KOR_STATUS _KorSelkGetPortIndex(KOR_ADAPTER_HANDLE handle, uint32_t pf, uint32_t* port);
// Immediate-field id of MAC word w (0..2) of entry `index`, as the module writer and the
// firmware store take it (also in blank mode).
constexpr uint32_t KOR_SELK_IMMEDIATE_PORT_MAC = 0x3C;
constexpr uint32_t KOR_SELK_IMMEDIATE_SERIAL_MAC = 0x46;
// The immediate-field module: MAC type 0x50003 with a structure version above this; MAC word
// w under field id base + 16 x w.
constexpr uint32_t KOR_SELK_IMMEDIATE_STRUCTURE = 0x3FFF;
constexpr uint32_t KOR_SELK_IMMEDIATE_WORD_STRIDE = 16;
constexpr uint32_t _KorSelkImmediateMacFieldId(uint32_t base, uint32_t index, uint32_t w) {
    return ((10 * index + 2 - w) << 8) | base;
}

// Carrying the device's MAC addresses into an update image (its shadow-RAM words): the PCIe
// serial, LAN, manageability and SAN addresses, the port MACs by the two PF-to-port maps, the
// 40-gigabit MAC areas (MAC type 0x50001) and the image's immediate-field module. An entry
// that does not fit the image: 0xC86A2038.
KOR_STATUS _KorSelkWriteMacAddressToImage(KorAdapter* adapter, uint16_t* image, uint32_t words);
// One kind and index (the port MAC, type 3, is refused: 1).
KOR_STATUS _KorSelkWriteMacAddressToImageByIndex(KorAdapter* adapter, uint32_t type, uint32_t index, uint16_t* image,
                                                 uint32_t imageWords);
// An immediate field of the module behind word 0x4E (MAC type 0x50003 above structure 0x3FFF;
// elsewhere nothing), in an image or on the device; 0xC86A0007 without the module or field.
KOR_STATUS _KorSelkWriteImmediateField(KorAdapter* adapter, uint32_t fieldId, uint16_t value, uint16_t* image,
                                       uint32_t imageWords);
// The PFA of a flat image: its TLVs from word 1 (a length of 0 or past the PFA: 0xC86A200B;
// not found: 1), a device MAC into its TLV by kind 1-5, a whole device table (kinds 1, 2, 4)
// when its length matches the TLV's.
KOR_STATUS _KorSelkFindPfaTlv(const uint16_t* pfa, uint32_t length, uint16_t type, uint32_t* data,
                              uint32_t* dataLength);
KOR_STATUS _KorSelkCopyPfaMacAddress(KorAdapter* adapter, uint32_t kind, uint32_t index, uint16_t* pfa,
                                     uint32_t length);
KOR_STATUS _KorSelkCopyPfaMacTable(KorAdapter* adapter, uint32_t kind, uint16_t* pfa, uint32_t length);

// ---- Feature configuration and immediate fields ----------------------------------------------------------------
// One record as callers see it: two words, each high byte first.
constexpr uint32_t KOR_SELK_FEATURE_RECORD_SIZE = 4;
KOR_STATUS _KorSelkReadFeatureConfig(KOR_ADAPTER_HANDLE handle, uint8_t* records, uint32_t* count);
KOR_STATUS _KorSelkReadFeatureConfigFromBuffer(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t imageWords,
                                               uint8_t* records, uint32_t* count);
KOR_STATUS _KorSelkWriteFeatureConfigToBuffer(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t imageWords,
                                              const uint8_t* records, uint32_t count);
KOR_STATUS _KorSelkReadNvmConfig(KOR_ADAPTER_HANDLE handle, uint32_t fieldId, void* data, uint16_t length,
                                 uint32_t* count, bool immediate);
KOR_STATUS _KorSelkWriteNvmConfig(KOR_ADAPTER_HANDLE handle, const void* data, uint16_t length, uint16_t count,
                                  bool immediate);

// ---- Flash reads by admin command and the module read ------------------------------------------------------------
// A little-endian 16- or 32-bit flash value read through a byte-range reader (the admin
// queue's or the base driver's); `value` is left as it was when the read fails.
template <typename T, typename Length>
KOR_STATUS _KorSelkReadFlashValue(KOR_ADAPTER_HANDLE handle, uint32_t offset, T* value,
                                  KOR_STATUS (*read)(KOR_ADAPTER_HANDLE, uint32_t, uint8_t*, Length)) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint8_t bytes[sizeof(T)] = {};
    const KOR_STATUS status = read(handle, offset, bytes, (Length)sizeof(T));
    if (status == KOR_SUCCESS) {
        T v = 0;
        for (size_t i = sizeof(T); i-- > 0;) {
            v = (T)(v << 8 | bytes[i]);
        }
        *value = v;
    }
    return status;
}
KOR_STATUS _KorSelkAqReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorSelkAqReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorSelkAqReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorSelkReadFlashModule(KOR_ADAPTER_HANDLE handle, uint32_t id, uint32_t offset, uint8_t* buffer,
                                   uint32_t length);
// The firmware's OEM post-update flow under the tools queue; firmware without it (its answer 3)
// has nothing to run: success.
KOR_STATUS _KorSelkOemPostUpdate(KOR_ADAPTER_HANDLE handle);

// ---- Flash writes by register --------------------------------------------------------------------------------
// The embedded management processor's flash-write registers, one byte a command; 16- and 32-bit
// values least significant byte first at the lowest offset, as the flash holds them (and as
// the memory-mapped writes of a blank flash put them), so a value reads back unchanged.
KOR_STATUS _KorSelkEmpWriteFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);
KOR_STATUS _KorSelkEmpWriteFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value);
KOR_STATUS _KorSelkEmpWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
KOR_STATUS _KorSelkMemWriteFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);
KOR_STATUS _KorSelkMemWriteFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value);
KOR_STATUS _KorSelkMemWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
// Polls the flash control register until the busy bits (0x40000030) are not all set.
bool _KorSelkWaitFlashNotBusy(KorAdapter* adapter, uint32_t timeoutMs, uint32_t intervalMs);

// ---- Base-driver NVM reads --------------------------------------------------------------------------------------
KOR_STATUS _KorSelkBaseDriverReadEeprom16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorSelkBaseDriverReadEepromBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t count,
                                                uint16_t* words);
KOR_STATUS _KorSelkBaseDriverVerifyShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkBaseDriverReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorSelkBaseDriverReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS _KorSelkBaseDriverReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorSelkBaseDriverReadFlashModule(KOR_ADAPTER_HANDLE handle, uint32_t id, uint32_t offset, uint8_t* buffer,
                                             uint32_t length);
// The whole flash in 4 KB pages; a short buffer gets the size and 0xC86A0002.
KOR_STATUS _KorSelkBaseDriverReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length,
                                            void (*progress)(uint32_t percent));
// Base-driver writes: a word (kind 3), a range in pieces ending on 4 KB boundaries (a page with
// a read-only word written again word by word, skipping those words), the checksum commit
// (the driver recomputes it), an FPA's erase and a module written in 4 KB pieces (kinds 0, 1,
// 2; an interrupted transaction is stopped before the failure returns).
KOR_STATUS _KorSelkBaseDriverWriteEeprom16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value);
KOR_STATUS _KorSelkBaseDriverWriteShadowRamBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t count,
                                                    const uint16_t* words);
KOR_STATUS _KorSelkBaseDriverUpdateEepromChecksum(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorSelkBaseDriverEraseFlashModuleFpa(KorAdapter* adapter, uint32_t id);
// After module 21 the EMP reset is waited for and the firmware's versions, flags and capabilities
// read again; after module 14 `resetLevel` (optional) receives the reset the firmware asks for.
KOR_STATUS _KorSelkBaseDriverWriteFlashModule(KorAdapter* adapter, uint32_t id, uint32_t preservation,
                                              const uint8_t* data, uint32_t length, uint32_t* resetLevel);
// Reset levels of a module-14 write (the values of KOR_RESET_LEVEL).
constexpr uint32_t KOR_SELK_RESET_LEVEL_NONE = 0;
constexpr uint32_t KOR_SELK_RESET_LEVEL_POWER_ON = 1;
constexpr uint32_t KOR_SELK_RESET_LEVEL_PCIE = 2;
// A base-driver service call retried while the driver answers busy (every 100 ms, 1800 times).
constexpr uint32_t KOR_SELK_BD_NVM_BUSY_RETRIES = 1800;
constexpr uint32_t KOR_SELK_BD_NVM_BUSY_DELAY_MS = 100;
KOR_STATUS _KorSelkBaseDriverReadNvmRetried(KorAdapter* adapter, uint32_t module, uint32_t offset, void* buffer,
                                            uint32_t length);
// A shadow-RAM image through the driver: the device's MAC addresses carried in unless `keep`;
// the first page (and the one at 0xF000) word by word, leaving out words equal to
// `deviceCopy`'s and the module pointers the running firmware keeps; 4 KB pages after it, a
// page with a read-only word again word by word; then the driver's checksum commit.
KOR_STATUS _KorSelkBaseDriverWriteSharedEepromImage(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t words,
                                                    uint8_t keep, uint8_t noPointerCopy, void* deviceCopy);
