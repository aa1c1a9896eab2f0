// The 10-gigabit module's analog, FIFO and packet-buffer accessors, and their installer.
#include "private/parvox_i_fifo.h"

#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "parvox_i_queries.h"
#include "shared/parvox_api.h"
#include "shared/parvox_registers.h"

namespace {

constexpr uint32_t kAnalogPageRegister = 1;
constexpr uint32_t kAnalogPages = 15;
// The semaphore bit of the MAC CSRs, which the analog page select shares.
constexpr uint32_t kAnalogSemaphore = PARVOX_SWFW_LINK_CONTROL;
// The FIFO data registers' strides (bytes of the window the data registers cover).
constexpr uint32_t kFifoStrideTqa = 16;
constexpr uint32_t kFifoFirstStride = 32;
constexpr uint32_t kFifoSecondStride = 16;
constexpr uint32_t kPacketBufferIndirectWaitUs = 10;
constexpr uint32_t kPacketBufferWindowPolls = 100;
constexpr uint32_t kPacketBufferWindowPollUs = 1;
constexpr uint32_t kPacketBufferWindowDwords = 4;

parvox_hw* _Hw(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    return context != nullptr ? &context->Hw : nullptr;
}

KOR_STATUS _AnalogResult(int result) {
    if (result == PARVOX_SUCCESS) {
        return KOR_SUCCESS;
    }
    return result == PARVOX_NOT_IMPLEMENTED ? KOR_NOT_IMPLEMENTED : KOR_HARDWARE_FAILURE;
}

// Where a FIFO byte is reached: the address word's register, the data register and the word.
struct FifoPlace {
    uint32_t AddressRegister;
    uint32_t DataRegister;
    uint32_t Address;
};

// False for a byte at or beyond the FIFO size (or a bad handle).
bool _FifoPlace(KOR_ADAPTER_HANDLE handle, uint32_t dword, FifoPlace* place) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr || dword >= _KorParvoxGetFifoSize(handle, 0) / 4) {
        return false;
    }
    const KOR_MAC_TYPE mac = KorGetMacType(handle);
    const uint32_t first = mac == KOR_MAC_TYPE_PARVOX_TQA ? kFifoStrideTqa : kFifoFirstStride;
    const uint32_t second = mac == KOR_MAC_TYPE_PARVOX_TQA ? kFifoStrideTqa : kFifoSecondStride;
    const uint32_t byte = 4 * dword;
    const uint32_t split = context->FifoSize[1];
    if (byte < split) {
        *place = {KOR_PARVOX_REG_FIFO_FIRST_ADDRESS, KOR_PARVOX_REG_FIFO_FIRST_DATA + byte % first,
                  byte & KOR_PARVOX_FIFO_ADDRESS_MASK};
        return true;
    }
    const uint32_t rest = byte - split;
    uint32_t address = rest & KOR_PARVOX_FIFO_ADDRESS_MASK;
    if (mac == KOR_MAC_TYPE_PARVOX_TQB) {
        address *= 2;
    }
    *place = {KOR_PARVOX_REG_FIFO_SECOND_ADDRESS, KOR_PARVOX_REG_FIFO_SECOND_DATA + rest % second, address};
    return true;
}

// Runs `access` between selecting the page and releasing the semaphore (tqa: directly).
template <typename Access>
KOR_STATUS _PagedAnalog(KOR_ADAPTER_HANDLE handle, uint32_t page, Access access) {
    if (KorGetMacType(handle) == KOR_MAC_TYPE_PARVOX_TQA) {
        return access();
    }
    parvox_hw* hw = _Hw(handle);
    if (page >= kAnalogPages || hw->mac.ops.acquire_swfw_sync == nullptr ||
        hw->mac.ops.acquire_swfw_sync(hw, kAnalogSemaphore) != PARVOX_SUCCESS) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorParvoxWriteAnalogRegisterRaw(handle, kAnalogPageRegister, (uint8_t)page);
    if (status == KOR_SUCCESS) {
        status = access();
    }
    if (hw->mac.ops.release_swfw_sync != nullptr) {
        hw->mac.ops.release_swfw_sync(hw, kAnalogSemaphore);
    }
    return status;
}

}  // namespace

KOR_STATUS _KorParvoxReadAnalogRegisterRaw(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint8_t* value) {
    parvox_hw* hw = _Hw(handle);
    if (hw == nullptr || value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _AnalogResult(parvox_read_analog_reg8(hw, reg, value));
}

KOR_STATUS _KorParvoxWriteAnalogRegisterRaw(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint8_t value) {
    parvox_hw* hw = _Hw(handle);
    if (hw == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _AnalogResult(parvox_write_analog_reg8(hw, reg, value));
}

KOR_STATUS _KorParvoxReadAnalogRegister8(KOR_ADAPTER_HANDLE handle, uint32_t page, uint32_t reg, uint8_t* value) {
    if (_Hw(handle) == nullptr || value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _PagedAnalog(handle, page, [&] { return _KorParvoxReadAnalogRegisterRaw(handle, reg, value); });
}

KOR_STATUS _KorParvoxWriteAnalogRegister8(KOR_ADAPTER_HANDLE handle, uint32_t page, uint32_t reg, uint8_t value) {
    if (_Hw(handle) == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _PagedAnalog(handle, page, [&] { return _KorParvoxWriteAnalogRegisterRaw(handle, reg, value); });
}

KOR_STATUS _KorParvoxReadFifo32(KOR_ADAPTER_HANDLE handle, uint32_t dword, uint32_t* value) {
    FifoPlace place = {};
    if (value == nullptr || !_FifoPlace(handle, dword, &place)) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status =
        KorWriteMacRegister32(handle, place.AddressRegister, place.Address | KOR_PARVOX_FIFO_READ);
    return status != KOR_SUCCESS ? status : KorReadMacRegister32(handle, place.DataRegister, value);
}

KOR_STATUS _KorParvoxWriteFifo32(KOR_ADAPTER_HANDLE handle, uint32_t dword, uint32_t value) {
    FifoPlace place = {};
    if (!_FifoPlace(handle, dword, &place)) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = KorWriteMacRegister32(handle, place.AddressRegister, place.Address);
    if (status == KOR_SUCCESS) {
        status = KorWriteMacRegister32(handle, place.DataRegister, value);
    }
    if (status == KOR_SUCCESS) {
        status = KorWriteMacRegister32(handle, place.AddressRegister, place.Address | KOR_PARVOX_FIFO_COMMIT);
    }
    return status;
}

KOR_STATUS _KorParvoxReadPacketBuffer32(KOR_ADAPTER_HANDLE handle, uint32_t dword, uint32_t* value) {
    if (_Hw(handle) == nullptr || value == nullptr || dword >= _KorParvoxGetTotalPacketBufferSize(handle) / 4) {
        return KOR_INVALID_PARAMETER;
    }
    if (dword < KOR_PARVOX_PACKET_BUFFER_INDIRECT_DWORDS) {
        const uint32_t address = KOR_PARVOX_PACKET_BUFFER_RECEIVE_MEMORY << KOR_PARVOX_PACKET_BUFFER_MEMORY_SHIFT |
                                 (dword % 4) << KOR_PARVOX_PACKET_BUFFER_DWORD_SHIFT | dword / 4;
        const KOR_STATUS status = KorWriteMacRegister32(handle, KOR_PARVOX_REG_PACKET_BUFFER_ADDRESS, address);
        if (status != KOR_SUCCESS) {
            return status;
        }
        KorDelayMicroseconds(kPacketBufferIndirectWaitUs);
        return KorReadMacRegister32(handle, KOR_PARVOX_REG_PACKET_BUFFER_DATA, value);
    }
    const uint32_t rest = dword - KOR_PARVOX_PACKET_BUFFER_INDIRECT_DWORDS;
    const KOR_STATUS status =
        KorWriteMacRegister32(handle, KOR_PARVOX_REG_PACKET_BUFFER_WINDOW, rest / kPacketBufferWindowDwords);
    if (status != KOR_SUCCESS) {
        return status;
    }
    for (uint32_t poll = 0; poll < kPacketBufferWindowPolls; poll++) {
        uint32_t window = 0;
        if (KorReadMacRegister32(handle, KOR_PARVOX_REG_PACKET_BUFFER_WINDOW, &window) == KOR_SUCCESS &&
            (window & KOR_PARVOX_PACKET_BUFFER_WINDOW_READY) != 0) {
            return KorReadMacRegister32(
                handle, KOR_PARVOX_REG_PACKET_BUFFER_WINDOW_DATA + 4 * (rest % kPacketBufferWindowDwords), value);
        }
        KorDelayMicroseconds(kPacketBufferWindowPollUs);
    }
    // A window that never shows ready holds no data worth answering.
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Packet buffer window not ready for dword %u\n", dword);
    return KOR_TIMEOUT_ERROR;
}

void _KorParvoxInstallFifoOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    ops.ReadFifo32 = _KorParvoxReadFifo32;
    ops.WriteFifo32 = _KorParvoxWriteFifo32;
    // Only tqa and tqb have analog registers behind the shared code.
    if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA || adapter->MacType == KOR_MAC_TYPE_PARVOX_TQB) {
        ops.ReadAnalogRegister8 = _KorParvoxReadAnalogRegister8;
        ops.WriteAnalogRegister8 = _KorParvoxWriteAnalogRegister8;
    }
}
