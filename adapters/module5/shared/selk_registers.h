// The register offsets of the 40-gigabit adapter that the shared code reads and writes, each
// defined once. Offsets are into the register window (BAR 0).
#pragma once

#include <cstdint>

// ---- Admin queue rings: the physical function's set ---------------------------------------------
constexpr uint32_t SELK_PF_SQ_BASE_LO = 0x80000;
constexpr uint32_t SELK_PF_SQ_BASE_HI = 0x80100;
constexpr uint32_t SELK_PF_SQ_LEN = 0x80200;
constexpr uint32_t SELK_PF_SQ_HEAD = 0x80300;
constexpr uint32_t SELK_PF_SQ_TAIL = 0x80400;
constexpr uint32_t SELK_PF_RQ_BASE_LO = 0x80080;
constexpr uint32_t SELK_PF_RQ_BASE_HI = 0x80180;
constexpr uint32_t SELK_PF_RQ_LEN = 0x80280;
constexpr uint32_t SELK_PF_RQ_HEAD = 0x80380;
constexpr uint32_t SELK_PF_RQ_TAIL = 0x80480;
// ---- the tools set (a second set of the physical function) --------------------------------------
constexpr uint32_t SELK_TOOLS_SQ_BASE_LO = 0x80040;
constexpr uint32_t SELK_TOOLS_SQ_BASE_HI = 0x80140;
constexpr uint32_t SELK_TOOLS_SQ_LEN = 0x80240;
constexpr uint32_t SELK_TOOLS_SQ_HEAD = 0x80340;
constexpr uint32_t SELK_TOOLS_SQ_TAIL = 0x80440;
constexpr uint32_t SELK_TOOLS_RQ_BASE_LO = 0x800C0;
constexpr uint32_t SELK_TOOLS_RQ_BASE_HI = 0x801C0;
constexpr uint32_t SELK_TOOLS_RQ_LEN = 0x802C0;
constexpr uint32_t SELK_TOOLS_RQ_HEAD = 0x803C0;
constexpr uint32_t SELK_TOOLS_RQ_TAIL = 0x804C0;
// ---- the virtual function's set -------------------------------------------------------------------
constexpr uint32_t SELK_VF_SQ_BASE_LO = 0x7C00;
constexpr uint32_t SELK_VF_SQ_BASE_HI = 0x7800;
constexpr uint32_t SELK_VF_SQ_LEN = 0x6800;
constexpr uint32_t SELK_VF_SQ_HEAD = 0x6400;
constexpr uint32_t SELK_VF_SQ_TAIL = 0x8400;
constexpr uint32_t SELK_VF_RQ_BASE_LO = 0x6C00;
constexpr uint32_t SELK_VF_RQ_BASE_HI = 0x6000;
constexpr uint32_t SELK_VF_RQ_LEN = 0x8000;
constexpr uint32_t SELK_VF_RQ_HEAD = 0x7400;
constexpr uint32_t SELK_VF_RQ_TAIL = 0x7000;

// Length-register bits and the receive head's index bits.
constexpr uint32_t SELK_AQ_LEN_ENABLE = 0x80000000;
constexpr uint32_t SELK_AQ_LEN_CRITICAL = 0x40000000;
constexpr uint32_t SELK_AQ_LEN_CONFIGURED = 0x0FFFFFFF;  // a value above it: configured
constexpr uint32_t SELK_AQ_HEAD_MASK = 0x3FF;

// ---- Function identity --------------------------------------------------------------------------
constexpr uint32_t SELK_REG_PF_NUMBER = 0x9C000;     // PF number: low 3 bits, or 8 with ARI
constexpr uint32_t SELK_REG_TOOLS_PF = 0x9C4F8;      // bits 3:0 the PF that programs the tools set
constexpr uint32_t SELK_REG_PCIE_ARI = 0xBE4A8;      // bit 4 alternative routing-id interpretation
constexpr uint32_t SELK_REG_PORT_NUMBER = 0x1C0480;  // + 4 x PF; bits 1:0 port
constexpr uint32_t SELK_PFLAN_QALLOC = 0x1C0400;     // bit 31 valid, 26:16 last, 10:0 first queue
constexpr uint32_t SELK_REG_VF_ALLOC = 0x1C0500;     // bit 31 valid, 15:8 last, 7:0 first VF
constexpr uint32_t SELK_REG_VECTOR_ALLOC = 0xBE494;  // bits 12:2 PF vectors, 23:13 VF vectors
constexpr uint32_t SELK_REG_PORT_STATUS = 0xB8120;   // four ports, 4 apart; bit 0 port disabled
constexpr uint32_t SELK_PORT_STATUS_COUNT = 4;
constexpr uint32_t SELK_PORT_STATUS_DISABLED = 0x1;
constexpr uint32_t SELK_REG_PF_COUNT = 0x1C0AB4;  // bits 4:0 PF count
constexpr uint32_t SELK_REG_MFP_MODE = 0xBE4C0;   // bit 1 Vantz mode

// ---- Resets ---------------------------------------------------------------------------------------
constexpr uint32_t SELK_GLGEN_RSTCTL = 0xB8180;       // bits 5:0 global-reset delay (x 100 ms)
constexpr uint32_t SELK_GLGEN_RSTAT = 0xB8188;        // bits 1:0 reset state, 0 idle
constexpr uint32_t SELK_REG_RESET_TRIGGER = 0xB8190;  // 4 EMPR, 2 global, 1 core
constexpr uint32_t SELK_GLNVM_ULD = 0xB6008;          // bit 3 core done, bit 4 global done
constexpr uint32_t SELK_REG_PF_RESET = 0x92400;       // bit 0 PF software reset
constexpr uint32_t SELK_REG_FW_DEBUG = 0x78E8C;       // bit 0 debug firmware, bit 1 slow-platform reset
constexpr uint32_t SELK_RESET_DELAY_MASK = 0x3F;
constexpr uint32_t SELK_RESET_STATE_MASK = 0x3;
constexpr uint32_t SELK_ULD_CORE_DONE = 0x08;
constexpr uint32_t SELK_ULD_GLOBAL_DONE = 0x10;
constexpr uint32_t SELK_PF_RESET_BIT = 0x1;

// ---- NVM ------------------------------------------------------------------------------------------
constexpr uint32_t SELK_REG_NVM_SIZE = 0xB6100;      // bits 7:5 shadow RAM size exponent
constexpr uint32_t SELK_REG_FLASH_CTL = 0xB6108;     // bit 6 flash in normal mode
constexpr uint32_t GLNVM_SRCTL = 0xB6110;            // (word << 14) | bit 30 start; bit 31 done
constexpr uint32_t SELK_REG_SR_DATA = 0xB6114;       // bits 31:16 the word read
constexpr uint32_t SELK_REG_DEVICE_TIMER = 0x881BC;  // free-running device timer (microseconds)
constexpr uint32_t SELK_FLASH_NORMAL_MODE = 0x40;
constexpr uint32_t SELK_SRCTL_START = 0x40000000;
constexpr uint32_t SELK_SRCTL_DONE = 0x80000000;
constexpr uint32_t SELK_SRCTL_ADDR_SHIFT = 14;

// ---- Interrupts and queues (cleared before a stop) -------------------------------------------------
constexpr uint32_t SELK_REG_INT_CAUSE_ENA = 0x38800;
constexpr uint32_t SELK_REG_INT_DYN_CTL = 0x34800;
constexpr uint32_t SELK_REG_INT_LIST0 = 0x38500;
constexpr uint32_t SELK_REG_INT_LIST = 0x35000;
constexpr uint32_t SELK_REG_VF_INT_LIST0 = 0x2A800;
constexpr uint32_t SELK_REG_VF_INT_LIST = 0x25000;
constexpr uint32_t SELK_REG_TX_PRE_DISABLE = 0xE6500;  // + 4 x (device queue / 128)
constexpr uint32_t SELK_QUEUES_PER_PRE_DISABLE = 128;
constexpr uint32_t SELK_PRE_DISABLE_KEEP = 0xFFFFF800;  // bits 10:0 the queue
constexpr uint32_t SELK_PRE_DISABLE_SET = 0x40000000;
constexpr uint32_t SELK_PRE_DISABLE_CLEAR = 0x80000000;
constexpr uint32_t SELK_REG_TX_QUEUE_INT = 0x3C000;
constexpr uint32_t SELK_REG_TX_QUEUE_ENA = 0x100000;
constexpr uint32_t SELK_REG_RX_QUEUE_INT = 0x3A000;
constexpr uint32_t SELK_REG_RX_QUEUE_ENA = 0x120000;

// ---- Interrupt 0, its causes and the vector controls ---------------------------------------------
constexpr uint32_t SELK_REG_INT_CAUSE0 = 0x38780;     // causes of interrupt 0, cleared on read
constexpr uint32_t SELK_REG_INT_DYN_CTL0 = 0x38480;   // interrupt 0's control (cleared after firing)
constexpr uint32_t SELK_REG_INT_STAT_CTL0 = 0x38400;  // interrupt 0's throttle selection
constexpr uint32_t SELK_INT_DYN_CTL_ENABLE = 0x1;
constexpr uint32_t SELK_INT_DYN_CTL_SW_TRIGGER = 0x4;
constexpr uint32_t SELK_INT_CAUSE_EVENT = 0x00000001;     // an interrupt came
constexpr uint32_t SELK_INT_CAUSE_SOFTWARE = 0x80000000;  // the software trigger

// ---- Receive control and filters -------------------------------------------------------------------
constexpr uint32_t SELK_REG_FILTER_CTL = 0x1C0AC0;
constexpr uint32_t SELK_REG_FILTER_SPACE = 0xC20D0;  // low 16 bits: filter space
constexpr uint32_t SELK_REG_PXE_MODE = 0x12A500;

// ---- LAN host memory cache ---------------------------------------------------------------------------
constexpr uint32_t SELK_HMC_SD_CMD = 0xC0000;         // SD index | bit 31 write
constexpr uint32_t SELK_HMC_SD_DATA_LOW = 0xC0100;    // bus address low | 0x800 | type << 1 | valid
constexpr uint32_t SELK_HMC_SD_DATA_HIGH = 0xC0200;   // bus address high
constexpr uint32_t SELK_HMC_PD_INVALIDATE = 0xC0300;  // SD index | PD index << 16
constexpr uint32_t SELK_HMC_TX_SIZE = 0xC2004;        // bits 5:0 log2 of a transmit context
constexpr uint32_t SELK_HMC_LAN_MAX = 0xC2008;        // the function's queue contexts at most
constexpr uint32_t SELK_HMC_RX_SIZE = 0xC200C;        // bits 5:0 log2 of a receive context
constexpr uint32_t SELK_HMC_FCOE_SIZE = 0xC2010;      // bits 5:0 log2 of an FCoE context
constexpr uint32_t SELK_HMC_FCOE_MAX = 0xC2014;
constexpr uint32_t SELK_HMC_FILTER_SIZE = 0xC2018;   // bits 5:0 log2 of an FCoE filter
constexpr uint32_t SELK_HMC_OBJECT_BASE = 0xC6200;   // + 4 x PF + 0x200 x (object - 1): base in 512-byte units
constexpr uint32_t SELK_HMC_OBJECT_COUNT = 0xC6300;  // + 4 x PF + 0x200 x (object - 1)
constexpr uint32_t SELK_HMC_OBJECT_STRIDE = 0x200;

// ---- Hardware configuration without a caller ------------------------------------------------------
constexpr uint32_t SELK_CFG_PF_MAP_A = 0xC0800;
constexpr uint32_t SELK_CFG_PF_MAP_B = 0xC0C00;
constexpr uint32_t SELK_CFG_PF_MAP_C = 0xC0B00;
constexpr uint32_t SELK_CFG_LAN_A = 0x442F0;
constexpr uint32_t SELK_CFG_LAN_B = 0xAE080;
constexpr uint32_t SELK_CFG_RX_CTL = 0x246280;
constexpr uint32_t SELK_NVM_AUTOLOAD_BITS = 0x02000001;  // bits 25 and 0 of SELK_REG_NVM_SIZE
