// The firmware of Tqk and Vqh through the admin command interface: the admin-command and
// event operations, the firmware and API version with bring-up's API check, the capability
// refresh, the over-temperature events, and bring-up's firmware steps.
#include <cstdio>
#include <cstring>

#include "parvox_i_internal.h"
#include "shared/parvox_aci.h"
#include "shared/parvox_aci_caps.h"
#include "shared/parvox_aci_nvm.h"
#include "shared/parvox_aci_services.h"
#include "shared/parvox_osdep.h"
#include "shared/parvox_registers.h"

namespace {

constexpr uint32_t kSupportedApiMajor = 1;
constexpr uint32_t kSupportedApiMinor = 7;
constexpr uint32_t kNewestKnownMinor = 9;
constexpr uint32_t kOldestKnownMinor = 4;
constexpr uint32_t kEventBufferSize = 4096;
constexpr uint16_t kOverTemperatureEvent = 0x0C94;
constexpr uint32_t kThermalSensorOn = 0x1;
constexpr uint32_t kSidebandDestinations = 16;

}  // namespace

KOR_STATUS _KorTqkSendAdminQCommand(KOR_ADAPTER_HANDLE handle, void* desc, uint32_t descSize, void* buffer,
                                    uint32_t bufferSize, uint8_t /*unused*/) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (desc == nullptr || descSize != sizeof(parvox_aci_desc) || bufferSize > PARVOX_ACI_MAX_BUFFER) {
        return KOR_INVALID_PARAMETER;
    }
    ToolsAciHold hold(handle);
    if (hold.Status() != KOR_SUCCESS) {
        return hold.Status();
    }
    if ((_KorParvoxReadOr(_KorGetAdapterFromHandle(handle), KOR_PARVOX_TOOLS_ENABLE, 0) & 0x1) == 0) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    parvox_aci_desc* descriptor = static_cast<parvox_aci_desc*>(desc);
    const int status = parvox_aci_send_cmd(&context->Hw, descriptor, buffer, (uint16_t)bufferSize);
    if (status == PARVOX_SUCCESS) {
        return KOR_SUCCESS;
    }
    if (status == PARVOX_ERR_ACI_TIMEOUT) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Send Admin Command timeout\n");
        return KOR_AQ_TIMEOUT;
    }
    if (status == PARVOX_ERR_ACI_ERROR) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Admin Command failed (ACI retval: 0x%X)\n", descriptor->retval);
        return KOR_AQ_COMMAND_FAILED;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Send Admin Command failed (HW error 0x%X)\n", (uint32_t)status);
    return KOR_AQ_SEND_FAILED;
}

KOR_STATUS _KorTqkGetFirmwareVersion(KOR_ADAPTER_HANDLE handle, void* text) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (text == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    char* out = static_cast<char*>(text);
    ToolsAciHold hold(handle);
    if (hold.Status() != KOR_SUCCESS) {
        return hold.Status();
    }
    if (parvox_aci_get_fw_ver(&context->Hw) != PARVOX_SUCCESS) {
        out[0] = '\0';
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Failed to fetch firmware version\n");
        return KOR_AQ_COMMAND_FAILED;
    }
    const parvox_fw_identity& fw = context->Hw.fw;
    snprintf(out, KOR_PARVOX_FW_VERSION_TEXT_SIZE, "FW:%d.%d API:%d.%d.%d", fw.fw_major, fw.fw_minor, fw.api_major,
             fw.api_minor, fw.api_patch);
    KorDebugPrint(KOR_PARVOX_TRACE_ACI, "%s\n", out);
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxCheckFwApiSupport(KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    char* text = static_cast<char*>(KOR_ALLOCATE(KOR_PARVOX_FW_VERSION_TEXT_SIZE));
    if (text == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Could not allocate memory for the buffer.");
        return KOR_RESOURCE_UNAVAILABLE;
    }
    const KOR_STATUS status = _KorTqkGetFirmwareVersion(handle, text);
    KOR_FREE(text);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Could not get FW version.");
        return status;
    }
    const uint32_t major = context->Hw.fw.api_major;
    const uint32_t minor = context->Hw.fw.api_minor;
    KorDebugPrint(KOR_PARVOX_TRACE_ACI, "Detected ACI API version: %d.%d, SW supported version: %d.%d.\n", major, minor,
                  kSupportedApiMajor, kSupportedApiMinor);
    if (major > kSupportedApiMajor) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                      "The application for the device stopped because the NVM image is newer than the expected.\n"
                      "You must install the most recent version of the network software.\n");
        return KOR_AQ_API_NOT_SUPPORTED;
    }
    if (major == kSupportedApiMajor && minor > kNewestKnownMinor) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                      "The application for the device detected a newer version of the NVM image than expected.\n"
                      "Please install the most recent version of the network software.\n");
    } else if (major == kSupportedApiMajor && minor <= kOldestKnownMinor) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                      "The application for the device detected an older version of the NVM image than expected.\n"
                      "Please update the NVM image.\n");
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkRefreshCapabilities(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    ToolsAciHold hold(handle);
    if (hold.Status() != KOR_SUCCESS) {
        return hold.Status();
    }
    return parvox_discover_caps(&context->Hw) == PARVOX_SUCCESS ? KOR_SUCCESS : KOR_AQ_COMMAND_FAILED;
}

KOR_STATUS _KorTqkReceiveAdminQEvent(KOR_ADAPTER_HANDLE handle, void* desc, uint32_t descSize, void* data,
                                     uint32_t* pending) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (desc == nullptr || descSize != sizeof(parvox_aci_desc)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    if (context->Hw.aci.use_tools != 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: FW events are not supported in Tools ACI\n");
        return KOR_FEATURE_NOT_ENABLED;
    }
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(kEventBufferSize));
    if (buffer == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to allocate event buffer\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    parvox_aci_event event = {};
    event.msg_buf = buffer;
    event.buf_len = kEventBufferSize;
    bool more = false;
    const int status = parvox_aci_get_event(&context->Hw, &event, &more);
    KOR_STATUS result = KOR_SUCCESS;
    if (status == PARVOX_ERR_ACI_NO_EVENTS) {
        result = KOR_NO_RECEIVE_PENDING;
    } else if (status != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to obtain FW event\n");
        result = KOR_AQ_COMMAND_FAILED;
    } else {
        memcpy(desc, &event.desc, sizeof(event.desc));
        // The public form carries no data size: the event's own length, at most the buffer.
        if (data != nullptr) {
            memcpy(data, buffer, event.msg_len);
        }
        if (pending != nullptr) {
            *pending = more ? 1 : 0;
        }
    }
    KOR_FREE(buffer);
    return result;
}

KOR_STATUS _KorTqkCheckOverheating(KOR_ADAPTER_HANDLE handle, bool* overheated) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering: %s\n", "_KorTqkCheckOverheating");
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (overheated == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    parvox_hw* hw = &context->Hw;
    if (hw->reg_map == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid hardware pointer\n");
        return KOR_INVALID_PARAMETER;
    }
    if ((_KorParvoxReadOr(_KorGetAdapterFromHandle(handle), parvox_map(hw, PARVOX_MAP_FWSM), 0) & kThermalSensorOn) ==
        0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Thermal Sensor not enabled\n");
        return KOR_FEATURE_NOT_ENABLED;
    }
    if (hw->aci.use_tools != 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Cannot acquire FW events via Tools ACI\n");
        return KOR_FEATURE_NOT_SUPPORTED_IN_MODE;
    }
    *overheated = false;
    uint8_t* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(kEventBufferSize));
    if (buffer == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to allocate event buffer\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    bool more = true;
    while (more) {
        parvox_aci_event event = {};
        event.msg_buf = buffer;
        event.buf_len = kEventBufferSize;
        more = false;
        if (parvox_aci_get_event(hw, &event, &more) != PARVOX_SUCCESS) {
            break;
        }
        if (event.desc.opcode == kOverTemperatureEvent) {
            *overheated = true;
        }
    }
    KOR_FREE(buffer);
    return KOR_SUCCESS;
}

// ---- Alternate RAM and sideband registers ----------------------------------------------------------------

// The alternate RAM's size, or the failure to tell it.
bool _KorTqkAltRamAddressOk(KOR_ADAPTER_HANDLE handle, uint32_t address, const char* name, bool* sized) {
    uint32_t size = 0;
    *sized = KorGetAltRamSize(handle, &size) == KOR_SUCCESS;
    if (!*sized) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Failed to get AltRam size\n");
        return false;
    }
    if (address >= size) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "%s: address: %x is beyond AltRAM size\n", name, address);
        return false;
    }
    return true;
}

KOR_STATUS _KorTqkReadAltRam32(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t* value) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    bool sized = false;
    if (!_KorTqkAltRamAddressOk(handle, address, "_KorTqkReadAltRam32", &sized)) {
        // Outside the RAM nothing is read: told, rather than a value that was never there.
        return sized ? KOR_INVALID_PARAMETER : KOR_ALTRAM_READ_FAILED;
    }
    if (parvox_aci_read_alt_ram(&context->Hw, address, value, 0, nullptr) != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "_KorTqkReadAltRam32: read failed at address: %x\n", address);
        return KOR_ALTRAM_READ_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkWriteAltRam32(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t value) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    bool sized = false;
    if (!_KorTqkAltRamAddressOk(handle, address, "_KorTqkWriteAltRam32", &sized)) {
        return sized ? KOR_INVALID_PARAMETER : KOR_ALTRAM_WRITE_FAILED;
    }
    // The command carries two address/value pairs; the second repeats the first.
    if (parvox_aci_write_alt_ram(&context->Hw, address, value, address, value) != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "_KorTqkWriteAltRam32: write failed at address: %x\n", address);
        return KOR_ALTRAM_WRITE_FAILED;
    }
    return KOR_SUCCESS;
}

namespace {

KOR_STATUS _KorTqkSideband(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t destination, uint32_t* value,
                           bool write) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid adapter handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (destination >= kSidebandDestinations || value == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    parvox_sideband_request request = {};
    request.dest_dev = (uint8_t)destination;
    request.opcode = write ? PARVOX_SIDEBAND_WRITE : 0;
    request.addr_low = (uint16_t)address;
    request.addr_high = address >> 16;
    request.data = write ? *value : 0;
    if (parvox_aci_sideband_request(&context->Hw, &request) != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error reading from SB QRHB\n");
        return KOR_QRHB_ACCESS_FAILED;
    }
    if (!write) {
        *value = request.data;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorTqkReadSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t destination,
                                     uint32_t* value) {
    return _KorTqkSideband(handle, address, destination, value, false);
}

KOR_STATUS _KorTqkWriteSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t destination,
                                      uint32_t value) {
    return _KorTqkSideband(handle, address, destination, &value, true);
}

KOR_STATUS _KorTqkInitializeFirmware(KorAdapter* adapter, KOR_PARVOX_ADAPTER_INTERFACE* context) {
    if (_KorTqkReadDebugFlashInfo(adapter) != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read NVM information.");
        return KOR_ADAPTER_INITIALIZATION_FAILED;
    }
    const bool recovery = _KorTqkIsInRecoveryMode(adapter);
    const uint32_t flags = adapter->InitFlags;
    parvox_hw* hw = &context->Hw;
    if (flags != 0 && context->Nvm.BlankFlash == 0) {
        if (hw->aci.use_tools == 0) {
            parvox_init_aci_lock(&hw->aci.lock);
        }
        // The firmware steps run under one hold of the tools mailbox.
        ToolsAciHold firmware(adapter);
        const KOR_STATUS api =
            firmware.Status() != KOR_SUCCESS ? firmware.Status() : _KorParvoxCheckFwApiSupport(adapter);
        if (api == KOR_AQ_API_NOT_SUPPORTED) {
            if ((flags & KOR_PARVOX_INIT_IGNORE_API) == 0) {
                KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                              "ERROR: Adapter initialization failed due to FW API version mismatch.\n");
                return KOR_AQ_API_NOT_SUPPORTED;
            }
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR,
                          "WARNING: FW API version mismatch ignored, adapter initialization will continue.\n");
        } else if (api == KOR_RECOVERY_PF_NOT_ZERO) {
            // The tools mailbox refused this function for the recovery mode: the refusal is
            // the answer, as the recovery step below would give it.
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Device is in recovery mode and PF context is not equal to zero.\n");
            return KOR_RECOVERY_PF_NOT_ZERO;
        } else if (api != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Cannot check FW API version: %d\n", api);
            return KOR_ADAPTER_INITIALIZATION_FAILED;
        }
        parvox_fwlog_set_support_ena(hw);
        // The flash layout (banks, NVM copy, netlist) that the NVM reads rely on.
        ToolsAciHold hold(adapter);
        if (hold.Status() == KOR_SUCCESS && parvox_init_nvm(hw) != PARVOX_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to read the flash layout\n");
        }
        if (!(adapter->MacType == KOR_MAC_TYPE_PARVOX_TQK && recovery) &&
            _KorTqkRefreshCapabilities(adapter) != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to discover device/function capabilities\n");
            return KOR_ADAPTER_INITIALIZATION_FAILED;
        }
    }
    if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQK && recovery) {
        if (hw->pf_id != 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Device is in recovery mode and PF context is not equal to zero.\n");
            return KOR_RECOVERY_PF_NOT_ZERO;
        }
        if ((flags & KOR_INIT_FLAG_TX_RX) != 0) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Device is in recovery mode.\n");
            return KOR_ADAPTER_IN_RECOVERY;
        }
    }
    context->FlashAccessBit = (uint8_t)((_KorParvoxReadOr(adapter, KOR_PARVOX_REG_FLASH_ACCESS_BIT, 0) >> 1) & 0x1);
    context->FlashInBarAllowed = 1;
    if ((flags & KOR_INIT_FLAG_FORCE_BASE_DRIVER) != 0 || ((flags & KOR_PARVOX_INIT_BASE_DRIVER_SERVED) != 0 &&
                                                           adapter->OpenedDriverless != 0 && KorIsDriverlessMode())) {
        context->FlashInBarAllowed = 0;
    }
    return KOR_SUCCESS;
}
