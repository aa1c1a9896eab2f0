// The 40-gigabit family's port options: the QSFP+ link mode. The NVM's feature configuration
// holds the current mode as the value of feature 0xFFF1; the NVM's metadata lists the modes
// (values and names) as the options of the QSFP super-feature of the same id. The parse reads
// the NVM through a small table of word reads (the adapter's, or a test's words), so that it
// does no device I/O of its own; the set writes the feature record and the shadow-RAM checksum
// through the same table. A new mode takes effect at the next start of the adapter.
#pragma once

#include <cstdint>

#include "devices/orva_device.h"
#include "kor_adapter.h"

// Source name of the family's failure lines in the tool's log.
constexpr const char* ORVA_SOURCE_SELK = "orva_selk_device";

// One link mode of the NVM's metadata.
struct ORVA_LINK_MODE {
    uint16_t Value;
    uint16_t NameLength;  // words of two characters
    char* Name;           // owned; at most 2 x NameLength characters
};

// The family's option record in a device (orva_device.h), of kind ORVA_OPTIONS_SELK.
constexpr uint32_t ORVA_OPTIONS_SELK = 1;
struct ORVA_SELK_OPTIONS {
    ORVA_LINK_MODE* Options;
    uint16_t OptionCount;
    uint16_t CurrentLinkMode;
    uint16_t CurrentLinkModeIndex;
};
// The device's option record of this family, or NULL when it holds none.
inline ORVA_SELK_OPTIONS* _OrvaSelkOptions(const ORVA_DEVICE* device) {
    return static_cast<ORVA_SELK_OPTIONS*>(OrvaGetDeviceOptions(device, ORVA_OPTIONS_SELK));
}

// ---- NVM words and values --------------------------------------------------------------------
constexpr uint32_t ORVA_SELK_NVM_STRUCTURE_WORD = 0x2B;
constexpr uint32_t ORVA_SELK_FEATURE_CONFIG_POINTER = 0x49;
constexpr uint32_t ORVA_SELK_METADATA_POINTER = 0x4D;
constexpr uint32_t ORVA_SELK_IMMEDIATE_FIELDS_POINTER = 0x4E;
constexpr uint16_t ORVA_SELK_QSFP_FEATURE_ID = 0xFFF1;
// Structure versions: at most this one is no NVM of this layout (4); below the second the tool
// does not know its QSFP configuration (7).
constexpr uint16_t ORVA_SELK_STRUCTURE_INVALID_MAX = 0x0FFF;
constexpr uint16_t ORVA_SELK_STRUCTURE_QSFP_MIN = 0x3000;
// Words of a super-feature and of an option in the metadata.
constexpr uint32_t ORVA_SELK_SUPER_FEATURE_WORDS = 6;
constexpr uint32_t ORVA_SELK_OPTION_WORDS = 3;
// The wait before the feature record is written.
constexpr uint32_t ORVA_SELK_SET_DELAY_MS = 100;

// What the parse and the set reach the NVM through. Each answers an access-layer status.
struct ORVA_SELK_NVM_OPS {
    KOR_STATUS (*GetFlashSize)(void* context, uint32_t* bytes);
    // One 16-bit NVM word by word index (shadow RAM below its size, flash beyond).
    KOR_STATUS (*ReadWord)(void* context, uint32_t index, uint16_t* value);
    KOR_STATUS (*AcquireWrite)(void* context);
    KOR_STATUS (*Release)(void* context);
    KOR_STATUS (*WriteFeatureConfig)(void* context, const void* record, uint16_t size, uint16_t count);
    KOR_STATUS (*UpdateChecksum)(void* context);
};
struct ORVA_SELK_NVM {
    const ORVA_SELK_NVM_OPS* Ops;
    void* Context;
};
// The NVM of an adapter of the access layer (the context is the handle).
extern const ORVA_SELK_NVM_OPS OrvaSelkAdapterNvmOps;
ORVA_SELK_NVM OrvaSelkAdapterNvm(KOR_ADAPTER_HANDLE handle);
// The adapter's word read: below the EEPROM size the shadow RAM, else the flash at byte 2 x
// index; each word read is logged.
KOR_STATUS _OrvaSelkReadNvmWord(KOR_ADAPTER_HANDLE handle, uint32_t index, uint16_t* value);

// ---- Parse -------------------------------------------------------------------------------------
// A pointer word as a word index: 0xFFFF and values below 0x8000 as they stand, any other
// (value - 0x8000) x 2048.
uint32_t _OrvaSelkConvertPointer(uint16_t word);
// 0 (usable), 4 (outside 0x1000..), 7 (older than the QSFP layout).
ORVA_STATUS _OrvaSelkIsNvmStructureVersionValid(uint16_t version);
// The modes of the metadata into the options (replacing what they held): 0, 3 (a read or the
// flash size failed), 4 (a version, pointer, length or count not usable, or no QSFP
// super-feature), 7 (structure too old), 13.
ORVA_STATUS _OrvaSelkParseMetadata(const ORVA_SELK_NVM* nvm, ORVA_SELK_OPTIONS* options);
// Names cut at the first '(' and trailing blanks and control characters removed.
void _OrvaSelkCleanOptionNames(ORVA_SELK_OPTIONS* options);
// The current mode and its entry from the feature configuration: 0, 1 (no 0xFFF1 entry, or no
// entries), 3, 4.
ORVA_STATUS _OrvaSelkParseFeatureConfiguration(const ORVA_SELK_NVM* nvm, ORVA_SELK_OPTIONS* options);
// The three steps: 0 or the failing step's status (the options then freed).
ORVA_STATUS _OrvaSelkParseNvm(const ORVA_SELK_NVM* nvm, ORVA_SELK_OPTIONS* options);
void _OrvaSelkFreeLinkModes(ORVA_SELK_OPTIONS* options);

// A mode is offered unless the adapter is of PCI revision 1 and its name holds "40".
bool _OrvaSelkIsModeSupportedOnRevision(uint8_t revision, const char* name);
// The option of the current mode, or of its equivalent value (0x0103 and 0x6403, 0x0501 and
// 0xF401); NULL when none.
const ORVA_LINK_MODE* _OrvaSelkFindCurrentLinkMode(const ORVA_SELK_OPTIONS* options);
// Writes the mode of `name` (any letter case): 0, 1, 3, 5 (no such mode), 23 (the current one).
// A checksum update that fails after the record was written puts the old value back and
// updates the checksum again before it reports 3.
ORVA_STATUS _OrvaSelkWriteLinkMode(const ORVA_SELK_NVM* nvm, ORVA_SELK_OPTIONS* options, const char* name);

// ---- Family slots (device level) ---------------------------------------------------------------
ORVA_STATUS _OrvaSelkParseAnvm(ORVA_DEVICE* device);
// Slot 2.
ORVA_STATUS _OrvaSelkGetOptions(ORVA_DEVICE* device);
// Slot 3: 0, 1, 3, 4, 5, 6, 7, 13, 23.
ORVA_STATUS _OrvaSelkSetPortOption(ORVA_DEVICE* device, const char* name);
// Slot 4.
ORVA_STATUS _OrvaSelkPrintLinkModes(ORVA_DEVICE* device);
// 0, 6 (not on this adapter), 1, 3.
ORVA_STATUS _OrvaSelkIsOptionSupported(ORVA_DEVICE* device, const char* name);
// The current mode's name, or "Invalid".
const char* _OrvaSelkGetCurrentLinkModeString(ORVA_DEVICE* device);
void _OrvaSelkDisplaySupportedLinkModes(ORVA_DEVICE* device);
