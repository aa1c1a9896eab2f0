// SBus access of an external PHY through its SBus command registers, and the SBus interrupt
// protocol.
#include "kor_sbus.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"

namespace {

constexpr uint32_t kSbusTrace = 0x10000;
constexpr uint32_t kSbusError = 0x180;

KOR_STATUS _KorSbusReadRegister(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t* value) {
    return KorReadPhyRegister16Ex(handle, KOR_SBUS_MDIO_DEVICE, reg, value);
}

KOR_STATUS _KorSbusWriteRegister(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t value) {
    return KorWritePhyRegister16Ex(handle, KOR_SBUS_MDIO_DEVICE, reg, value);
}

// A failure message, then the status.
KOR_STATUS _KorSbusFailed(KOR_STATUS status, const char* message) {
    KorDebugPrint(kSbusError, "%s", message);
    return status;
}

KOR_STATUS _KorSbusCommand(KOR_ADAPTER_HANDLE handle, uint16_t command, uint8_t receiver, uint8_t reg) {
    KOR_STATUS status = _KorSbusWriteRegister(handle, KOR_SBUS_REG_COMMAND, command);
    if (status != KOR_SUCCESS) {
        return _KorSbusFailed(status, "Can't set SBus command.\n");
    }
    status = _KorSbusWriteRegister(handle, KOR_SBUS_REG_ADDRESS, (uint16_t)(receiver << 8 | reg));
    if (status != KOR_SUCCESS) {
        return _KorSbusFailed(status, "Can't set SBus address.\n");
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorSbusWaitForCommand(KOR_ADAPTER_HANDLE handle) {
    for (uint32_t idle = 0; idle < KOR_SBUS_POLLS; ++idle) {
        uint16_t state = 0;
        KOR_STATUS status = _KorSbusReadRegister(handle, KOR_SBUS_REG_EXECUTE, &state);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if ((state & KOR_SBUS_STATE_MASK) != 0) {
            KorDelayMicroseconds(KOR_SBUS_POLL_DELAY_US);
            continue;
        }
        status = _KorSbusWriteRegister(handle, KOR_SBUS_REG_EXECUTE, 1);
        if (status != KOR_SUCCESS) {
            return status;
        }
        for (uint32_t done = 0; done < KOR_SBUS_POLLS; ++done) {
            status = _KorSbusReadRegister(handle, KOR_SBUS_REG_EXECUTE, &state);
            if (status != KOR_SUCCESS) {
                return status;
            }
            if ((state & KOR_SBUS_STATE_MASK) == 0) {
                KorDebugPrint(kSbusTrace, "Command executed correctly.\n");
                return KOR_SUCCESS;
            }
            KorDelayMicroseconds(KOR_SBUS_POLL_DELAY_US);
        }
        return KOR_TIMEOUT_ERROR;
    }
    return KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorSbusWriteData(KOR_ADAPTER_HANDLE handle, uint32_t value) {
    KOR_STATUS status = _KorSbusWriteRegister(handle, KOR_SBUS_REG_WRITE_HIGH, (uint16_t)(value >> 16));
    if (status != KOR_SUCCESS) {
        return _KorSbusFailed(status, "Can't write high data word.\n");
    }
    status = _KorSbusWriteRegister(handle, KOR_SBUS_REG_WRITE_LOW, (uint16_t)value);
    if (status != KOR_SUCCESS) {
        return _KorSbusFailed(status, "Can't write low data word.\n");
    }
    status = _KorSbusWaitForCommand(handle);
    if (status != KOR_SUCCESS) {
        return _KorSbusFailed(status, "Can't execute SBus command.\n");
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSbusReadData(KOR_ADAPTER_HANDLE handle, uint32_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorSbusWaitForCommand(handle);
    if (status != KOR_SUCCESS) {
        return _KorSbusFailed(status, "Can't execute SBus command.\n");
    }
    uint16_t high = 0;
    uint16_t low = 0;
    status = _KorSbusReadRegister(handle, KOR_SBUS_REG_READ_HIGH, &high);
    if (status != KOR_SUCCESS) {
        return _KorSbusFailed(status, "Can't read high data word.\n");
    }
    status = _KorSbusReadRegister(handle, KOR_SBUS_REG_READ_LOW, &low);
    if (status != KOR_SUCCESS) {
        return _KorSbusFailed(status, "Can't read low data word.\n");
    }
    *value = (uint32_t)high << 16 | low;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSbusWrite(KOR_ADAPTER_HANDLE handle, uint8_t receiver, uint8_t reg, uint32_t value) {
    KOR_STATUS status = _KorSbusCommand(handle, KOR_SBUS_COMMAND_WRITE, receiver, reg);
    if (status == KOR_SUCCESS && (status = _KorSbusWriteData(handle, value)) != KOR_SUCCESS) {
        KorDebugPrint(kSbusError, "Can't write data through SBus.\n");
    }
    return status;
}

KOR_STATUS _KorSbusRead(KOR_ADAPTER_HANDLE handle, uint8_t receiver, uint8_t reg, uint32_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorSbusCommand(handle, KOR_SBUS_COMMAND_READ, receiver, reg);
    if (status == KOR_SUCCESS && (status = _KorSbusReadData(handle, value)) != KOR_SUCCESS) {
        KorDebugPrint(kSbusError, "Can't read data via SBus.\n");
    }
    return status;
}

KOR_STATUS _KorSbusReadInterrupt(KOR_ADAPTER_HANDLE handle, uint8_t receiver, KOR_SBUS_INTERRUPT interrupt,
                                 uint32_t code, uint16_t* result) {
    if (result == nullptr || (interrupt.Kind != 1 && interrupt.Kind != 2)) {
        return KOR_INVALID_PARAMETER;
    }
    const bool masterStyle = interrupt.Kind == 1;
    KOR_STATUS status = KOR_SUCCESS;
    if (masterStyle) {
        status = _KorSbusWrite(handle, receiver, KOR_SBUS_REG_KIND1_REQUEST, code << 16 | interrupt.Data);
        if (status != KOR_SUCCESS) {
            return _KorSbusFailed(status, "Can't set selected interrupt.\n");
        }
        status = _KorSbusWrite(handle, KOR_SBUS_MODULE_ADDRESS, KOR_SBUS_REG_MODULE_TRIGGER, 1);
        if (status != KOR_SUCCESS) {
            return _KorSbusFailed(status, "Can't select interrupt for SBus module.\n");
        }
    } else {
        status = _KorSbusWrite(handle, receiver, KOR_SBUS_REG_KIND2_REQUEST, code | interrupt.Data);
        if (status != KOR_SUCCESS) {
            return _KorSbusFailed(status, "Can't set selected interrupt.\n");
        }
    }
    const uint8_t resultRegister = masterStyle ? KOR_SBUS_REG_KIND1_RESULT : KOR_SBUS_REG_KIND2_RESULT;
    const uint32_t busy = masterStyle ? KOR_SBUS_KIND1_BUSY : KOR_SBUS_KIND2_BUSY;
    for (uint32_t poll = 0; poll < KOR_SBUS_POLLS; ++poll) {
        uint32_t answer = 0;
        status = _KorSbusRead(handle, receiver, resultRegister, &answer);
        if (status != KOR_SUCCESS) {
            return _KorSbusFailed(status, "Can't read data via SBus interface.\n");
        }
        if ((answer & busy) == 0) {
            *result = masterStyle ? (uint16_t)(answer >> 16) : (uint16_t)answer;
            const uint16_t mask = (uint16_t)interrupt.Check;
            const uint16_t expected = (uint16_t)(interrupt.Check >> 16);
            return (*result & mask) == expected ? KOR_SUCCESS : KOR_IO_FAILURE;
        }
        KorDelayMicroseconds(KOR_SBUS_POLL_DELAY_US);
    }
    return KOR_TIMEOUT_ERROR;
}
