// The register offsets of the 100-gigabit adapter that the shared code and the module read
// and write, each defined once. Offsets are into the register window (BAR 0).
#pragma once

#include <cstdint>

// ---- Identification and platform ----------------------------------------------------------------
constexpr uint32_t VEXA_REG_PF_ID = 0x9E880;  // bits 2:0
constexpr uint32_t VEXA_REG_PLATFORM = 0x9DDC4;
constexpr uint32_t VEXA_REG_SWITCH_REVISION = 0x9E9AC;
constexpr uint32_t VEXA_REG_PORT_NUMBER = 0x1D2400;  // + 4 x PF
constexpr uint32_t VEXA_REG_TX_QALLOC = 0x1D2580;
constexpr uint32_t VEXA_REG_RX_QALLOC = 0x1D2500;
constexpr uint32_t VEXA_REG_QUEUE_RANGE = 0x455280;

// ---- Firmware and NVM state --------------------------------------------------------------------
constexpr uint32_t VEXA_REG_FW_MODE = 0x83048;       // bits 23:16
constexpr uint32_t VEXA_REG_FW_STATE = 0xB6134;      // bit 2 rollback, bit 1 mode 6
constexpr uint32_t VEXA_REG_FLASH_ACCESS = 0x75750;  // bit 0 debug firmware / SPI access
constexpr uint32_t VEXA_REG_GLNVM_ULD = 0xB6008;     // firmware modules loaded
constexpr uint32_t VEXA_REG_NVM_STATUS = 0xB6100;
constexpr uint32_t VEXA_REG_NVM_ACCESS = 0xB6108;
constexpr uint32_t VEXA_REG_GL_STATUS = 0xB612C;           // read to post earlier writes
constexpr uint32_t VEXA_REG_FLASH_WINDOW = 0x9DE74;        // bit 3 flash exposed through the memory BAR
constexpr uint32_t VEXA_REG_ASSIGNED_DEVICE_ID = 0xB611C;  // bits 15:0

// ---- SPI flash controller ------------------------------------------------------------------------
constexpr uint32_t VEXA_REG_SPI_COMMAND = 0xB70F4;     // 0x11000 read, 0x21000 write, 0x41000 sector erase
constexpr uint32_t VEXA_REG_SPI_ADDRESS = 0xB70F8;     // flash byte address
constexpr uint32_t VEXA_REG_SPI_COUNT = 0xB70FC;       // byte count; 16 for an erase
constexpr uint32_t VEXA_REG_SPI_CONTROL = 0xB7020;     // bit 31 busy
constexpr uint32_t VEXA_REG_SPI_STATUS = 0xB7024;      // bit 31 SPI error, bit 30 size mismatch
constexpr uint32_t VEXA_REG_SPI_WRITE_DATA = 0xB7100;  // write FIFO, one dword at a time
constexpr uint32_t VEXA_REG_SPI_READ_DATA = 0xB7300;   // read FIFO, one dword at a time

// ---- Resets ------------------------------------------------------------------------------------
constexpr uint32_t VEXA_REG_RESET_TRIGGER = 0xB8190;
constexpr uint32_t VEXA_REG_RESET_STATE = 0xB8188;
constexpr uint32_t VEXA_REG_RESET_LIMIT = 0xB8180;
constexpr uint32_t VEXA_REG_PF_RESET = 0x91000;

// ---- Interrupts, wake-up and sideband ------------------------------------------------------------
constexpr uint32_t VEXA_REG_INTERRUPT_CONTROL = 0x9DF00;
constexpr uint32_t VEXA_REG_WAKE_UP_STATUS = 0x9DB80;
constexpr uint32_t VEXA_REG_WAKE_UP_ENABLE = 0xB8080;   // bit 0
constexpr uint32_t VEXA_REG_WAKE_UP_CONTROL = 0x9DC80;  // bit 5
constexpr uint32_t VEXA_REG_WAKE_UP_FILTER = 0x9DEE4;   // bits 23:16
constexpr uint32_t VEXA_REG_WAKE_UP_FILTER_MODE = 0x9DC00;
constexpr uint32_t VEXA_REG_SIDEBAND_ENABLE = 0x2300F0;

// ---- Admin and tools queue rings (base low, base high, length, head, tail) -----------------------
constexpr uint32_t VEXA_REG_ADMIN_SQ_BASE_LO = 0x80000;
constexpr uint32_t VEXA_REG_ADMIN_SQ_BASE_HI = 0x80100;
constexpr uint32_t VEXA_REG_ADMIN_SQ_LEN = 0x80200;
constexpr uint32_t VEXA_REG_ADMIN_SQ_HEAD = 0x80300;
constexpr uint32_t VEXA_REG_ADMIN_SQ_TAIL = 0x80400;
constexpr uint32_t VEXA_REG_ADMIN_RQ_BASE_LO = 0x80080;
constexpr uint32_t VEXA_REG_ADMIN_RQ_BASE_HI = 0x80180;
constexpr uint32_t VEXA_REG_ADMIN_RQ_LEN = 0x80280;
constexpr uint32_t VEXA_REG_ADMIN_RQ_HEAD = 0x80380;
constexpr uint32_t VEXA_REG_ADMIN_RQ_TAIL = 0x80480;
constexpr uint32_t VEXA_REG_TOOLS_SQ_BASE_LO = 0x80040;
constexpr uint32_t VEXA_REG_TOOLS_SQ_BASE_HI = 0x80140;
constexpr uint32_t VEXA_REG_TOOLS_SQ_LEN = 0x80240;
constexpr uint32_t VEXA_REG_TOOLS_SQ_HEAD = 0x80340;
constexpr uint32_t VEXA_REG_TOOLS_SQ_TAIL = 0x80440;
constexpr uint32_t VEXA_REG_TOOLS_RQ_BASE_LO = 0x800C0;
constexpr uint32_t VEXA_REG_TOOLS_RQ_BASE_HI = 0x801C0;
constexpr uint32_t VEXA_REG_TOOLS_RQ_LEN = 0x802C0;
constexpr uint32_t VEXA_REG_TOOLS_RQ_HEAD = 0x803C0;
constexpr uint32_t VEXA_REG_TOOLS_RQ_TAIL = 0x804C0;

// ---- CSR mailbox of the tools queue ----------------------------------------------------------
// The descriptor's first dword holds an agent's owner marker while no command runs.
constexpr uint32_t VEXA_CSR_DESC = 0x82000;
constexpr uint32_t VEXA_CSR_OWNER_STAMP = 0x8200C;  // descriptor dword 3, never written by a command
constexpr uint32_t VEXA_CSR_EVENT_DESC = 0x82020;
constexpr uint32_t VEXA_CSR_DATA = 0x81000;
constexpr uint32_t VEXA_CSR_CTRL = 0x82040;    // bit 1 command in flight
constexpr uint32_t VEXA_CSR_ENABLE = 0x82044;  // bit 0 mechanism enabled

// ---- MAC link state ----------------------------------------------------------------------------
constexpr uint32_t VEXA_REG_MAC_LINK = 0x1E47A0;       // bit 30 up, bits 29:26 speed
constexpr uint32_t VEXA_REG_MAC_LINK_MAC3 = 0x1E2260;  // shared-code MAC type 3: bit 12 up, bits 11:8 speed

// ---- Bit-banged SPI flash pins and the RDA indirect access -----------------------------------------
constexpr uint32_t VEXA_REG_BIT_BANG_PINS = 0x83110;  // MAC type 0x70003 only; others through RDA
constexpr uint32_t VEXA_REG_RDA_COMMAND = 0xB6820;    // bit 31 busy (semaphore)
constexpr uint32_t VEXA_REG_RDA_STATUS = 0xB6824;     // bit 31 error, bit 30 bad length
constexpr uint32_t VEXA_REG_RDA_REQUEST0 = 0xB68F4;
constexpr uint32_t VEXA_REG_RDA_REQUEST1 = 0xB68F8;
constexpr uint32_t VEXA_REG_RDA_REQUEST2 = 0xB68FC;
constexpr uint32_t VEXA_REG_RDA_DATA_OUT_LO = 0xB6900;
constexpr uint32_t VEXA_REG_RDA_DATA_OUT_HI = 0xB6904;
constexpr uint32_t VEXA_REG_RDA_ERROR = 0xB6AFC;  // bits 29:27 error code
constexpr uint32_t VEXA_REG_RDA_DATA_IN_LO = 0xB6B00;
constexpr uint32_t VEXA_REG_RDA_DATA_IN_HI = 0xB6B04;
