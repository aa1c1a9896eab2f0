// Register access on the on-chip fabric's sideband targets: one sideband message per access,
// after the targets have been opened for reads and writes.
#include "kor_debug.h"
#include "shared/vexa_sideband.h"
#include "vexa_i.h"
#include "vexa_i_internal.h"

namespace {

constexpr uint32_t kSidebandEnabled = 0xFF;
constexpr uint32_t kSidebandMaxDestination = 15;
constexpr uint16_t kSidebandDescriptorFlags = 0x400;

// Opens the sideband targets: the low byte of the enable register must read 0xFF.
bool _KorVexaOpenSidebandTargets(KorAdapter* adapter) {
    uint32_t value = 0;
    if (_KorVexaRead(adapter, VEXA_REG_SIDEBAND_ENABLE, &value) == KOR_SUCCESS && (value & 0xFF) == kSidebandEnabled) {
        return true;
    }
    _KorVexaWrite(adapter, VEXA_REG_SIDEBAND_ENABLE, kSidebandEnabled);
    value = 0;
    if (_KorVexaRead(adapter, VEXA_REG_SIDEBAND_ENABLE, &value) == KOR_SUCCESS && (value & 0xFF) == kSidebandEnabled) {
        return true;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Could not enable RW to SB_QRHB targets!");
    return false;
}

KOR_STATUS _KorVexaAccessSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t destination, bool write,
                                        uint32_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!_KorVexaOpenSidebandTargets(adapter)) {
        return KOR_QRHB_ACCESS_FAILED;
    }
    vexa_sbq_request request = {};
    request.dest_dev = (uint8_t)destination;
    request.opcode = write ? 1 : 0;
    request.addr_low = (uint16_t)(address & 0xFFFF);
    request.addr_high = address >> 16;
    request.data = write ? *value : 0;
    if (vexa_sbq_access_reg_locked(&context->Hw, &request, kSidebandDescriptorFlags) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error reading from SB QRHB");
        return KOR_QRHB_ACCESS_FAILED;
    }
    if (!write) {
        *value = request.data;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorVexaReadSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t destination,
                                      uint32_t* value) {
    if (destination > kSidebandMaxDestination || value == nullptr) {
        return 1;
    }
    return _KorVexaAccessSbQrhbRegister(handle, address, destination, false, value);
}

KOR_STATUS _KorVexaWriteSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t destination,
                                       uint32_t value) {
    if (destination > kSidebandMaxDestination) {
        return 1;
    }
    return _KorVexaAccessSbQrhbRegister(handle, address, destination, true, &value);
}
