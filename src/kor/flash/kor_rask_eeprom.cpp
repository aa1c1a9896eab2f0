// The Rask PHY's EEPROM through the PHY's I2C/MDIO bridge (see kor_rask_eeprom.h).
#include "kor_rask_eeprom.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"

namespace {

constexpr uint32_t kRaskTrace = 0x10000;
constexpr uint32_t kRaskFailure = 0x80180;
constexpr uint32_t kRaskDetection = 0x200;

void _KorRaskEnter(const char* name) { KorDebugPrint(kRaskTrace, "Entering: %s\n", name); }

// Takes PHY-flash ownership unless the caller holds it already; `taken` says whether this call
// took it (and so must give it back).
KOR_STATUS _KorRaskTakeOwnership(KOR_ADAPTER_HANDLE handle, const char* failure, bool* taken) {
    *taken = false;
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (_KorGetAdapterFromHandle(handle)->PhyFlashInfo.OwnershipHeld != 0) {
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = KorAcquirePhyFlashOwnership(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kRaskFailure, "%s", failure);
        return status;
    }
    *taken = true;
    return KOR_SUCCESS;
}

// Gives back what _KorRaskTakeOwnership took; the access's own failure wins over the release's.
KOR_STATUS _KorRaskGiveBackOwnership(KOR_ADAPTER_HANDLE handle, bool taken, KOR_STATUS status) {
    if (!taken) {
        return status;
    }
    const KOR_STATUS released = KorReleasePhyFlashOwnership(handle);
    return status != KOR_SUCCESS ? status : released;
}

// Starts a bridge operation: the command register read back and written with the direction
// bit and address bit 16, its other bits kept.
KOR_STATUS _KorRaskStartOperation(KOR_ADAPTER_HANDLE handle, uint32_t address, bool read) {
    uint16_t command = 0;
    KOR_STATUS status = KorReadPhyRegister16Ex(handle, KOR_RASK_BRIDGE_DEVICE, KOR_RASK_BRIDGE_COMMAND, &command);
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
    return KorWritePhyRegister16Ex(handle, KOR_RASK_BRIDGE_DEVICE, KOR_RASK_BRIDGE_COMMAND, command);
}

void _KorRaskProgress(KOR_PROGRESS_CALLBACK progress, uint32_t offset, uint32_t count) {
    if (progress != nullptr && offset % KOR_RASK_PROGRESS_STEP == 0) {
        progress((uint8_t)((uint64_t)offset * 100 / count));
    }
}

// Polls the bridge until its operation leaves "in progress" or the polls run out; `code` gets
// the last status code, `value` the last status word. A status that cannot be read is no
// completion: its failure is the answer.
KOR_STATUS _KorRaskPollBridge(KOR_ADAPTER_HANDLE handle, uint16_t* code, uint16_t* value) {
    KorDelayMicroseconds(KOR_RASK_BRIDGE_FIRST_WAIT_US);
    *code = KOR_RASK_BRIDGE_IN_PROGRESS;
    *value = 0;
    for (uint32_t poll = 0; poll < KOR_RASK_BRIDGE_POLLS; ++poll) {
        const KOR_STATUS status = KorReadPhyRegister16Ex(handle, KOR_RASK_BRIDGE_DEVICE, KOR_RASK_BRIDGE_STATUS, value);
        if (status != KOR_SUCCESS) {
            return status;
        }
        *code = (uint16_t)(*value >> KOR_RASK_BRIDGE_STATUS_SHIFT & KOR_RASK_BRIDGE_STATUS_MASK);
        if (*code != KOR_RASK_BRIDGE_IN_PROGRESS) {
            KorDebugPrint(kRaskTrace, "Operation completed with status code %d.\n", (int)*code);
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(KOR_RASK_BRIDGE_POLL_US);
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorRaskWaitForEepromOperationCompletion(KOR_ADAPTER_HANDLE handle, uint8_t* data) {
    uint16_t code = 0;
    uint16_t value = 0;
    const KOR_STATUS status = _KorRaskPollBridge(handle, &code, &value);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (data != nullptr) {
        *data = (uint8_t)value;
    }
    return code == 0 || code == 1 ? KOR_SUCCESS : KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorRaskReadPhyEepromByte(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status =
        KorWritePhyRegister16Ex(handle, KOR_RASK_BRIDGE_DEVICE, KOR_RASK_BRIDGE_ADDRESS, (uint16_t)address);
    if (status == KOR_SUCCESS) {
        status = _KorRaskStartOperation(handle, address, true);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kRaskFailure, "Can't write address to I2C/MDIO interface.\n");
    } else {
        status = _KorRaskWaitForEepromOperationCompletion(handle, value);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kRaskFailure, "Read fgailed at address 0x%04X.\n", (unsigned)address);
        return status;
    }
    KorDebugPrint(kRaskTrace, "Successful read reom address 0x%04X.\n", (unsigned)address);
    return KOR_SUCCESS;
}

KOR_STATUS _KorRaskWritePhyEepromByte(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t value) {
    KOR_STATUS status =
        KorWritePhyRegister16Ex(handle, KOR_RASK_BRIDGE_DEVICE, KOR_RASK_BRIDGE_ADDRESS, (uint16_t)address);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kRaskFailure, "Can't write address to I2C/MDIO interface.\n");
    }
    if (status == KOR_SUCCESS) {
        uint16_t data = 0;
        status = KorReadPhyRegister16Ex(handle, KOR_RASK_BRIDGE_DEVICE, KOR_RASK_BRIDGE_WRITE_DATA, &data);
        if (status == KOR_SUCCESS) {
            status = KorWritePhyRegister16Ex(handle, KOR_RASK_BRIDGE_DEVICE, KOR_RASK_BRIDGE_WRITE_DATA,
                                             (uint16_t)((data & 0xFF00) | value));
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kRaskFailure, "Can't write data to I2C/MDIO interface.\n");
        }
    }
    if (status == KOR_SUCCESS) {
        status = _KorRaskStartOperation(handle, address, false);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kRaskFailure, "Can't execute I2C/MDIO command.\n");
        }
    }
    uint8_t reported = 0;
    if (status == KOR_SUCCESS) {
        status = _KorRaskWaitForEepromOperationCompletion(handle, &reported);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kRaskFailure, "Write fgailed at address 0x%04X.\n", (unsigned)address);
        return status;
    }
    if (reported != value) {
        KorDebugPrint(kRaskTrace,
                      "Write should be successful at address 0x%04X but values wanted (0x%X) and written (0x%X) "
                      "differs.\n",
                      (unsigned)address, (unsigned)value, (unsigned)reported);
    }
    KorDebugPrint(kRaskTrace, "Successful write to address 0x%04X.\n", (unsigned)address);
    return KOR_SUCCESS;
}

KOR_STATUS _KorRaskReadPhyEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t* value) {
    if (address > KOR_RASK_EEPROM_LAST_ADDRESS || value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    bool taken = false;
    KOR_STATUS status = _KorRaskTakeOwnership(handle, "Can't prepare EEPROM access.\n", &taken);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorRaskReadPhyEepromByte(handle, address, value);
    return _KorRaskGiveBackOwnership(handle, taken, status);
}

KOR_STATUS _KorRaskWritePhyEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t address, uint8_t value) {
    if (address > KOR_RASK_EEPROM_LAST_ADDRESS) {
        return KOR_INVALID_PARAMETER;
    }
    bool taken = false;
    KOR_STATUS status = _KorRaskTakeOwnership(handle, "Can't disable link manageability.\n", &taken);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorRaskWritePhyEepromByte(handle, address, value);
    return _KorRaskGiveBackOwnership(handle, taken, status);
}

KOR_STATUS _KorRaskReadPhyEepromImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t count,
                                      KOR_PROGRESS_CALLBACK progress) {
    _KorRaskEnter("_KorRaskReadPhyEepromImage");
    if (buffer == nullptr || count < KOR_RASK_EEPROM_SIZE) {
        return KOR_INVALID_PARAMETER;
    }
    bool taken = false;
    KOR_STATUS status = _KorRaskTakeOwnership(handle, "Can't disable link manageability.\n", &taken);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // The bridge must be idle first; the failure code of an earlier operation that ended does
    // not make it busy.
    uint16_t code = 0;
    uint16_t value = 0;
    status = _KorRaskPollBridge(handle, &code, &value);
    if (status == KOR_SUCCESS && code == KOR_RASK_BRIDGE_IN_PROGRESS) {
        status = KOR_TIMEOUT_ERROR;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kRaskFailure, "Timeout in waiting for RASKs I2C interface.\n");
    }
    // A larger buffer gets the EEPROM's bytes; addresses past it would wrap to its start.
    for (uint32_t offset = 0; status == KOR_SUCCESS && offset < KOR_RASK_EEPROM_SIZE; ++offset) {
        status = _KorRaskReadPhyEepromByte(handle, offset, &buffer[offset]);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kRaskFailure, "Can't read byte from RASKs EEPROM.\n");
            break;
        }
        _KorRaskProgress(progress, offset, count);
    }
    return _KorRaskGiveBackOwnership(handle, taken, status);
}

KOR_STATUS _KorRaskWritePhyEepromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint8_t flag,
                                       KOR_PROGRESS_CALLBACK progress) {
    (void)flag;
    _KorRaskEnter("_KorRaskWritePhyEepromImage");
    if (data == nullptr || count > KOR_RASK_EEPROM_SIZE) {
        return KOR_INVALID_PARAMETER;
    }
    bool taken = false;
    KOR_STATUS status = _KorRaskTakeOwnership(handle, "Can't disable link manageability.\n", &taken);
    if (status != KOR_SUCCESS) {
        return status;
    }
    for (uint32_t offset = 0; offset < count; ++offset) {
        status = _KorRaskWritePhyEepromByte(handle, offset, data[offset]);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kRaskFailure, "Can't write byte to RASKs EEPROM.\n");
            break;
        }
        _KorRaskProgress(progress, offset, count);
    }
    return _KorRaskGiveBackOwnership(handle, taken, status);
}

KOR_STATUS _KorRaskDetectPhyEeprom(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint16_t eepromStatus = 0;
    KOR_STATUS status =
        KorReadPhyRegister16Ex(handle, KOR_RASK_EEPROM_STATUS_DEVICE, KOR_RASK_EEPROM_STATUS, &eepromStatus);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kRaskFailure, "Can't read EEPROM status.\n");
        return status;
    }
    // Not known to the PHY: an EEPROM that answers a read of its first byte is there.
    if ((eepromStatus & KOR_RASK_EEPROM_STATUS_PRESENT) == 0) {
        uint8_t first = 0;
        status = _KorRaskReadPhyEeprom8(handle, 0, &first);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    KorDebugPrint(kRaskDetection, "RASK EEPROM detected..\n");
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    adapter->PhyEepromInfo.Valid = 1;
    adapter->PhyEepromInfo.Size = KOR_RASK_EEPROM_SIZE;
    return KOR_SUCCESS;
}

KOR_STATUS _KorRaskGetPhyEepromInfo(KOR_ADAPTER_HANDLE handle, KOR_PHY_EEPROM_INFO* info) {
    const KOR_STATUS status = _KorRaskDetectPhyEeprom(handle);
    if (status == KOR_SUCCESS && info != nullptr) {
        *info = _KorGetAdapterFromHandle(handle)->PhyEepromInfo;
    }
    return status;
}

KOR_STATUS _KorRaskErasePhyEeprom(KOR_ADAPTER_HANDLE handle) {
    _KorRaskEnter("_KorRaskErasePhyEeprom");
    bool taken = false;
    KOR_STATUS status = _KorRaskTakeOwnership(handle, "Can't disable link manageability.\n", &taken);
    if (status != KOR_SUCCESS) {
        return status;
    }
    for (uint32_t offset = 0; offset < KOR_RASK_EEPROM_SIZE; ++offset) {
        status = _KorRaskWritePhyEepromByte(handle, offset, 0);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kRaskFailure, "Can't erase byte in RASKs EEPROM.\n");
            break;
        }
    }
    return _KorRaskGiveBackOwnership(handle, taken, status);
}
