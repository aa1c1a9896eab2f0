// Diagnostic screens of the console library that work on adapters: the device and
// virtual-function pickers over the adapter list, the pieces of the adapter selection
// screen, the register list screens, the memory and PCI configuration displays and the
// single-register screens. They draw through the text-mode screens of the console library
// and reach the adapters through the access layer; this library links the console library
// and the adapter list, which the console library itself does not.
#pragma once

#include <cstdint>
#include <cstdio>

#include "brun.h"
#include "kor_types.h"
#include "pim.h"

// ---- Adapter selection screen pieces -------------------------------------------------------
// Show the selection screen even for a single adapter (set at start).
void PimSetSingleAdapterShown(bool shown);
bool PimIsSingleAdapterShown();
// Offer the device-id substitution key and its help text (clear at start).
void PimSetImpersonationEnabled(bool enabled);
bool PimIsImpersonationEnabled();
// The description mode of the device lists: false the branding name, true the host's
// interface name; and the rescan flag a device-id substitution sets.
bool PimGetDescriptionMode();
bool PimIsRescanRequested();
// The adapters a list of the scan type holds; 0 when the scan fails or finds none.
uint32_t PimCountAdapters(uint32_t scanType);
KOR_STATUS PimDrawAdapterSelectionHeader(const PIM_SELECTION_SCREEN* screen, uint32_t count, const char* title);
// Key actions of the device menu; the argument is the adapter list, the id the list index.
void _PimBlinkAdapterAction(void* list, uint32_t currentId, uint8_t ordinary);
void _PimSubstituteDeviceIdAction(void* list, uint32_t currentId, uint8_t ordinary);
void PimToggleDescriptionMode(void* argument, uint32_t currentId, uint8_t ordinary);

// ---- Device and function selection lists ----------------------------------------------------
KOR_STATUS PimSelectDevice(uint32_t scanType, KOR_DEVICE_LOCATION* location);
KOR_STATUS PimSelectDeviceEx(uint32_t scanType, const KOR_DEVICE_LOCATION* inUse, KOR_DEVICE_LOCATION* location);
KOR_STATUS PimSelectVirtualFunction(KOR_ADAPTER_HANDLE handle, KOR_DEVICE_LOCATION* location);
constexpr uint32_t PIM_PCI_CLASS_NAME_SIZE = 80;
void PimGetPciClassName(uint32_t baseClass, char* text, uint32_t* size);
void PimPrintToolVersion(const char* version);
// The number of virtual functions the physical function's SR-IOV capability enables
// (NumVFs), 0 without the capability or with SR-IOV off.
uint32_t PimGetVirtualFunctionCount(KOR_ADAPTER_HANDLE handle);

// ---- Register list screens ------------------------------------------------------------------
enum : uint32_t {
    PIM_SPACE_MAC = 0,
    PIM_SPACE_PHY = 1,
    PIM_SPACE_MPHY = 2,
    PIM_SPACE_PCI = 3,
    PIM_SPACE_ANALOG = 4,
    PIM_SPACE_AUXILIARY = 6,
    PIM_SPACE_EEPROM = 7,
    PIM_SPACE_PCI_DWORD = 8,
    PIM_SPACE_MIXED = 9,
    PIM_SPACE_MAC_SHORT = 10,
    PIM_SPACE_QRHB_SB = 11,
    PIM_SPACE_I2C_COMBINED = 13,
};
constexpr uint32_t PIM_REGISTER_NAME_SIZE = 80;
constexpr uint32_t PIM_REGISTER_TITLE_SIZE = 80;

struct PIM_REGISTER_DESCRIPTOR {
    uint32_t Offset;
    uint32_t Page;
    uint8_t FirstBit;
    uint8_t BitCount;  // 0: the whole register
    uint32_t Space;
    char Name[PIM_REGISTER_NAME_SIZE];
};

struct PIM_REGISTER_ENTRY {
    char Name[PIM_REGISTER_NAME_SIZE];
    uint8_t ShowName;
    uint8_t NameRow, NameColumn;
    char OffsetText[PIM_REGISTER_NAME_SIZE];
    uint8_t ShowOffset;
    uint8_t OffsetRow, OffsetColumn;
    uint32_t Offset;
    uint32_t Page;
    uint8_t FirstBit;
    uint8_t BitCount;
    PIM_OBJECT Field;  // Id: the register offset; UserData: the entry
    uint32_t Space;
    uint8_t Width;  // value digits
    uint32_t Value;
    KOR_STATUS ReadStatus;
    PIM_REGISTER_ENTRY* Next;
    PIM_REGISTER_ENTRY* Previous;
};

struct PIM_REGISTER_SCREEN {
    KOR_ADAPTER_HANDLE Handle;
    PIM_REGISTER_ENTRY* First;
    uint32_t Space;
    char Title[PIM_REGISTER_TITLE_SIZE];
    uint32_t Count;
    uint32_t ColumnMode;  // 0 automatic, 1 one column, 2 two columns
    uint8_t ReadOnly;
    const PIM_EXTRA_KEY* HotKey;
    uint8_t LaidOut;
};

// The screen-wide selectors, shared with the single-register screens.
extern uint16_t PimPhyPage;
extern uint16_t PimSidebandPort;
extern uint8_t PimI2CAddress;
extern uint16_t PimPhyAddressValue;
extern uint16_t PimRegisterBase;

PIM_REGISTER_SCREEN* PimCreateRegisterScreen(KOR_ADAPTER_HANDLE handle, uint32_t space, uint32_t columnMode,
                                             const char* title, const PIM_EXTRA_KEY* hotKey, bool readOnly);
KOR_STATUS PimAddRegisterEntry(PIM_REGISTER_SCREEN* screen, uint32_t offset, uint32_t page, uint8_t firstBit,
                               uint8_t bitCount, uint32_t entrySpace, const char* name, bool showName, bool showOffset);
KOR_STATUS PimAddMacRegisterEntry(PIM_REGISTER_SCREEN* screen, uint32_t offset, const char* name, bool showOffset,
                                  bool showName);
KOR_STATUS PimFreeRegisterScreen(PIM_REGISTER_SCREEN* screen);
// Places the entries (once, before the first draw): 0, or 0xC86C1007 after the overflow
// message when the list is wider than the screen.
KOR_STATUS PimLayoutRegisterScreen(PIM_REGISTER_SCREEN* screen);
KOR_STATUS PimRunRegisterScreen(KOR_ADAPTER_HANDLE handle, PIM_REGISTER_DESCRIPTOR* descriptors, uint32_t count,
                                const char* title, uint32_t space, const PIM_EXTRA_KEY* hotKey, bool readOnly);
KOR_STATUS PimShowRegisterList(KOR_ADAPTER_HANDLE handle, PIM_REGISTER_DESCRIPTOR* descriptors, uint32_t count,
                               const PIM_EXTRA_KEY* hotKey, const char* title);
KOR_STATUS PimShowMacRegisters(KOR_ADAPTER_HANDLE handle, PIM_REGISTER_DESCRIPTOR* descriptors, uint32_t count,
                               const char* title);
KOR_STATUS PimShowMacRegistersShort(KOR_ADAPTER_HANDLE handle, PIM_REGISTER_DESCRIPTOR* descriptors, uint32_t count,
                                    const char* title);
KOR_STATUS PimShowAuxiliaryRegisters(KOR_ADAPTER_HANDLE handle, PIM_REGISTER_DESCRIPTOR* descriptors, uint32_t count,
                                     const char* title);
KOR_STATUS PimViewMacRegisters(KOR_ADAPTER_HANDLE handle, PIM_REGISTER_DESCRIPTOR* descriptors, uint32_t count,
                               const char* title);
KOR_STATUS PimViewAuxiliaryRegisters(KOR_ADAPTER_HANDLE handle, PIM_REGISTER_DESCRIPTOR* descriptors, uint32_t count,
                                     const char* title);
KOR_STATUS PimShowPhyRegisters(KOR_ADAPTER_HANDLE handle, const uint32_t* offsets, uint32_t count, const char* title);
KOR_STATUS PimViewPhyRegisters(KOR_ADAPTER_HANDLE handle, const uint32_t* offsets, uint32_t count, const char* title);
KOR_STATUS PimShowMphyControlRegisters(KOR_ADAPTER_HANDLE handle, const void* ignored, uint32_t count,
                                       const char* title);

uint32_t PimGetBitField(uint32_t value, uint32_t first, uint32_t count);
uint32_t PimSetBitField(uint32_t old, uint32_t value, uint32_t first, uint32_t count);
uint32_t PimGetBitFieldDigits(uint32_t count);

// Register access of one space: 0 or the access layer's status.
KOR_STATUS PimReadRegister(KOR_ADAPTER_HANDLE handle, uint32_t space, uint32_t page, uint32_t offset, uint32_t* value);
KOR_STATUS PimWriteRegister(KOR_ADAPTER_HANDLE handle, uint32_t space, uint32_t page, uint32_t offset, uint32_t value);
// Writes what a value field holds by read-modify-write of its register (field text of
// exactly `width` hexadecimal digits); true when nothing was to be written or the write
// went through, false after a reported failure.
bool PimWriteRegisterField(PIM_OBJECT* field, KOR_ADAPTER_HANDLE handle, uint32_t space, uint32_t page, uint32_t offset,
                           uint8_t firstBit, uint8_t bitCount);

// Enter on a value field: the bit pop-up on its text at the field; true (and the field
// marked changed) when the text changed.
bool PimEditValueField(PIM_OBJECT* field);
// Leaving a value field: `write` writes it when it is marked changed; drawn unfocused.
void PimLeaveValueField(PIM_OBJECT* field, bool (*write)(PIM_OBJECT* field));
// Asks for a file name with `prompt` and opens it for writing; NULL (after the message
// `failure` when the file cannot be made) when no name was given.
FILE* PimAskForOutputFile(const char* prompt, const char* failure);

// ---- Memory and PCI displays ------------------------------------------------------------------
constexpr uint32_t PIM_MEMORY_LABEL_DIGITS = 0x001F;
constexpr uint32_t PIM_MEMORY_UNITS = 0x0060;
constexpr uint32_t PIM_MEMORY_COLUMN_LABELS = 0x0080;
constexpr uint32_t PIM_MEMORY_PER_ROW = 0x1F00;
constexpr uint32_t PIM_MEMORY_CENTERED = 0x2000;
constexpr uint32_t PIM_MEMORY_ASCII = 0x4000;

KOR_STATUS PimShowMemoryBuffer(void* buffer, uint32_t count, uint32_t base, uint32_t first, const PIM_EXTRA_KEY* hotKey,
                               uint32_t rows, bool readOnly, const char* title, uint32_t elementBits, uint32_t flags,
                               uint8_t* changed);
KOR_STATUS PimShowMemoryBytesAt(void* buffer, uint32_t count, uint32_t base, uint32_t first, uint32_t rows,
                                bool readOnly, const char* title, const uint32_t* flags, uint8_t* changed);
KOR_STATUS PimShowMemoryBufferEx(void* buffer, uint32_t count, uint32_t first, const PIM_EXTRA_KEY* hotKey,
                                 uint32_t rows, bool readOnly, const char* title, uint32_t elementBits,
                                 const uint32_t* flags, uint8_t* changed);
KOR_STATUS PimShowMemoryBytes(void* buffer, uint32_t count, uint32_t first, uint32_t rows, bool readOnly,
                              const char* title, const uint32_t* flags, uint8_t* changed);
KOR_STATUS PimShowMemoryWords(void* buffer, uint32_t count, uint32_t first, uint32_t rows, bool readOnly,
                              const char* title, const uint32_t* flags, uint8_t* changed);
KOR_STATUS PimShowMemoryDwords(void* buffer, uint32_t count, uint32_t first, uint32_t rows, bool readOnly,
                               const char* title, const uint32_t* flags, uint8_t* changed);
KOR_STATUS PimShowMemoryQwords(void* buffer, uint32_t count, uint32_t first, uint32_t rows, bool readOnly,
                               const char* title, const uint32_t* flags, uint8_t* changed);
KOR_STATUS PimShowMemoryBytesWithKey(void* buffer, uint32_t count, uint32_t first, const PIM_EXTRA_KEY* hotKey,
                                     uint32_t rows, bool readOnly, const char* title, const uint32_t* flags,
                                     uint8_t* changed);
KOR_STATUS PimShowMemoryWordsWithKey(void* buffer, uint32_t count, uint32_t first, const PIM_EXTRA_KEY* hotKey,
                                     uint32_t rows, bool readOnly, const char* title, const uint32_t* flags,
                                     uint8_t* changed);
KOR_STATUS PimShowMemoryDwordsWithKey(void* buffer, uint32_t count, uint32_t first, const PIM_EXTRA_KEY* hotKey,
                                      uint32_t rows, bool readOnly, const char* title, const uint32_t* flags,
                                      uint8_t* changed);
KOR_STATUS PimShowMemoryQwordsWithKey(void* buffer, uint32_t count, uint32_t first, const PIM_EXTRA_KEY* hotKey,
                                      uint32_t rows, bool readOnly, const char* title, const uint32_t* flags,
                                      uint8_t* changed);
KOR_STATUS PimShowPciConfigSpace(const KOR_DEVICE_LOCATION* location, bool readOnly);
KOR_STATUS PimShowPciExpressConfigSpace(const KOR_DEVICE_LOCATION* location, bool readOnly);

// ---- Single-register screens -----------------------------------------------------------------
KOR_STATUS PimShowPhyRegister(KOR_ADAPTER_HANDLE handle);
KOR_STATUS PimShowSbQrhbRegister(KOR_ADAPTER_HANDLE handle);
KOR_STATUS PimShowMphyRegister(KOR_ADAPTER_HANDLE handle);
KOR_STATUS PimShowAnalogRegister(KOR_ADAPTER_HANDLE handle);
KOR_STATUS PimShowI2CCombinedRegister(KOR_ADAPTER_HANDLE handle);
KOR_STATUS PimShowMphyConfigMenu(KOR_ADAPTER_HANDLE handle);
