// Register offsets (BAR0) and fixed values of the simulated 100-gigabit adapter.
#pragma once

#include <cstdint>

namespace hostsim::vexa {

// BAR0 length the family module maps; the function's BAR0 must be at least this large for
// the queue and port registers above 2 MB to be reachable.
constexpr uint32_t kBar0Size = 0x800000;

// Identity and status.
constexpr uint32_t kRegPfId = 0x9E880;            // bits 2:0 PF number
constexpr uint32_t kRegSwitchRevision = 0x9E9AC;  // revision on switch-mode parts
constexpr uint32_t kRegPlatform = 0x9DDC4;        // low byte: 1 silicon
constexpr uint32_t kRegFwMode = 0x83048;          // bits 23:16 firmware mode code
constexpr uint32_t kRegFwStatus2 = 0xB6134;       // rollback / mode bits, PHY-FW load
constexpr uint32_t kRegDebugFw = 0x75750;         // bit 0 debug firmware
constexpr uint32_t kRegFlashWindow = 0x9DE74;     // bit 3 flash exposed in BAR
constexpr uint32_t kRegAssignedDeviceId = 0xB611C;
constexpr uint32_t kRegFwReady = 0xB6008;  // unit load-done bits
constexpr uint32_t kRegNvmStatus = 0xB6100;
constexpr uint32_t kRegFlashAccess = 0xB6108;
constexpr uint32_t kRegPfPort = 0x1D2400;        // + 4 * pf, bits 2:0 port number
constexpr uint32_t kRegSideband = 0x2300F0;      // low byte 0xFF: sideband targets open
constexpr uint32_t kRegLinkMacType3 = 0x1E2260;  // up bit 12, speed bits 11:8
constexpr uint32_t kRegLink = 0x1E47A0;          // up bit 30, speed bits 29:26

// Readiness values: every unit loaded (0x1BFF on switch-mode parts, whose extra units
// also report).
constexpr uint32_t kFwReadyValue = 0x7FF;
constexpr uint32_t kFwReadySwitchValue = 0x1BFF;
// NVM status: bit 0 present, bits 7:5 shadow-RAM size code (6: 512 << 6 = 0x8000 words,
// the 64 KB bank), bit 8 bank 1 valid, bit 25 shadow RAM ready.
constexpr uint32_t kNvmPresent = 0x1;
constexpr uint32_t kNvmSizeCode = 6;
constexpr uint32_t kNvmStatusBank1Valid = 1u << 8;
constexpr uint32_t kNvmShadowRamReady = 1u << 25;
// Flash access: bit 6 set = not blank, bit 7 set = not globally blank.
constexpr uint32_t kFlashNotBlank = 0x40;
constexpr uint32_t kFlashNotGloballyBlank = 0x80;

// Resets.
constexpr uint32_t kRegResetTrigger = 0xB8190;  // bit 0 CORER, bit 1 GLOBR, bit 2 EMPR
constexpr uint32_t kRegResetState = 0xB8188;    // bits 1:0 while a reset runs
constexpr uint32_t kRegResetLimit = 0xB8180;
constexpr uint32_t kRegPfReset = 0x91000;  // bit 0, self-clearing
constexpr uint32_t kRegPostingRead = 0xB612C;

// CSR mailbox of the tools queue.
constexpr uint32_t kRegCsrDescriptor = 0x82000;  // 8 dwords; dword 0 is the owner word
constexpr uint32_t kRegCsrOwnerStamp = 0x8200C;  // dword 3, never written by a command
constexpr uint32_t kRegCsrEvent = 0x82020;       // 8 dwords
constexpr uint32_t kRegCsrData = 0x81000;        // up to 4096 bytes
constexpr uint32_t kCsrDataSize = 4096;
constexpr uint32_t kRegCsrControl = 0x82040;  // bit 1 pending, 2 status, 3 event valid
constexpr uint32_t kRegCsrEnable = 0x82044;   // bit 0 mechanism enabled
constexpr uint32_t kCsrPending = 0x2;
constexpr uint32_t kCsrStatusValid = 0x4;
constexpr uint32_t kCsrEventValid = 0x8;

// Ring length register fields.
constexpr uint32_t kRingEntriesMask = 0x3FF;
constexpr uint32_t kRingEnable = 0x80000000u;
constexpr uint32_t kRingCritical = 0x40000000u;

// Owner marker the model writes for another agent holding the tools queue (upper half
// neither 0 nor 0xFFFF), and the ring address that agent's queue registers show.
constexpr uint32_t kForeignOwnerMarker = 0x5A3C0001u;
constexpr uint64_t kForeignRingAddress = 0x7F0000000ull;

}  // namespace hostsim::vexa
