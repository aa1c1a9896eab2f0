// The external PHY with an EEPROM behind its register interface, over MDIO or I2C.
#include "kor_phy_i2c_eeprom.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

constexpr uint32_t KOR_EEPROM_PHY_ENTRY_CLASS = 0x10000;
constexpr uint32_t KOR_EEPROM_PHY_ERROR_CLASS = 0x80180;
constexpr uint32_t KOR_EEPROM_PHY_DETECT_CLASS = 0x200;
constexpr uint16_t KOR_EEPROM_PHY_COMMAND_READ = 1;
constexpr uint16_t KOR_EEPROM_PHY_COMMAND_WRITE = 2;
constexpr uint32_t KOR_EEPROM_PHY_COMMAND_POLLS = 501;
constexpr uint32_t KOR_EEPROM_PHY_COMMAND_POLL_MS = 1;
constexpr uint32_t KOR_EEPROM_PHY_RELOAD_POLLS = 10;
constexpr uint32_t KOR_EEPROM_PHY_RELOAD_POLL_MS = 100;
constexpr uint16_t KOR_EEPROM_PHY_RELOAD_DONE = 0x0001;
constexpr uint16_t KOR_EEPROM_PHY_RELOAD_FAILED = 0x0006;
constexpr uint32_t KOR_EEPROM_PHY_SLICE = 512;
constexpr uint32_t KOR_EEPROM_PHY_SLICE_PAUSE_MS = 5;
constexpr uint32_t KOR_EEPROM_PHY_PROGRESS_STEP = 256;
constexpr uint32_t KOR_EEPROM_PHY_MDIO_ADDRESSES = 32;
constexpr uint32_t KOR_EEPROM_PHY_I2C_ADDRESSES = 256;

#define KOR_EEPROM_PHY_ENTER() KorDebugPrint(KOR_EEPROM_PHY_ENTRY_CLASS, "Entering: %s\n", __func__)

KorAdapter* _KorEepromPhyAdapter(KOR_ADAPTER_HANDLE handle) {
    return KorIsAdapterHandleValid(handle) ? _KorGetAdapterFromHandle(handle) : nullptr;
}

KOR_STATUS _KorEepromPhyAccess(KOR_ADAPTER_HANDLE handle, uint32_t address, uint16_t command, uint8_t* value) {
    KOR_EEPROM_PHY_ENTER();
    KOR_STATUS status = KorWritePhyRegister16(handle, KOR_EEPROM_PHY_REG_ADDRESS, (uint16_t)address);
    if (status == KOR_SUCCESS && command == KOR_EEPROM_PHY_COMMAND_WRITE) {
        status = KorWritePhyRegister16(handle, KOR_EEPROM_PHY_REG_WRITE_DATA, *value);
    }
    if (status == KOR_SUCCESS) {
        status = KorWritePhyRegister16(handle, KOR_EEPROM_PHY_REG_COMMAND, command);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < KOR_EEPROM_PHY_COMMAND_POLLS; i++) {
        uint16_t done = 0;
        status = KorReadPhyRegister16(handle, KOR_EEPROM_PHY_REG_DONE, &done);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if ((done & 1) != 0) {
            if (command == KOR_EEPROM_PHY_COMMAND_READ) {
                uint16_t data = 0;
                status = KorReadPhyRegister16(handle, KOR_EEPROM_PHY_REG_READ_DATA, &data);
                *value = (uint8_t)data;
            }
            return status;
        }
        KorDelayMilliseconds(KOR_EEPROM_PHY_COMMAND_POLL_MS);
    }
    return command == KOR_EEPROM_PHY_COMMAND_READ ? KOR_EEPROM_READ_FAILED : KOR_EEPROM_WRITE_FAILURE;
}

// Gives ownership back, pauses and takes it again.
KOR_STATUS _KorEepromPhyPause(KOR_ADAPTER_HANDLE handle) {
    KorReleasePhyFlashOwnership(handle);
    KorDelayMilliseconds(KOR_EEPROM_PHY_SLICE_PAUSE_MS);
    return KorAcquirePhyFlashOwnership(handle);
}

void _KorEepromPhyProgress(KOR_PROGRESS_CALLBACK progress, uint32_t offset, uint32_t count) {
    if (progress != nullptr && offset % KOR_EEPROM_PHY_PROGRESS_STEP == 0) {
        progress((uint8_t)((uint64_t)offset * 100 / count));
    }
}

void _KorEepromPhyStoreFound(KorAdapter* adapter, uint32_t address) {
    adapter->EepromPhyAddress = address;
    adapter->PhyEepromInfo.Size = KOR_EEPROM_PHY_EEPROM_SIZE;
    adapter->PhyEepromInfo.Valid = 1;
    KorDebugPrint(KOR_EEPROM_PHY_DETECT_CLASS, "Detected EEPROM PHY at address 0x%04X\n", address);
}

// Nothing answered: an earlier detection's address is kept. Over MDIO that earlier find still
// counts as detected; over I2C the scan fails all the same.
KOR_STATUS _KorEepromPhyNotFound(KorAdapter* adapter, bool earlierFindCounts) {
    if (adapter->PhyEepromInfo.Valid != 0) {
        KorDebugPrint(KOR_EEPROM_PHY_DETECT_CLASS, "Detected EEPROM PHY at address 0x%04X\n",
                      adapter->EepromPhyAddress);
        return earlierFindCounts ? KOR_SUCCESS : KOR_HARDWARE_FAILURE;
    }
    KorDebugPrint(KOR_EEPROM_PHY_DETECT_CLASS, "Unable to detect EEPROM PHY!\n");
    return KOR_HARDWARE_FAILURE;
}

void _KorEepromPhyCopyInfo(const KorAdapter* adapter, KOR_PHY_EEPROM_INFO* info) {
    if (info != nullptr) {
        *info = adapter->PhyEepromInfo;
    }
}

}  // namespace

// ---- Register transports ----------------------------------------------------------------------------
KOR_STATUS _KorEepromPhyReadRegisterMdio(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t* value) {
    KorAdapter* adapter = _KorEepromPhyAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS status = KorSetPhyAddress(handle, adapter->EepromPhyAddress);
    if (status != KOR_SUCCESS && status != KOR_NOT_IMPLEMENTED) {
        return status;
    }
    return KorReadPhyRegister16Ex(handle, 0, reg, value);
}

KOR_STATUS _KorEepromPhyWriteRegisterMdio(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t value) {
    KorAdapter* adapter = _KorEepromPhyAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_STATUS status = KorSetPhyAddress(handle, adapter->EepromPhyAddress);
    if (status != KOR_SUCCESS && status != KOR_NOT_IMPLEMENTED) {
        return status;
    }
    return KorWritePhyRegister16Ex(handle, 0, reg, value);
}

KOR_STATUS _KorEepromPhyReadRegisterI2c(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t* value) {
    KorAdapter* adapter = _KorEepromPhyAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KorReadI2CCombined(handle, (uint8_t)adapter->EepromPhyAddress, value, reg);
}

KOR_STATUS _KorEepromPhyWriteRegisterI2c(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t value) {
    KorAdapter* adapter = _KorEepromPhyAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return KorWriteI2CCombined(handle, (uint8_t)adapter->EepromPhyAddress, value, reg);
}

KOR_STATUS _KorEepromPhyReadRegisterI2cEx(KOR_ADAPTER_HANDLE handle, uint32_t, uint32_t reg, uint16_t* value) {
    return _KorEepromPhyReadRegisterI2c(handle, reg, value);
}

KOR_STATUS _KorEepromPhyWriteRegisterI2cEx(KOR_ADAPTER_HANDLE handle, uint32_t, uint32_t reg, uint16_t value) {
    return _KorEepromPhyWriteRegisterI2c(handle, reg, value);
}

// ---- EEPROM ------------------------------------------------------------------------------------------
KOR_STATUS _KorEepromPhyReadEeprom8Unlocked(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorEepromPhyAccess(handle, address, KOR_EEPROM_PHY_COMMAND_READ, value);
}

KOR_STATUS _KorEepromPhyWriteEeprom8Unlocked(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t value) {
    return _KorEepromPhyAccess(handle, address, KOR_EEPROM_PHY_COMMAND_WRITE, &value);
}

KOR_STATUS _KorEepromPhyReadEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t* value) {
    KOR_STATUS status = KorAcquirePhyFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorEepromPhyReadEeprom8Unlocked(handle, address, value);
    KorReleasePhyFlashOwnership(handle);
    return status;
}

KOR_STATUS _KorEepromPhyWriteEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t value) {
    KOR_STATUS status = KorAcquirePhyFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorEepromPhyWriteEeprom8Unlocked(handle, address, value);
    KorReleasePhyFlashOwnership(handle);
    return status;
}

KOR_STATUS _KorEepromPhyReload(KOR_ADAPTER_HANDLE handle) {
    KOR_EEPROM_PHY_ENTER();
    KorDelayMilliseconds(KOR_EEPROM_PHY_RELOAD_POLL_MS);
    uint32_t polls = 0;
    KOR_STATUS status = KorWritePhyRegister16(handle, KOR_EEPROM_PHY_REG_RELOAD, KOR_EEPROM_PHY_RELOAD_KEY);
    for (; status == KOR_SUCCESS && polls < KOR_EEPROM_PHY_RELOAD_POLLS; polls++) {
        KorDelayMilliseconds(KOR_EEPROM_PHY_RELOAD_POLL_MS);
        uint16_t reload = 0;
        status = KorReadPhyRegister16(handle, KOR_EEPROM_PHY_REG_RELOAD_STATUS, &reload);
        if (status != KOR_SUCCESS) {
            break;
        }
        if ((reload & KOR_EEPROM_PHY_RELOAD_FAILED) != 0) {
            KorDebugPrint(KOR_EEPROM_PHY_ERROR_CLASS, "Reload PHY failed.\n");
            return KOR_EEPROM_READ_FAILED;
        }
        if ((reload & KOR_EEPROM_PHY_RELOAD_DONE) != 0) {
            KorDebugPrint(KOR_EEPROM_PHY_DETECT_CLASS, "Reload PHY successful after %dms.\n",
                          (int)(polls * KOR_EEPROM_PHY_RELOAD_POLL_MS));
            return KOR_SUCCESS;
        }
    }
    if (status == KOR_SUCCESS || status == KOR_TIMEOUT_ERROR) {
        KorDebugPrint(KOR_EEPROM_PHY_ERROR_CLASS, "Reload PHY timeout after %dms.\n",
                      (int)(polls * KOR_EEPROM_PHY_RELOAD_POLL_MS));
        return KOR_TIMEOUT_ERROR;
    }
    KorDebugPrint(KOR_EEPROM_PHY_ERROR_CLASS, "Reload PHY failed.\n");
    return status;
}

KOR_STATUS _KorEepromPhyEraseEeprom(KOR_ADAPTER_HANDLE handle) { return _KorEepromPhyWriteEeprom8(handle, 0, 0); }

KOR_STATUS _KorEepromPhyReadEepromImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t count,
                                        KOR_PROGRESS_CALLBACK progress) {
    KOR_EEPROM_PHY_ENTER();
    if (buffer == nullptr || count > KOR_EEPROM_PHY_EEPROM_SIZE) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KorAcquirePhyFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    for (uint32_t offset = 0; offset < count && status == KOR_SUCCESS; offset++) {
        _KorEepromPhyProgress(progress, offset, count);
        if (offset % KOR_EEPROM_PHY_SLICE == 0) {
            status = _KorEepromPhyPause(handle);
            if (status != KOR_SUCCESS) {
                break;
            }
        }
        status = _KorEepromPhyReadEeprom8Unlocked(handle, offset, &buffer[offset]);
    }
    KorReleasePhyFlashOwnership(handle);
    return status;
}

KOR_STATUS _KorEepromPhyWriteEepromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint8_t,
                                         KOR_PROGRESS_CALLBACK progress) {
    KOR_EEPROM_PHY_ENTER();
    if (data == nullptr || count == 0 || count > KOR_EEPROM_PHY_EEPROM_SIZE) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KorAcquirePhyFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = KorWritePhyRegister16(handle, KOR_EEPROM_PHY_REG_WRITING, 1);
    if (status == KOR_SUCCESS) {
        // Byte 0 stays 0 until the rest is in: an interrupted write leaves an invalid image.
        status = _KorEepromPhyWriteEeprom8Unlocked(handle, 0, 0);
    }
    for (uint32_t offset = 1; offset < count && status == KOR_SUCCESS; offset++) {
        _KorEepromPhyProgress(progress, offset, count);
        if (offset % KOR_EEPROM_PHY_SLICE == 0) {
            status = _KorEepromPhyPause(handle);
            if (status != KOR_SUCCESS) {
                break;
            }
        }
        status = _KorEepromPhyWriteEeprom8Unlocked(handle, offset, data[offset]);
    }
    if (status == KOR_SUCCESS) {
        status = _KorEepromPhyWriteEeprom8Unlocked(handle, 0, data[0]);
        if (status != KOR_SUCCESS) {
            KorReleasePhyFlashOwnership(handle);
            return status;
        }
    }
    if (progress != nullptr) {
        progress(100);
    }
    const KOR_STATUS writing = KorWritePhyRegister16(handle, KOR_EEPROM_PHY_REG_WRITING, 0);
    const KOR_STATUS written = KorWritePhyRegister16(handle, KOR_EEPROM_PHY_REG_WRITTEN, KOR_EEPROM_PHY_WRITTEN_KEY);
    KorReleasePhyFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (writing != KOR_SUCCESS) {
        return writing;
    }
    if (written != KOR_SUCCESS) {
        return written;
    }
    return _KorEepromPhyReload(handle);
}

KOR_STATUS _KorEepromPhyDetectMdio(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorEepromPhyAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t id = 0;
    KorGetPhyId(handle, &id);
    uint16_t reg = 0;
    if (KorReadPhyRegister16Ex(handle, 0, KOR_EEPROM_PHY_REG_ID, &reg) == KOR_SUCCESS && reg == KOR_EEPROM_PHY_ID) {
        _KorEepromPhyStoreFound(adapter, KorGetPhyAddress(handle));
        return KOR_SUCCESS;
    }
    for (uint32_t address = 0; address < KOR_EEPROM_PHY_MDIO_ADDRESSES; address++) {
        KorSetPhyAddress(handle, address);
        reg = 0;
        if (KorReadPhyRegister16Ex(handle, 0, KOR_EEPROM_PHY_REG_ID, &reg) == KOR_SUCCESS && reg == KOR_EEPROM_PHY_ID) {
            _KorEepromPhyStoreFound(adapter, address);
            return KOR_SUCCESS;
        }
    }
    return _KorEepromPhyNotFound(adapter, true);
}

KOR_STATUS _KorEepromPhyDetectI2c(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorEepromPhyAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t id = 0;
    KorGetPhyId(handle, &id);
    uint16_t reg = 0;
    if (KorReadI2CCombined(handle, KOR_EEPROM_PHY_I2C_ADDRESS, &reg, KOR_EEPROM_PHY_REG_ID) == KOR_SUCCESS &&
        reg == KOR_EEPROM_PHY_ID) {
        _KorEepromPhyStoreFound(adapter, KOR_EEPROM_PHY_I2C_ADDRESS);
        return KOR_SUCCESS;
    }
    for (uint32_t address = 0; address < KOR_EEPROM_PHY_I2C_ADDRESSES; address += 2) {
        reg = 0;
        if (KorReadI2CCombined(handle, address, &reg, KOR_EEPROM_PHY_REG_ID) == KOR_SUCCESS &&
            reg == KOR_EEPROM_PHY_ID) {
            _KorEepromPhyStoreFound(adapter, address);
            return KOR_SUCCESS;
        }
    }
    return _KorEepromPhyNotFound(adapter, false);
}

KOR_STATUS _KorEepromPhyGetEepromInfoMdio(KOR_ADAPTER_HANDLE handle, KOR_PHY_EEPROM_INFO* info) {
    const KOR_STATUS status = _KorEepromPhyDetectMdio(handle);
    if (status == KOR_SUCCESS) {
        _KorEepromPhyCopyInfo(_KorGetAdapterFromHandle(handle), info);
    }
    return status;
}

KOR_STATUS _KorEepromPhyGetEepromInfoI2c(KOR_ADAPTER_HANDLE handle, KOR_PHY_EEPROM_INFO* info) {
    const KOR_STATUS status = _KorEepromPhyDetectI2c(handle);
    if (status == KOR_SUCCESS) {
        _KorEepromPhyCopyInfo(_KorGetAdapterFromHandle(handle), info);
    }
    return status;
}

uint32_t _KorEepromPhyGetPhyAddress(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = _KorEepromPhyAdapter(handle);
    if (adapter == nullptr) {
        return 0xFFFFFFFF;
    }
    if (adapter->Operations.GetPhyEepromInfo != nullptr) {
        KOR_PHY_EEPROM_INFO info = {};
        adapter->Operations.GetPhyEepromInfo(handle, &info);
    }
    return adapter->EepromPhyAddress;
}

// ---- Firmware version --------------------------------------------------------------------------------
KOR_STATUS _KorEepromPhyGetFirmwareVersion(KOR_ADAPTER_HANDLE handle, void* version) {
    KorAdapter* adapter = _KorEepromPhyAdapter(handle);
    if (adapter == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (version == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KOR_INVALID_PARAMETER;
    if (adapter->Operations.GetPhyEepromInfo != nullptr) {
        KOR_PHY_EEPROM_INFO info = {};
        status = adapter->Operations.GetPhyEepromInfo(handle, &info);
    }
    if (status == KOR_SUCCESS) {
        status = KorReadPhyRegister16(handle, KOR_EEPROM_PHY_REG_VERSION, static_cast<uint16_t*>(version));
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_EEPROM_PHY_ERROR_CLASS, "ERROR: Can't read PHY global control 2 register.\n");
    }
    return status;
}

KOR_STATUS _KorEepromPhyGetFirmwareVersionEx(KOR_ADAPTER_HANDLE handle, uint32_t flag, void* version) {
    if (flag != 0 || version == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t word = 0;
    const KOR_STATUS status = _KorEepromPhyGetFirmwareVersion(handle, &word);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KOR_PHY_FIRMWARE_VERSION* out = static_cast<KOR_PHY_FIRMWARE_VERSION*>(version);
    out->Field[0] = KOR_PHY_VERSION_FIELD_VALID | (uint32_t)(word >> 12);
    out->Field[1] = KOR_PHY_VERSION_FIELD_VALID | (uint32_t)((word >> 8) & 0xF);
    out->Field[2] = KOR_PHY_VERSION_FIELD_VALID | (uint32_t)(word & 0xFF);
    out->Field[3] &= ~KOR_PHY_VERSION_FIELD_VALID;
    out->Field[4] &= ~KOR_PHY_VERSION_FIELD_VALID;
    return KOR_SUCCESS;
}

KOR_STATUS _KorEepromPhyGetFirmwareVersionExString(KOR_ADAPTER_HANDLE handle, uint32_t flag, char* buffer,
                                                   uint32_t* size) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_EEPROM_PHY_ENTRY_CLASS, "ERROR: Invalid adapter handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || size == nullptr || *size == 0) {
        KorDebugPrint(KOR_EEPROM_PHY_ENTRY_CLASS, "ERROR: Invalid parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_PHY_FIRMWARE_VERSION version = {};
    const KOR_STATUS status = _KorEepromPhyGetFirmwareVersionEx(handle, flag, &version);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_EEPROM_PHY_ENTRY_CLASS, "ERROR: Failed to get Phy Firmware version.\n");
        return status;
    }
    _KorFormatPhyFirmwareVersion(&version, 3, buffer, *size);
    return KOR_SUCCESS;
}
