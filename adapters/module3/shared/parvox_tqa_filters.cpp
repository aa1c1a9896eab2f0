// The tqa generation's receive-address pools, VLAN filter and pool tables, packet buffers,
// DCA bits at start, PCIe control, LAN id and MAC link check.
#include "parvox_api.h"
#include "parvox_link.h"
#include "parvox_mac.h"
#include "parvox_osdep.h"
#include "parvox_registers.h"
#include "parvox_tqa.h"

namespace {

constexpr uint32_t RAR_LOW_ENTRIES_TQA = 16;
constexpr uint32_t RAR_POOL_SHIFT = 18;
constexpr uint32_t RAR_POOL_MASK = 0xFu << RAR_POOL_SHIFT;
constexpr uint32_t VFTA = 0x0A000;
// Each bank holds one word per 32 VLANs, 128 words or 0x200 bytes, so the banks follow each other
// without a gap. Every VLAN has a four-bit pool number in one of them.
constexpr uint32_t VLAN_POOLS = 0x0A200;  // + 0x200 x bank + 4 x word
constexpr uint32_t VLAN_POOL_BANKS = 4;
constexpr uint32_t VLAN_MAX = 4095;
constexpr uint32_t RX_PB_SIZE = 0x03C00;
constexpr uint32_t TX_PB_SIZE = 0x0CC00;
constexpr uint32_t PACKET_BUFFERS = 8;
// Four buffers of 0x14000 and four of 0xC000 add up to 0x80000 bytes, the same 512 KB as eight of
// 0x10000, so both strategies divide the whole receive memory.
constexpr uint32_t RX_PB_FIRST_HALF = 0x14000;
constexpr uint32_t RX_PB_SECOND_HALF = 0xC000;
constexpr uint32_t RX_PB_EQUAL = 0x10000;
constexpr uint32_t TX_PB_EQUAL = 0xA000;
constexpr int PB_STRATEGY_WEIGHTED = 1;
constexpr uint32_t RX_DCA = 0x02200;
constexpr uint32_t TX_DCA = 0x07200;
constexpr uint32_t DCA_QUEUES = 16;
constexpr uint32_t TX_DCA_RELAXED = 0x800;       // bit 11
constexpr uint32_t RX_DCA_RELAXED = 0x0000A000;  // bits 13 and 15
constexpr uint32_t PCIE_CONTROL = 0x11000;
constexpr uint32_t PCIE_TIMEOUT_MASK = 0xF000;      // bits 12-15
constexpr uint32_t PCIE_TIMEOUT_DEFAULT = 0x1000;   // bit 12
constexpr uint32_t PCIE_CAPABILITY_FLAG = 0x40000;  // bit 18
constexpr uint32_t PCIE_RESEND_BIT = 0x10000;       // bit 16
constexpr uint32_t PCI_DEVICE_CONTROL_2 = 0xC8;
constexpr uint16_t PCI_TIMEOUT_RANGE = 0x5;  // bits 0 and 2
// This EEPROM word holds a pointer; the LAN configuration is the word five places after the
// address it points to.
constexpr uint16_t WORD_PCI_SECTION = 0x06;
constexpr uint16_t PCI_SECTION_LAN_CONFIG = 5;
constexpr uint32_t NL_LINK_STATUS = 0xC79F;
constexpr uint32_t NL_LINK_FAULT = 0xC00C;
constexpr uint32_t LINK_READY_POLLS = 50;
constexpr uint16_t DEV_ID_LINK_READY_CHECK = 0x150B;

// The high registers lie in two ranges, eight bytes apart within each. The full index is used in
// both, so the second base is not the address of entry 16 but the one that entry 0 would have.
uint32_t _parvox_rar_high_tqa(uint32_t index) {
    return index < RAR_LOW_ENTRIES_TQA ? PARVOX_RAR_HIGH_FIRST + 8 * index : PARVOX_RAR_HIGH_REST + 8 * index;
}

}  // namespace

// A receive address belongs to one pool here: the four-bit field is replaced, not added to, and
// only the low four bits of the pool number are kept. Pool 5 puts 0x140000 into the register,
// whose other bits are preserved.
int parvox_set_vmdq_tqa(parvox_hw* hw, uint32_t rar, uint32_t pool) {
    if (rar >= hw->mac.rar_count) {
        parvox_debug("%s: RAR index %d is out of range.\n", __func__, rar);
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    const uint32_t reg = _parvox_rar_high_tqa(rar);
    const uint32_t high = parvox_read_reg(hw, reg) & ~RAR_POOL_MASK;
    parvox_write_reg(hw, reg, high | (pool & 0xF) << RAR_POOL_SHIFT);
    return PARVOX_SUCCESS;
}

// The pool argument is ignored because the field holds a single pool number; clearing sets it to
// 0. The write is skipped if it is 0 already.
int parvox_clear_vmdq_tqa(parvox_hw* hw, uint32_t rar, uint32_t /*pool*/) {
    if (rar >= hw->mac.rar_count) {
        parvox_debug("%s: RAR index %d is out of range.\n", __func__, rar);
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    const uint32_t reg = _parvox_rar_high_tqa(rar);
    const uint32_t high = parvox_read_reg(hw, reg);
    if ((high & RAR_POOL_MASK) != 0) {
        parvox_write_reg(hw, reg, high & ~RAR_POOL_MASK);
    }
    return PARVOX_SUCCESS;
}

int parvox_set_vfta_tqa(parvox_hw* hw, uint32_t vlan, uint32_t pool, bool on, bool /*bypass*/) {
    if (vlan > VLAN_MAX) {
        return PARVOX_ERR_PARAM;
    }
    // VLAN 1234 is bit 18 of word 38. Bits 3-4 of the id select bank 2 and the low three bits
    // select the third nibble, so the pool goes to register 0xA698 at shift 8 and the filter bit
    // to register 0xA098.
    const uint32_t poolReg = VLAN_POOLS + 0x200 * ((vlan >> 3) & 3) + 4 * (vlan >> 5);
    const uint32_t shift = 4 * (vlan & 7);
    const uint32_t pools = parvox_read_reg(hw, poolReg) & ~(0xFu << shift);
    // The pool number is stored whether the VLAN is switched on or off; only the filter bit
    // written below depends on the flag. Other VLANs sharing either word keep their bits.
    parvox_write_reg(hw, poolReg, pools | (pool & 0xF) << shift);
    const uint32_t filterReg = VFTA + 4 * (vlan >> 5);
    const uint32_t bit = 1u << (vlan & 31);
    const uint32_t filter = parvox_read_reg(hw, filterReg);
    parvox_write_reg(hw, filterReg, on ? filter | bit : filter & ~bit);
    return PARVOX_SUCCESS;
}

// Clears the filter word and the matching word in all four pool banks, so no old pool number is
// left for a VLAN that is enabled later.
int parvox_clear_vfta_tqa(parvox_hw* hw) {
    for (uint32_t j = 0; j < hw->mac.vlan_table_size; ++j) {
        parvox_write_reg(hw, VFTA + 4 * j, 0);
        for (uint32_t bank = 0; bank < VLAN_POOL_BANKS; ++bank) {
            parvox_write_reg(hw, VLAN_POOLS + 0x200 * bank + 4 * j, 0);
        }
    }
    return PARVOX_SUCCESS;
}

void parvox_setup_rx_packet_buffers_tqa(parvox_hw* hw, uint32_t buffers, uint32_t /*headroom*/, int strategy) {
    // The buffer count serves only as an on/off test: zero leaves the sizes as they are, while any
    // other count programs all eight buffers in both directions.
    if (buffers == 0) {
        return;
    }
    for (uint32_t i = 0; i < PACKET_BUFFERS; ++i) {
        const uint32_t rx =
            strategy == PB_STRATEGY_WEIGHTED ? (i < 4 ? RX_PB_FIRST_HALF : RX_PB_SECOND_HALF) : RX_PB_EQUAL;
        parvox_write_reg(hw, RX_PB_SIZE + 4 * i, rx);
        parvox_write_reg(hw, TX_PB_SIZE + 4 * i, TX_PB_EQUAL);
    }
}

// Sets (relaxed) or clears the DCA ordering bits of the first 16 queues each way.
static void _parvox_dca_ordering_tqa(parvox_hw* hw, bool relaxed) {
    // The limit is the smaller of the queue count and 16. With the 32 transmit and 64 receive
    // queues set by the initialiser, only the first 16 each way are touched.
    for (uint32_t i = 0; i < hw->mac.tx_queue_count && i < DCA_QUEUES; ++i) {
        const uint32_t v = parvox_read_reg(hw, TX_DCA + 4 * i);
        parvox_write_reg(hw, TX_DCA + 4 * i, relaxed ? v | TX_DCA_RELAXED : v & ~TX_DCA_RELAXED);
    }
    for (uint32_t i = 0; i < hw->mac.rx_queue_count && i < DCA_QUEUES; ++i) {
        const uint32_t v = parvox_read_reg(hw, RX_DCA + 4 * i);
        parvox_write_reg(hw, RX_DCA + 4 * i, relaxed ? v | RX_DCA_RELAXED : v & ~RX_DCA_RELAXED);
    }
}

void parvox_enable_relaxed_ordering_tqa(parvox_hw* hw) { _parvox_dca_ordering_tqa(hw, true); }

// Each start clears the relaxed ordering bits again, so parvox_enable_relaxed_ordering_tqa has to
// be called after it to have a lasting effect. If the generic start fails, none of these registers
// is changed.
int parvox_start_hw_tqa(parvox_hw* hw) {
    const int status = parvox_start_hw_generic(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    _parvox_dca_ordering_tqa(hw, false);
    uint32_t control = parvox_read_reg(hw, PCIE_CONTROL);
    // A timeout that is already set is respected. If the field is zero, the capability flag
    // decides where a value goes: into PCI configuration space when it is set, otherwise into bit
    // 12 of this register.
    if ((control & PCIE_TIMEOUT_MASK) == 0) {
        if ((control & PCIE_CAPABILITY_FLAG) != 0) {
            const uint16_t range = parvox_read_pci_cfg_word(hw, PCI_DEVICE_CONTROL_2);
            parvox_write_pci_cfg_word(hw, PCI_DEVICE_CONTROL_2, (uint16_t)(range | PCI_TIMEOUT_RANGE));
        } else {
            control |= PCIE_TIMEOUT_DEFAULT;
        }
    }
    // Written in every case, because the resend bit must be cleared even when the timeout needed
    // no change.
    parvox_write_reg(hw, PCIE_CONTROL, control & ~PCIE_RESEND_BIT);
    return PARVOX_SUCCESS;
}

void parvox_set_lan_id_multi_port_pcie_tqa(parvox_hw* hw) {
    // The common routine fills in the bus data first; the EEPROM may then override the function
    // number. An unreadable, zero or 0xFFFF pointer counts as no section and leaves that result
    // standing.
    parvox_set_lan_id_multi_port_pcie(hw);
    uint16_t pointer = 0;
    uint16_t config = 0;
    if (parvox_read_eeprom(hw, WORD_PCI_SECTION, &pointer) != PARVOX_SUCCESS || pointer == 0 || pointer == 0xFFFF) {
        return;
    }
    // A dual-port board wired as one port: its only function answers as function 0.
    if (parvox_read_eeprom(hw, (uint16_t)(pointer + PCI_SECTION_LAN_CONFIG), &config) == PARVOX_SUCCESS &&
        (config & 0x3) == 2 && (config & 0x8) == 0) {
        hw->bus.func = 0;
    }
}

// With the NL PHY both the PHY and the MAC must report the link. A failed link is not an error:
// the call succeeds with link_up false, and if the PHY is the one that is down, speed isn't
// written at all.
int parvox_check_mac_link_tqa(parvox_hw* hw, uint32_t* speed, bool* link_up, bool wait) {
    if (hw->phy.type == PARVOX_PHY_NL) {
        auto phyUp = [hw]() {
            uint16_t status = 0;
            uint16_t fault = 0;
            (void)parvox_read_phy_reg(hw, NL_LINK_STATUS, 1, &status);
            (void)parvox_read_phy_reg(hw, NL_LINK_STATUS, 1, &status);  // the first read is latched
            (void)parvox_read_phy_reg(hw, NL_LINK_FAULT, 1, &fault);
            return (status & 1) != 0 && (fault & 1) == 0;
        };
        bool up = phyUp();
        // Without wait the state is sampled once; with it, up to max_link_up_time further samples
        // follow 100 ms apart. The MAC loop below has the same limit of its own, so the two waits
        // can add up.
        for (uint32_t i = 0; wait && !up && i < hw->mac.max_link_up_time; ++i) {
            parvox_delay_ms(100);
            up = phyUp();
        }
        if (!up) {
            *link_up = false;
            return PARVOX_SUCCESS;
        }
    }
    // The speed is derived from one bit, so it reads 1 Gb/s even with the link down; it means
    // something only when link_up is true.
    uint32_t links = parvox_read_reg(hw, PARVOX_LINKS);
    for (uint32_t i = 0; wait && (links & PARVOX_LINKS_UP) == 0 && i < hw->mac.max_link_up_time; ++i) {
        parvox_delay_ms(100);
        links = parvox_read_reg(hw, PARVOX_LINKS);
    }
    *link_up = (links & PARVOX_LINKS_UP) != 0;
    *speed = (links & PARVOX_LINKS_SPEED_10G_TQA) != 0 ? PARVOX_LINK_SPEED_10GB_FULL : PARVOX_LINK_SPEED_1GB_FULL;
    if (*link_up && hw->device_id == DEV_ID_LINK_READY_CHECK) {
        // For this device the PHY must confirm the link by bits 2 and 5 together; 0x20 or 0x04
        // alone keeps polling. The loop runs regardless of wait and can hold the caller for about
        // 5 seconds.
        for (uint32_t i = 0; i < LINK_READY_POLLS; ++i) {
            uint16_t ready = 0;
            (void)parvox_read_phy_reg(hw, 1, 7, &ready);
            if ((ready & 0x24) == 0x24) {
                return PARVOX_SUCCESS;
            }
            parvox_delay_ms(100);
        }
        parvox_debug("%s: Link was indicated but link is down\n", __func__);
        *link_up = false;
        return PARVOX_ERR_LINK_SETUP;
    }
    return PARVOX_SUCCESS;
}
