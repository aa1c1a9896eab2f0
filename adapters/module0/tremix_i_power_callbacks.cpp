// The gigabit adapter's power, thermal and firmware callbacks: energy-efficient Ethernet by
// item, K1, the status-register switch, the adapter mode, the thermal sensor, the firmware's
// status, version and loading, the identification registers, and gqaj's chipset PHY (mPHY)
// with the walk of the gigabit-mode records its EEPROM holds.
#include <cstring>

#include "kor_ops_logic.h"
#include "private/tremix_i_callbacks.h"
#include "private/tremix_i_eeprom.h"
#include "private/tremix_i_flash.h"
#include "private/tremix_i_thermal.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_gqag.h"
#include "shared/gemlo_gqm.h"
#include "shared/gemlo_gqy.h"
#include "shared/gemlo_host_interface.h"
#include "shared/gemlo_mac.h"
#include "shared/gemlo_phy.h"
#include "shared/gemlo_registers.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

// ---- EEE items ------------------------------------------------------------------------------
constexpr uint32_t kEeeRegisters[3] = {0xE30, 0xE34, 0xE3C};
struct EeeItem {
    uint32_t item;
    uint8_t reg;  // index into kEeeRegisters
    uint8_t shift;
    uint8_t width;
    bool readOnly;
};
constexpr EeeItem kEeeItems[] = {
    {1, 0, 16, 1, false},  {2, 0, 17, 1, false},  {3, 0, 18, 1, false},  {4, 0, 19, 1, false},
    {5, 0, 28, 1, false},  {6, 0, 29, 1, true},   {7, 0, 31, 1, true},   {8, 0, 30, 1, true},
    {9, 1, 8, 8, false},   {10, 1, 0, 8, false},  {11, 1, 16, 6, false}, {12, 1, 22, 1, false},
    {13, 1, 23, 1, false}, {14, 1, 24, 2, false}, {15, 1, 26, 6, false}, {17, 2, 0, 8, false},
};
constexpr uint32_t kEeeGqagOnlyRegister = 2;
// The defaults SetEeeSupport writes, in order (gqag first writes item 17).
constexpr uint32_t kEeeGqagItem17 = 59;
constexpr uint32_t kEeeDefaults[][2] = {{10, 33}, {10, 60}, {11, 0}, {12, 1}, {13, 1}, {14, 3}, {15, 2}};

const EeeItem* _EeeFind(uint32_t item) {
    for (const EeeItem& entry : kEeeItems) {
        if (entry.item == item) {
            return &entry;
        }
    }
    return nullptr;
}

uint32_t _EeeMask(const EeeItem& entry) { return ((1u << entry.width) - 1) << entry.shift; }

// ---- Other registers and words --------------------------------------------------------------
constexpr uint32_t kPowerRegStatusSwitch = 0x100C;
constexpr uint32_t kPowerStatusSwitchBit = 1u << 16;
constexpr uint32_t kPowerAdapterModeFlag = 0x10;
constexpr uint32_t kPowerMancModeBit = 1u << 18;
constexpr uint32_t kPowerTraceK1 = 0x100000;
// The thermal status and the three threshold registers (bit 24 armed).
constexpr uint32_t kThermalRegStatus = KOR_TREMIX_REG_THERMAL_STATUS;
constexpr uint32_t kThermalRegLow = KOR_TREMIX_REG_THERMAL_THRESHOLD_LOW;
constexpr uint32_t kThermalRegMid = KOR_TREMIX_REG_THERMAL_THRESHOLD_MID;
constexpr uint32_t kThermalRegHigh = KOR_TREMIX_REG_THERMAL_THRESHOLD_HIGH;
constexpr uint32_t kThermalOverheatBits = 0x20202000;
constexpr uint32_t kThermalArmed = 1u << 24;
constexpr uint32_t kThermalTraceEntry = 0x10000;
// Firmware status and version.
constexpr uint32_t kFirmwareValid = 1u << 15;
constexpr uint32_t kFirmwareTraceStatus = 0x80000;
constexpr uint32_t kFirmwareTraceFlash = 0x880000;
constexpr uint32_t kFirmwareVersionAt = 0x290;  // bytes into the running firmware module
constexpr uint32_t kFirmwareModuleUnit = 4096;
constexpr uint32_t kFirmwareVersionText = 30;
constexpr uint32_t kFlashAccessNone = 2;
// Identification registers and the record decoded from them.
constexpr uint32_t kIdentRegLow = 0x5B7C;
constexpr uint32_t kIdentRegHigh = 0x5B80;
// mPHY.
constexpr uint32_t kMphyTraceRead = 0xC0;
constexpr uint32_t kMphyTraceWrite = 0x140;
constexpr uint32_t kMphyCommand = 0x50000000;
constexpr uint16_t kMphyRecordAddress = 9;
constexpr uint16_t kMphyRecordData = 900;
constexpr uint16_t kMphyNoOverride = 0xC000;
constexpr uint32_t kMphyWordPointer = 0x27;

KOR_STATUS _KorTremixConfigureEee(KOR_ADAPTER_HANDLE h, uint32_t item, uint32_t value) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const EeeItem* entry = _EeeFind(item);
    if (entry == nullptr) {
        return 1;
    }
    const bool gqag = adapter->MacType == 72;
    const uint32_t count = gqag ? 3 : 2;
    uint32_t words[3] = {};
    for (uint32_t i = 0; i < count; i++) {
        words[i] = _KorTremixReadOr(adapter, kEeeRegisters[i], 0);
    }
    if (!entry->readOnly && (entry->reg != kEeeGqagOnlyRegister || gqag)) {
        const uint32_t mask = _EeeMask(*entry);
        words[entry->reg] = (words[entry->reg] & ~mask) | ((value << entry->shift) & mask);
    }
    _KorTremixWrite(adapter, kEeeRegisters[1], words[1]);
    _KorTremixWrite(adapter, kEeeRegisters[0], words[0]);
    if (gqag) {
        _KorTremixWrite(adapter, kEeeRegisters[2], words[2]);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixGetEeeLpiStatus(KOR_ADAPTER_HANDLE h, uint32_t item, uint32_t* out) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const EeeItem* entry = _EeeFind(item);
    if (entry == nullptr) {
        return 1;
    }
    if (out == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (entry->reg == kEeeGqagOnlyRegister && adapter->MacType != 72) {
        *out = 0;
        return KOR_SUCCESS;
    }
    *out = (_KorTremixReadOr(adapter, kEeeRegisters[entry->reg], 0) & _EeeMask(*entry)) >> entry->shift;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixSetEeeSupport(KOR_ADAPTER_HANDLE h) {
    if (!KorIsAdapterHandleValid(h)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (KorGetMacType(h) == 72) {
        (void)_KorTremixConfigureEee(h, 17, kEeeGqagItem17);
    }
    for (const auto& item : kEeeDefaults) {
        (void)_KorTremixConfigureEee(h, item[0], item[1]);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixSetEee(KOR_ADAPTER_HANDLE h, bool on) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    gemlo_hw* hw = &context->Hw;
    if (adapter->MacType == 72) {
        hw->dev_spec.gqag.eee_disable = on ? 0 : 1;
        (void)gemlo_set_eee_gqag(hw, true, true, true);
    } else {
        hw->dev_spec.gqm.eee_disable = on ? 0 : 1;
        if (adapter->MacType == 69) {
            (void)gemlo_set_eee_gqaj(hw, true, true);
        } else {
            (void)gemlo_set_eee_gqai(hw, true, true);
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixConfigureK1(KOR_ADAPTER_HANDLE h, bool on) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(h);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(kPowerTraceK1, "K1 %s\n", on ? "enabled" : "disabled");
    gemlo_hw* hw = &context->Hw;
    if (gemlo_acquire_phy(hw) != GEMLO_STATUS_SUCCESS) {
        return KOR_RESOURCE_UNAVAILABLE;  // the PHY is held elsewhere: nothing was changed
    }
    const int32_t result = gemlo_configure_k1_gqy(hw, on);
    gemlo_release_phy(hw);
    return result == GEMLO_STATUS_SUCCESS ? KOR_SUCCESS : KOR_INVALID_ADAPTER_HANDLE;
}

KOR_STATUS _KorTremixReadStatusRegisterValue(KOR_ADAPTER_HANDLE h, uint8_t on) {
    if (!KorIsAdapterHandleValid(h)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(h);
    uint32_t value = 0;
    const KOR_STATUS status = _KorTremixRead(adapter, kPowerRegStatusSwitch, &value);
    if (status != KOR_SUCCESS) {
        return status;
    }
    return _KorTremixWrite(adapter, kPowerRegStatusSwitch,
                           on != 0 ? value | kPowerStatusSwitchBit : value & ~kPowerStatusSwitchBit);
}

bool _KorTremixCheckAdapterMode(KOR_ADAPTER_HANDLE h) {
    if (!KorIsAdapterHandleValid(h)) {
        return false;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(h);
    if ((adapter->InitFlags & kPowerAdapterModeFlag) == 0) {
        return false;
    }
    return (_KorTremixReadOr(adapter, GEMLO_MANC, 0) & kPowerMancModeBit) != 0;
}

// Runs `body` with the shared code's hardware semaphore held; 0xC86A2014 when it is not had.
template <typename Body>
KOR_STATUS _WithSemaphore(KOR_ADAPTER_HANDLE h, Body body) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context) ||
        gemlo_get_hw_semaphore_generic(&context->Hw) != GEMLO_STATUS_SUCCESS) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    body(adapter);
    gemlo_put_hw_semaphore_generic(&context->Hw);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixCheckOverheating(KOR_ADAPTER_HANDLE h, bool* out) {
    if (out == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _WithSemaphore(h, [&](KorAdapter* adapter) {
        *out = (_KorTremixReadOr(adapter, kThermalRegStatus, 0) & kThermalOverheatBits) != 0;
    });
}

KOR_STATUS _KorGqaiReadThermalData(KOR_ADAPTER_HANDLE h, void* out) {
    KorDebugPrint(kThermalTraceEntry, "Entering _KorGqaiReadThermalData");
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(h);
    if (context == nullptr || out == nullptr || gemlo_get_thermal_sensor_data(&context->Hw) != GEMLO_STATUS_SUCCESS) {
        return KOR_NOT_IMPLEMENTED;
    }
    static_assert(sizeof(context->Hw.mac.thermal) == KOR_TREMIX_THERMAL_DATA_SIZE, "three 4-byte sensors");
    memcpy(out, context->Hw.mac.thermal, KOR_TREMIX_THERMAL_DATA_SIZE);
    return KOR_SUCCESS;
}

KOR_STATUS _KorGqabGetFirmwareStatus(KOR_ADAPTER_HANDLE h, bool* corrupted) {
    KOR_STATUS status = 1;
    uint32_t fwsm = 0;
    if (corrupted != nullptr && KorIsAdapterHandleValid(h)) {
        status = _KorTremixRead(_KorGetAdapterFromHandle(h), GEMLO_FWSM, &fwsm);
    }
    if (corrupted == nullptr || status != KOR_SUCCESS) {
        KorDebugPrint(kFirmwareTraceStatus, "Error: _KorGqabGetFirmwareStatus returned %x\n", status);
        return status;
    }
    if ((fwsm & kFirmwareValid) != 0) {
        KorDebugPrint(kFirmwareTraceStatus, "Firmware is valid.\n");
        *corrupted = false;
    } else {
        KorDebugPrint(kFirmwareTraceStatus, "Firmware is corrupted!.\n");
        *corrupted = true;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorGqabGetFirmwareVersion(KOR_ADAPTER_HANDLE h, void* out) {
    if (!KorIsAdapterHandleValid(h) || out == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (_KorGqabGetFlashAccessMode(h) == kFlashAccessNone) {
        KorDebugPrint(kFirmwareTraceFlash, "Flash not present");
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    uint16_t pointer = 0;
    KOR_STATUS status = KorReadEeprom16(h, KOR_TREMIX_WORD_FIRMWARE_POINTER, &pointer);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kFirmwareTraceFlash, "Error reading EEPROM");
        return status;
    }
    uint16_t version = 0;
    status = KorReadFlash16(h, (uint32_t)(pointer & 0x7FFF) * kFirmwareModuleUnit + kFirmwareVersionAt, &version);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(kFirmwareTraceFlash, "Error reading FLASH");
        return status;
    }
    snprintf(static_cast<char*>(out), kFirmwareVersionText, "REV:%d.%d", version >> 8, version & 0xFF);
    return KOR_SUCCESS;
}

KOR_STATUS _KorGqabLoadFirmware(KOR_ADAPTER_HANDLE h, const uint8_t* image, uint32_t length) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(h);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const int32_t result = gemlo_load_firmware(&context->Hw, reinterpret_cast<const uint32_t*>(image), length);
    switch (result) {
    case GEMLO_STATUS_SUCCESS: return KOR_SUCCESS;
    case GEMLO_STATUS_BAD_ARGUMENT: return 1;
    case GEMLO_STATUS_CONFIG_ERROR: return KOR_FEATURE_NOT_ENABLED;
    default: return KOR_TREMIX_HOST_INTERFACE_FAILED;
    }
}

KOR_STATUS _KorGqajReadMphyRegister(KOR_ADAPTER_HANDLE h, uint32_t address, uint32_t* out) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(h);
    if (context == nullptr || out == nullptr ||
        gemlo_read_phy_reg_mphy(&context->Hw, (uint16_t)address, out) != GEMLO_STATUS_SUCCESS) {
        KorDebugPrint(kMphyTraceRead, "Could not read mPHY data\n");
        return KOR_MPHY_READ_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorGqajWriteMphySlot(KOR_ADAPTER_HANDLE h, uint32_t address, uint32_t value) {
    return _KorGqajWriteMphyRegister(h, address, value, false);
}

KOR_STATUS _KorGqajSetMphyGbeModeSlot(KOR_ADAPTER_HANDLE h, uint32_t /*mode*/) { return _KorGqajSetMphyGbeMode(h); }

KOR_STATUS _KorGqajSetMphySapisMode(KOR_ADAPTER_HANDLE h, uint32_t /*mode*/) {
    KOR_STATUS status = _KorGqajWriteMphyRegister(h, 0x40000015, 0x13061A20, false);
    if (status == KOR_SUCCESS) {
        status = _KorGqajWriteMphyRegister(h, 0x40000024, 0x1E00001C, false);
    }
    if (status == KOR_SUCCESS) {
        status = _KorTremixWrite(_KorGetAdapterFromHandle(h), GEMLO_MPHY_ADDR_CTRL, kMphyCommand);
    }
    return status;
}

KOR_STATUS _KorGqajSetMphySapisLoopbackMode(KOR_ADAPTER_HANDLE h, bool /*unused*/) {
    KOR_STATUS status = _KorGqajSetMphySapisMode(h, 0);
    if (status == KOR_SUCCESS) {
        status = _KorGqajWriteMphyRegister(h, 0x40000004, 0x00600770, false);
    }
    if (status == KOR_SUCCESS) {
        status = _KorTremixWrite(_KorGetAdapterFromHandle(h), GEMLO_MPHY_ADDR_CTRL, kMphyCommand);
    }
    return status;
}

// Reverses the order of the low `bits` bits of `value`.
uint32_t _Reverse(uint64_t value, uint32_t bits) {
    uint32_t out = 0;
    for (uint32_t i = 0; i < bits; i++) {
        if ((value >> i & 1) != 0) {
            out |= 1u << (bits - 1 - i);
        }
    }
    return out;
}

uint32_t _Field(uint64_t value, uint32_t at, uint32_t bits) {
    return _Reverse(value >> at & ((1ull << bits) - 1), bits);
}

}  // namespace

KOR_STATUS _KorTremixGetThermalSensorState(KOR_ADAPTER_HANDLE h, uint32_t* out) {
    if (out == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (_KorTremixGetMediaType(h) != 0) {
        *out = 4;
        return KOR_SUCCESS;
    }
    return _WithSemaphore(h, [&](KorAdapter* adapter) {
        *out = 0;
        const uint32_t status = _KorTremixReadOr(adapter, kThermalRegStatus, 0);
        if ((status & 0x1) != 0) {
            *out = 2;
        } else if ((status & 0x2) != 0) {
            *out = 1;
        } else {
            const uint32_t low = _KorTremixReadOr(adapter, kThermalRegLow, 0);
            const uint32_t mid = _KorTremixReadOr(adapter, kThermalRegMid, 0);
            const uint32_t high = _KorTremixReadOr(adapter, kThermalRegHigh, 0);
            if (((high & kThermalArmed) != 0 && (status & (1u << 13)) != 0) ||
                ((mid & kThermalArmed) != 0 && (status & (1u << 21)) != 0) ||
                ((low & kThermalArmed) != 0 && (status & (1u << 29)) != 0)) {
                *out = 3;
            }
        }
    });
}

KOR_STATUS _KorGqajGetEeeSupport(KOR_ADAPTER_HANDLE h, uint8_t* out) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(h);
    uint16_t value = 0;
    if (context == nullptr || out == nullptr || gemlo_read_xmdio_reg(&context->Hw, 60, 7, &value) != 0) {
        return 1;
    }
    *out = (value & 0x6) != 0 ? 1 : 0;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixDecodeIdentificationRegisters(KOR_ADAPTER_HANDLE h, KOR_TREMIX_IDENTIFICATION* out) {
    if (!KorIsAdapterHandleValid(h) || out == nullptr || KorGetMacType(h) <= 62) {
        return KOR_NOT_IMPLEMENTED;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(h);
    const uint64_t value =
        (uint64_t)_KorTremixReadOr(adapter, kIdentRegHigh, 0) << 32 | _KorTremixReadOr(adapter, kIdentRegLow, 0);
    if (value == 0) {
        return KOR_NOT_IMPLEMENTED;
    }
    memset(out, 0, sizeof(*out));
    out->Value = value;
    out->Field0 = (uint8_t)_Field(value, 0, 2);
    out->Family = (uint8_t)_Field(value, 2, 4);
    out->Field6 = (uint8_t)_Field(value, 6, 6);
    out->Field12 = (uint16_t)_Field(value, 12, 10);
    const uint32_t field22 = _Field(value, 22, 14);
    out->Field22High = field22 >> 4;
    out->Field22Low = (uint8_t)(field22 & 0xF);
    out->A = (uint8_t)_Field(value, 36, 7);
    out->B = (uint8_t)_Field(value, 43, 7);
    out->Bit50 = (uint8_t)(value >> 50 & 1);
    if ((out->A & 0x40) != 0) {
        out->A &= 0x3F;
        out->AFlag = 1;
    }
    if ((out->B & 0x40) != 0) {
        out->B &= 0x3F;
        out->BFlag = 1;
    }
    if (out->Family < 6 || out->Family > 12) {
        return KOR_NOT_IMPLEMENTED;
    }
    out->Valid = 1;
    return KOR_SUCCESS;
}

KOR_STATUS _KorGqajWriteMphyRegister(KOR_ADAPTER_HANDLE h, uint32_t address, uint32_t value, bool flag) {
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(h);
    if (context == nullptr ||
        gemlo_write_phy_reg_mphy(&context->Hw, (uint16_t)address, value, flag) != GEMLO_STATUS_SUCCESS) {
        KorDebugPrint(kMphyTraceWrite, "Could not write mPHY data\n");
        return KOR_MPHY_WRITE_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorGqajSetMphyGbeMode(KOR_ADAPTER_HANDLE h) {
    if (!KorIsAdapterHandleValid(h)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint16_t pointer = 0;
    KOR_STATUS status = KorReadEeprom16(h, kMphyWordPointer, &pointer);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (pointer == 0 || pointer == 0xFFFF) {
        return KOR_SUCCESS;
    }
    uint16_t length = 0;
    status = KorReadEeprom16(h, pointer, &length);
    if (status != KOR_SUCCESS) {
        return status;
    }
    bool expectData = false;
    uint32_t address = 0;
    bool flag = false;
    const uint32_t end = (uint32_t)pointer + 2 + length;
    for (uint32_t at = (uint32_t)pointer + 2; at + 3 <= end; at += 3) {
        uint16_t record[3] = {};
        for (uint32_t i = 0; i < 3; i++) {
            status = KorReadEeprom16(h, at + i, &record[i]);
            if (status != KOR_SUCCESS) {
                return status;
            }
        }
        const uint16_t type = record[0];
        const uint16_t low = record[1];
        const uint16_t high = record[2];
        if (type == kMphyRecordAddress) {
            address = (uint32_t)high << 16 | low;
            if ((low & kMphyNoOverride) == kMphyNoOverride) {
                address &= ~(uint32_t)kMphyNoOverride;
                flag = false;
            } else {
                flag = true;
            }
            if (address == kMphyCommand) {
                _KorTremixWrite(_KorGetAdapterFromHandle(h), GEMLO_MPHY_ADDR_CTRL, kMphyCommand);
            }
            expectData = true;
        } else if (type == kMphyRecordData && expectData) {
            status = _KorGqajWriteMphyRegister(h, address, (uint32_t)high << 16 | low, flag);
            if (status != KOR_SUCCESS) {
                return status;
            }
            expectData = false;
        } else {
            expectData = false;
        }
    }
    return KOR_SUCCESS;
}

void _KorTremixInstallPowerCallbacks(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    const bool mphy = mac == 69;
    ops.ReadMphyRegister = mphy ? _KorGqajReadMphyRegister : nullptr;
    ops.WriteMphyRegister = mphy ? _KorGqajWriteMphySlot : nullptr;
    ops.SetMphyGbeMode = mphy ? _KorGqajSetMphyGbeModeSlot : nullptr;
    ops.SetMphySapisMode = mphy ? _KorGqajSetMphySapisMode : nullptr;
    ops.SetMphySapisLoopbackMode = mphy ? _KorGqajSetMphySapisLoopbackMode : nullptr;
    if (_KorTremixIsIn(mac, 70, 72)) {
        ops.LoadFirmware = _KorGqabLoadFirmware;
        ops.GetFirmwareStatus = _KorGqabGetFirmwareStatus;
        ops.GetFirmwareVersion = _KorGqabGetFirmwareVersion;
    }
    const bool eee = mac == 67 || mac == 68 || _KorTremixIsIn(mac, 70, 72);
    ops.ConfigureEee = eee ? _KorTremixConfigureEee : nullptr;
    ops.GetEeeLpiStatus = eee ? _KorTremixGetEeeLpiStatus : nullptr;
    ops.SetEeeSupport = eee ? _KorTremixSetEeeSupport : nullptr;
    if (mac >= 67) {
        ops.SetEee = _KorTremixSetEee;
    }
    if (mac >= 54) {
        ops.ConfigureK1 = _KorTremixConfigureK1;
    }
    if (mac >= 55) {
        ops.ReadStatusRegisterValue = _KorTremixReadStatusRegisterValue;
    }
    if (mac == 31 || mac > 62) {
        ops.CheckAdapterMode = _KorTremixCheckAdapterMode;
    }
    if (_KorTremixIsIn(mac, 67, 69)) {
        ops.CheckOverheating = _KorTremixCheckOverheating;
        ops.ReadThermalData = _KorGqaiReadThermalData;
    }
}
