// Register offsets (BAR0), configuration-space window and fixed values of the simulated
// 40-gigabit adapter.
#pragma once

#include <cstdint>

namespace hostsim::selk {

// BAR0 length the family module maps, and the MSI-X table BAR behind it.
constexpr uint32_t kBar0Size = 0x400000;
constexpr uint32_t kMsixBarSize = 0x8000;

// PCI configuration-space window onto the registers: the address dword takes the register
// offset with the enable bit, the data dword then reads or writes that register.
constexpr uint32_t kConfigWindowAddress = 0x26 * 4;
constexpr uint32_t kConfigWindowData = 0x27 * 4;
constexpr uint32_t kConfigWindowEnable = 0x80000000u;
// BAR dwords of the configuration space: BAR0 (hidden by the bar_unmapped knob) and the
// MSI-X table BAR. Written all ones, a BAR reads back its size mask.
constexpr uint32_t kConfigBar0Low = 0x10;
constexpr uint32_t kConfigSubsystem = 0x2C;  // subsystem vendor id (15:0), subsystem id (31:16)
constexpr uint32_t kConfigBar0High = 0x14;
constexpr uint32_t kConfigMsixBarLow = 0x1C;
constexpr uint32_t kConfigMsixBarHigh = 0x20;
constexpr uint32_t kBarTypeBits = 0xF;
constexpr uint32_t kBarType = 0xC;  // 64-bit prefetchable memory (read-only bits)

// Identity and function layout.
constexpr uint32_t kRegPfNumber = 0x9C000;     // PF number (low 3 bits; 8 with the routing-id bit)
constexpr uint32_t kRegRoutingId = 0xBE4A8;    // bit 4: alternative routing-id interpretation
constexpr uint32_t kRegToolsPf = 0x9C4F8;      // bits 3:0: the PF the tools queue speaks for
constexpr uint32_t kRegPfPort = 0x1C0480;      // + 4 * PF: bits 1:0 the PF's port
constexpr uint32_t kRegPfCount = 0x1C0AB4;     // bits 4:0 the adapter's PF count
constexpr uint32_t kRegQueueAlloc = 0x1C0400;  // bit 31 valid, bits 26:16 last, 10:0 first queue
constexpr uint32_t kQueueAllocValid = 0x80000000u;
constexpr uint32_t kQueuesPerPf = 64;
constexpr uint32_t kRegVectors = 0xBE494;       // bits 12:2 the PF's first interrupt vector
constexpr uint32_t kRegPortDisabled = 0xB8120;  // + 4 * port (4 ports): bit 0 port disabled
constexpr uint32_t kPortCount = 4;
constexpr uint32_t kRegDebugFirmware = 0x78E8C;  // bit 0 debug firmware, bit 1 slow-platform reset
constexpr uint32_t kRegFirmwareMode = 0x83048;   // bits 23:16 the firmware mode code
constexpr uint32_t kRegMaxFrame = 0x1E2140;      // bits 31:16 the largest frame (with its CRC)
constexpr uint32_t kMaxFrameWithCrc = 9732;
constexpr uint32_t kRegFilterMemory = 0xC20D0;   // low 16 bits: room of the filter hash and context tables
constexpr uint32_t kFilterMemoryValue = 0x9000;  // placeholder: the largest settings fit
constexpr uint32_t kRegGpio = 0x88100;           // + 4 * pin (pins 0-29): GPIO pin control
constexpr uint32_t kGpioLedMode = 1u << 7;       // bits 9:7 = 1: the pin drives a port's LED
constexpr uint32_t kFirstLedPin = 22;            // pin 22 + port drives that port's LED

// Resets.
constexpr uint32_t kRegResetControl = 0xB8180;  // bits 5:0 the reset delay in 100 ms units
constexpr uint32_t kResetDelayMask = 0x3F;
constexpr uint32_t kDefaultResetDelay = 1;      // placeholder: the factory value is not given
constexpr uint32_t kRegResetState = 0xB8188;    // bits 1:0 while a device reset runs
constexpr uint32_t kRegResetTrigger = 0xB8190;  // 4 EMP reset, 2 global reset, 1 core reset
constexpr uint32_t kTriggerEmpReset = 0x4;
constexpr uint32_t kTriggerGlobalReset = 0x2;
constexpr uint32_t kTriggerCoreReset = 0x1;
constexpr uint32_t kRegLoadDone = 0xB6008;  // bit 3 core done, bit 4 global done
constexpr uint32_t kLoadDoneCore = 1u << 3;
constexpr uint32_t kLoadDoneGlobal = 1u << 4;
constexpr uint32_t kRegPfReset = 0x92400;  // bit 0 PF software reset, clears itself
// How long each device reset runs after its delay (placeholders: the times are not given).
constexpr uint64_t kCoreResetMs = 100;
constexpr uint64_t kGlobalResetMs = 300;
constexpr uint64_t kEmpResetMs = 1000;

// NVM and flash.
constexpr uint32_t kRegNvmStatus = 0xB6100;  // bits 7:5 size code n (512 << n words), 25 and 0 loaded
constexpr uint32_t kNvmSizeCode = 6;         // 0x8000 words, one 64 KB shadow-RAM bank
constexpr uint32_t kNvmLoaded = (1u << 25) | 1u;
// Flash control: bit 6 set in normal mode (a firmware runs); in blank mode bit 31 erases the
// chip and bit 29 the sector in bits 28:18 (bit 30 reads busy meanwhile), bit 4 asks for
// software access and bit 5 grants it, and bits 0-3 are the bit-banged SPI lines (clock,
// chip select high = released, data to the chip, data from the chip).
constexpr uint32_t kRegFlashControl = 0xB6108;
constexpr uint32_t kFlashNormalMode = 1u << 6;
constexpr uint32_t kFlashChipErase = 1u << 31;
constexpr uint32_t kFlashBusy = 1u << 30;
constexpr uint32_t kFlashSectorErase = 1u << 29;
constexpr uint32_t kFlashSectorShift = 18;
constexpr uint32_t kFlashSectorMask = 0x7FF;
constexpr uint32_t kFlashAccessRequest = 1u << 4;
constexpr uint32_t kFlashAccessGranted = 1u << 5;
constexpr uint32_t kSpiLineClock = 0x1;
constexpr uint32_t kSpiLineChipSelect = 0x2;
constexpr uint32_t kSpiLineDataOut = 0x4;
constexpr uint32_t kSpiLineDataIn = 0x8;
// EMP flash writes: the data byte, then the command (offset bits 23:0 | 0x05000000); bit 31
// reads 1 when the engine is ready.
constexpr uint32_t kRegEmpFlashCommand = 0xB6120;
constexpr uint32_t kRegEmpFlashData = 0xB6124;
constexpr uint32_t kEmpFlashWrite = 0x05000000;
constexpr uint32_t kEmpFlashReady = 1u << 31;
constexpr uint32_t kEmpFlashOffsetMask = 0xFFFFFF;
constexpr uint32_t kRegFlashId = 0xB6104;  // low 16 bits: the JEDEC id, bytes swapped
// JEDEC ids of parts of the access layer's table, by the chip's size (maker << 8 | device).
constexpr uint16_t kFlashJedecId2M = 0x20FB;
constexpr uint16_t kFlashJedecId4M = 0x20BA;
constexpr uint16_t kFlashJedecId8M = 0x20BB;
constexpr uint16_t flashJedecId(uint32_t chipSize) {
    return chipSize <= (2u << 20) ? kFlashJedecId2M : chipSize <= (4u << 20) ? kFlashJedecId4M : kFlashJedecId8M;
}
constexpr uint32_t kRegShadowRamControl = 0xB6110;  // SRCTL: (word << 14) | start bit 30; bit 31 done
constexpr uint32_t kSrctlStart = 1u << 30;
constexpr uint32_t kSrctlDone = 1u << 31;
constexpr uint32_t kSrctlWordShift = 14;
constexpr uint32_t kSrctlWordMask = 0x7FFF;
constexpr uint32_t kRegShadowRamData = 0xB6114;    // bits 31:16 the word read
constexpr uint32_t kRegFlashWindow = 0xBE484;      // bit 3 flash on the BAR, bits 8:6 window size code
constexpr uint32_t kFlashWindowValue = 7u << 6;    // an 8 MB window, the flash not exposed
// Bits 5:4 of 0xBE484 also tell the protocol engine's doorbell mode (1 or 2: enabled); the
// model's engine has its doorbell in mode 1, which places the flash window as 0 does.
constexpr uint32_t kPeDoorbellMode = 1u << 4;
constexpr uint32_t kFlashWindowExposed = 1u << 3;  // set while the knob flash_bar_exposed is
// Where the window sits behind the BAR: 8 MB in when bits 8:6 are all set or bits 5:4 read
// 10, else 4 MB; 0x10000 << bits 8:6 long.
constexpr uint32_t kFlashWindowSizeShift = 6;
constexpr uint32_t kFlashWindowSizeMask = 7u << 6;
constexpr uint32_t kFlashWindowOffsetMask = 3u << 4;
constexpr uint32_t kFlashWindowOffsetFar = 2u << 4;
constexpr uint32_t kFlashWindowFar = 0x800000;
constexpr uint32_t kFlashWindowNear = 0x400000;
constexpr uint32_t kFlashWindowUnit = 0x10000;
// Block-protect bits of the chip's status register.
constexpr uint8_t kSpiStatusBlockProtect = 0x3C;

// Free-running device timer in microseconds (virtual time; 32 bits, wrapping).
constexpr uint32_t kRegTimer = 0x881BC;

// Admin queue rings: the PF set and the tools set (send, then receive).
struct RingRegisters {
    uint32_t baseLow, baseHigh, length, head, tail;
};
struct QueueRegisters {
    RingRegisters send;
    RingRegisters receive;
};
constexpr QueueRegisters kPfQueue = {{0x80000, 0x80100, 0x80200, 0x80300, 0x80400},
                                     {0x80080, 0x80180, 0x80280, 0x80380, 0x80480}};
constexpr QueueRegisters kToolsQueue = {{0x80040, 0x80140, 0x80240, 0x80340, 0x80440},
                                        {0x800C0, 0x801C0, 0x802C0, 0x803C0, 0x804C0}};
// Length register: entries in the low bits, bit 30 critical error (send), bit 31 enable.
constexpr uint32_t kRingEntriesMask = 0x3FF;
constexpr uint32_t kRingCritical = 0x40000000u;
constexpr uint32_t kRingEnable = 0x80000000u;
// A length above this means someone configured the queue.
constexpr uint32_t kRingConfigured = 0x0FFFFFFF;

// The ring another agent's tools queue shows (the tools_owner knob).
constexpr uint64_t kForeignRingAddress = 0x7E0000000ull;
constexpr uint32_t kForeignRingEntries = 32;

}  // namespace hostsim::selk
