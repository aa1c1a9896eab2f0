// Firmware state and device information of the 10-gigabit family: the firmware status and
// overheating of the register-access generations, the recovery mode and NVM state of Tqk and
// Vqh, the PCIe serial number, the MAC address of a blank flash, and the sideband registers
// of the embedded pair.
#include "kor_ops_logic.h"
#include "kor_pci.h"
#include "parvox_i_internal.h"
#include "shared/parvox_api.h"
#include "shared/parvox_osdep.h"
#include "shared/parvox_registers.h"

namespace {

constexpr uint32_t kFirmwareValid = 0x8000;       // bit 15 of the firmware status register
constexpr uint32_t kThermalSensorOn = 0x1;        // bit 0
constexpr uint32_t kStatusOverheated = 0x100000;  // bit 20 of the device status
constexpr uint32_t kRecoveryStateShift = 16;
constexpr uint32_t kRecoveryStateMask = 0xFF;
constexpr uint32_t kRecoveryRegisterBit2 = 0x4;
constexpr uint32_t kRecoveryRegisterBit1 = 0x2;
constexpr uint32_t kSerialCapabilityDword = 82;  // byte offset 0x148
constexpr uint32_t kSerialCapabilityId = 3;
constexpr uint32_t kSerialNumberDwords = 3;
constexpr uint32_t kFlashStatusPresent = 0x1;
constexpr uint32_t kShadowRamUnit = 1024;
constexpr uint32_t kFlashStatusBankVqhShift = 8;
constexpr uint32_t kFlashStatusBankVqhMask = 0x3;
constexpr uint32_t kFlashStatusBank = 0x100;
constexpr uint32_t kFlashStatusAlt = 0x800000;
constexpr uint32_t kFlashStatusReady = 0x2000000;
constexpr uint32_t kQrhbDeviceTypes = 8;
// The part-number string's length with its end ("123456-000" and the 0).
constexpr uint32_t kPartNumberLength = 11;

const char* _KorParvoxYesNo(bool value) { return value ? "YES" : "NO"; }

}  // namespace

KOR_STATUS _KorParvoxGetFirmwareStatus(KOR_ADAPTER_HANDLE handle, bool* corrupted) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    KOR_STATUS status = KOR_INVALID_PARAMETER;
    if (corrupted != nullptr && context != nullptr && context->Hw.reg_map != nullptr) {
        uint32_t value = 0;
        status = _KorParvoxRead(_KorGetAdapterFromHandle(handle), parvox_map(&context->Hw, PARVOX_MAP_FWSM), &value);
        if (status == KOR_SUCCESS) {
            if ((value & kFirmwareValid) != 0) {
                KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Firmware is valid.\n");
                *corrupted = false;
            } else {
                KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Firmware is corrupted!.\n");
                *corrupted = true;
            }
        }
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error: _KorGqabGetFirmwareStatus returned %x\n", status);
    }
    return status;
}

KOR_STATUS _KorParvoxCheckOverheating(KOR_ADAPTER_HANDLE handle, bool* overheated) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering _KorParvoxCheckOverheating");
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (overheated == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *overheated = false;
    parvox_hw* hw = &context->Hw;
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (hw->phy.type == PARVOX_PHY_FW) {
        *overheated = hw->phy.ops.check_overtemp != nullptr && hw->phy.ops.check_overtemp(hw) != 0;
    } else if (hw->reg_map != nullptr &&
               (_KorParvoxReadOr(adapter, parvox_map(hw, PARVOX_MAP_FWSM), 0) & kThermalSensorOn) != 0 &&
               (_KorParvoxReadOr(adapter, PARVOX_STATUS, 0) & kStatusOverheated) != 0) {
        *overheated = true;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkGetFirmwareRecoveryMode(KOR_ADAPTER_HANDLE handle, uint32_t* mode) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (mode == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const uint32_t state =
        (_KorParvoxReadOr(adapter, PARVOX_ACI_EVENT_PENDING, 0) >> kRecoveryStateShift) & kRecoveryStateMask;
    switch (state) {
    case 0x0B:
    case 0x30: *mode = 1; return KOR_SUCCESS;
    case 0x0C:
    case 0x31: *mode = 2; return KOR_SUCCESS;
    case 0x33: *mode = 4; return KOR_SUCCESS;
    default: break;
    }
    const uint32_t recovery = _KorParvoxReadOr(adapter, KOR_PARVOX_REG_RECOVERY_STATUS, 0);
    *mode = (recovery & kRecoveryRegisterBit2) != 0 ? 5 : (recovery & kRecoveryRegisterBit1) != 0 ? 6 : 0;
    return KOR_SUCCESS;
}

bool _KorTqkIsInRecoveryMode(KOR_ADAPTER_HANDLE handle) {
    uint32_t mode = 0;
    if (_KorTqkGetFirmwareRecoveryMode(handle, &mode) != KOR_SUCCESS) {
        return false;
    }
    return mode != 0 && mode != 5;
}

KOR_STATUS _KorTqkReadDebugFlashInfo(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Adapter handle is not valid!\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_PARVOX_ADAPTER_INTERFACE* context = static_cast<KOR_PARVOX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    if (context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "VEXA INTERFACE is NULL!\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_PARVOX_NVM_STATE& nvm = context->Nvm;
    uint32_t value = 0;
    KOR_STATUS status = _KorParvoxRead(adapter, PARVOX_GL_SR_GEOMETRY, &value);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Cannot read flash status register: %X\n", status);
        return status;
    }
    nvm.NvmPresent = (value & kFlashStatusPresent) != 0;
    nvm.ShadowRamSize = kShadowRamUnit << ((value & PARVOX_GL_SR_SIZE_MASK) >> PARVOX_GL_SR_SIZE_SHIFT);
    nvm.ValidBank = adapter->MacType == KOR_MAC_TYPE_PARVOX_VQH
                        ? (uint8_t)((value >> kFlashStatusBankVqhShift) & kFlashStatusBankVqhMask)
                        : (uint8_t)((value & kFlashStatusBank) != 0);
    nvm.AltStructure = (value & kFlashStatusAlt) != 0;
    nvm.ShadowRamReady = (value & kFlashStatusReady) != 0;
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "NVM Present                  : %s\n", _KorParvoxYesNo(nvm.NvmPresent));
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Shadow RAM Size              : %d Bytes\n", nvm.ShadowRamSize);
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Valid Bank Index             : %d\n", nvm.ValidBank);
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "ALT Structure Enabled        : %s\n", _KorParvoxYesNo(nvm.AltStructure));
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Shadow RAM Ready             : %s\n", _KorParvoxYesNo(nvm.ShadowRamReady));
    status = _KorParvoxRead(adapter, PARVOX_GL_NVM_STATUS, &value);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Cannot read flash access register: %X\n", status);
        return status;
    }
    nvm.BlankFlash = (value & PARVOX_GL_NVM_STATUS_NOT_BLANK) == 0;
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Blank Flash Detected         : %s\n", _KorParvoxYesNo(nvm.BlankFlash));
    if (nvm.BlankFlash != 0) {
        nvm.GlobalBlankFlash = (value & PARVOX_GL_NVM_STATUS_NOT_GLOBALLY_BLANK) == 0;
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Global Blank Flash Detected  : %s\n",
                      _KorParvoxYesNo(nvm.GlobalBlankFlash));
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkReadSerialNumber(KOR_ADAPTER_HANDLE handle, uint64_t* serial) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (serial == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t dwords[kSerialNumberDwords] = {};
    const KOR_DEVICE_LOCATION location = _KorGetAdapterFromHandle(handle)->Location;
    for (uint32_t i = 0; i < kSerialNumberDwords; i++) {
        if (_KorReadPciConfigDwordChecked(location, kSerialCapabilityDword + i, &dwords[i]) != KOR_SUCCESS) {
            dwords[0] = 0;
            break;
        }
    }
    if ((dwords[0] & 0xFFFF) != kSerialCapabilityId) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Incorrect capability ID for Serial Number\n");
        return KOR_PCI_CAPABILITY_NOT_FOUND;
    }
    *serial = ((uint64_t)dwords[2] << 32) | dwords[1];
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkReadAdapterMacAddress(KOR_ADAPTER_HANDLE handle, uint8_t* address) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    return KorReadMacAddressFromEeprom(handle, 0, address);
}

KOR_STATUS _KorTqkSetAdapterMacAddress(KOR_ADAPTER_HANDLE handle, uint32_t /*index*/, const uint8_t* address) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    return KorWriteMacAddressToEeprom(handle, 0, address);
}

KOR_STATUS _KorParvoxGetAltRamSize(KOR_ADAPTER_HANDLE /*handle*/, uint32_t* size) {
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *size = KOR_PARVOX_ALT_RAM_DWORDS;
    return KOR_SUCCESS;
}

namespace {

KOR_STATUS _KorParvoxCheckQrhbArguments(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t deviceType,
                                        parvox_hw** hw) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if ((address & 0xFFFF0000) != 0 || deviceType >= kQrhbDeviceTypes) {
        return KOR_INVALID_PARAMETER;
    }
    *hw = &context->Hw;
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorParvoxReadSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t deviceType,
                                        uint32_t* value) {
    parvox_hw* hw = nullptr;
    KOR_STATUS status = _KorParvoxCheckQrhbArguments(handle, address, deviceType, &hw);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (parvox_read_qrhb_sb_reg(hw, address, deviceType, value) != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error reading from SB QRHB");
        return KOR_QRHB_ACCESS_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxWriteSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t deviceType,
                                         uint32_t value) {
    parvox_hw* hw = nullptr;
    KOR_STATUS status = _KorParvoxCheckQrhbArguments(handle, address, deviceType, &hw);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (parvox_write_qrhb_sb_reg(hw, address, deviceType, value) != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error reading from SB QRHB");
        return KOR_QRHB_ACCESS_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxReadPartNumberString(KOR_ADAPTER_HANDLE handle, char* text, uint32_t* size) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", "_KorParvoxReadPartNumberString");
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (text == nullptr || size == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameters\n");
        return KOR_INVALID_PARAMETER;
    }
    parvox_hw* hw = &context->Hw;
    if (parvox_init_eeprom_params(hw) != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to detect EEPROM\n");
        return KOR_EEPROM_READ_FAILED;
    }
    const int status = parvox_read_pba_string(hw, reinterpret_cast<uint8_t*>(text), *size);
    if (status == PARVOX_SUCCESS) {
        return KOR_SUCCESS;
    }
    if (status == PARVOX_NOT_IMPLEMENTED) {
        return KOR_NOT_IMPLEMENTED;
    }
    if (status == PARVOX_ERR_NO_SPACE) {
        *size = kPartNumberLength;
        return KOR_NOT_ENOUGH_SPACE;
    }
    return KOR_EEPROM_READ_FAILED;
}
