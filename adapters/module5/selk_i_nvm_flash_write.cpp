// Flash writes of the 40-gigabit module by register: the embedded management processor's
// flash-write registers (one byte a command) and the memory-mapped window of a blank flash,
// with the busy check of the flash control register. A 16- or 32-bit value goes in the flash's
// little-endian order on both paths, so that a value written reads back the same.
#include "kor_flash_window.h"
#include "kor_ops_logic.h"
#include "selk_i.h"
#include "selk_i_flash.h"
#include "selk_i_internal.h"
#include "selk_i_nvm.h"

namespace {

constexpr uint32_t KOR_SELK_REG_EMP_FLASH_COMMAND = 0xB6120;  // bit 31 ready; written offset | 0x05000000
constexpr uint32_t KOR_SELK_REG_EMP_FLASH_DATA = 0xB6124;
constexpr uint32_t KOR_SELK_EMP_READY = 1u << 31;
constexpr uint32_t KOR_SELK_EMP_BUSY_BITS = (1u << 30) | (1u << 27);
constexpr uint32_t KOR_SELK_EMP_WRITE = 0x05000000;
constexpr uint32_t KOR_SELK_EMP_OFFSET_MASK = 0xFFFFFF;
constexpr uint32_t KOR_SELK_EMP_READY_POLLS = 100;
constexpr uint32_t KOR_SELK_EMP_READY_US = 5;
constexpr uint32_t KOR_SELK_EMP_DONE_POLLS = 200;
constexpr uint32_t KOR_SELK_EMP_DONE_US = 20;
// The flash control register's busy bits (bit 30 busy with the access bits 5:4).
constexpr uint32_t KOR_SELK_FLASH_BUSY_BITS = 0x40000030;
constexpr uint32_t KOR_SELK_FLASH_BUSY_TIMEOUT_MS = 500;
constexpr uint32_t KOR_SELK_FLASH_BUSY_INTERVAL_MS = 10;

}  // namespace

KOR_STATUS _KorSelkEmpWriteByte(KorAdapter* adapter, uint32_t offset, uint8_t value) {
    bool ready = false;
    for (uint32_t i = 0; i < KOR_SELK_EMP_READY_POLLS && !ready; ++i) {
        const uint32_t command = _KorSelkReadOr(adapter, KOR_SELK_REG_EMP_FLASH_COMMAND, 0);
        ready = (command & KOR_SELK_EMP_BUSY_BITS) == 0 && (command & KOR_SELK_EMP_READY) != 0;
        if (!ready) {
            KorDelayMicroseconds(KOR_SELK_EMP_READY_US);
        }
    }
    KOR_STATUS status = ready ? KOR_SUCCESS : KOR_RESOURCE_UNAVAILABLE;
    if (status == KOR_SUCCESS) {
        status = _KorSelkWrite(adapter, KOR_SELK_REG_EMP_FLASH_DATA, value);
    }
    if (status == KOR_SUCCESS) {
        status = _KorSelkWrite(adapter, KOR_SELK_REG_EMP_FLASH_COMMAND,
                               (offset & KOR_SELK_EMP_OFFSET_MASK) | KOR_SELK_EMP_WRITE);
    }
    bool done = false;
    for (uint32_t i = 0; status == KOR_SUCCESS && i < KOR_SELK_EMP_DONE_POLLS && !done; ++i) {
        done = (_KorSelkReadOr(adapter, KOR_SELK_REG_EMP_FLASH_COMMAND, 0) & KOR_SELK_EMP_READY) != 0;
        if (!done) {
            KorDelayMicroseconds(KOR_SELK_EMP_DONE_US);
        }
    }
    if (status == KOR_SUCCESS && !done) {
        status = KOR_FLASH_WRITE_FAILED;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: ERROR 0x%X - failed to write flash at offset: 0x%X\n", __func__,
                      status, offset);
    }
    return status;
}

namespace {

// Bytes of a value, least significant first at the lowest offset, after the status clean-up.
KOR_STATUS _KorSelkEmpWriteBytes(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value, uint32_t bytes) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    _KorSelkCleanFlashStatus(adapter);
    for (uint32_t i = 0; i < bytes; ++i) {
        const KOR_STATUS status = _KorSelkEmpWriteByte(adapter, offset + i, (uint8_t)(value >> (8 * i)));
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

bool _KorSelkWaitFlashNotBusy(KorAdapter* adapter, uint32_t timeoutMs, uint32_t intervalMs) {
    if (intervalMs == 0) {
        intervalMs = KOR_SELK_FLASH_BUSY_INTERVAL_MS;
    }
    // MAC types after the first have the SPI controller, whose command register says busy.
    const bool controller = adapter->MacType > KOR_MAC_TYPE_SELK;
    for (uint32_t waited = 0; waited <= timeoutMs; waited += intervalMs) {
        if (controller) {
            if ((_KorSelkReadOr(adapter, KOR_QRN_REG_CONTROL, KOR_QRN_CONTROL_BUSY) & KOR_QRN_CONTROL_BUSY) == 0) {
                return true;
            }
        } else {
            const uint32_t control = _KorSelkReadOr(adapter, SELK_REG_FLASH_CTL, KOR_SELK_FLASH_BUSY_BITS);
            if ((control & KOR_SELK_FLASH_BUSY_BITS) != KOR_SELK_FLASH_BUSY_BITS) {
                return true;
            }
        }
        KorDelayMilliseconds(intervalMs);
    }
    return false;
}

KOR_STATUS _KorSelkEmpWriteFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    return _KorSelkEmpWriteBytes(handle, offset, value, 1);
}

KOR_STATUS _KorSelkEmpWriteFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
    return _KorSelkEmpWriteBytes(handle, offset, value, 2);
}

KOR_STATUS _KorSelkEmpWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    return _KorSelkEmpWriteBytes(handle, offset, value, 4);
}

KOR_STATUS _KorSelkMemWriteFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!_KorSelkWaitFlashNotBusy(adapter, KOR_SELK_FLASH_BUSY_TIMEOUT_MS, KOR_SELK_FLASH_BUSY_INTERVAL_MS)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "FLASH mem-mapped write failed - it seems the FLASH is busy.\n");
        return KOR_FLASH_WRITE_FAILED;
    }
    const KOR_STATUS status = KorMemWriteFlash8(handle, offset, value);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "8 bit FLASH mem-mapped write error on address 0x%x.", offset);
    }
    return status;
}

KOR_STATUS _KorSelkMemWriteFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
    for (uint32_t i = 0; i < 2; ++i) {
        const KOR_STATUS status = _KorSelkMemWriteFlash8(handle, offset + i, (uint8_t)(value >> (8 * i)));
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkMemWriteFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i) {
        const KOR_STATUS status = _KorSelkMemWriteFlash8(handle, offset + i, (uint8_t)(value >> (8 * i)));
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}
