// The register offsets and bits of the 10-gigabit adapters that the shared code reads and
// writes, each defined once. Offsets are into the register window (BAR 0); the registers that
// move between generations are entries of the register maps (parvox_register_maps.cpp).
#pragma once

#include <cstdint>

// ---- Device control and status --------------------------------------------------------------------
constexpr uint32_t PARVOX_CTRL = 0x00000;
constexpr uint32_t PARVOX_CTRL_PRIMARY_DISABLE = 0x4;  // bit 2: bus-master requests stop
constexpr uint32_t PARVOX_STATUS = 0x00008;            // also read as the flush after a write
constexpr uint32_t PARVOX_STATUS_LAN_ID_MASK = 0xC;    // bits 2-3: PCI function
constexpr uint32_t PARVOX_STATUS_LAN_ID_SHIFT = 2;
constexpr uint32_t PARVOX_STATUS_LAN_ID_1 = 0x4;             // bit 2: not LAN function 0
constexpr uint32_t PARVOX_STATUS_PRIMARY_PENDING = 0x80000;  // bit 19
constexpr uint32_t PARVOX_CTRL_EXT = 0x00018;
constexpr uint32_t PARVOX_CTRL_EXT_STARTED = 0x10000;  // bit 16, set by start
constexpr uint32_t PARVOX_SDP_CONTROL = 0x00020;       // software-definable pins
constexpr uint32_t PARVOX_LEDCTL = 0x00200;
constexpr uint32_t PARVOX_INTERRUPT_CAUSE = 0x00800;
constexpr uint32_t PARVOX_INTERRUPT_CAUSE_SET = 0x00808;
constexpr uint32_t PARVOX_INTERRUPT_AUTO_CLEAR = 0x00810;
constexpr uint32_t PARVOX_INTERRUPT_MASK_SET = 0x00880;
constexpr uint32_t PARVOX_INTERRUPT_MASK_CLEAR = 0x00888;
constexpr uint32_t PARVOX_INTERRUPT_CONFIGURATION = 0x00898;
constexpr uint32_t PARVOX_INTERRUPT_VECTOR = 0x00900;           // + 4 k: vector k's register
constexpr uint32_t PARVOX_MSIX_PENDING_LOW = 0x11068;           // PBACL: vectors 0-31 pending

// LED control: one byte per LED 0-3.
constexpr uint32_t PARVOX_LED_MODE_MASK = 0xF;
constexpr uint32_t PARVOX_LED_BLINK = 0x80;
constexpr uint32_t PARVOX_LED_ON = 0xE;
constexpr uint32_t PARVOX_LED_OFF = 0xF;
constexpr uint32_t PARVOX_LED_LINK_ACTIVE = 0x4;
constexpr uint32_t PARVOX_LED_COUNT = 4;

// ---- EEPROM registers -------------------------------------------------------------------------
constexpr uint32_t PARVOX_EERD = 0x10014;
constexpr uint32_t PARVOX_EEWR = 0x10018;
constexpr uint32_t PARVOX_EEPROM_START = 0x1;
constexpr uint32_t PARVOX_EEPROM_DONE = 0x2;
constexpr uint32_t PARVOX_EEPROM_ADDRESS_SHIFT = 2;
constexpr uint32_t PARVOX_EEPROM_DATA_SHIFT = 16;

// EEPROM/flash control (register-map entry 0).
constexpr uint32_t PARVOX_EEC_SK = 0x1;
constexpr uint32_t PARVOX_EEC_CS = 0x2;
constexpr uint32_t PARVOX_EEC_DI = 0x4;
constexpr uint32_t PARVOX_EEC_DO = 0x8;
constexpr uint32_t PARVOX_EEC_REQUEST = 0x40;
constexpr uint32_t PARVOX_EEC_GRANT = 0x80;
constexpr uint32_t PARVOX_EEC_PRESENT = 0x100;
constexpr uint32_t PARVOX_EEC_16BIT_ADDRESS = 0x400;
constexpr uint32_t PARVOX_EEC_SIZE_MASK = 0x7800;
constexpr uint32_t PARVOX_EEC_SIZE_SHIFT = 11;
constexpr uint32_t PARVOX_EEPROM_WORD_SIZE_SHIFT = 6;

// Software semaphore (register-map entry 5).
constexpr uint32_t PARVOX_SWSM_SMBI = 0x1;
constexpr uint32_t PARVOX_SWSM_SWESMBI = 0x2;
// SW/FW sync: a resource's firmware bits are its software bits shifted by this.
constexpr uint32_t PARVOX_SWFW_FW_SHIFT = 5;
constexpr uint32_t PARVOX_SWFW_EEPROM = 0x1;
constexpr uint32_t PARVOX_SWFW_PHY0 = 0x2;
constexpr uint32_t PARVOX_SWFW_PHY1 = 0x4;
constexpr uint32_t PARVOX_SWFW_LINK_CONTROL = 0x8;

// Function status (register-map entry 4) and firmware status (entry 7).
constexpr uint32_t PARVOX_FUNCTION_STATUS_SWAPPED = 0x40000000;    // bit 30: LAN functions swapped
constexpr uint32_t PARVOX_FUNCTION_STATUS_MNG_GATED = 0x20000000;  // bit 29: manageability clock gated
constexpr uint32_t PARVOX_FWSM_MODE_MASK = 0xE;                    // bits 1-3
constexpr uint32_t PARVOX_FWSM_FW_MODE_PT = 0x4;  // bit 2 (mode 2): pass-through, manageability present

// ---- Queues, receive and transmit units --------------------------------------------------------------
constexpr uint32_t PARVOX_QUEUE_STRIDE = 0x40;
constexpr uint32_t PARVOX_RX_QUEUE_CONTROL_LOW = 0x01028;   // queues below 64
constexpr uint32_t PARVOX_RX_QUEUE_CONTROL_HIGH = 0x0C028;  // from queue 64, (q - 64) x 0x40
constexpr uint32_t PARVOX_QUEUE_ENABLE = 0x02000000;        // bit 25 of a receive or transmit queue's control
constexpr uint32_t PARVOX_RX_QUEUE_STOP = 0x04000000;       // bit 26
constexpr uint32_t PARVOX_TX_QUEUE_CONTROL = 0x06028;
constexpr uint32_t PARVOX_TX_QUEUE_STOP = 0x04000000;        // bit 26
constexpr uint32_t PARVOX_TX_QUEUE_POOL_FLUSH = 0x02000000;  // bit 25: pool queue flush
constexpr uint32_t PARVOX_RX_DMA_CONTROL_SMALL = 0x02200;    // 4 x q, queues below 16
constexpr uint32_t PARVOX_RX_DMA_CONTROL_LOW = 0x0100C;      // 0x40 x q, queues 16-63
constexpr uint32_t PARVOX_RX_DMA_CONTROL_HIGH = 0x0C00C;     // 0x40 x (q - 64), from queue 64
constexpr uint32_t PARVOX_TX_DMA_CONTROL = 0x0600C;          // 0x40 x q
constexpr uint32_t PARVOX_TX_DMA_RELAXED = 0x800;            // bit 11
constexpr uint32_t PARVOX_TX_DMA_GLOBAL_CONTROL = 0x04A80;   // the transmit DMA of the whole function
constexpr uint32_t PARVOX_TX_DMA_GLOBAL_ENABLE = 0x1;
constexpr uint32_t PARVOX_RX_DMA_RELAXED = 0x2000 | 0x8000;  // bits 13 and 15
constexpr uint32_t PARVOX_RX_CONTROL = 0x03000;
constexpr uint32_t PARVOX_RX_CONTROL_ENABLE = 0x1;
constexpr uint32_t PARVOX_RX_UP_TO_TC = 0x03020;
constexpr uint32_t PARVOX_RX_DMA_CONTROL = 0x02F00;
constexpr uint32_t PARVOX_MRQC = 0x05818;                // multiple receive queues: RSS, pools, classes
constexpr uint32_t PARVOX_ETHERTYPE_FILTER = 0x05128;    // + 4 x filter
constexpr uint32_t PARVOX_PACKET_TYPE_FILTER = 0x04A90;
constexpr uint32_t PARVOX_SECURITY_ETHERTYPES = 0x08B00;
constexpr uint32_t PARVOX_RX_PB_SIZE = 0x03C00;  // + 4 x i, i < 8
constexpr uint32_t PARVOX_PB_SIZE_SHIFT = 10;
constexpr uint32_t PARVOX_PB_COUNT = 8;
constexpr uint32_t PARVOX_PCIE_EXT_CONTROL = 0x11050;
constexpr uint32_t PARVOX_PCIE_EXT_CONTROL_CLEAR = 0x40000000;  // bit 30
constexpr uint32_t PARVOX_PCIE_EXT_CONTROL_QUEUE_LAYOUT = 0x3;  // bits 0-1: queue layout
constexpr uint32_t PARVOX_PCIE_CONTROL = 0x04240;
constexpr uint32_t PARVOX_PCIE_CONTROL_PENDING_CLEAR = 0x8000;  // bit 15, set while pending transactions clear
constexpr uint32_t PARVOX_TX_QUEUE_SELECT = 0x04904;
constexpr uint32_t PARVOX_TX_RATE_LIMITER = 0x04984;
constexpr uint32_t PARVOX_TX_PB_THRESHOLD = 0x04950;        // + 4 x i
constexpr uint32_t PARVOX_TX_PB_SIZE = 0x0CC00;             // + 4 x i
constexpr uint32_t PARVOX_TX_PB_TOTAL = 0x28000;            // bytes shared among the transmit buffers
constexpr uint32_t PARVOX_TX_PB_THRESHOLD_RESERVE_KB = 10;  // KB held back from each transmit threshold
constexpr uint32_t PARVOX_VM_LOOPBACK_CONTROL = 0x08220;
constexpr uint32_t PARVOX_VM_LOOPBACK_ENABLE = 0x1;
constexpr uint32_t PARVOX_SEC_RX_CONTROL = 0x08D00;
constexpr uint32_t PARVOX_SEC_RX_DISABLE = 0x2;
constexpr uint32_t PARVOX_SEC_RX_STATUS = 0x08D04;
constexpr uint32_t PARVOX_SEC_RX_READY = 0x1;
constexpr uint32_t PARVOX_MNG_CONTROL = 0x05820;
constexpr uint32_t PARVOX_MNG_CONTROL_RECEIVE = 0x20000;  // bit 17

// ---- Receive filters ------------------------------------------------------------------------------
constexpr uint32_t PARVOX_RAR_LOW_FIRST = 0x05400;  // + 8 x i, entries below 16
constexpr uint32_t PARVOX_RAR_HIGH_FIRST = 0x05404;
constexpr uint32_t PARVOX_RAR_LOW_REST = 0x0A200;  // + 8 x i, entries from 16
constexpr uint32_t PARVOX_RAR_HIGH_REST = 0x0A204;
constexpr uint32_t PARVOX_RAR_LOW_ENTRIES = 16;
constexpr uint32_t PARVOX_RAR_HIGH_VALID = 0x80000000;
constexpr uint32_t PARVOX_RAR_HIGH_KEPT = 0x7FFF0000;  // bits 16-30 kept across a rewrite
constexpr uint32_t PARVOX_RAR_POOL_LOW = 0x0A600;      // + 8 x i
constexpr uint32_t PARVOX_RAR_POOL_HIGH = 0x0A604;
constexpr uint32_t PARVOX_MC_CONTROL = 0x05090;
constexpr uint32_t PARVOX_MC_CONTROL_ENABLE = 0x4;
constexpr uint32_t PARVOX_FILTER_CONTROL = 0x05080;
constexpr uint32_t PARVOX_FILTER_CONTROL_UC_PROMISC = 0x200;  // bit 9 unicast promiscuous
constexpr uint32_t PARVOX_MTA = 0x05200;
constexpr uint32_t PARVOX_UTA = 0x0F400;
constexpr uint32_t PARVOX_UTA_COUNT = 128;
constexpr uint32_t PARVOX_VFTA = 0x0A000;
constexpr uint32_t PARVOX_VLVF = 0x0F100;  // + 4 x slot
constexpr uint32_t PARVOX_VLVF_VALID = 0x80000000;
constexpr uint32_t PARVOX_VLVF_VLANID_MASK = 0xFFF;
constexpr uint32_t PARVOX_VLVF_ENTRIES = 64;
constexpr uint32_t PARVOX_VLVF_POOL_LOW = 0x0F200;  // + 8 x slot
constexpr uint32_t PARVOX_VLVF_POOL_HIGH = 0x0F204;
constexpr uint32_t PARVOX_VT_CONTROL = 0x051B0;
constexpr uint32_t PARVOX_VT_CONTROL_POOL_MODE = 0x1;
constexpr uint32_t PARVOX_ANTI_SPOOF = 0x08200;  // + 4 x (pool / 8)
constexpr uint32_t PARVOX_ANTI_SPOOF_VLAN_SHIFT = 8;
constexpr uint32_t PARVOX_POOL_COUNT = 64;
// The virtual functions' receive and transmit enables: two words each, a bit per function.
constexpr uint32_t PARVOX_VF_RX_ENABLE = 0x051E0;
constexpr uint32_t PARVOX_VF_TX_ENABLE = 0x08110;
constexpr uint32_t PARVOX_VF_ENABLE_WORDS = 2;
constexpr uint32_t PARVOX_VLAN_MAX = 4095;

// ---- Link and flow control ---------------------------------------------------------------------------
constexpr uint32_t PARVOX_PCS1G_CONTROL = 0x04208;
constexpr uint32_t PARVOX_PCS1G_CONTROL_AN_TIMEOUT_EN = 0x40000;  // bit 18
constexpr uint32_t PARVOX_PCS1G_STATUS = 0x0420C;
constexpr uint32_t PARVOX_PCS1G_STATUS_AN_COMPLETE = 0x10000;   // bit 16
constexpr uint32_t PARVOX_PCS1G_STATUS_AN_TIMED_OUT = 0x40000;  // bit 18
constexpr uint32_t PARVOX_PCS1G_ADVERTISEMENT = 0x04218;
constexpr uint32_t PARVOX_PCS1G_PARTNER = 0x0421C;
constexpr uint32_t PARVOX_PCS1G_SYM_PAUSE = 0x80;
constexpr uint32_t PARVOX_PCS1G_ASM_PAUSE = 0x100;
constexpr uint32_t PARVOX_AUTOC = 0x042A0;
constexpr uint32_t PARVOX_AUTOC_FORCE_LINK_UP = 0x1;  // bit 0: force link up (LED blink)
constexpr uint32_t PARVOX_AUTOC_AN_RESTART = 0x1000;  // bit 12
constexpr uint32_t PARVOX_AUTOC_SYM_PAUSE = 0x10000000;
constexpr uint32_t PARVOX_AUTOC_ASM_PAUSE = 0x20000000;
constexpr uint32_t PARVOX_LINKS = 0x042A4;
constexpr uint32_t PARVOX_LINKS_UP = 0x40000000;
constexpr uint32_t PARVOX_LINKS_SPEED_MASK = 0x30000000;
constexpr uint32_t PARVOX_LINKS_SPEED_SHIFT = 28;
constexpr uint32_t PARVOX_LINKS_SPEED_10G = 0x20000000;      // speed field 2
constexpr uint32_t PARVOX_LINKS_CHANGE = 0x80;               // bit 7, the link-change bit a virtual function watches
constexpr uint32_t PARVOX_LINKS_SPEED_NON_STD = 0x08000000;  // bit 27
constexpr uint32_t PARVOX_LINKS_AN_COMPLETE = 0x80000000;
constexpr uint32_t PARVOX_PARTNER_ABILITY1 = 0x042B0;
constexpr uint32_t PARVOX_PARTNER_ABILITY1_SYM_PAUSE = 0x400;
constexpr uint32_t PARVOX_PARTNER_ABILITY1_ASM_PAUSE = 0x800;
constexpr uint32_t PARVOX_AN_STATUS = 0x04324;
constexpr uint32_t PARVOX_AN_STATUS_PARTNER_AN = 0x40;  // bit 6
constexpr uint32_t PARVOX_MNG_VETO = 0x042D0;
constexpr uint32_t PARVOX_MNG_VETO_BIT = 0x1;
constexpr uint32_t PARVOX_MAC_FC = 0x04294;
constexpr uint32_t PARVOX_MAC_FC_ALWAYS = 0x2;       // bit 1, always set
constexpr uint32_t PARVOX_MAC_FC_REWRITTEN = 0xFFC;  // bits 2-11 rewritten
constexpr uint32_t PARVOX_MAC_FC_RX_PAUSE = 0x8;     // bit 3 receive pause
constexpr uint32_t PARVOX_FC_CONFIG = 0x03D00;
constexpr uint32_t PARVOX_FC_CONFIG_REWRITTEN = 0x18;  // bits 3-4 rewritten
constexpr uint32_t PARVOX_FC_CONFIG_TX_PAUSE = 0x8;
constexpr uint32_t PARVOX_FC_LOW_THRESHOLD = 0x03220;  // + 4 x class
constexpr uint32_t PARVOX_FC_HIGH_THRESHOLD = 0x03260;
constexpr uint32_t PARVOX_FC_THRESHOLD_ENABLE = 0x80000000;
constexpr uint32_t PARVOX_FC_HIGH_HEADROOM = 0x6000;  // bytes below the buffer size without transmit pause
constexpr uint32_t PARVOX_PAUSE_TIMER = 0x03200;      // + 4 x i, i < 4
constexpr uint32_t PARVOX_PAUSE_TIMER_COUNT = 4;
constexpr uint32_t PARVOX_PAUSE_REFRESH = 0x032A0;
constexpr uint32_t PARVOX_TC_COUNT = 8;

// ---- A virtual function's own registers --------------------------------------------------------------
// Offsets in the virtual function's space; parvox_translate_vf_register (parvox_vf.h) gives the
// physical function's offset. Its link register is the parent's PARVOX_LINKS.
constexpr uint32_t PARVOX_VF_CTRL = 0x00000;
constexpr uint32_t PARVOX_VF_CTRL_RESET = 0x04000000;  // bit 26
constexpr uint32_t PARVOX_VF_STATUS = 0x00008;         // also read as the flush after a write
constexpr uint32_t PARVOX_VF_LINKS = 0x00010;
// The queue blocks, PARVOX_QUEUE_STRIDE a queue, each queue's registers at the physical
// function's offsets inside its block.
constexpr uint32_t PARVOX_VF_RX_QUEUES = 0x01000;
constexpr uint32_t PARVOX_VF_TX_QUEUES = 0x02000;
constexpr uint32_t PARVOX_VF_RX_QUEUE_CONTROL = PARVOX_VF_RX_QUEUES + 0x28;  // + PARVOX_QUEUE_STRIDE x queue
constexpr uint32_t PARVOX_VF_TX_QUEUE_CONTROL = PARVOX_VF_TX_QUEUES + 0x28;  // + PARVOX_QUEUE_STRIDE x queue
// The virtual function's 32-bit counters, which wrap and are not cleared by a read.
constexpr uint32_t PARVOX_VF_GOOD_RX_PACKETS = 0x0101C;
constexpr uint32_t PARVOX_VF_GOOD_RX_OCTETS = 0x01020;
constexpr uint32_t PARVOX_VF_MULTICAST_RX_PACKETS = 0x01034;
constexpr uint32_t PARVOX_VF_GOOD_TX_PACKETS = 0x0201C;
constexpr uint32_t PARVOX_VF_GOOD_TX_OCTETS = 0x02020;

// ---- MDIO -------------------------------------------------------------------------------------------
constexpr uint32_t PARVOX_MDIO_COMMAND = 0x0425C;
constexpr uint32_t PARVOX_MDIO_DATA = 0x04260;
constexpr uint32_t PARVOX_MDIO_DEVICE_SHIFT = 16;
constexpr uint32_t PARVOX_MDIO_PHY_ADDR_SHIFT = 21;
constexpr uint32_t PARVOX_MDIO_ADDRESS_CYCLE = 0x40000000;  // busy, operation 0
constexpr uint32_t PARVOX_MDIO_WRITE_CYCLE = 0x44000000;    // busy, operation 1
constexpr uint32_t PARVOX_MDIO_READ_CYCLE = 0x4C000000;     // busy, operation 3
constexpr uint32_t PARVOX_MDIO_BUSY = 0x40000000;           // bit 30 busy
constexpr uint32_t PARVOX_MDIO_READ_SHIFT = 16;

// ---- Admin command interface (Tqk, Vqh) --------------------------------------------------------
// What every register of a function gone from the bus reads (its power cut, until a power
// cycle). None of the status registers the code waits on can hold it (their upper bits are
// reserved or exclude each other), so a wait that reads it ends at once.
constexpr uint32_t PARVOX_REGISTER_GONE = 0xFFFFFFFF;
constexpr uint32_t PARVOX_ACI_HICR = 0x82048;          // control of the command mailbox
constexpr uint32_t PARVOX_ACI_HICR_ENABLED = 0x1;      // bit 0 interface enabled
constexpr uint32_t PARVOX_ACI_HICR_BUSY = 0x2;         // bit 1 set by the host, cleared by the firmware
constexpr uint32_t PARVOX_ACI_HICR_SYNC = 0x4;         // bit 2 answer in the descriptor window
constexpr uint32_t PARVOX_ACI_HICR_EVENT = 0x8;        // bit 3 answer in the event window
constexpr uint32_t PARVOX_ACI_DESCRIPTOR = 0x85000;    // eight words
constexpr uint32_t PARVOX_ACI_EVENT_WINDOW = 0x85020;  // eight words
constexpr uint32_t PARVOX_ACI_BUFFER = 0x84000;        // up to 1024 words
constexpr uint32_t PARVOX_ACI_EVENT_PENDING = 0x83048;
constexpr uint32_t PARVOX_ACI_EVENT_PENDING_FUNC0 = 0x01000000;  // bit 24
constexpr uint32_t PARVOX_ACI_EVENT_PENDING_OTHER = 0x02000000;  // bit 25
constexpr uint32_t PARVOX_GL_SR_GEOMETRY = 0xB6100;              // shadow-RAM size in bits 7:5
constexpr uint32_t PARVOX_GL_SR_SIZE_MASK = 0xE0;
constexpr uint32_t PARVOX_GL_SR_SIZE_SHIFT = 5;
constexpr uint32_t PARVOX_GL_NVM_STATUS = 0xB6108;  // bit 6 clear: blank NVM
constexpr uint32_t PARVOX_GL_NVM_STATUS_NOT_BLANK = 0x40;
constexpr uint32_t PARVOX_GL_NVM_STATUS_NOT_GLOBALLY_BLANK = 0x80;  // bit 7 clear: no firmware can run
