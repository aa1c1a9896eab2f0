#include "model/vosk/vosk_reset_values.h"

#include "model/vosk/vosk_register_masks.h"
#include "model/vosk/vosk_registers.h"

namespace hostsim::vosk {

namespace {

struct ResetValue {
    uint32_t firstMac;
    uint32_t lastMac;
    uint32_t offset;
    uint32_t value;
};
constexpr uint32_t kLastMac = 0xFFFFFFFF;
constexpr ResetValue kResetValues[] = {
    {63, kLastMac, 0x0028, 0x00C28001},  // flow-control address low
    {63, kLastMac, 0x002C, 0x00000100},  // flow-control address high
    {63, kLastMac, 0x0030, 0x00008808},  // flow-control type
    {63, kLastMac, 0x0038, 0x81008100},  // VLAN ether type
    {72, 72, 0x0100, 0x00400000},        // gqag receive control
    {72, 72, 0x0400, 0xA40400F8},        // gqag transmit control
};
constexpr uint32_t kFirstResetValueMac = 63;
constexpr uint32_t kFirstShadowRamMac = 70;
// gqag's CTRL carries bits 0, 10, 18 and 27 beside the others' power-on value.
constexpr uint32_t kGqagCtrlExtra = 0x08040401;
constexpr uint32_t kEecdFlashWritesDisabled = 1u << 4;
constexpr uint32_t kEecdGqaiBit19 = 1u << 19;
constexpr uint32_t kEerdStartDone = 0x3;

}  // namespace

void applyResetValues(Function& function, uint32_t adapterMacType, WrittenRegisters& registers) {
    for (const ResetValue& row : kResetValues) {
        if (adapterMacType >= row.firstMac && adapterMacType <= row.lastMac) {
            registers.store(row.offset, writtenValue(function, adapterMacType, row.offset, row.value));
        }
    }
}

uint32_t ctrlAfterReset(uint32_t adapterMacType) {
    return adapterMacType == 72 ? kCtrlPowerOn | kGqagCtrlExtra : kCtrlPowerOn;
}

uint32_t eecdFixedBits(uint32_t adapterMacType) {
    if (adapterMacType < kFirstResetValueMac || adapterMacType >= kFirstShadowRamMac) {
        return 0;  // from 70 on the field is not the software's
    }
    const bool gqai = adapterMacType == 67 || adapterMacType == 69;
    return kEecdFlashWritesDisabled | (gqai ? kEecdGqaiBit19 : 0);
}

uint32_t eerdAfterReset(uint32_t adapterMacType) { return adapterMacType >= kFirstShadowRamMac ? kEerdStartDone : 0; }

}  // namespace hostsim::vosk
