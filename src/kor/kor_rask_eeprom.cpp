// The Rask PHY's EEPROM behind its I2C/MDIO bridge (see kor_rask_eeprom.h).
#include "kor_rask_eeprom.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"

namespace {

constexpr uint32_t kTrace = 0x10000;
constexpr uint32_t kError = 0x180;
constexpr uint32_t kDetect = 0x200;
constexpr uint32_t kFirstPollDelayUs = 100;
constexpr uint32_t kLargestAddress = KOR_RASK_EEPROM_SIZE - 1;

KOR_STATUS _KorRaskRead(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t* value) {
    return KorReadPhyRegister16Ex(handle, KOR_RASK_BRIDGE_DEVICE, reg, value);
}

KOR_STATUS _KorRaskWrite(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t value) {
    return KorWritePhyRegister16Ex(handle, KOR_RASK_BRIDGE_DEVICE, reg, value);
}

// The bridge command for an address: the other bits of the register kept, bit 8 the
// direction, bit 11 address bit 16.
KOR_STATUS _KorRaskStartCommand(KOR_ADAPTER_HANDLE handle, uint32_t address, bool read) {
    uint16_t command = 0;
    KOR_STATUS status = _KorRaskRead(handle, KOR_RASK_REG_BRIDGE_COMMAND, &command);
    if (status != KOR_SUCCESS) {
        return status;
    }
    command = (uint16_t)(command & ~(KOR_RASK_BRIDGE_READ | KOR_RASK_BRIDGE_ADDRESS_BIT16));
    if (read) {
        command |= KOR_RASK_BRIDGE_READ;
    }
    if ((address & 0x10000) != 0) {
        command |= KOR_RASK_BRIDGE_ADDRESS_BIT16;
    }
    return _KorRaskWrite(handle, KOR_RASK_REG_BRIDGE_COMMAND, command);
}

bool _KorRaskOwnershipHeld(KOR_ADAPTER_HANDLE handle) {
    const KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    return adapter != nullptr && adapter->PhyFlashInfo.OwnershipHeld != 0;
}

void _KorRaskProgress(KOR_PROGRESS_CALLBACK progress, uint32_t offset, uint32_t count) {
    if (progress != nullptr && offset % KOR_RASK_PROGRESS_STEP == 0) {
        progress((uint8_t)((uint64_t)offset * 100 / count));
    }
}

}  // namespace

KOR_STATUS _KorRaskWaitForEepromOperationCompletion(KOR_ADAPTER_HANDLE handle, uint8_t* data) {
    KorDelayMicroseconds(kFirstPollDelayUs);
    uint32_t code = 0;
    for (uint32_t poll = 0; poll < KOR_RASK_COMPLETION_POLLS; ++poll) {
        uint16_t value = 0;
        const KOR_STATUS status = _KorRaskRead(handle, KOR_RASK_REG_BRIDGE_STATUS, &value);
        if (status != KOR_SUCCESS) {
            // A status that could not be read is no completion.
            return status;
        }
        code = (value >> 8) & 0x7;
        if (data != nullptr) {
            *data = (uint8_t)value;
        }
        if (code != KOR_RASK_BRIDGE_IN_PROGRESS) {
            KorDebugPrint(kTrace, "Operation completed with status code %d.\n", (int)code);
            break;
        }
        KorDelayMicroseconds(KOR_RASK_COMPLETION_DELAY_US);
    }
    return code <= 1 ? KOR_SUCCESS : KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorRaskReadPhyEepromByte(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorRaskWrite(handle, KOR_RASK_REG_BRIDGE_ADDRESS, (uint16_t)address);
    if (status == KOR_SUCCESS) {
        status = _KorRaskStartCommand(handle, address, true);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "Can't write address to I2C/MDIO interface.\n");
    } else {
        status = _KorRaskWaitForEepromOperationCompletion(handle, value);
    }
    if (status == KOR_SUCCESS) {
        KorDebugPrint(kTrace, "Successful read reom address 0x%04X.\n", (unsigned)address);
    } else {
        KorDebugPrint(kError, "Read fgailed at address 0x%04X.\n", (unsigned)address);
    }
    return status;
}

KOR_STATUS _KorRaskWritePhyEepromByte(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t value) {
    KOR_STATUS status = _KorRaskWrite(handle, KOR_RASK_REG_BRIDGE_ADDRESS, (uint16_t)address);
    uint16_t data = 0;
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "Can't write address to I2C/MDIO interface.\n");
    } else if ((status = _KorRaskRead(handle, KOR_RASK_REG_BRIDGE_DATA, &data)) != KOR_SUCCESS ||
               (status = _KorRaskWrite(handle, KOR_RASK_REG_BRIDGE_DATA, (uint16_t)((data & 0xFF00) | value))) !=
                   KOR_SUCCESS) {
        KorDebugPrint(kError, "Can't write data to I2C/MDIO interface.\n");
    } else if ((status = _KorRaskStartCommand(handle, address, false)) != KOR_SUCCESS) {
        KorDebugPrint(kError, "Can't execute I2C/MDIO command.\n");
    }
    uint8_t reported = value;
    if (status == KOR_SUCCESS) {
        status = _KorRaskWaitForEepromOperationCompletion(handle, &reported);
    }
    if (status == KOR_SUCCESS && reported != value) {
        KorDebugPrint(kTrace,
                      "Write should be successful at address 0x%04X but values wanted (0x%X) and written (0x%X) "
                      "differs.\n",
                      (unsigned)address, (unsigned)value, (unsigned)reported);
    }
    if (status == KOR_SUCCESS) {
        KorDebugPrint(kTrace, "Successful write to address 0x%04X.\n", (unsigned)address);
    } else {
        KorDebugPrint(kError, "Write fgailed at address 0x%04X.\n", (unsigned)address);
    }
    return status;
}

KOR_STATUS _KorRaskReadPhyEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t* value) {
    if (address > kLargestAddress || value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (_KorRaskOwnershipHeld(handle)) {
        return _KorRaskReadPhyEepromByte(handle, address, value);
    }
    KOR_STATUS status = KorAcquirePhyFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "Can't prepare EEPROM access.\n");
        return status;
    }
    status = _KorRaskReadPhyEepromByte(handle, address, value);
    KorReleasePhyFlashOwnership(handle);
    return status;
}

KOR_STATUS _KorRaskWritePhyEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t value) {
    if (address > kLargestAddress) {
        return KOR_INVALID_PARAMETER;
    }
    if (_KorRaskOwnershipHeld(handle)) {
        return _KorRaskWritePhyEepromByte(handle, address, value);
    }
    KOR_STATUS status = KorAcquirePhyFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "Can't disable link manageability.\n");
        return status;
    }
    status = _KorRaskWritePhyEepromByte(handle, address, value);
    KorReleasePhyFlashOwnership(handle);
    return status;
}

KOR_STATUS _KorRaskWritePhyEepromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint8_t,
                                       KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(kTrace, "Entering: %s\n", "_KorRaskWritePhyEepromImage");
    if (data == nullptr || count > KOR_RASK_EEPROM_SIZE) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KorAcquirePhyFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "Can't disable link manageability.\n");
        return status;
    }
    for (uint32_t offset = 0; offset < count; ++offset) {
        status = _KorRaskWritePhyEepromByte(handle, offset, data[offset]);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kError, "Can't write byte to RASKs EEPROM.\n");
            break;
        }
        _KorRaskProgress(progress, offset, count);
    }
    KorReleasePhyFlashOwnership(handle);
    return status;
}

KOR_STATUS _KorRaskReadPhyEepromImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t count,
                                      KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(kTrace, "Entering: %s\n", "_KorRaskReadPhyEepromImage");
    if (buffer == nullptr || count < KOR_RASK_EEPROM_SIZE) {
        return KOR_INVALID_PARAMETER;
    }
    // A larger buffer gets the EEPROM once: addresses past it would wrap to its start.
    count = KOR_RASK_EEPROM_SIZE;
    KOR_STATUS status = KorAcquirePhyFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "Can't disable link manageability.\n");
        return status;
    }
    status = _KorRaskWaitForEepromOperationCompletion(handle, nullptr);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "Timeout in waiting for RASKs I2C interface.\n");
    }
    for (uint32_t offset = 0; status == KOR_SUCCESS && offset < count; ++offset) {
        status = _KorRaskReadPhyEepromByte(handle, offset, &buffer[offset]);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kError, "Can't read byte from RASKs EEPROM.\n");
            break;
        }
        _KorRaskProgress(progress, offset, count);
    }
    KorReleasePhyFlashOwnership(handle);
    return status;
}

KOR_STATUS _KorRaskErasePhyEeprom(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(kTrace, "Entering: %s\n", "_KorRaskErasePhyEeprom");
    KOR_STATUS status = KorAcquirePhyFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "Can't disable link manageability.\n");
        return status;
    }
    for (uint32_t offset = 0; offset < KOR_RASK_EEPROM_SIZE; ++offset) {
        status = _KorRaskWritePhyEepromByte(handle, offset, 0);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kError, "Can't erase byte in RASKs EEPROM.\n");
            break;
        }
    }
    KorReleasePhyFlashOwnership(handle);
    return status;
}

KOR_STATUS _KorRaskGetPhyEepromInfo(KOR_ADAPTER_HANDLE handle, KOR_PHY_EEPROM_INFO* info) {
    if (info == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint16_t eepromStatus = 0;
    KOR_STATUS status =
        KorReadPhyRegister16Ex(handle, KOR_RASK_STATUS_DEVICE, KOR_RASK_REG_EEPROM_STATUS, &eepromStatus);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kError, "Can't read EEPROM status.\n");
        return status;
    }
    if ((eepromStatus & KOR_RASK_EEPROM_KNOWN) == 0) {
        // Not known yet: the EEPROM is there when its first byte can be read.
        uint8_t first = 0;
        status = _KorRaskReadPhyEeprom8(handle, 0, &first);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    KorDebugPrint(kDetect, "RASK EEPROM detected..\n");
    info->Valid = 1;
    info->Size = KOR_RASK_EEPROM_SIZE;
    return KOR_SUCCESS;
}
