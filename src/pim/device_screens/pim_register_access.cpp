// Register access of the register screens: one read and one write per register space
// through the access layer, the bit-fields of a register and the writing of a value field
// by read-modify-write with its checks and messages.
#include <cstring>

#include "kor_adapter.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_pci.h"
#include "pim_device_screens.h"

namespace {

constexpr uint32_t PIM_PCI_DWORDS = 64;
constexpr uint32_t PIM_PCI_EXPRESS_DWORDS = 1024;

}  // namespace

uint16_t PimPhyPage = 0;
uint16_t PimSidebandPort = 0;
uint8_t PimI2CAddress = 0;
uint16_t PimPhyAddressValue = 0;
uint16_t PimRegisterBase = 0;

static uint32_t _PimFieldMask(uint32_t count) { return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1u; }

uint32_t PimGetBitField(uint32_t value, uint32_t first, uint32_t count) {
    if (count == 0 || first >= 32) {
        return count == 0 ? value : 0;
    }
    return (value >> first) & _PimFieldMask(count);
}

uint32_t PimSetBitField(uint32_t old, uint32_t value, uint32_t first, uint32_t count) {
    if (count == 0) {
        return value;
    }
    if (first >= 32) {
        return old;
    }
    const uint32_t mask = _PimFieldMask(count) << first;
    return (old & ~mask) | ((value << first) & mask);
}

uint32_t PimGetBitFieldDigits(uint32_t count) { return (count + 3) / 4; }

static KOR_STATUS _PimAdapterLocation(KOR_ADAPTER_HANDLE handle, KOR_DEVICE_LOCATION* location) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KorGetAdapterLocation(handle, location);
}

// The location of a configuration-space register of a PCI space: its dword index must be
// inside the space.
static KOR_STATUS _PimPciRegisterLocation(KOR_ADAPTER_HANDLE handle, uint32_t space, uint32_t offset,
                                          KOR_DEVICE_LOCATION* location) {
    if (offset >= (space == PIM_SPACE_PCI ? PIM_PCI_DWORDS : PIM_PCI_EXPRESS_DWORDS)) {
        return KOR_INVALID_PARAMETER;
    }
    return _PimAdapterLocation(handle, location);
}

KOR_STATUS PimReadRegister(KOR_ADAPTER_HANDLE handle, uint32_t space, uint32_t page, uint32_t offset, uint32_t* value) {
    if (value == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    *value = 0;
    uint16_t word = 0;
    uint8_t byte = 0;
    KOR_DEVICE_LOCATION location = {};
    KOR_STATUS status;
    switch (space) {
    case PIM_SPACE_MAC:
    case PIM_SPACE_MAC_SHORT: return KorReadMacRegister32(handle, offset, value);
    case PIM_SPACE_PHY:
        status = KorReadPhyRegister16Ex(handle, page, offset, &word);
        *value = word;
        return status;
    case PIM_SPACE_MPHY: return KorReadMphyRegister(handle, offset, value);
    case PIM_SPACE_PCI:
    case PIM_SPACE_PCI_DWORD:
        status = _PimPciRegisterLocation(handle, space, offset, &location);
        if (status != KOR_SUCCESS) {
            return status;
        }
        return space == PIM_SPACE_PCI ? KorReadPciConfig32(location, offset, value)
                                      : _KorReadPciConfigDwordChecked(location, offset, value);
    case PIM_SPACE_ANALOG:
        status = KorReadAnalogRegister8(handle, page, offset, &byte);
        *value = byte;
        return status;
    case PIM_SPACE_AUXILIARY: return KorReadAuxiliaryRegister(handle, offset, value);
    case PIM_SPACE_EEPROM:
        status = KorReadEeprom16(handle, offset, &word);
        *value = word;
        return status;
    case PIM_SPACE_QRHB_SB: return KorReadSbQrhbRegister(handle, page, offset, value);
    case PIM_SPACE_I2C_COMBINED:
        status = KorReadI2CCombined(handle, offset, &word, page);
        *value = word;
        return status;
    default: return KOR_INVALID_PARAMETER;
    }
}

KOR_STATUS PimWriteRegister(KOR_ADAPTER_HANDLE handle, uint32_t space, uint32_t page, uint32_t offset, uint32_t value) {
    KOR_DEVICE_LOCATION location = {};
    KOR_STATUS status;
    switch (space) {
    case PIM_SPACE_MAC:
    case PIM_SPACE_MAC_SHORT: return KorWriteMacRegister32(handle, offset, value);
    case PIM_SPACE_PHY: return KorWritePhyRegister16Ex(handle, page, offset, (uint16_t)value);
    case PIM_SPACE_MPHY: return KorWriteMphyRegister(handle, offset, value);
    case PIM_SPACE_PCI:
    case PIM_SPACE_PCI_DWORD:
        status = _PimPciRegisterLocation(handle, space, offset, &location);
        if (status != KOR_SUCCESS) {
            return status;
        }
        return space == PIM_SPACE_PCI ? KorWritePciConfig32(location, offset, value)
                                      : _KorWritePciConfigDwordChecked(location, offset, value);
    case PIM_SPACE_ANALOG: return KorWriteAnalogRegister8(handle, page, offset, (uint8_t)value);
    case PIM_SPACE_AUXILIARY: return KorWriteAuxiliaryRegister(handle, offset, value);
    case PIM_SPACE_EEPROM: return KorWriteEeprom16(handle, offset, (uint16_t)value);
    case PIM_SPACE_QRHB_SB: return KorWriteSbQrhbRegister(handle, page, offset, value);
    case PIM_SPACE_I2C_COMBINED: return KorWriteI2CCombined(handle, offset, (uint16_t)value, page);
    default: return KOR_INVALID_PARAMETER;
    }
}

static bool _PimIsHexText(const char* text, uint32_t width) {
    if (strlen(text) != width) {
        return false;
    }
    for (uint32_t i = 0; i < width; i++) {
        if (!PimIsHexDigit((unsigned char)text[i])) {
            return false;
        }
    }
    return true;
}

// Draws the field unfocused in its normal colours, or highlighted (focus colours) while a
// write is outstanding.
static void _PimShowFieldState(PIM_OBJECT* field, bool outstanding) {
    field->Changed = outstanding ? 1 : 0;
    field->Focused = outstanding ? 1 : 0;
    PimDrawObject(field);
    field->Focused = 0;
}

bool PimWriteRegisterField(PIM_OBJECT* field, KOR_ADAPTER_HANDLE handle, uint32_t space, uint32_t page, uint32_t offset,
                           uint8_t firstBit, uint8_t bitCount) {
    if (field == NULL) {
        PimMessageBox("Wrong Control.");
        return false;
    }
    if (field->Text[0] == '\0') {
        PimMessageBox("Wrong Control string.");
        return false;
    }
    if (!_PimIsHexText(field->Text, field->Width)) {
        PimMessageBox("The value '%s' is invalid.\n You must enter characters with values 0-9, A-F\nPlease correct "
                      "this now.",
                      field->Text);
        _PimShowFieldState(field, false);
        return true;
    }
    if (!field->Changed || space == PIM_SPACE_MIXED) {
        _PimShowFieldState(field, false);
        return true;
    }
    if (space == PIM_SPACE_PCI || space == PIM_SPACE_PCI_DWORD) {
        KOR_DEVICE_LOCATION location = {};
        if (_PimAdapterLocation(handle, &location) != KOR_SUCCESS) {
            PimMessageBox("Wrong adapter handle");
            return false;
        }
    }
    const uint32_t typed = (uint32_t)PimHexToUint64(field->Text, field->Width);
    uint32_t old = 0;
    KOR_STATUS status = PimReadRegister(handle, space, page, offset, &old);
    if (status != KOR_SUCCESS) {
        PimMessageBox("Issue reading register %08X (status 0x%08X)", offset, status);
        _PimShowFieldState(field, true);
        return false;
    }
    uint32_t value = PimSetBitField(old, typed, firstBit, bitCount);
    status = PimWriteRegister(handle, space, page, offset, value);
    if (status != KOR_SUCCESS) {
        PimMessageBox("Issue writing register %08X (status 0x%08X)", offset, status);
        _PimShowFieldState(field, true);
        return false;
    }
    if (space == PIM_SPACE_PHY) {
        // A write to the PHY's page select moves the screen to the page it selects.
        uint16_t normalized = (uint16_t)value;
        if (KorNormalizePhyRegisterValue(handle, (uint16_t)offset, &normalized)) {
            PimPhyPage = normalized;
        }
    } else if (space == PIM_SPACE_EEPROM) {
        status = KorUpdateManageabilityCrcs(handle, NULL, 0);
        if (status == KOR_SUCCESS) {
            status = KorUpdateEepromChecksum(handle);
        }
        if (status != KOR_SUCCESS) {
            PimMessageBox("KorUpdateManageabilityCrcs returned %08X", status);
            _PimShowFieldState(field, true);
            return false;
        }
    }
    _PimShowFieldState(field, false);
    return true;
}

bool PimEditValueField(PIM_OBJECT* field) {
    char before[PIM_OBJECT_TEXT_SIZE];
    memcpy(before, field->Text, sizeof before);
    PimSetCursorPosition(field->Row, field->Column);
    PimEditHexBits(field->Text, field->Width, PIM_OBJECT_HEX);
    PimActionCode = PIM_ACTION_NONE;
    if (memcmp(before, field->Text, sizeof before) == 0) {
        return false;
    }
    field->Changed = 1;
    return true;
}

void PimLeaveValueField(PIM_OBJECT* field, bool (*write)(PIM_OBJECT* field)) {
    if (field->Changed) {
        write(field);
    }
    field->Focused = 0;
    PimDrawObject(field);
}

FILE* PimAskForOutputFile(const char* prompt, const char* failure) {
    const char* answer = PimInputBox(prompt, "", true, PIM_MESSAGE_COLOR_SCHEME);
    if (answer == NULL || answer[0] == '\0') {
        return NULL;
    }
    char path[PIM_OBJECT_TEXT_SIZE];
    KorPrintStringFormattedSafe(path, sizeof path, "%s", answer);
    FILE* file = KorOpenFile(path, "w");
    if (file == NULL) {
        PimMessageBox("%s", failure);
    }
    return file;
}
