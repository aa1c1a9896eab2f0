// The basic callbacks every gigabit adapter carries: stopping the units and masking the
// interrupts, the offload-capability word, the maximum frame size, the MAC address, the PHY
// reset, the part number, and the small identity, capacity and setting answers.
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os_pci.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_mbx.h"
#include "shared/gemlo_phy.h"
#include "shared/gemlo_registers.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

constexpr uint32_t kStopWaitMs = 500;
constexpr uint32_t kReloadWaitMs = 100;
constexpr uint32_t kReloadNvm = 0x2000;
constexpr uint32_t kInterruptsAll = 0xFFFFFFFF;
constexpr uint32_t kInterruptsGqcOff = 0xFFFFFFF7;
constexpr uint32_t kExtendedMaskGql = 0x1F;
constexpr uint32_t kExtendedMaskGqm = 0x3FF;
constexpr uint32_t kExtendedMaskLater = 0x01FFFFFF;
constexpr uint32_t kHubPbsMask = 0x1FFF;
constexpr uint32_t kMailboxPolls = 1000;
constexpr uint32_t kMailboxPollMs = 1;
constexpr uint32_t kMailboxIdMask = 31;
constexpr uint32_t kPbaNotEnoughSize = 11;
constexpr uint32_t kFlashAccessNone = 2;
constexpr uint32_t kIpSecSaEntries = 256;

// The offload-capability word by MAC type (types below 20 have none).
uint32_t _KorTremixOffloadWord(KOR_MAC_TYPE mac) {
    if (mac == 64) {
        return 0x0809E055;
    }
    if (mac == 52) {
        return 0x00016055;
    }
    if (mac == 53 || mac == 54) {
        return 0x00006055;
    }
    if (mac == 31) {
        return 0x00012055;
    }
    if (_KorTremixIsIn(mac, 66, 72)) {
        uint32_t word = 0x0D612055;
        if (mac == 66 || mac == 67 || mac == 69) {
            word |= 0x00040000;
        }
        return word;
    }
    return mac == 61 ? 0x00000055 : 0x00002055;
}

KOR_STATUS _KorTremixSlotGetRegisterSetAddress(KOR_ADAPTER_HANDLE h, uint64_t* physical) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        if (physical != nullptr) {
            *physical = 0;
        }
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (physical != nullptr) {
        *physical = context->RegisterPhysical;
    }
    return adapter->RegisterBase != 0 ? KOR_SUCCESS : KOR_FEATURE_NOT_ENABLED;
}

uint32_t _KorTremixGetModuleId(KOR_ADAPTER_HANDLE /*h*/) { return KOR_TREMIX_MODULE_ID; }

bool _KorTremixGetModuleStateFlag(KOR_ADAPTER_HANDLE h, uint32_t /*unused*/) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(h);
    return context != nullptr && context->Hw.mac.emulation_platform != 0;
}

uint32_t _KorTremixGetVirtualDeviceCount(KOR_ADAPTER_HANDLE h) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(h);
    return context != nullptr ? context->Hw.mac.rar_count : 0;
}

uint32_t _KorTremixGetMsixTableSize(KOR_ADAPTER_HANDLE h) {
    return _KorTremixHasMsix(KorGetMacType(h)) ? KOR_TREMIX_MSIX_WINDOW_SIZE : 0;
}

KOR_STATUS _KorTremixGetMsixTableLocation(KOR_ADAPTER_HANDLE h, uint32_t* location) {
    if (location == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_MAC_TYPE mac = KorGetMacType(h);
    uint32_t value = 0;
    if (mac == 63) {
        value = 0xC0000F0F;
    } else if (mac == 31 || mac > 69) {
        value = 0x1F;
    } else if (_KorTremixIsIn(mac, 64, 69)) {
        value = 0x01FFFFFF;
    }
    *location = value;
    return KOR_SUCCESS;
}

uint32_t _KorTremixGetIpSecSaTableSize(KOR_ADAPTER_HANDLE h) { return KorGetMacType(h) > 63 ? kIpSecSaEntries : 0; }

uint32_t _KorTremixGetMaxFilterCount(KOR_ADAPTER_HANDLE h, uint32_t kind) {
    if (kind == 0 || (kind == 1 && KorGetMacType(h) > 65)) {
        return 8;
    }
    return 0;
}

KOR_STATUS _KorTremixGetRssHwSpecs(KOR_ADAPTER_HANDLE h, uint32_t* queues, uint32_t* tableSize) {
    if (queues == nullptr || tableSize == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *queues = 0;
    // The record has no RSS override flag, so the count always comes from the MAC type (an
    // override would answer here with the queue count cleared and nothing more).
    KorAdapter* adapter = _KorGetAdapterFromHandle(h);
    const KOR_MAC_TYPE mac = adapter->MacType;
    *queues = mac == 71 ? 2 : (mac == 70 || mac == 72) ? 4 : 8;
    *tableSize = 128;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixSetPhyAddress(KOR_ADAPTER_HANDLE h, uint32_t address) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(h);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (address > 31) {
        return KOR_INVALID_PARAMETER;
    }
    context->Hw.phy.addr = address;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixGetFlowControlPauseTime(KOR_ADAPTER_HANDLE h, uint16_t* out) {
    if (!KorIsAdapterHandleValid(h)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (out == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t value = 0;
    const KOR_STATUS status = _KorTremixRead(_KorGetAdapterFromHandle(h), GEMLO_FCTTV, &value);
    *out = (uint16_t)value;
    return status;
}

KOR_STATUS _KorTremixSetFlowControlPauseTime(KOR_ADAPTER_HANDLE h, uint16_t value) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(h);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    context->Hw.fc.pause_time = value;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixGetLinkSettings(KOR_ADAPTER_HANDLE h, KOR_LINK_SETTINGS* out) {
    if (!KorIsAdapterHandleValid(h)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (out == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    memcpy(out, &_KorGetAdapterFromHandle(h)->LinkSettings, sizeof(KOR_LINK_SETTINGS));
    return KOR_SUCCESS;
}

bool _KorTremixHasLinkChanged(KOR_ADAPTER_HANDLE h) {
    if (!KorIsAdapterHandleValid(h)) {
        return false;
    }
    return (_KorTremixReadOr(_KorGetAdapterFromHandle(h), KOR_TREMIX_REG_ICR, 0) & 0x4) != 0;
}

KOR_STATUS _KorTremixGetPortIndex(KOR_ADAPTER_HANDLE h, uint32_t port, uint32_t* index) {
    if (!KorIsAdapterHandleValid(h)) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Handle is not valid\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (index == nullptr) {
        KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "PortIndex is null\n");
        return KOR_INVALID_PARAMETER;
    }
    *index = port;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixSetWakeUpFilterControl(KOR_ADAPTER_HANDLE h, uint32_t value) {
    return _KorTremixWrite(_KorGetAdapterFromHandle(h), KOR_TREMIX_REG_WUFC, value);
}

KOR_STATUS _KorTremixClearWakeUpStatus(KOR_ADAPTER_HANDLE h) {
    return _KorTremixWrite(_KorGetAdapterFromHandle(h), KOR_TREMIX_REG_WUS, 0xFFFFFFFF);
}

KOR_STATUS _KorTremixGetWakeUpStatus(KOR_ADAPTER_HANDLE h, uint32_t* out) {
    if (out == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorTremixRead(_KorGetAdapterFromHandle(h), KOR_TREMIX_REG_WUS, out);
}

uint32_t _KorTremixGetRssRedirectionEntry(KOR_ADAPTER_HANDLE h, uint32_t index) {
    const uint32_t reg = KOR_TREMIX_REG_RETA + 4 * ((index >> 2) & 0x1F);
    const uint32_t value = _KorTremixReadOr(_KorGetAdapterFromHandle(h), reg, 0);
    return (value >> (8 * (index & 3))) & 0xF;
}

uint32_t _KorTremixGetIpSecUsedSaCount(KOR_ADAPTER_HANDLE h) {
    const uint32_t value = _KorTremixReadOr(_KorGetAdapterFromHandle(h), KOR_TREMIX_REG_IPSEC_STATUS, 0);
    return (value >> 8) & 0x1FF;
}

KOR_STATUS _KorTremixReadI2CEeprom8(KOR_ADAPTER_HANDLE h, uint32_t offset, uint8_t* out) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(h);
    if (context == nullptr || out == nullptr) {
        return KOR_TREMIX_SFP_EEPROM_FAILED;
    }
    return gemlo_read_sfp_data_byte(&context->Hw, (uint8_t)offset, out) == GEMLO_STATUS_SUCCESS
               ? KOR_SUCCESS
               : KOR_TREMIX_SFP_EEPROM_FAILED;
}

KOR_STATUS _KorTremixWriteI2CEeprom8(KOR_ADAPTER_HANDLE h, uint32_t offset, uint8_t value) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(h);
    if (context == nullptr) {
        return KOR_TREMIX_SFP_EEPROM_FAILED;
    }
    return gemlo_write_sfp_data_byte(&context->Hw, (uint8_t)offset, value) == GEMLO_STATUS_SUCCESS
               ? KOR_SUCCESS
               : KOR_TREMIX_SFP_EEPROM_FAILED;
}

KOR_STATUS _KorTremixSendMailboxMessage(KOR_ADAPTER_HANDLE h, uint32_t mailbox, const uint32_t* message,
                                        uint32_t length) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(h);
    if (context == nullptr || message == nullptr || length > GEMLO_MBX_WORDS) {
        return KOR_TIMEOUT_ERROR;
    }
    uint32_t words[GEMLO_MBX_WORDS] = {};
    memcpy(words, message, length * sizeof(uint32_t));
    return gemlo_write_mbx(&context->Hw, words, (uint16_t)length, (uint16_t)mailbox) == GEMLO_STATUS_SUCCESS
               ? KOR_SUCCESS
               : KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorTremixReceiveMailboxMessage(KOR_ADAPTER_HANDLE h, uint32_t mailbox, uint32_t* message,
                                           uint32_t* length) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context) || message == nullptr || length == nullptr ||
        *length > GEMLO_MBX_WORDS) {
        return KOR_TIMEOUT_ERROR;
    }
    const uint32_t bit = 1u << (mailbox & kMailboxIdMask);
    for (uint32_t poll = 0; poll < kMailboxPolls; poll++) {
        if ((_KorTremixReadOr(adapter, KOR_TREMIX_REG_MBVFICR, 0) & bit) != 0) {
            return gemlo_read_mbx(&context->Hw, message, (uint16_t)*length, (uint16_t)mailbox) == GEMLO_STATUS_SUCCESS
                       ? KOR_SUCCESS
                       : KOR_TIMEOUT_ERROR;
        }
        KorDelayMilliseconds(kMailboxPollMs);
    }
    return KOR_TIMEOUT_ERROR;
}

KOR_STATUS _KorTremixSetMacAddress(KOR_ADAPTER_HANDLE h, uint32_t index, const uint8_t* address) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context) || address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t last = (adapter->MacType == 64 || adapter->MacType > 65) ? 23 : 7;
    if (index > last) {
        return KOR_INVALID_PARAMETER;
    }
    gemlo_rar_set(&context->Hw, address, index);
    return KOR_SUCCESS;
}

}  // namespace

uint32_t _KorTremixMaxFrameFromPba(KOR_MAC_TYPE mac, uint32_t limit, uint32_t pba, bool hubTxOnly, uint32_t phyType) {
    uint32_t word = limit;
    if (mac <= 63) {
        const uint32_t rx = ((pba & 0xFFFF) * 1024) & 0xFFFF;
        const uint32_t tx = (((pba >> 16) & 0xFFFF) * 1024) & 0xFFFF;
        const uint32_t usable = hubTxOnly ? tx : (rx < tx ? rx : tx);
        // A usable buffer of the headroom or less (a register reading 0, or 64 KB cut to 16
        // bits) leaves nothing to cut from: the word keeps the limit instead of wrapping.
        if (word > usable && usable > KOR_TREMIX_FRAME_HEADROOM) {
            word = usable - KOR_TREMIX_FRAME_HEADROOM;
        }
    }
    if (mac >= 50 && word > KOR_TREMIX_JUMBO_LIMIT) {
        word = KOR_TREMIX_JUMBO_LIMIT;
    }
    if (_KorTremixIsHub(mac) && phyType == GEMLO_PHY_YQF && word > KOR_TREMIX_YQF_FRAME_LIMIT) {
        word = KOR_TREMIX_YQF_FRAME_LIMIT;
    }
    return word;
}

KOR_STATUS _KorTremixStopAdapter(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Stopping the transmit unit, receive unit, and masking off interrupts\n");
    (void)KorSetTransmitUnit(handle, 0);
    (void)KorSetReceiveUnit(handle, 0);
    (void)_KorTremixConfigureInterrupts(handle, 0);
    context->Stopped = 1;
    KorDelayMilliseconds(kStopWaitMs);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixConfigureInterrupts(KOR_ADAPTER_HANDLE handle, uint32_t on) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (on != 0) {
        return _KorTremixWrite(adapter, KOR_TREMIX_REG_IMS, kInterruptsAll);
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    if (mac == KOR_MAC_TYPE_GEMLO_GQC) {
        return _KorTremixWrite(adapter, KOR_TREMIX_REG_IMC, kInterruptsGqcOff);
    }
    _KorTremixWrite(adapter, KOR_TREMIX_REG_IMC, kInterruptsAll);
    if (mac == 31) {
        _KorTremixWrite(adapter, KOR_TREMIX_REG_INDIRECT_DATA, kExtendedMaskGql);
    } else if (mac == 63) {
        _KorTremixWrite(adapter, KOR_TREMIX_REG_EIMC, kInterruptsAll);
        _KorTremixWrite(adapter, KOR_TREMIX_REG_INDIRECT_DATA, kExtendedMaskGqm);
    } else if (mac >= 64) {
        _KorTremixWrite(adapter, KOR_TREMIX_REG_EIMC, kInterruptsAll);
        _KorTremixWrite(adapter, KOR_TREMIX_REG_INDIRECT_DATA, kExtendedMaskLater);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixInitOffloadCapabilities(KOR_ADAPTER_HANDLE handle, uint32_t* capabilities) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    if (adapter->MacType < 20) {
        return KOR_NOT_IMPLEMENTED;
    }
    adapter->OffloadCapabilities = _KorTremixOffloadWord(adapter->MacType);
    if (capabilities != nullptr) {
        *capabilities = adapter->OffloadCapabilities;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixGetMaxFrameSize(KOR_ADAPTER_HANDLE handle, uint32_t* limit) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t platform = KorGetMaximumDmaAllocationSize();
    if (platform > KOR_TREMIX_FRAME_LIMIT) {
        platform = KOR_TREMIX_FRAME_LIMIT;
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    bool hubTxOnly = false;
    if (_KorTremixIsHub(mac)) {
        hubTxOnly = (_KorTremixReadOr(adapter, KOR_TREMIX_REG_HUB_PBS, 0) & kHubPbsMask) != 0;
    }
    uint32_t pba = 0;
    if (mac <= 63) {
        pba = _KorTremixReadOr(adapter, KOR_TREMIX_REG_PBA, 0);
        KorDebugPrint(KOR_TREMIX_TRACE_FRAME, "RxPba is 0x%x, TxPba is 0x%x\n", ((pba & 0xFFFF) * 1024) & 0xFFFF,
                      (((pba >> 16) & 0xFFFF) * 1024) & 0xFFFF);
    }
    adapter->MaxFrameSize = _KorTremixMaxFrameFromPba(mac, platform, pba, hubTxOnly, context->Hw.phy.type);
    if (limit != nullptr) {
        *limit = platform;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixReadAdapterMacAddress(KOR_ADAPTER_HANDLE handle, uint8_t* address) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context) || address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t low = _KorTremixReadOr(adapter, GEMLO_RAL_BASE, 0);
    uint32_t high = _KorTremixReadOr(adapter, GEMLO_RAL_BASE + 4, 0);
    if (low == 0 && (high & 0xFFFF) == 0) {
        // All-zero receive-address registers: one reload from the NVM, then take what is there.
        const uint32_t extended = _KorTremixReadOr(adapter, GEMLO_CTRL_EXT, 0);
        _KorTremixWrite(adapter, GEMLO_CTRL_EXT, extended | kReloadNvm);
        KorDelayMilliseconds(kReloadWaitMs);
        low = _KorTremixReadOr(adapter, GEMLO_RAL_BASE, 0);
        high = _KorTremixReadOr(adapter, GEMLO_RAL_BASE + 4, 0);
    }
    for (uint32_t i = 0; i < 4; i++) {
        address[i] = (uint8_t)(low >> (8 * i));
    }
    address[4] = (uint8_t)high;
    address[5] = (uint8_t)(high >> 8);
    memcpy(context->Hw.mac.addr, address, 6);
    memcpy(context->Hw.mac.perm_addr, address, 6);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixResetPhy(KOR_ADAPTER_HANDLE handle) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(handle);
    if (context == nullptr || context->Hw.phy.id == 0) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Calling into shared code to reset the PHY\n");
    uint32_t index = 0;
    const bool pushed =
        KorPushDebugPrintMask(KOR_TREMIX_TRACE_INIT, KOR_TREMIX_QUIET_MASK, &index, false) == KOR_SUCCESS;
    const int32_t result = gemlo_phy_hw_reset(&context->Hw);
    if (pushed) {
        // Popped under the quiet mask pushed, which the pushed entry holds.
        KorRestoreDebugPrintMask(KOR_TREMIX_QUIET_MASK, index);
    }
    if (result == GEMLO_STATUS_SUCCESS) {
        return KOR_SUCCESS;
    }
    return result == GEMLO_STATUS_NOT_IMPLEMENTED ? KOR_NOT_IMPLEMENTED : KOR_ADAPTER_RESET_FAILED;
}

KOR_STATUS _KorTremixReadPartNumberString(KOR_ADAPTER_HANDLE handle, char* buffer, uint32_t* size) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const bool noFlash =
        adapter->MacType == 71 || (adapter->MacType == 70 && adapter->Operations.GetFlashAccessMode != nullptr &&
                                   adapter->Operations.GetFlashAccessMode(handle) == kFlashAccessNone);
    if (noFlash) {
        if (buffer == nullptr || *size < 4) {
            *size = 4;
            return KOR_NOT_ENOUGH_SPACE;
        }
        memcpy(buffer, "N/A", 4);
        return KOR_SUCCESS;
    }
    const int32_t result = gemlo_read_pba_string(&context->Hw, reinterpret_cast<uint8_t*>(buffer), *size);
    if (result == GEMLO_STATUS_SUCCESS) {
        return KOR_SUCCESS;
    }
    if (result == GEMLO_STATUS_NOT_IMPLEMENTED) {
        return KOR_NOT_IMPLEMENTED;
    }
    if (result == GEMLO_STATUS_PBA_BUFFER_TOO_SMALL) {
        *size = kPbaNotEnoughSize;
        return KOR_NOT_ENOUGH_SPACE;
    }
    return KOR_EEPROM_READ_FAILED;
}

void _KorTremixInstallBasicCallbacks(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    ops.StartAdapter = _KorTremixStartAdapter;
    ops.StopAdapter = _KorTremixStopAdapter;
    ops.ConfigureInterrupts = _KorTremixConfigureInterrupts;
    ops.InitOffloadCapabilities = _KorTremixInitOffloadCapabilities;
    ops.GetMaxFrameSize = _KorTremixGetMaxFrameSize;
    ops.ReadAdapterMacAddress = _KorTremixReadAdapterMacAddress;
    ops.ResetPhy = _KorTremixResetPhy;
    ops.GetModuleId = _KorTremixGetModuleId;
    ops.GetModuleStateFlag = _KorTremixGetModuleStateFlag;
    ops.GetRegisterSetAddress = _KorTremixSlotGetRegisterSetAddress;
    ops.GetVirtualDeviceCount = _KorTremixGetVirtualDeviceCount;
    ops.GetMsixTableSize = _KorTremixGetMsixTableSize;
    ops.GetMsixTableLocation = _KorTremixGetMsixTableLocation;
    ops.GetIpSecSaTableSize = _KorTremixGetIpSecSaTableSize;
    ops.SetPhyAddress = _KorTremixSetPhyAddress;
    ops.GetFlowControlPauseTime = _KorTremixGetFlowControlPauseTime;
    ops.SetFlowControlPauseTime = _KorTremixSetFlowControlPauseTime;
    ops.GetLinkSettings = _KorTremixGetLinkSettings;
    ops.HasLinkChanged = _KorTremixHasLinkChanged;
    ops.GetPortIndex = _KorTremixGetPortIndex;
    ops.GetIpSecUsedSaCount = _KorTremixGetIpSecUsedSaCount;
    ops.ReadI2CEeprom8 = _KorTremixReadI2CEeprom8;
    ops.WriteI2CEeprom8 = _KorTremixWriteI2CEeprom8;
    ops.SendMailboxMessage = _KorTremixSendMailboxMessage;
    ops.ReceiveMailboxMessage = _KorTremixReceiveMailboxMessage;
    ops.SetMacAddress = _KorTremixSetMacAddress;
    ops.ReadPartNumberString = _KorTremixReadPartNumberString;
    if (mac == 64 || _KorTremixIsIn(mac, 66, 72)) {
        ops.GetMaxFilterCount = _KorTremixGetMaxFilterCount;
    }
    if (_KorTremixIsIn(mac, 66, 72)) {
        ops.GetRssHwSpecs = _KorTremixGetRssHwSpecs;
        ops.SetWakeUpFilterControl = _KorTremixSetWakeUpFilterControl;
        ops.ClearWakeUpStatus = _KorTremixClearWakeUpStatus;
        ops.GetWakeUpStatus = _KorTremixGetWakeUpStatus;
        ops.GetRssRedirectionEntry = _KorTremixGetRssRedirectionEntry;
    }
}
