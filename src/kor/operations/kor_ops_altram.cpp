// The alternate-RAM operations: every address is checked against the adapter's alternate-RAM
// size before the slot is called.
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_ops_slot_call.h"

namespace {
bool _KorAltRamAddressValid(KOR_ADAPTER_HANDLE handle, uint32_t address) {
    uint32_t size = 0;
    return KorGetAltRamSize(handle, &size) == KOR_SUCCESS && address < size;
}
}  // namespace

KOR_STATUS KorReadAltRam32(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t* value) {
    KorDebugPrint(KOR_OPS_TRACE_READ, "Entering %s function, Address: %x\n", "KorReadAltRam32", address);
    if (!KorIsAdapterHandleValid(handle) || value == nullptr || !_KorAltRamAddressValid(handle, address)) {
        return KOR_INVALID_PARAMETER;
    }
    return KOR_OPS_SLOT_OR_EMPTY(ReadAltRam32, handle, address, value);
}

KOR_STATUS KorWriteAltRam32(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t value) {
    KorDebugPrint(KOR_OPS_TRACE_WRITE, "Entering %s function, Address: %x, Value: %x\n", "KorWriteAltRam32", address,
                  value);
    if (!KorIsAdapterHandleValid(handle) || !_KorAltRamAddressValid(handle, address)) {
        return KOR_INVALID_PARAMETER;
    }
    return KOR_OPS_SLOT_OR_EMPTY(WriteAltRam32, handle, address, value);
}

KOR_STATUS KorReadAltRam(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t count, uint32_t* buffer) {
    KorDebugPrint(KOR_OPS_TRACE_READ, "Entering %s function, Address: %x, BufferSize: %x\n", "KorReadAltRam", address,
                  count);
    if (!KorIsAdapterHandleValid(handle) || buffer == nullptr || !_KorAltRamAddressValid(handle, address)) {
        return KOR_INVALID_PARAMETER;
    }
    return KOR_OPS_SLOT_OR_EMPTY(ReadAltRam, handle, address, count, buffer);
}

KOR_STATUS KorWriteAltRam(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t count, const uint32_t* buffer) {
    KorDebugPrint(KOR_OPS_TRACE_WRITE, "Entering %s function, Address: %x, BufferSize: %x\n", "KorWriteAltRam", address,
                  count);
    if (!KorIsAdapterHandleValid(handle) || buffer == nullptr || !_KorAltRamAddressValid(handle, address)) {
        return KOR_INVALID_PARAMETER;
    }
    return KOR_OPS_SLOT_OR_EMPTY(WriteAltRam, handle, address, count, buffer);
}
