// The security-revision opt-in of Tqe and the embedded generations, and the pass-through of a
// caller-built host-interface command: both are commands to the manageability firmware.
#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "parvox_i_tqe.h"
#include "shared/parvox_api.h"
#include "shared/parvox_host_interface.h"

namespace {

constexpr uint8_t kCommandOptInQuery = 0x3C;
constexpr uint8_t kCommandUpdateMinimumSrev = 0x3B;
constexpr uint32_t kOptInQueryBytes = 8;
constexpr uint32_t kUpdateMinimumSrevBytes = 12;
constexpr uint8_t kOptInSupportedBit = 0x1;

uint8_t ByteOf(const uint32_t* block, uint32_t index) { return (uint8_t)(block[index / 4] >> (8 * (index % 4))); }

// Sends the command with its data zeroed; 0 when the firmware answered the same command with
// success, else the shared code's failure or -33, logged with the caller's name.
int SendFirmwareCommand(parvox_hw* hw, const char* name, uint8_t command, uint32_t* block, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes / 4; i++) {
        block[i] = 0;
    }
    block[0] = command | (uint32_t)(bytes - PARVOX_HI_HEADER_BYTES) << 8 | (uint32_t)PARVOX_HI_FIXED_CHECKSUM << 24;
    const int status = parvox_host_interface_command(hw, block, bytes, PARVOX_HI_COMMAND_TIMEOUT_MS, true);
    if (status != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "%s command sending failure: 0x%x \n", name, (unsigned)status);
        return status;
    }
    if (ByteOf(block, 0) != command) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "%s FW returned bad command: 0x%x \n", name, ByteOf(block, 0));
        return PARVOX_ERR_HOST_INTERFACE_COMMAND;
    }
    if (ByteOf(block, 2) != PARVOX_HI_STATUS_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "%s FW return status: 0x%x \n", name, ByteOf(block, 2));
        return PARVOX_ERR_HOST_INTERFACE_COMMAND;
    }
    return PARVOX_SUCCESS;
}

KOR_STATUS Fail(const char* name, KOR_STATUS status) {
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "%s return error: %s \n", name, KorGetStatusCodeText(status));
    return status;
}

}  // namespace

bool _KorTqeIsOptInSupported(KOR_ADAPTER_HANDLE handle) {
    static const char* const kName = "_KorTqeIsOptInSupported";
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", kName);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return false;
    }
    // The opt-in query carries no data, but its buffer has room for the answer's flags.
    uint32_t block[kOptInQueryBytes / 4];
    block[0] = 0;
    bool supported = false;
    if (SendFirmwareCommand(&context->Hw, kName, kCommandOptInQuery, block, kOptInQueryBytes) == PARVOX_SUCCESS) {
        supported = (ByteOf(block, 4) & kOptInSupportedBit) != 0;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "%s return %s \n", kName, supported ? "TRUE" : "FALSE");
    return supported;
}

KOR_STATUS _KorTqeUpdateMinimalSecurityRevision(KOR_ADAPTER_HANDLE handle, uint64_t modules) {
    static const char* const kName = "_KorTqeUpdateMinimalSecurityRevision";
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", kName);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return Fail(kName, KOR_INVALID_ADAPTER_HANDLE);
    }
    if ((modules & ~KOR_TQE_SREV_MODULES) != 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Modules passed to function as an argument are not supported \n");
        return Fail(kName, KOR_INVALID_PARAMETER);
    }
    if (modules != KOR_TQE_SREV_MODULES) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "No all supported Modules are selected \n");
        return Fail(kName, KOR_NOT_IMPLEMENTED);
    }
    uint32_t block[kUpdateMinimumSrevBytes / 4];
    if (SendFirmwareCommand(&context->Hw, kName, kCommandUpdateMinimumSrev, block, kUpdateMinimumSrevBytes) !=
        PARVOX_SUCCESS) {
        return Fail(kName, KOR_HOST_INTERFACE_COMMAND_FAILED);
    }
    const int status = parvox_update_eeprom_checksum(&context->Hw);
    if (status != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "%s Failed to update checksum: 0x%x \n", kName, (unsigned)status);
        return Fail(kName, KOR_EEPROM_WRITE_FAILURE);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxSendHostInterfaceCmd(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t length) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || length == 0 || length % 4 != 0 || length > PARVOX_HI_MAX_BLOCK_BYTES) {
        return KOR_INVALID_PARAMETER;
    }
    // The caller's bytes go out as registers, lowest byte first.
    uint32_t block[PARVOX_HI_MAX_BLOCK_BYTES / 4];
    for (uint32_t i = 0; i < length / 4; i++) {
        block[i] = buffer[4 * i] | (uint32_t)buffer[4 * i + 1] << 8 | (uint32_t)buffer[4 * i + 2] << 16 |
                   (uint32_t)buffer[4 * i + 3] << 24;
    }
    const int status = parvox_host_interface_command(&context->Hw, block, length, PARVOX_HI_COMMAND_TIMEOUT_MS, false);
    if (status == PARVOX_SUCCESS) {
        return KOR_SUCCESS;
    }
    const KOR_STATUS result =
        status == PARVOX_ERR_INVALID_ARGUMENT ? KOR_INVALID_PARAMETER : KOR_HOST_INTERFACE_COMMAND_FAILED;
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Host Interface command sending failure: %s\n", KorGetStatusCodeText(result));
    return result;
}
