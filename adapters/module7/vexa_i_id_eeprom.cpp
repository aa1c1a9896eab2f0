// The identification EEPROM beside the external PHY and the GPIO pins of topology nodes.
#include "vexa_i_id_eeprom.h"

#include <cstring>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"
#include "shared/vexa_alternate.h"
#include "shared/vexa_controlq.h"
#include "shared/vexa_osdep.h"
#include "shared/vexa_phy.h"
#include "vexa_i_internal.h"

namespace {

constexpr uint8_t kImageContextType8 = 0x48;  // context 4, node type 8
constexpr uint8_t kImageContextType7 = 0x47;  // context 4, node type 7
constexpr uint8_t kByteContextType8 = 0x08;
constexpr uint8_t kByteContextType7 = 0x07;
constexpr uint8_t kSelectorFlags = 0x60;
constexpr uint8_t kPinMask = 0x1F;
constexpr uint32_t kNodeHandleMax = 0xFFFF;
constexpr uint32_t kPinIndexMax = 0xFF;
constexpr uint32_t kRcNoSuchResource = 6;
constexpr uint32_t kRcOutOfRange = 18;
constexpr uint32_t kProgressSteps = 10;
constexpr uint32_t kProgressEveryByteBelow = 20;

// What every EEPROM operation takes first: the tools queue, then the PHY interface; and the
// EEPROM's node. On failure nothing is left held.
KOR_STATUS _KorVexaIdEepromBegin(KOR_ADAPTER_HANDLE handle, const KorAdapter* adapter) {
    if (_KorVexaAcquireToolsAq(handle) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error during acquiring Tools Q.\n");
        return KOR_RESOURCE_UNAVAILABLE;
    }
    const KOR_STATUS status = KorAcquirePhyInterface(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to acquire PHY NVM ownership\n");
        _KorVexaReleaseToolsAq(handle);
        return status;
    }
    if (adapter->IdEepromNodeHandle == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "There is no PHY reference handle available.\n");
        KorReleasePhyInterface(handle);
        _KorVexaReleaseToolsAq(handle);
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SUCCESS;
}

void _KorVexaIdEepromEnd(KOR_ADAPTER_HANDLE handle) {
    KorReleasePhyInterface(handle);
    _KorVexaReleaseToolsAq(handle);
}

// The address of the EEPROM's node as its I2C commands carry it.
vexa_i2c_topo_addr _KorVexaIdEepromAddress(const KorAdapter* adapter, uint8_t typeAndContext) {
    vexa_i2c_topo_addr address = {};
    address.node_type_ctx = typeAndContext;
    address.node_handle = adapter->IdEepromNodeHandle;
    return address;
}

// The checks of the image operations: 0xC86A2001 for a bad handle or record, 1 without a
// context or data.
KOR_STATUS _KorVexaIdEepromResolve(KOR_ADAPTER_HANDLE handle, KorAdapter** adapter,
                                   KOR_VEXA_ADAPTER_INTERFACE** context) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid handle\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    *adapter = _KorGetAdapterFromHandle(handle);
    if (*adapter == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid adapter structure\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    *context = _KorVexaGetContext(handle);
    if (*context == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: HW pointer is NULL\n");
        return KOR_INVALID_PARAMETER;
    }
    return KOR_SUCCESS;
}

// Progress of a byte walk: every byte below 20 bytes, else every tenth of the length.
void _KorVexaIdEepromProgress(KOR_PROGRESS_CALLBACK progress, uint32_t index, uint32_t length) {
    if (progress == nullptr) {
        return;
    }
    const uint32_t step = length < kProgressEveryByteBelow ? 1 : length / kProgressSteps;
    if (index % step == 0) {
        progress((uint8_t)((uint64_t)index * 100 / length));
    }
}

// One byte between the EEPROM and `byte` at the offset: one I2C command with the EEPROM's
// parameter byte. A refused command logs `failure` and gives the read's or the write's status.
KOR_STATUS _KorVexaIdEepromTransfer(vexa_hw* hw, const vexa_i2c_topo_addr& address, uint32_t offset, uint8_t* byte,
                                    bool write, const char* failure) {
    const int result =
        write ? vexa_aq_write_i2c(hw, &address, 0, (uint16_t)offset, KOR_VEXA_ID_EEPROM_I2C_PARAMETERS, byte)
              : vexa_aq_read_i2c(hw, &address, 0, (uint16_t)offset, KOR_VEXA_ID_EEPROM_I2C_PARAMETERS, byte);
    if (result != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "%s", failure);
        return write ? KOR_MPHY_WRITE_FAILED : KOR_MPHY_READ_FAILED;
    }
    return KOR_SUCCESS;
}

// The bytes of an image from offset 0 on, one transfer each with the progress before and the
// pause after it: read into `sink`, or written from `source`. The first failed byte ends it.
KOR_STATUS _KorVexaIdEepromWalk(vexa_hw* hw, const vexa_i2c_topo_addr& address, const uint8_t* source, uint8_t* sink,
                                uint32_t length, KOR_PROGRESS_CALLBACK progress) {
    const bool write = source != nullptr;
    for (uint32_t i = 0; i < length; ++i) {
        _KorVexaIdEepromProgress(progress, i, length);
        uint8_t byte = write ? source[i] : 0;
        const KOR_STATUS status =
            _KorVexaIdEepromTransfer(hw, address, i, &byte, write,
                                     write ? "ERROR: i2c aq writing failed.\n" : "ERROR: i2c aq reading failed.\n");
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (!write) {
            sink[i] = byte;
        }
        KorDelayMilliseconds(KOR_VEXA_ID_EEPROM_BYTE_PAUSE_MS);
    }
    return KOR_SUCCESS;
}

// Drives the write-protect pin of the node-type-8 EEPROM low before a write. `cleared` tells
// whether it was high and is now to be restored; a board without the pin writes without it.
KOR_STATUS _KorVexaClearWriteProtection(KOR_ADAPTER_HANDLE handle, const KorAdapter* adapter, uint16_t* node,
                                        uint8_t* pin, bool* cleared) {
    *cleared = false;
    KOR_STATUS status = KorGetGpioNode(handle, adapter->IdEepromNodeHandle, kImageContextType8,
                                       KOR_VEXA_ID_EEPROM_WP_SELECTOR, node, pin);
    if (status == KOR_GPIO_NOT_FOUND) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "EEPROM Write Prtoection pin not found, the tool will write PHY ID.\n");
        return KOR_SUCCESS;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to get GPIO node for EEPROM Write Protection pin\n");
        return status;
    }
    bool high = false;
    status = KorGetGpioPinValue(handle, *node, *pin, &high);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to get EEPROM Write Protection pin value.\n");
        return status;
    }
    if (high) {
        status = KorSetGpioPinValue(handle, *node, *pin, false);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to set EEPROM Write Protection pin value.\n");
            return status;
        }
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "EEPROM Write Protection cleared.\n");
        *cleared = true;
    }
    return KOR_SUCCESS;
}

// A handle the GPIO operations cannot use: 0xC86A2001 when it is not an adapter's, 1 when the
// adapter has no hardware context.
KOR_STATUS _KorVexaGpioResolveFailure(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle) || _KorGetAdapterFromHandle(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid Hw pointer\n");
    return KOR_INVALID_PARAMETER;
}

// The GPIO commands carry a 16-bit node handle and an 8-bit pin: a larger value would be cut
// down to another node's or pin's and drive that one, so it is refused before sending.
bool _KorVexaGpioPinFits(uint32_t node, uint32_t pin) {
    if (node > kNodeHandleMax || pin > kPinIndexMax) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return false;
    }
    return true;
}

// The tools queue around one GPIO command, with the traces of its taking and giving back.
bool _KorVexaGpioTakeToolsQ(KOR_ADAPTER_HANDLE handle) {
    if (_KorVexaAcquireToolsAq(handle) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not acquire Tools Q\n");
        return false;
    }
    return true;
}

void _KorVexaGpioReleaseToolsQ(KOR_ADAPTER_HANDLE handle) {
    _KorVexaReleaseToolsAq(handle);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing Tools Q\n");
}

// One GPIO command on a pin under the tools queue: reads its level into `*value` when that is
// given, else drives it to `level`. Either failure gives the one GPIO-value failure.
KOR_STATUS _KorVexaGpioPinCommand(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context, uint32_t node,
                                  uint32_t pin, bool* value, bool level) {
    if (!_KorVexaGpioPinFits(node, pin)) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorVexaGpioTakeToolsQ(handle)) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    const int result = value != nullptr ? vexa_aq_get_gpio(&context->Hw, (uint16_t)node, (uint8_t)pin, value)
                                        : vexa_aq_set_gpio(&context->Hw, (uint16_t)node, (uint8_t)pin, level);
    KOR_STATUS status = KOR_SUCCESS;
    if (result != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to get GPIO value\n");
        status = KOR_AQ_COMMAND_FAILED;
    }
    _KorVexaGpioReleaseToolsQ(handle);
    return status;
}

}  // namespace

KOR_STATUS _KorVexaReadPhyIdNvmImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t length,
                                     KOR_PROGRESS_CALLBACK progress) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = _KorVexaIdEepromResolve(handle, &adapter, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (buffer == nullptr || length == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Data to read is null or empty\n");
        return KOR_INVALID_PARAMETER;
    }
    status = _KorVexaIdEepromBegin(handle, adapter);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const vexa_i2c_topo_addr address =
        _KorVexaIdEepromAddress(adapter, adapter->PhyIdNvmNodeType8 != 0 ? kImageContextType8 : kImageContextType7);
    status = _KorVexaIdEepromWalk(&context->Hw, address, nullptr, buffer, length, progress);
    _KorVexaIdEepromEnd(handle);
    return status;
}

KOR_STATUS _KorVexaWritePhyIdNvmImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                      KOR_PROGRESS_CALLBACK progress) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = _KorVexaIdEepromResolve(handle, &adapter, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (image == nullptr || length == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Image to write is null or empty\n");
        return KOR_INVALID_PARAMETER;
    }
    if (length > adapter->PhyIdNvmSize) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "EEPROM ID image is too big.\n");
        return KOR_INVALID_PARAMETER;
    }
    status = _KorVexaIdEepromBegin(handle, adapter);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const bool type8 = adapter->PhyIdNvmNodeType8 != 0;
    uint16_t node = 0;
    uint8_t pin = 0;
    bool cleared = false;
    if (type8) {
        status = _KorVexaClearWriteProtection(handle, adapter, &node, &pin, &cleared);
    }
    if (status == KOR_SUCCESS) {
        const vexa_i2c_topo_addr address =
            _KorVexaIdEepromAddress(adapter, type8 ? kImageContextType8 : kImageContextType7);
        status = _KorVexaIdEepromWalk(&context->Hw, address, image, nullptr, length, progress);
    }
    if (cleared) {
        // The pin goes back up whatever the write did; a failed write keeps its own status.
        const KOR_STATUS restored = KorSetGpioPinValue(handle, node, pin, true);
        if (restored == KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "EEPROM Write Protection restored.\n");
        } else {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to restore EEPROM Write Protection pin value.\n");
        }
        if (status == KOR_SUCCESS) {
            status = restored;
        }
    }
    _KorVexaIdEepromEnd(handle);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Exiting %s with status 0x%X.\n", "_KorVexaWritePhyIdNvmImage",
                  (unsigned)status);
    return status;
}

KOR_STATUS _KorVexaReadPhyIdNvm8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = _KorVexaIdEepromResolve(handle, &adapter, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    status = _KorVexaIdEepromBegin(handle, adapter);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const vexa_i2c_topo_addr address =
        _KorVexaIdEepromAddress(adapter, adapter->PhyIdNvmNodeType8 != 0 ? kByteContextType8 : kByteContextType7);
    status = _KorVexaIdEepromTransfer(&context->Hw, address, offset, value, false, "ERROR: i2c aq reading failed.\n");
    _KorVexaIdEepromEnd(handle);
    return status;
}

KOR_STATUS _KorVexaWritePhyIdNvm8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    KOR_STATUS status = _KorVexaIdEepromResolve(handle, &adapter, &context);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorVexaIdEepromBegin(handle, adapter);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const vexa_i2c_topo_addr address =
        _KorVexaIdEepromAddress(adapter, adapter->PhyIdNvmNodeType8 != 0 ? kByteContextType8 : kByteContextType7);
    status = _KorVexaIdEepromTransfer(&context->Hw, address, offset, &value, true, "ERROR: i2c AQ writing failed.\n");
    _KorVexaIdEepromEnd(handle);
    return status;
}

KOR_STATUS _KorVexaGetGpioNode(KOR_ADAPTER_HANDLE handle, uint16_t reference, uint8_t typeAndContext, uint8_t selector,
                               void* nodeOut, void* pinOut) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return _KorVexaGpioResolveFailure(handle);
    }
    if (nodeOut == nullptr || pinOut == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorVexaGpioTakeToolsQ(handle)) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_LINK_TOPO_PIN);
    vexa_desc_put8(&desc, 18, typeAndContext);
    vexa_desc_put16(&desc, 20, reference);
    vexa_desc_put8(&desc, 22, (uint8_t)(selector | kSelectorFlags));
    vexa_aq_desc answer = desc;
    context->Hw.adminq.last_fw_status = 0;
    KOR_STATUS status = KOR_SUCCESS;
    if (vexa_osdep_send_aq_cmd(&context->Hw, &desc, nullptr, 0, &answer) == VEXA_SUCCESS) {
        const uint16_t node = vexa_desc_get16(&answer, 20);
        const uint8_t pin = (uint8_t)(vexa_desc_get8(&answer, 23) & kPinMask);
        memcpy(nodeOut, &node, sizeof(node));
        memcpy(pinOut, &pin, sizeof(pin));
    } else {
        const uint32_t code = context->Hw.adminq.last_fw_status != 0 ? context->Hw.adminq.last_fw_status : desc.retval;
        if (code == kRcNoSuchResource || code == kRcOutOfRange) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: GPIO not found\n");
            status = KOR_GPIO_NOT_FOUND;
        } else {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to get GPIO cotroller node\n");
            status = KOR_AQ_COMMAND_FAILED;
        }
    }
    _KorVexaGpioReleaseToolsQ(handle);
    return status;
}

KOR_STATUS _KorVexaGetGpioPinValue(KOR_ADAPTER_HANDLE handle, uint32_t node, uint32_t pin, bool* value) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return _KorVexaGpioResolveFailure(handle);
    }
    if (value == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid parameter\n");
        return KOR_INVALID_PARAMETER;
    }
    return _KorVexaGpioPinCommand(handle, context, node, pin, value, false);
}

KOR_STATUS _KorVexaSetGpioPinValue(KOR_ADAPTER_HANDLE handle, uint32_t node, uint32_t pin, bool value) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return _KorVexaGpioResolveFailure(handle);
    }
    return _KorVexaGpioPinCommand(handle, context, node, pin, nullptr, value);
}

void _KorVexaInstallIdEepromOperations(KorAdapter* adapter) {
    if (adapter == nullptr) {
        return;
    }
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    ops.ReadPhyIdNvmImage = _KorVexaReadPhyIdNvmImage;
    ops.WritePhyIdNvmImage = _KorVexaWritePhyIdNvmImage;
    ops.ReadPhyIdNvm8 = _KorVexaReadPhyIdNvm8;
    ops.WritePhyIdNvm8 = _KorVexaWritePhyIdNvm8;
    ops.GetGpioNode = _KorVexaGetGpioNode;
    ops.GetGpioPinValue = _KorVexaGetGpioPinValue;
    ops.SetGpioPinValue = _KorVexaSetGpioPinValue;
}
