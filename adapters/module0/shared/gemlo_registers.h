// Register offsets and bits of the gigabit adapters as the shared code addresses them (the
// later layout; the oldest generation's offsets come from the translation table).
#pragma once

#include <cstdint>

constexpr uint32_t GEMLO_CTRL = 0x00000;
constexpr uint32_t GEMLO_STATUS = 0x00008;
constexpr uint32_t GEMLO_EECD = 0x00010;
constexpr uint32_t GEMLO_EERD = 0x00014;
constexpr uint32_t GEMLO_CTRL_EXT = 0x00018;
constexpr uint32_t GEMLO_MDIC = 0x00020;
constexpr uint32_t GEMLO_MPHY_ADDR_CTRL = 0x00024;
constexpr uint32_t GEMLO_FCAL = 0x00028;
constexpr uint32_t GEMLO_FCAH = 0x0002C;
constexpr uint32_t GEMLO_FCT = 0x00030;
constexpr uint32_t GEMLO_OSTL_CTRL = 0x00034;  // MAC-PHY interface register window
constexpr uint32_t GEMLO_VET = 0x00038;
constexpr uint32_t GEMLO_ICR = 0x000C0;
constexpr uint32_t GEMLO_IMC = 0x000D8;
constexpr uint32_t GEMLO_RCTL = 0x00100;
constexpr uint32_t GEMLO_FCTTV = 0x00170;
constexpr uint32_t GEMLO_TXCW = 0x00178;
constexpr uint32_t GEMLO_RXCW = 0x00180;
constexpr uint32_t GEMLO_TCTL = 0x00400;
constexpr uint32_t GEMLO_AIT = 0x00458;
constexpr uint32_t GEMLO_LEDCTL = 0x00E00;
constexpr uint32_t GEMLO_EXTCNF_CTRL = 0x00F00;
constexpr uint32_t GEMLO_PHY_CTRL = 0x00F10;
constexpr uint32_t GEMLO_MPHY_DATA = 0x00E10;
constexpr uint32_t GEMLO_I2CCMD = 0x01028;
constexpr uint32_t GEMLO_EEWR = 0x0102C;
constexpr uint32_t GEMLO_EEMNGCTL = 0x01010;            // manageability configuration done, per port
constexpr uint32_t GEMLO_NVM_DONE_PORT_0 = 0x00040000;  // << port
constexpr uint32_t GEMLO_CFG_DONE_POLLS = 100;          // 1 ms apart
constexpr uint32_t GEMLO_FCRTL = 0x02160;
constexpr uint32_t GEMLO_FCRTH = 0x02168;
constexpr uint32_t GEMLO_STATS_FIRST = 0x04000;
constexpr uint32_t GEMLO_PCS_LCTL = 0x04208;
constexpr uint32_t GEMLO_PCS_LSTAT = 0x0420C;
constexpr uint32_t GEMLO_PCS_ANADV = 0x04218;
constexpr uint32_t GEMLO_PCS_LPAB = 0x0421C;
constexpr uint32_t GEMLO_MTA = 0x05200;
constexpr uint32_t GEMLO_RAL_BASE = 0x05400;      // entries 0-15, 8 bytes apart
constexpr uint32_t GEMLO_RAL_EXT_BASE = 0x054E0;  // entries 16 and above
constexpr uint32_t GEMLO_VFTA = 0x05600;
constexpr uint32_t GEMLO_MANC = 0x05820;
constexpr uint32_t GEMLO_GCR = 0x05B00;
constexpr uint32_t GEMLO_SWSM = 0x05B50;
constexpr uint32_t GEMLO_FWSM = 0x05B54;  // firmware semaphore and status
constexpr uint32_t GEMLO_VFMAILBOX = 0x00C40;
constexpr uint32_t GEMLO_VFMBMEM = 0x00800;
constexpr uint32_t GEMLO_PFMAILBOX_BASE = 0x00C00;  // + 4 n
constexpr uint32_t GEMLO_PFMBMEM_BASE = 0x00800;    // + 0x40 n
constexpr uint32_t GEMLO_PFMBMEM_STRIDE = 0x40;
constexpr uint32_t GEMLO_MBVFICR = 0x00C80;
constexpr uint32_t GEMLO_VFLRE = 0x00C88;
// The legacy generations (gqd to gqh).
constexpr uint32_t GEMLO_CTRL_DUP = 0x00004;  // the control register's duplicate
constexpr uint32_t GEMLO_PBA = 0x01000;       // packet-buffer split: transmit KB in 31..16, receive start in 15..0
constexpr uint32_t GEMLO_TDFH = 0x03410;      // transmit FIFO head, tail, saved head and saved tail
constexpr uint32_t GEMLO_TDFT = 0x03418;
constexpr uint32_t GEMLO_TDFHS = 0x03420;
constexpr uint32_t GEMLO_TDFTS = 0x03428;
constexpr uint32_t GEMLO_TDH_LEGACY = 0x03810;  // transmit descriptor head and tail, queue 0
constexpr uint32_t GEMLO_TDT_LEGACY = 0x03818;

// Transmit and receive control beyond the basic set.
constexpr uint32_t GEMLO_TCTL_EXT = 0x00404;
constexpr uint32_t GEMLO_TIPG = 0x00410;
constexpr uint32_t GEMLO_TXDCTL0 = 0x03828;  // queue 0 (the legacy layout's only one)
constexpr uint32_t GEMLO_TXDCTL1 = 0x03928;
constexpr uint32_t GEMLO_TARC0 = 0x03840;
constexpr uint32_t GEMLO_TARC1 = 0x03940;
constexpr uint32_t GEMLO_RFCTL = 0x05008;
constexpr uint32_t GEMLO_FFLT_DBG = 0x05F04;
constexpr uint32_t GEMLO_TCTL_EN = 0x00000002;
constexpr uint32_t GEMLO_TCTL_PSP = 0x00000008;
constexpr uint32_t GEMLO_TCTL_MULR = 0x10000000;
constexpr uint32_t GEMLO_TXDCTL_KEEP = 0xFEC0FFFF;  // what a transmit queue set-up keeps
constexpr uint32_t GEMLO_ICR_ALL = 0xFFFFFFFF;      // every interrupt cause

// Device control.
constexpr uint32_t GEMLO_CTRL_FD = 0x00000001;
constexpr uint32_t GEMLO_CTRL_PRIMARY_DISABLE = 0x00000004;
constexpr uint32_t GEMLO_CTRL_LRST = 0x00000008;
constexpr uint32_t GEMLO_CTRL_SLU = 0x00000040;
constexpr uint32_t GEMLO_CTRL_SPD_SEL = 0x00000300;
constexpr uint32_t GEMLO_CTRL_SPD_100 = 0x00000100;
constexpr uint32_t GEMLO_CTRL_FRCSPD = 0x00000800;
constexpr uint32_t GEMLO_CTRL_FRCDPX = 0x00001000;
constexpr uint32_t GEMLO_CTRL_SWDPIN1 = 0x00080000;  // fibre: signal detect
constexpr uint32_t GEMLO_CTRL_RFCE = 0x08000000;
constexpr uint32_t GEMLO_CTRL_TFCE = 0x10000000;
constexpr uint32_t GEMLO_CTRL_PHY_RST = 0x80000000;
constexpr uint32_t GEMLO_CTRL_SWDPIN0 = 0x00040000;
constexpr uint32_t GEMLO_CTRL_SWDPIO0 = 0x00400000;
constexpr uint32_t GEMLO_CTRL_RST = 0x04000000;
// Device status.
constexpr uint32_t GEMLO_STATUS_FD = 0x00000001;
constexpr uint32_t GEMLO_STATUS_LU = 0x00000002;
constexpr uint32_t GEMLO_STATUS_SPEED_100 = 0x00000040;
constexpr uint32_t GEMLO_STATUS_SPEED_1000 = 0x00000080;
constexpr uint32_t GEMLO_STATUS_SPEED_2500_GQAG = 0x00400000;
constexpr uint32_t GEMLO_STATUS_FUNC_MASK = 0x0000000C;
constexpr uint32_t GEMLO_STATUS_FUNC_SHIFT = 2;
constexpr uint32_t GEMLO_STATUS_PCI66 = 0x00000800;
constexpr uint32_t GEMLO_STATUS_BUS64 = 0x00001000;
constexpr uint32_t GEMLO_STATUS_PCIX_MODE = 0x00002000;
constexpr uint32_t GEMLO_STATUS_PCIX_SPEED_MASK = 0x0000C000;
constexpr uint32_t GEMLO_STATUS_PCIX_SPEED_SHIFT = 14;
constexpr uint32_t GEMLO_STATUS_PRIMARY_ENABLE = 0x00080000;  // primary requests pending
// EEPROM control.
constexpr uint32_t GEMLO_EECD_SK = 0x00000001;
constexpr uint32_t GEMLO_EECD_CS = 0x00000002;
constexpr uint32_t GEMLO_EECD_DI = 0x00000004;
constexpr uint32_t GEMLO_EECD_DO = 0x00000008;
constexpr uint32_t GEMLO_EECD_REQ = 0x00000040;
constexpr uint32_t GEMLO_EECD_GNT = 0x00000080;
constexpr uint32_t GEMLO_EECD_AUTO_RD = 0x00000200;
constexpr uint32_t GEMLO_EECD_ADDR_BITS = 0x00000400;  // large (16-bit address) SPI part
constexpr uint32_t GEMLO_EECD_SIZE_EX_MASK = 0x00007800;
constexpr uint32_t GEMLO_EECD_SIZE_EX_SHIFT = 11;
// The NVM's size in words from the EECD size field: 1 << (field + offset), at most 1 << max.
constexpr uint32_t GEMLO_NVM_SIZE_EX_OFFSET = 6;
constexpr uint32_t GEMLO_NVM_SIZE_EX_MAX = 15;
// The 4 KB sector of the flash parts that hold NVM words (shadow-RAM banks, chipset-hub regions).
constexpr uint32_t GEMLO_FLASH_SECTOR_BYTES = 0x1000;
constexpr uint32_t GEMLO_EECD_WRITE_ERROR = 0x00010000;
constexpr uint32_t GEMLO_EECD_WRITE_ERROR_CLEAR = 0x00040000;
// EEPROM read and write registers.
constexpr uint32_t GEMLO_NVM_RW_START = 0x00000001;
constexpr uint32_t GEMLO_NVM_RW_DONE = 0x00000002;
constexpr uint32_t GEMLO_NVM_RW_ADDR_SHIFT = 2;
constexpr uint32_t GEMLO_NVM_RW_DATA_SHIFT = 16;
// Extended control.
constexpr uint32_t GEMLO_CTRL_EXT_EE_RST = 0x00002000;
// MDI control.
constexpr uint32_t GEMLO_MDIC_DATA_MASK = 0x0000FFFF;
constexpr uint32_t GEMLO_MDIC_REG_MASK = 0x001F0000;
constexpr uint32_t GEMLO_MDIC_REG_SHIFT = 16;
constexpr uint32_t GEMLO_MDIC_PHY_SHIFT = 21;
constexpr uint32_t GEMLO_MDIC_OP_WRITE = 0x04000000;
constexpr uint32_t GEMLO_MDIC_OP_READ = 0x08000000;
constexpr uint32_t GEMLO_MDIC_READY = 0x10000000;
constexpr uint32_t GEMLO_MDIC_ERROR = 0x40000000;
// I2C command.
constexpr uint32_t GEMLO_I2CCMD_REG_SHIFT = 16;
constexpr uint32_t GEMLO_I2CCMD_PHY_SHIFT = 24;
constexpr uint32_t GEMLO_I2CCMD_OPCODE_READ = 0x08000000;
constexpr uint32_t GEMLO_I2CCMD_READY = 0x20000000;
constexpr uint32_t GEMLO_I2CCMD_ERROR = 0x80000000;
// Receive address high.
constexpr uint32_t GEMLO_RAH_AV = 0x80000000;
// Software semaphore.
constexpr uint32_t GEMLO_SWSM_SMBI = 0x00000001;
constexpr uint32_t GEMLO_SWSM_SWESMBI = 0x00000002;
// Extended configuration control: the software flag of the chipset-hub generations.
constexpr uint32_t GEMLO_EXTCNF_CTRL_SWFLAG = 0x00000020;
// Transmit and receive configuration words, PCS link registers.
constexpr uint32_t GEMLO_TXCW_ANE = 0x80000000;
constexpr uint32_t GEMLO_RXCW_INVALID = 0x08000000;
constexpr uint32_t GEMLO_RXCW_C = 0x20000000;
constexpr uint32_t GEMLO_RXCW_SYNCH = 0x40000000;
constexpr uint32_t GEMLO_PCS_LCTL_FORCE_FCTRL = 0x00000080;
constexpr uint32_t GEMLO_PCS_LSTS_AN_COMPLETE = 0x00010000;
constexpr uint32_t GEMLO_PCS_SYM_PAUSE = 0x00000080;
constexpr uint32_t GEMLO_PCS_ASM_PAUSE = 0x00000100;
// Manageability control: PHY resets blocked.
constexpr uint32_t GEMLO_MANC_BLK_PHY_RST_ON_IDE = 0x00040000;
constexpr uint32_t GEMLO_MANC_RCV_TCO_EN = 0x00020000;  // manageability receives traffic
constexpr uint32_t GEMLO_MANC_SMBUS_EN = 0x00000001;
constexpr uint32_t GEMLO_MANC_ASF_EN = 0x00000002;
constexpr uint32_t GEMLO_MANC_EN_MNG2HOST = 0x00200000;
constexpr uint32_t GEMLO_MANC_FLEX_BUSY = 0x40000000;
// Firmware semaphore: the manageability mode in bits 3..1.
constexpr uint32_t GEMLO_FWSM_MODE_MASK = 0x0000000E;
// Virtual-function mailbox control.
constexpr uint32_t GEMLO_V2PMAILBOX_REQ = 0x00000001;
constexpr uint32_t GEMLO_V2PMAILBOX_ACK = 0x00000002;
constexpr uint32_t GEMLO_V2PMAILBOX_VFU = 0x00000004;
constexpr uint32_t GEMLO_V2PMAILBOX_PFU = 0x00000008;
constexpr uint32_t GEMLO_V2PMAILBOX_PFSTS = 0x00000010;
constexpr uint32_t GEMLO_V2PMAILBOX_PFACK = 0x00000020;
constexpr uint32_t GEMLO_V2PMAILBOX_RSTI = 0x00000040;
constexpr uint32_t GEMLO_V2PMAILBOX_RSTD = 0x00000080;
constexpr uint32_t GEMLO_V2PMAILBOX_R2C_BITS = 0x000000B0;
// Physical-function mailbox control.
constexpr uint32_t GEMLO_P2VMAILBOX_STS = 0x00000001;
constexpr uint32_t GEMLO_P2VMAILBOX_ACK = 0x00000002;
constexpr uint32_t GEMLO_P2VMAILBOX_PFU = 0x00000008;
constexpr uint32_t GEMLO_MBVFICR_VFREQ_MASK = 0x000000FF;
constexpr uint32_t GEMLO_MBVFICR_VFACK_SHIFT = 16;
// mPHY control.
constexpr uint32_t GEMLO_MPHY_BUSY = 0x00010000;
constexpr uint32_t GEMLO_MPHY_ADDRESS_FNC_OVERRIDE = 0x20000000;
constexpr uint32_t GEMLO_MPHY_EN_ACCESS = 0x40000000;
constexpr uint32_t GEMLO_MPHY_DIS_ACCESS = 0x80000000;
constexpr uint32_t GEMLO_MPHY_ADDRESS_MASK = 0x0000FFFF;
// Chipset-hub PHY control: gigabit disabled while the PHY is in a low-power state.
constexpr uint32_t GEMLO_PHY_CTRL_GBE_DISABLE = 0x00000040;

// NVM words.
constexpr uint16_t GEMLO_NVM_COMPAT = 0x0003;
constexpr uint16_t GEMLO_NVM_ID_LED_SETTINGS = 0x0004;
constexpr uint16_t GEMLO_NVM_VERSION = 0x0005;
constexpr uint16_t GEMLO_NVM_PBA_OFFSET_0 = 0x0008;
constexpr uint16_t GEMLO_NVM_PBA_OFFSET_1 = 0x0009;
constexpr uint16_t GEMLO_NVM_INIT_CONTROL2 = 0x000F;
constexpr uint16_t GEMLO_NVM_ALT_MAC_ADDR_PTR = 0x0037;
constexpr uint16_t GEMLO_NVM_COMB_VER_PTR = 0x003D;
constexpr uint16_t GEMLO_NVM_CHECKSUM_REG = 0x003F;
constexpr uint16_t GEMLO_NVM_ETRACK_WORD = 0x0042;
constexpr uint16_t GEMLO_NVM_ETRACK_HIWORD = 0x0043;
constexpr uint16_t GEMLO_NVM_SUM = 0xBABA;
constexpr uint16_t GEMLO_NVM_PBA_PTR_GUARD = 0xFAFA;
constexpr uint16_t GEMLO_ID_LED_DEFAULT = 0x8911;
