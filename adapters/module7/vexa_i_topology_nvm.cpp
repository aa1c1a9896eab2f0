// The external PHY's own NVM, programmed by the adapter firmware from a topology device image
// in the adapter's flash; the PHY firmware version; the versions of the topology device
// images the firmware announces in its capabilities.
#include "vexa_i_topology_nvm.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"
#include "shared/vexa_common.h"
#include "shared/vexa_device.h"
#include "shared/vexa_mdio.h"
#include "shared/vexa_phy.h"
#include "vexa_i_internal.h"
#include "vexa_i_verify.h"

namespace {

constexpr uint32_t kTraceNvmRead = 0x40000;
constexpr uint8_t kPortValid = 0x01;
constexpr uint8_t kPhyNodeTypeContext = 0x20;  // node type 0, context 2
constexpr uint32_t kPhyKindNoVerify = 2;
constexpr uint8_t kPhyResetValue = 1;
constexpr uint32_t kResetSettleMs = 500;
constexpr uint32_t kSmallReadPauseMs = 5;
constexpr uint32_t kVersionOffset = 26;
constexpr uint16_t kProgramOpcode = 0x06F2;

void _KorVexaReleaseToolsQ(KOR_ADAPTER_HANDLE handle) {
    _KorVexaReleaseToolsAq(handle);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing Tools Q\n");
}

KOR_STATUS _KorVexaTakeToolsQ(KOR_ADAPTER_HANDLE handle) {
    const KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not acquire Tools Q\n");
    }
    return status;
}

// One read command of 1..8 bytes at an offset of the PHY's NVM.
KOR_STATUS _KorVexaReadTopologyChunk(KorAdapter* adapter, KOR_VEXA_ADAPTER_INTERFACE* context, uint32_t offset,
                                     uint8_t* data, uint32_t length) {
    uint8_t parameters[4];
    _KorVexaExternalPhyNodeParameters(adapter, parameters);
    if (vexa_aq_read_topo_dev_nvm(&context->Hw, parameters, offset, data, (uint16_t)length) != VEXA_SUCCESS) {
        KorDebugPrint(kTraceNvmRead, "ERROR: Cannot read PHY FW.\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    return KOR_SUCCESS;
}

// The capabilities' topology device image entry for a part number and purpose, or -1.
int _KorVexaFindTopologyImage(const vexa_common_caps_record& caps, uint8_t partNumber, bool programming) {
    for (int i = 0; i < (int)VEXA_EXT_TOPO_DEV_IMG_COUNT; ++i) {
        if (caps.ext_topo_dev_img_part_num[i] != partNumber) {
            continue;
        }
        if (programming && caps.ext_topo_dev_img_prog_en[i] != 0) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY,
                          "Topology Device Image Version has been found for programming external PHY FW\n");
            return i;
        }
        if (!programming && caps.ext_topo_dev_img_load_en[i] != 0) {
            // An image for loading is announced, but its version is not what the caller asks for.
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY,
                          "Topology Device Image Version has been found for loading external PHY FW\n");
        }
        return -1;
    }
    return -1;
}

}  // namespace

void _KorVexaExternalPhyNodeParameters(const KorAdapter* adapter, uint8_t parameters[4]) {
    parameters[0] = adapter->ExternalPhyPort;
    parameters[1] = kPortValid;
    parameters[2] = kPhyNodeTypeContext;
    parameters[3] = adapter->ExternalPhyNodeIndex;
}

KOR_STATUS _KorVexaReadDataFromTopologyDevice(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                              uint32_t offset) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", "_KorVexaReadDataFromTopologyDevice");
    if (buffer == nullptr || size == 0 || size > KOR_VEXA_TOPOLOGY_NVM_CHUNK) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Data is NULL or DataSize value is improper\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaTakeToolsQ(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorVexaReadTopologyChunk(adapter, context, offset, buffer, size);
    _KorVexaReleaseToolsQ(handle);
    if (status == KOR_SUCCESS) {
        KorDelayMilliseconds(kSmallReadPauseMs);
    }
    return status;
}

KOR_STATUS _KorVexaReadTopologyDeviceNvm(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", "_KorVexaReadTopologyDeviceNvm");
    if (buffer == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Data is NULL or DataSize is to small\n");
        return KOR_INVALID_PARAMETER;
    }
    // Each chunk is followed by a long pause, so a size of 0 (the whole NVM) or any size
    // beyond a version block would hold the adapter for hours: refused before any command.
    if (size == 0 || size > KOR_VEXA_TOPOLOGY_NVM_READ_MAX) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: DataSize %u is out of range (1..%u)\n", (unsigned)size,
                      (unsigned)KOR_VEXA_TOPOLOGY_NVM_READ_MAX);
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaTakeToolsQ(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // Whole chunks at offsets 0, 8, 16, ..., each followed by the pause, then the bytes that
    // remain in one shorter read without it.
    for (uint32_t offset = 0; offset < size && status == KOR_SUCCESS; offset += KOR_VEXA_TOPOLOGY_NVM_CHUNK) {
        const uint32_t left = size - offset;
        const uint32_t length = left < KOR_VEXA_TOPOLOGY_NVM_CHUNK ? left : KOR_VEXA_TOPOLOGY_NVM_CHUNK;
        status = _KorVexaReadTopologyChunk(adapter, context, offset, buffer + offset, length);
        if (status == KOR_SUCCESS && length == KOR_VEXA_TOPOLOGY_NVM_CHUNK) {
            KorDelayMilliseconds(KOR_VEXA_TOPOLOGY_NVM_CHUNK_PAUSE_MS);
        }
    }
    _KorVexaReleaseToolsQ(handle);
    return status;
}

KOR_STATUS _KorVexaGetPhyFwVersion(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", "_KorVexaGetPhyFwVersion");
    if (buffer == nullptr || size != KOR_VEXA_PHY_FW_VERSION_SIZE) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: data is NULL or the data size is to small\n");
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* caps = static_cast<uint8_t*>(KOR_ALLOCATE(VEXA_PHY_CAPS_SIZE));
    if (caps == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not allocate memory\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(caps, 0, VEXA_PHY_CAPS_SIZE);
    KOR_STATUS status = _KorVexaTakeToolsQ(handle);
    if (status == KOR_SUCCESS) {
        if (context->Hw.port_info == nullptr ||
            vexa_aq_get_phy_caps(context->Hw.port_info, false, VEXA_PHY_REPORT_MEDIA, caps, nullptr) != VEXA_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Cannot get PHY capabilities\n");
            status = KOR_AQ_COMMAND_FAILED;
        } else {
            memcpy(buffer, caps + kVersionOffset, KOR_VEXA_PHY_FW_VERSION_SIZE);
        }
        _KorVexaReleaseToolsQ(handle);
    }
    KOR_FREE(caps);
    return status;
}

KOR_STATUS _KorVexaProgramTopologyDeviceNvm(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", "_KorVexaProgramTopologyDeviceNvm");
    const uint32_t kind = KorGetPhyType(handle);
    uint8_t parameters[4];
    _KorVexaExternalPhyNodeParameters(adapter, parameters);
    KOR_STATUS status = _KorVexaTakeToolsQ(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (!KorIsPhyFwUpdatePossible(handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Interrupting FW PHY update as PHY cannot be programmed\n");
        _KorVexaReleaseToolsQ(handle);
        return KOR_FEATURE_NOT_SUPPORTED_IN_MODE;
    }
    if (vexa_aq_prog_topo_dev_nvm(&context->Hw, parameters) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error in programming topology device.\n");
        _KorVexaReleaseToolsQ(handle);
        return KOR_AQ_COMMAND_FAILED;
    }
    if (context->Hw.tools_q_in_csr == 0) {
        status = _KorVexaWaitForEventCompletion(handle, kProgramOpcode);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: %s %x\n", "_KorVexaProgramTopologyDeviceNvm", (unsigned)status);
            _KorVexaReleaseToolsQ(handle);
            return status;
        }
    }
    uint8_t probe = 0;
    for (uint32_t attempt = 0; attempt < KOR_VEXA_TOPOLOGY_PROBES; ++attempt) {
        if (attempt != 0) {
            KorDelayMilliseconds(KOR_VEXA_TOPOLOGY_PROBE_PAUSE_MS);
        }
        status = _KorVexaReadDataFromTopologyDevice(handle, &probe, 1, 0);
        if (status == KOR_SUCCESS) {
            break;
        }
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "No access to PHY after programming\n");
        _KorVexaReleaseToolsQ(handle);
        return status;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Access to PHY available after programming\n");
    const uint8_t port = context->Hw.port_info != nullptr ? context->Hw.port_info->lport : 0;
    if (vexa_aq_set_phy_debug(&context->Hw, port, kPhyResetValue, adapter->ExternalPhyNodeIndex) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Cannot reset external PHY\n");
        _KorVexaReleaseToolsQ(handle);
        return KOR_AQ_COMMAND_FAILED;
    }
    KorDelayMilliseconds(kResetSettleMs);
    if (kind == kPhyKindNoVerify) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "PHY FW version won't be verified in case of QRMC\n");
        _KorVexaReleaseToolsQ(handle);
        return KOR_SUCCESS;
    }
    uint8_t version[KOR_VEXA_PHY_FW_VERSION_SIZE] = {};
    status = _KorVexaGetPhyFwVersion(handle, version, sizeof(version));
    _KorVexaReleaseToolsQ(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error in reading external PHY FW version\n");
        return status;
    }
    for (uint8_t byte : version) {
        if (byte != 0) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "PHY FW version verification succeed\n");
            return KOR_SUCCESS;
        }
    }
    KorDebugPrint(KOR_VEXA_TRACE_ERROR, "PHY FW version verification failed\n");
    return KOR_CONFIGURATION_FAILED;
}

KOR_STATUS _KorVexaGetPhyFwVersionFromNvmBank(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                              uint8_t partNumber, uint32_t purpose) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", "_KorVexaGetPhyFwVersionFromNvmBank");
    if (buffer == nullptr || size != KOR_VEXA_PHY_FW_VERSION_SIZE) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: data is NULL or the data size is to small\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaTakeToolsQ(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const int discovered = vexa_discover_dev_caps(&context->Hw);
    _KorVexaReleaseToolsQ(handle);
    if (discovered != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Can't get device capabilities\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    const uint8_t part = partNumber != 0 ? partNumber : adapter->ExternalPhyNodePartNumber;
    const vexa_common_caps_record& caps = context->Hw.dev_caps.common_cap;
    const int entry = _KorVexaFindTopologyImage(caps, part, purpose == KOR_VEXA_TOPOLOGY_IMAGE_PROGRAMMING);
    if (entry < 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error: Mismatch in Node Part Number\n");
        return KOR_LINK_TOPOLOGY_UNKNOWN;
    }
    memcpy(buffer, &caps.ext_topo_dev_img_ver_high[entry], 4);
    memcpy(buffer + 4, &caps.ext_topo_dev_img_ver_low[entry], 4);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaGetPhyFwVersioning(KOR_ADAPTER_HANDLE handle, uint8_t partNumber, uint32_t* versioning) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", "_KorVexaGetPhyFwVersioning");
    if (versioning == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorVexaTakeToolsQ(handle);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const int discovered = vexa_discover_dev_caps(&context->Hw);
    _KorVexaReleaseToolsQ(handle);
    if (discovered != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Can't get device capabilities\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    const uint8_t part = partNumber != 0 ? partNumber : adapter->ExternalPhyNodePartNumber;
    const vexa_common_caps_record& caps = context->Hw.dev_caps.common_cap;
    *versioning = KOR_VEXA_PHY_FW_VERSIONING_UNKNOWN;
    for (uint32_t i = 0; i < VEXA_EXT_TOPO_DEV_IMG_COUNT; ++i) {
        if (caps.ext_topo_dev_img_part_num[i] == part) {
            *versioning = caps.ext_topo_dev_img_ver_schema[i] != 0 ? 1 : 0;
            break;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaSlotReadDataFromTopologyDevice(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* size) {
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorVexaReadDataFromTopologyDevice(handle, buffer, *size, 0);
}

KOR_STATUS _KorVexaSlotGetPhyFwVersionFromNvmBank(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                                  uint32_t selector) {
    return _KorVexaGetPhyFwVersionFromNvmBank(handle, buffer, size, (uint8_t)(selector & 0xFF), (selector >> 8) & 1);
}

KOR_STATUS _KorVexaSlotGetPhyFwVersioning(KOR_ADAPTER_HANDLE handle, void* versioning) {
    return _KorVexaGetPhyFwVersioning(handle, 0, static_cast<uint32_t*>(versioning));
}
