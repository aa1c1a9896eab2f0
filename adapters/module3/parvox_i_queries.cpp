// The small operations of the 10-gigabit module: constants and fields of the module context,
// forwarders to the shared code's PHY, I2C and MAC operations, and the receive-address and
// mailbox operations. The slot installer names which generations get which.
#include "parvox_i_queries.h"

#include <cstring>

#include "kor_os_pci.h"
#include "kor_generic_services.h"
#include "kor_pci.h"
#include "parvox_i_internal.h"
#include "shared/parvox_api.h"
#include "shared/parvox_mbx.h"
#include "shared/parvox_registers.h"

namespace {

constexpr uint32_t kMaxPhyAddress = 31;
constexpr uint32_t kMmdDevice1 = 1;
constexpr uint32_t kMaxFrameTqa = 8128;
constexpr uint32_t kMaxFrameOther = 0x3E00;
constexpr uint32_t kIpSecSaEntries = 1024;
constexpr uint32_t kIpSecSaWords = 5;
constexpr uint32_t kMailboxTries = 1000;
constexpr uint32_t kMailboxDelayMs = 5;
constexpr uint32_t kMailboxPending = 0x0710;
constexpr uint32_t kTotalVfsOffset = 0x16C;  // configuration dword 91: TotalVFs in the upper half
constexpr uint32_t kPoolBitsShift = 18;
constexpr uint32_t kPoolBitsMask = 0xF;
constexpr uint32_t kSfpNotPresent = 0xFFFE;

// The context and its hardware record for a valid handle (null otherwise).
parvox_hw* _KorParvoxHw(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    return context != nullptr ? &context->Hw : nullptr;
}

KOR_STATUS _KorParvoxForward(int result) { return result == PARVOX_SUCCESS ? KOR_SUCCESS : KOR_HARDWARE_FAILURE; }

}  // namespace

bool _KorParvoxGetModuleStateFlag(KOR_ADAPTER_HANDLE handle, uint32_t /*unused*/) {
    parvox_hw* hw = _KorParvoxHw(handle);
    return hw != nullptr && hw->mac.special_device != 0;
}

KOR_STATUS _KorParvoxGetRegisterSetAddress(KOR_ADAPTER_HANDLE handle, uint64_t* physical) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (physical != nullptr) {
        *physical = context->RegisterPhysical;
    }
    return _KorGetAdapterFromHandle(handle)->RegisterBase != 0 ? KOR_SUCCESS : KOR_FEATURE_NOT_ENABLED;
}

uint32_t _KorParvoxGetMsixTableSize(KOR_ADAPTER_HANDLE /*handle*/) { return KOR_PARVOX_MSIX_WINDOW_SIZE; }

uint32_t _KorParvoxGetPhyAddress(KOR_ADAPTER_HANDLE handle) {
    parvox_hw* hw = _KorParvoxHw(handle);
    return hw != nullptr ? hw->phy.addr : 0xFFFFFFFF;
}

KOR_STATUS _KorParvoxGetPhyId(KOR_ADAPTER_HANDLE handle, uint32_t* id) {
    parvox_hw* hw = _KorParvoxHw(handle);
    if (hw == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (id == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (hw->phy.id == 0) {
        (void)parvox_identify_phy(hw);
    }
    *id = hw->phy.id;
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxGetPhyFirmwareVersion(KOR_ADAPTER_HANDLE handle, void* version) {
    parvox_hw* hw = _KorParvoxHw(handle);
    if (hw == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (version == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (hw->phy.type != PARVOX_PHY_TNX && hw->phy.type != PARVOX_PHY_COPPER_TQD_TQE) {
        return KOR_FEATURE_NOT_ENABLED;
    }
    return _KorParvoxForward(parvox_get_phy_firmware_version(hw, static_cast<uint16_t*>(version)));
}

// Resets the PHY through the shared code, also when the PHY reports over-temperature (the reset
// is how such a PHY comes back), with the module's bring-up output quiet for the while.
KOR_STATUS _KorParvoxResetPhy(KOR_ADAPTER_HANDLE handle) {
    parvox_hw* hw = _KorParvoxHw(handle);
    if (hw == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_INIT, "Calling into shared code to reset the PHY\n");
    uint32_t index = 0;
    const bool pushed = KorPushDebugPrintMask(KOR_PARVOX_TRACE_INIT, 0, &index, false) == KOR_SUCCESS;
    hw->phy.reset_after_overtemp = 1;
    const int result = parvox_reset_phy(hw);
    hw->phy.reset_after_overtemp = 0;
    if (pushed) {
        // Popped under the quiet mask pushed (0), which the pushed entry holds: under the class
        // that allowed the push nothing would pop and the debug print would stay quiet.
        KorRestoreDebugPrintMask(0, index);
    }
    if (result == PARVOX_SUCCESS) {
        return KOR_SUCCESS;
    }
    return result == PARVOX_NOT_IMPLEMENTED ? KOR_NOT_IMPLEMENTED : KOR_ADAPTER_RESET_FAILED;
}

// ---- PHY and I2C forwarding --------------------------------------------------------------------------

KOR_STATUS _KorParvoxReadPhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t* value) {
    parvox_hw* hw = _KorParvoxHw(handle);
    if (hw == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorParvoxForward(parvox_read_phy_reg(hw, reg, kMmdDevice1, value));
}

KOR_STATUS _KorParvoxReadPhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t device, uint32_t reg, uint16_t* value) {
    parvox_hw* hw = _KorParvoxHw(handle);
    if (hw == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorParvoxForward(parvox_read_phy_reg(hw, reg, device, value));
}

KOR_STATUS _KorParvoxWritePhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t value) {
    parvox_hw* hw = _KorParvoxHw(handle);
    return hw == nullptr ? KOR_INVALID_ADAPTER_HANDLE
                         : _KorParvoxForward(parvox_write_phy_reg(hw, reg, kMmdDevice1, value));
}

KOR_STATUS _KorParvoxWritePhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t device, uint32_t reg, uint16_t value) {
    parvox_hw* hw = _KorParvoxHw(handle);
    return hw == nullptr ? KOR_INVALID_ADAPTER_HANDLE : _KorParvoxForward(parvox_write_phy_reg(hw, reg, device, value));
}

KOR_STATUS _KorParvoxReadI2CEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    parvox_hw* hw = _KorParvoxHw(handle);
    if (hw == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorParvoxForward(parvox_read_i2c_eeprom(hw, (uint8_t)offset, value));
}

KOR_STATUS _KorParvoxWriteI2CEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value) {
    parvox_hw* hw = _KorParvoxHw(handle);
    return hw == nullptr ? KOR_INVALID_ADAPTER_HANDLE
                         : _KorParvoxForward(parvox_write_i2c_eeprom(hw, (uint8_t)offset, value));
}

KOR_STATUS _KorParvoxReadI2CByte(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t address, uint8_t* value) {
    parvox_hw* hw = _KorParvoxHw(handle);
    if (hw == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorParvoxForward(parvox_read_i2c_byte(hw, offset, address, value));
}

KOR_STATUS _KorParvoxWriteI2CByte(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t address, uint8_t value) {
    parvox_hw* hw = _KorParvoxHw(handle);
    return hw == nullptr ? KOR_INVALID_ADAPTER_HANDLE
                         : _KorParvoxForward(parvox_write_i2c_byte(hw, offset, address, value));
}

KOR_STATUS _KorParvoxReadI2CCombined(KOR_ADAPTER_HANDLE handle, uint32_t address, uint16_t* value, uint32_t reg) {
    parvox_hw* hw = _KorParvoxHw(handle);
    if (hw == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorParvoxForward(parvox_read_link(hw, (uint8_t)address, (uint16_t)reg, value));
}

KOR_STATUS _KorParvoxWriteI2CCombined(KOR_ADAPTER_HANDLE handle, uint32_t address, uint16_t value, uint32_t reg) {
    parvox_hw* hw = _KorParvoxHw(handle);
    return hw == nullptr ? KOR_INVALID_ADAPTER_HANDLE
                         : _KorParvoxForward(parvox_write_link(hw, (uint8_t)address, (uint16_t)reg, value));
}

// ---- MAC address, part number, SFP, filters -------------------------------------------------------------

KOR_STATUS _KorParvoxReadAdapterMacAddress(KOR_ADAPTER_HANDLE handle, uint8_t* address) {
    parvox_hw* hw = _KorParvoxHw(handle);
    if (hw == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return (KOR_STATUS)parvox_get_mac_addr(hw, address);
}

KOR_STATUS _KorParvoxReadPartNumber(KOR_ADAPTER_HANDLE handle, uint32_t* number) {
    parvox_hw* hw = _KorParvoxHw(handle);
    if (hw == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (number == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return parvox_read_pba_num(hw, number) == PARVOX_SUCCESS ? KOR_SUCCESS : KOR_EEPROM_READ_FAILED;
}

uint32_t _KorParvoxSfpKind(uint32_t sfpType) {
    switch (sfpType) {
    case 0:
    case 3:
    case 4:
    case 7:
    case 8:
    case 9:
    case 10: return 0;
    case 1:
    case 2:
    case 5:
    case 6: return 1;
    case kSfpNotPresent: return 2;
    default: return sfpType >= 11 && sfpType <= 16 ? 1 : 3;
    }
}

uint32_t _KorParvoxGetSfpType(KOR_ADAPTER_HANDLE handle) {
    parvox_hw* hw = _KorParvoxHw(handle);
    return hw != nullptr ? _KorParvoxSfpKind(hw->phy.sfp_type) : 2;
}

uint32_t _KorParvoxGetMaxFilterCount(KOR_ADAPTER_HANDLE handle, uint32_t kind) {
    if (!KorIsAdapterHandleValid(handle) || KorGetMacType(handle) == KOR_MAC_TYPE_PARVOX_TQA) {
        return 0;
    }
    switch (kind) {
    case 0: return 8;
    case 1: return 128;
    case 2: return 8191;
    default: return 0;
    }
}

KOR_STATUS _KorParvoxSetReceiveAddress(KOR_ADAPTER_HANDLE handle, const uint8_t* address, uint32_t index) {
    parvox_hw* hw = _KorParvoxHw(handle);
    if (hw == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (parvox_set_rar(hw, index, address, 0, PARVOX_RAR_HIGH_VALID) != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to set RAR entry\n");
        return KOR_HARDWARE_FAILURE;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxSetMacAddress(KOR_ADAPTER_HANDLE handle, uint32_t index, const uint8_t* address) {
    parvox_hw* hw = _KorParvoxHw(handle);
    if (hw == nullptr || address == nullptr || index >= parvox_get_num_rx_addrs(hw)) {
        return KOR_INVALID_PARAMETER;
    }
    (void)parvox_set_rar(hw, index, address, 0, PARVOX_RAR_HIGH_VALID);
    return KOR_SUCCESS;
}

uint32_t _KorParvoxGetReceiveAddressCount(KOR_ADAPTER_HANDLE handle) {
    parvox_hw* hw = _KorParvoxHw(handle);
    return hw != nullptr ? parvox_get_num_rx_addrs(hw) : 0;
}

KOR_STATUS _KorParvoxGetReceiveAddressEntry(KOR_ADAPTER_HANDLE handle, uint32_t index, void* entry) {
    parvox_hw* hw = _KorParvoxHw(handle);
    if (hw == nullptr || entry == nullptr || index >= parvox_get_num_rx_addrs(hw)) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    const uint32_t low =
        index < PARVOX_RAR_LOW_ENTRIES ? PARVOX_RAR_LOW_FIRST + 8 * index : PARVOX_RAR_LOW_REST + 8 * index;
    const uint32_t addressLow = _KorParvoxReadOr(adapter, low, 0);
    const uint32_t addressHigh = _KorParvoxReadOr(adapter, low + 4, 0);
    KOR_PARVOX_RECEIVE_ADDRESS* out = static_cast<KOR_PARVOX_RECEIVE_ADDRESS*>(entry);
    memset(out, 0, sizeof(*out));
    for (uint32_t i = 0; i < 4; i++) {
        out->Address[i] = (uint8_t)(addressLow >> (8 * i));
    }
    out->Address[4] = (uint8_t)addressHigh;
    out->Address[5] = (uint8_t)(addressHigh >> 8);
    out->Valid = (addressHigh & PARVOX_RAR_HIGH_VALID) != 0;
    if (adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA) {
        out->Pool = (addressHigh >> kPoolBitsShift) & kPoolBitsMask;
    } else {
        out->Pool = (uint64_t)_KorParvoxReadOr(adapter, PARVOX_RAR_POOL_LOW + 8 * index, 0) |
                    ((uint64_t)_KorParvoxReadOr(adapter, PARVOX_RAR_POOL_HIGH + 8 * index, 0) << 32);
    }
    // The operation answers 1 with the entry filled.
    return KOR_INVALID_PARAMETER;
}

KOR_STATUS _KorParvoxSetPhyAddress(KOR_ADAPTER_HANDLE handle, uint32_t address) {
    parvox_hw* hw = _KorParvoxHw(handle);
    if (hw == nullptr || address > kMaxPhyAddress) {
        return KOR_INVALID_PARAMETER;
    }
    hw->phy.addr = address;
    return KOR_SUCCESS;
}

// ---- Sizes and counts -----------------------------------------------------------------------------------

uint32_t _KorParvoxGetFifoSize(KOR_ADAPTER_HANDLE handle, uint32_t /*unused*/) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    return context != nullptr ? context->FifoSize[0] + context->FifoSize[1] : 0;
}

uint32_t _KorParvoxGetTotalPacketBufferSize(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    return context != nullptr ? context->TxPacketBufferSize + context->RxPacketBufferSize : 0;
}

KOR_STATUS _KorParvoxGetMaxFrameSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    uint32_t frame = adapter->MacType == KOR_MAC_TYPE_PARVOX_TQA ? kMaxFrameTqa : kMaxFrameOther;
    const uint32_t largest = KorGetMaximumDmaAllocationSize();
    if (frame > largest) {
        frame = largest;
    }
    adapter->MaxFrameSize = frame;
    *size = frame;
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxGetMsixTableLocation(KOR_ADAPTER_HANDLE /*handle*/, uint32_t* location) {
    if (location != nullptr) {
        *location = 0xFFFF;
    }
    return KOR_SUCCESS;
}

uint32_t _KorParvoxGetIpSecSaTableSize(KOR_ADAPTER_HANDLE handle) {
    return KorIsAdapterHandleValid(handle) && KorGetMacType(handle) != KOR_MAC_TYPE_PARVOX_TQA ? kIpSecSaEntries : 0;
}

uint32_t _KorParvoxGetIpSecUsedSaCount(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return 0;
    }
    const uint32_t* table = static_cast<const uint32_t*>(_KorGetAdapterFromHandle(handle)->IpSecSaTable.Table);
    if (table == nullptr) {
        return 0;
    }
    const uint32_t entries = _KorParvoxGetIpSecSaTableSize(handle);
    for (uint32_t i = 0; i < entries; i++) {
        bool empty = true;
        for (uint32_t w = 0; w < kIpSecSaWords; w++) {
            empty = empty && table[i * kIpSecSaWords + w] == 0;
        }
        if (empty) {
            return i + 1;
        }
    }
    return entries;
}

uint32_t _KorParvoxGetModuleId(KOR_ADAPTER_HANDLE /*handle*/) { return KOR_PARVOX_MODULE_ID; }

uint32_t _KorParvoxGetNumOfSupportedVfs(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return 0;
    }
    return KorReadPciConfigWordOfAdapter(handle, kTotalVfsOffset + 2);
}

uint16_t _KorParvoxGetIoPortBase(KOR_ADAPTER_HANDLE handle) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    return context != nullptr ? context->IoPortBase : 0;
}

KOR_STATUS _KorParvoxGetPortIndex(KOR_ADAPTER_HANDLE handle, uint32_t port, uint32_t* index) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Handle is not valid\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (index == nullptr) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "PortIndex is null\n");
        return KOR_INVALID_PARAMETER;
    }
    *index = port;
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxSetCsrAccessMethod(KOR_ADAPTER_HANDLE handle, uint32_t method) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_NOT_IMPLEMENTED;
    }
    KOR_ADAPTER_OPERATIONS& ops = _KorGetAdapterFromHandle(handle)->Operations;
    if (method == 1) {
        ops.ReadMacRegister32 = _KorParvoxReadRegister32ByPort;
        ops.WriteMacRegister32 = _KorParvoxWriteRegister32ByPort;
    } else {
        ops.ReadMacRegister32 = _KorParvoxReadRegister32;
        ops.WriteMacRegister32 = _KorParvoxWriteRegister32;
    }
    return KOR_SUCCESS;
}

// ---- Mailbox ----------------------------------------------------------------------------------------

KOR_STATUS _KorParvoxSendMailboxMessage(KOR_ADAPTER_HANDLE handle, uint32_t mailbox, const uint32_t* words,
                                        uint32_t length) {
    parvox_hw* hw = _KorParvoxHw(handle);
    if (hw == nullptr || words == nullptr || mailbox >= PARVOX_MBX_IDS) {
        return KOR_INVALID_PARAMETER;
    }
    // Through the generic layer, which refuses more words than the buffer holds (they would
    // land in the next virtual function's buffer).
    if (length > UINT16_MAX ||
        parvox_write_mbx(hw, const_cast<uint32_t*>(words), (uint16_t)length, (uint16_t)mailbox) != PARVOX_SUCCESS) {
        return KOR_TIMEOUT_ERROR;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorParvoxReceiveMailboxMessage(KOR_ADAPTER_HANDLE handle, uint32_t mailbox, uint32_t* words,
                                           uint32_t* length) {
    parvox_hw* hw = _KorParvoxHw(handle);
    if (hw == nullptr || words == nullptr || length == nullptr || mailbox >= PARVOX_MBX_IDS) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    for (uint32_t attempt = 0; attempt < kMailboxTries; attempt++) {
        if ((_KorParvoxReadOr(adapter, kMailboxPending, 0) & (1u << (mailbox % 32))) != 0) {
            const uint16_t size = (uint16_t)(*length > UINT16_MAX ? UINT16_MAX : *length);
            if (parvox_read_mbx(hw, words, size, (uint16_t)mailbox) == PARVOX_SUCCESS) {
                return KOR_SUCCESS;
            }
            return KOR_TIMEOUT_ERROR;
        }
        KorDelayMilliseconds(kMailboxDelayMs);
    }
    return KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorParvoxReadThermalData(KOR_ADAPTER_HANDLE handle, void* data) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering _KorParvoxReadThermalData");
    parvox_hw* hw = _KorParvoxHw(handle);
    if (hw == nullptr || data == nullptr || parvox_get_thermal_sensor_data(hw) != PARVOX_SUCCESS) {
        return KOR_NOT_IMPLEMENTED;
    }
    static_assert(sizeof(hw->mac.thermal_sensors) == 12, "the thermal data is 12 bytes");
    memcpy(data, hw->mac.thermal_sensors, sizeof(hw->mac.thermal_sensors));
    return KOR_SUCCESS;
}
