// SBus access of an external PHY through its MDIO window, and the SBus interrupt protocol.
#include "kor_sbus.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"

namespace {

constexpr uint32_t kSbusTrace = 0x10000;

KOR_STATUS _KorSbusSelect(KOR_ADAPTER_HANDLE handle, uint8_t address, uint8_t reg) {
    KOR_STATUS status = KorWritePhyRegister16Ex(handle, KOR_SBUS_MDIO_DEVICE, KOR_SBUS_WINDOW_ADDRESS, address);
    if (status == KOR_SUCCESS) {
        status = KorWritePhyRegister16Ex(handle, KOR_SBUS_MDIO_DEVICE, KOR_SBUS_WINDOW_REGISTER, reg);
    }
    return status;
}

}  // namespace

KOR_STATUS _KorSbusWrite(KOR_ADAPTER_HANDLE handle, uint8_t address, uint8_t reg, uint32_t value) {
    KOR_STATUS status = _KorSbusSelect(handle, address, reg);
    if (status == KOR_SUCCESS) {
        status = KorWritePhyRegister16Ex(handle, KOR_SBUS_MDIO_DEVICE, KOR_SBUS_WINDOW_DATA_LOW, (uint16_t)value);
    }
    if (status == KOR_SUCCESS) {
        status =
            KorWritePhyRegister16Ex(handle, KOR_SBUS_MDIO_DEVICE, KOR_SBUS_WINDOW_DATA_HIGH, (uint16_t)(value >> 16));
    }
    if (status == KOR_SUCCESS) {
        status = KorWritePhyRegister16Ex(handle, KOR_SBUS_MDIO_DEVICE, KOR_SBUS_WINDOW_COMMAND, KOR_SBUS_COMMAND_WRITE);
    }
    return status;
}

KOR_STATUS _KorSbusRead(KOR_ADAPTER_HANDLE handle, uint8_t address, uint8_t reg, uint32_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorSbusSelect(handle, address, reg);
    if (status == KOR_SUCCESS) {
        status = KorWritePhyRegister16Ex(handle, KOR_SBUS_MDIO_DEVICE, KOR_SBUS_WINDOW_COMMAND, KOR_SBUS_COMMAND_READ);
    }
    uint16_t low = 0;
    uint16_t high = 0;
    if (status == KOR_SUCCESS) {
        status = KorReadPhyRegister16Ex(handle, KOR_SBUS_MDIO_DEVICE, KOR_SBUS_WINDOW_DATA_LOW, &low);
    }
    if (status == KOR_SUCCESS) {
        status = KorReadPhyRegister16Ex(handle, KOR_SBUS_MDIO_DEVICE, KOR_SBUS_WINDOW_DATA_HIGH, &high);
    }
    if (status == KOR_SUCCESS) {
        *value = (uint32_t)high << 16 | low;
    }
    return status;
}

KOR_STATUS _KorSbusReadInterrupt(KOR_ADAPTER_HANDLE handle, uint8_t address, uint32_t kind, uint32_t code,
                                 uint16_t expected, uint32_t data, uint16_t* value) {
    if (value == nullptr || (kind != 1 && kind != 2)) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KOR_SUCCESS;
    if (kind == 1) {
        status = _KorSbusWrite(handle, address, KOR_SBUS_REG_INTERRUPT_KIND1, code | data << 16);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kSbusTrace, "Can't set selected interrupt.\n");
            return status;
        }
        status = _KorSbusWrite(handle, KOR_SBUS_MODULE_ADDRESS, KOR_SBUS_REG_MODULE_TRIGGER, 1);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kSbusTrace, "Can't select interrupt for SBus module.\n");
            return status;
        }
    } else {
        status = _KorSbusWrite(handle, address, KOR_SBUS_REG_INTERRUPT_KIND2, (data & 0xFFFF) | code);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kSbusTrace, "Can't set selected interrupt.\n");
            return status;
        }
    }
    for (uint32_t poll = 0; poll < KOR_SBUS_POLLS; ++poll) {
        uint32_t result = 0;
        status = _KorSbusRead(handle, address, KOR_SBUS_REG_RESULT, &result);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(kSbusTrace, "Can't read data via SBus interface.\n");
            return status;
        }
        if ((result & KOR_SBUS_RESULT_READY) != 0) {
            const uint16_t answer = (uint16_t)(result >> 16);
            if ((answer & expected) != expected) {
                return KOR_IO_FAILURE;
            }
            *value = answer;
            return KOR_SUCCESS;
        }
        KorDelayMicroseconds(KOR_SBUS_POLL_DELAY_US);
    }
    return KOR_TIMEOUT_ERROR;
}
