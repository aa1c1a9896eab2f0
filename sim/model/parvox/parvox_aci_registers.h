// Registers of the 10-gigabit generations whose firmware takes admin commands (Tqk, Vqh):
// the normal command window, the tools command window, the flash and firmware status
// registers, and the PCI configuration window onto the register space of every generation
// after tqb.
#pragma once

#include <cstdint>

namespace hostsim::parvox {

// A command window: eight descriptor dwords, a second area of eight dwords where the
// firmware posts a late answer (or an event), a buffer of up to 1024 dwords and a control
// register. `enable` is the register whose bit 0 says the window is enabled (the normal
// window keeps that bit in its control register).
struct CommandWindowLayout {
    uint32_t descriptor;
    uint32_t secondArea;
    uint32_t buffer;
    uint32_t control;
    uint32_t enable;
};

constexpr uint32_t kWindowDescriptorDwords = 8;
constexpr uint32_t kWindowBufferBytes = 4096;

// The normal window (the base driver's).
constexpr CommandWindowLayout kNormalWindow{0x85000, 0x85020, 0x84000, 0x82048, 0x82048};
// The tools window. Descriptor dword 0 doubles as the owner word, dword 3 (0x8200C) is the
// owner's time stamp, which no answer touches.
constexpr CommandWindowLayout kToolsWindow{0x82000, 0x82020, 0x81000, 0x82040, 0x82044};
constexpr uint32_t kToolsOwnerWord = 0x82000;
constexpr uint32_t kToolsOwnerStamp = 0x8200C;
constexpr uint32_t kOwnerStampDword = 3;
// The owner word of a free window.
constexpr uint32_t kOwnerFree = 0xFFFFFFFFu;
// The marker the model writes for another agent that holds the tools window (upper half
// neither 0 nor 0xFFFF).
constexpr uint32_t kForeignOwnerMarker = 0x7E5A0001u;

// Control bits (both windows).
constexpr uint32_t kControlEnabled = 1u << 0;  // normal window only; tools: enable register bit 0
constexpr uint32_t kControlPending = 1u << 1;  // set by the host, cleared by the firmware
constexpr uint32_t kControlFirstArea = 1u << 2;
constexpr uint32_t kControlSecondArea = 1u << 3;

// Event pending (bit 24 for PCI function 0, bit 25 for the others) and the firmware's
// recovery-mode code in bits 23:16.
constexpr uint32_t kRegFirmwareState = 0x83048;
constexpr uint32_t kEventPendingFunction0 = 1u << 24;
constexpr uint32_t kEventPendingOther = 1u << 25;
constexpr uint32_t kRecoveryShift = 16;
// Counts the EMP resets the firmware completed.
constexpr uint32_t kRegEmpResetCount = 0x83100;

// Flash status: bit 0 NVM present, bits 7:5 shadow-RAM size (512 << n words), the valid
// shadow-RAM bank in bit 8 (Vqh: bits 9:8), bit 23 ALT structure enabled, bit 25 shadow
// RAM ready.
constexpr uint32_t kRegFlashStatus = 0xB6100;
constexpr uint32_t kFlashStatusPresent = 1u << 0;
constexpr uint32_t kFlashStatusSizeShift = 5;
constexpr uint32_t kFlashStatusBankShift = 8;
constexpr uint32_t kFlashStatusAlt = 1u << 23;
constexpr uint32_t kFlashStatusReady = 1u << 25;
// Flash access: bit 6 set while the flash holds an image (clear: blank), bit 7 the same for
// the whole chip.
constexpr uint32_t kRegFlashAccess = 0xB6108;
constexpr uint32_t kFlashNotBlank = 1u << 6;
constexpr uint32_t kFlashNotGloballyBlank = 1u << 7;
// Recovery state bits 2 and 1, read when 0x83048 carries no recovery code.
constexpr uint32_t kRegRecoveryState = 0xB6134;
// Flash access bit 1.
constexpr uint32_t kRegFlashAccessBit = 0xB6138;
constexpr uint32_t kFlashAccessGranted = 1u << 1;
// Flash layout in the BAR: bit 3 the flash is exposed, bits 8:6 its size code, bit 2.
constexpr uint32_t kRegFlashLayout = 0x11048;
constexpr uint32_t kFlashLayoutExposed = 1u << 3;
// What a function whose flash the BAR shows reports: exposed, size code 6, bit 2.
constexpr uint32_t kFlashLayoutInBar = kFlashLayoutExposed | 6u << 6 | 1u << 2;
// Firmware status: bit 15 firmware valid, bit 0 thermal sensor enabled.
constexpr uint32_t kRegAciFirmwareStatus = 0x15F74;
constexpr uint32_t kThermalSensorEnabled = 1u << 0;

// The configuration window: address dword (offset | enable), data dword.
struct ConfigWindow {
    uint32_t address;  // byte offset in configuration space
    uint32_t data;
};
constexpr ConfigWindow kConfigWindowTqd{0x98, 0x9C};  // Tqd to TQF_a
constexpr ConfigWindow kConfigWindowTqk{0xF8, 0xFC};  // Tqk, Vqh
constexpr uint32_t kConfigWindowEnable = 0x80000000u;

}  // namespace hostsim::parvox
