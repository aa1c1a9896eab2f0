// The Tqe generation's MAC operations (inherited by the embedded generations): the driver
// version and the receive stop through the manageability firmware, malicious-driver
// detection, DMA coalescing, energy-efficient Ethernet, ethertype anti-spoofing, source-
// address pruning and the LEDs of the external copper PHY.
#include "parvox_tqe_mac.h"

#include <cstring>

#include "parvox_api.h"
#include "parvox_host_interface.h"
#include "parvox_mac.h"
#include "parvox_osdep.h"
#include "parvox_phy.h"
#include "parvox_registers.h"

namespace {

// ---- Host-interface commands ---------------------------------------------------------------------
constexpr uint8_t kCmdDisableRx = 0xDE;
constexpr uint32_t kDriverVersionBlockBytes = 48;
constexpr uint32_t kDriverVersionHeaderBytes = 4;  // command, length, status, checksum
constexpr uint32_t kDriverVersionFixedBytes = 5;   // port and the four version bytes
constexpr uint32_t kDriverVersionMaxText = 39;
constexpr uint32_t kDisableRxBlockBytes = 8;

// ---- Malicious-driver detection ------------------------------------------------------------------
constexpr uint32_t kTxDmaControl = 0x04A80;
constexpr uint32_t kTxDmaMdd = 0x60;  // bits 5-6
constexpr uint32_t kRxDmaControl = 0x02F00;
constexpr uint32_t kRxDmaMdd = 0x30000000;  // bits 28-29
constexpr uint32_t kTxQueueControl = 0x05818;
constexpr uint32_t kPoolModeMask = 0xF;  // bits 0-3
constexpr uint32_t kPoolMode8Queues = 0xC;
constexpr uint32_t kPoolMode4QueuesFirst = 0xA;
constexpr uint32_t kPoolMode4QueuesSecond = 0xD;
constexpr uint32_t kTxMaliciousQueues = 0x08130;  // + 4 x i, i < 4; bits clear on write
constexpr uint32_t kRxMaliciousQueues = 0x02FB0;
constexpr uint32_t kMaliciousQueueRegisters = 4;

// ---- DMA coalescing ------------------------------------------------------------------------------
constexpr uint32_t kDmaCoalescingControl = 0x02400;
constexpr uint32_t kDmacEnable = 0x80000000;             // bit 31
constexpr uint32_t kDmacManageabilityWake = 0x10000000;  // bit 28
constexpr uint32_t kDmacKeptBits = 0xFF000000;           // bits 24-31 kept
constexpr uint32_t kDmacWatchdogMask = 0xFFFF;           // bits 0-15
constexpr uint32_t kDmacWatchdogScale = 100;             // the watchdog in units of 4096 / 100
constexpr uint32_t kDmacWatchdogShift = 12;
constexpr uint32_t kDmacFcoeTcShift = 16;       // bits 16-23
constexpr uint32_t kDmacThreshold = 0x03300;    // + 4 x class
constexpr uint32_t kDmacThresholdMask = 0x1FF;  // bits 0-8, KB
constexpr uint32_t kMaxFrameSize = 0x04268;
constexpr uint32_t kMaxFrameKbShift = 26;    // bits 26-31: the maximum frame in KB
constexpr uint32_t kRxPbSizeKbMask = 0x3FF;  // bits 10-19 of the packet-buffer size
constexpr uint32_t kHeadroomSlowKb = 1;      // 10 and 100 Mb/s
constexpr uint32_t kHeadroom1GKb = 9;
constexpr uint32_t kHeadroomFastKb = 0x55;

// ---- Energy-efficient Ethernet -------------------------------------------------------------------
constexpr uint32_t kEeeControl = 0x043A0;
constexpr uint32_t kEeeEnable = 0x30000;           // bits 16-17: transmit and receive low-power idle
constexpr uint32_t kPhyEeeAdvertisement = 0x003C;  // MDIO device 7
constexpr uint16_t kPhyEeeAdvertise10G1G = 0xC;    // bits 2-3
constexpr uint32_t kSidebandKrPhy = 0;
constexpr uint32_t kKrLinkControl1Port0 = 0x420C;
constexpr uint32_t kKrPort1Offset = 0x4000;
constexpr uint32_t kKrFecAdvertise = 1u << 15;
constexpr uint32_t kKrEeeAdvertise = (1u << 24) | (1u << 26);  // KX and KR
// The ports whose internal KR PHY advertises EEE (enable) or withdraws it (disable).
constexpr uint16_t kEeeKrEnableDevices[] = {0x15A7, 0x15C2, 0x15C3};
constexpr uint16_t kEeeKrDisableDevices[] = {0x15A7, 0x15AB, 0x15C2, 0x15C3};
constexpr uint32_t kEeePhyDisableMacTypes[] = {PARVOX_MAC_TQE, PARVOX_MAC_TQK, PARVOX_MAC_VQH};

// ---- Anti-spoofing and pruning -------------------------------------------------------------------
constexpr uint32_t kEthertypeAntiSpoofShift = 16;
constexpr uint32_t kPoolsPerAntiSpoofRegister = 8;
constexpr uint32_t kPoolPruneLow = 0x050B0;
constexpr uint32_t kPoolPruneHigh = 0x050B4;

// ---- Copper PHY LEDs -----------------------------------------------------------------------------
constexpr uint32_t kPhyLedProvisioning = 0xC430;  // + index, MDIO device 0x1E
constexpr uint16_t kPhyLedManualOn = 0x100;       // bit 8
constexpr uint32_t kPhyLedMaxIndex = 2;

void SetByte(uint32_t* buffer, uint32_t index, uint8_t value) {
    const uint32_t shift = 8 * (index % 4);
    buffer[index / 4] = (buffer[index / 4] & ~(0xFFu << shift)) | ((uint32_t)value << shift);
}
uint8_t ByteOf(const uint32_t* buffer, uint32_t index) { return (uint8_t)(buffer[index / 4] >> (8 * (index % 4))); }

template <size_t N>
bool OneOf(uint32_t value, const uint16_t (&list)[N]) {
    for (uint16_t entry : list) {
        if (entry == value) {
            return true;
        }
    }
    return false;
}

// Queues per pool as the transmit queue mode lays them out: the shift from a queue to its pool.
uint32_t PoolShift(parvox_hw* hw) {
    const uint32_t mode = parvox_read_reg(hw, kTxQueueControl) & kPoolModeMask;
    if (mode == kPoolMode8Queues) {
        return 3;
    }
    if (mode == kPoolMode4QueuesFirst || mode == kPoolMode4QueuesSecond) {
        return 2;
    }
    return 1;
}

void SetBits(parvox_hw* hw, uint32_t reg, uint32_t bits, bool on) {
    const uint32_t value = parvox_read_reg(hw, reg);
    parvox_write_reg(hw, reg, on ? value | bits : value & ~bits);
}

int LedSet(parvox_hw* hw, uint32_t index, bool on) {
    if (index > kPhyLedMaxIndex) {
        return PARVOX_ERR_PARAM;
    }
    uint16_t value = 0;
    // The PHY's part is best effort: the MAC's LED decides the answer.
    (void)parvox_read_phy_reg(hw, kPhyLedProvisioning + index, PARVOX_MDIO_VENDOR, &value);
    value = on ? (uint16_t)(value | kPhyLedManualOn) : (uint16_t)(value & ~kPhyLedManualOn);
    (void)parvox_write_phy_reg(hw, kPhyLedProvisioning + index, PARVOX_MDIO_VENDOR, value);
    return on ? parvox_led_on_generic(hw, index) : parvox_led_off_generic(hw, index);
}

int EeePhyAdvertisement(parvox_hw* hw, bool on) {
    uint16_t value = 0;
    int status = parvox_read_phy_reg(hw, kPhyEeeAdvertisement, PARVOX_MDIO_AUTO_NEG, &value);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    value = on ? (uint16_t)(value | kPhyEeeAdvertise10G1G) : (uint16_t)(value & ~kPhyEeeAdvertise10G1G);
    return parvox_write_phy_reg(hw, kPhyEeeAdvertisement, PARVOX_MDIO_AUTO_NEG, value);
}

int EeeKrAdvertisement(parvox_hw* hw, bool on) {
    const uint32_t reg = kKrLinkControl1Port0 + (hw->bus.lan_id != 0 ? kKrPort1Offset : 0);
    uint32_t value = 0;
    int status = parvox_read_qrhb_sb_reg(hw, reg, kSidebandKrPhy, &value);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    value = on ? (value & ~kKrFecAdvertise) | kKrEeeAdvertise : (value | kKrFecAdvertise) & ~kKrEeeAdvertise;
    return parvox_write_qrhb_sb_reg(hw, reg, kSidebandKrPhy, value);
}

int EeeEnableStep(parvox_hw* hw) {
    if (hw->mac.type == PARVOX_MAC_TQE) {
        const int status = EeePhyAdvertisement(hw, true);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    return OneOf(hw->device_id, kEeeKrEnableDevices) ? EeeKrAdvertisement(hw, true) : PARVOX_SUCCESS;
}

int EeeDisableStep(parvox_hw* hw) {
    for (uint32_t type : kEeePhyDisableMacTypes) {
        if (hw->mac.type == type) {
            const int status = EeePhyAdvertisement(hw, false);
            if (status != PARVOX_SUCCESS) {
                return status;
            }
            break;
        }
    }
    return OneOf(hw->device_id, kEeeKrDisableDevices) ? EeeKrAdvertisement(hw, false) : PARVOX_SUCCESS;
}

}  // namespace

// ---- Host-interface operations -----------------------------------------------------------------------

int parvox_set_fw_drv_ver_tqe(parvox_hw* hw, uint8_t major, uint8_t minor, uint8_t build, uint8_t sub, uint16_t length,
                              const char* text) {
    parvox_trace_entry(__func__);
    if (text == nullptr || length == 0 || length > kDriverVersionMaxText) {
        return PARVOX_ERR_INVALID_ARGUMENT;
    }
    uint32_t block[kDriverVersionBlockBytes / 4] = {};
    const uint8_t fieldLength = (uint8_t)(length + kDriverVersionFixedBytes);
    SetByte(block, 0, PARVOX_HI_CMD_DRIVER_VERSION);
    SetByte(block, 1, fieldLength);
    SetByte(block, 4, (uint8_t)hw->bus.func);
    SetByte(block, 5, sub);
    SetByte(block, 6, build);
    SetByte(block, 7, minor);
    SetByte(block, 8, major);
    // A string shorter than its stated length is sent as far as it goes, zero-padded.
    const size_t textBytes = strnlen(text, length);
    for (size_t i = 0; i < textBytes; i++) {
        SetByte(block, kDriverVersionHeaderBytes + kDriverVersionFixedBytes + (uint32_t)i, (uint8_t)text[i]);
    }
    uint8_t bytes[kDriverVersionBlockBytes];
    const uint32_t summed = fieldLength + kDriverVersionHeaderBytes;
    for (uint32_t i = 0; i < summed; i++) {
        bytes[i] = ByteOf(block, i);
    }
    SetByte(block, 3, parvox_calculate_checksum(bytes, summed));
    int status = PARVOX_ERR_HOST_INTERFACE_COMMAND;
    for (uint32_t attempt = 0; attempt < PARVOX_HI_DRIVER_VERSION_TRIES; attempt++) {
        // A failed exchange may have left a reply in the buffer: each try sends the block anew.
        uint32_t sent[kDriverVersionBlockBytes / 4];
        memcpy(sent, block, sizeof(sent));
        status = parvox_host_interface_command(hw, sent, sizeof(sent), PARVOX_HI_COMMAND_TIMEOUT_MS, true);
        if (status == PARVOX_SUCCESS) {
            return ByteOf(sent, 2) == PARVOX_HI_STATUS_SUCCESS ? PARVOX_SUCCESS : PARVOX_ERR_HOST_INTERFACE_COMMAND;
        }
    }
    return status;
}

void parvox_disable_rx_tqe(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    const uint32_t rxctrl = parvox_read_reg(hw, PARVOX_RX_CONTROL);
    if ((rxctrl & PARVOX_RX_CONTROL_ENABLE) == 0) {
        return;
    }
    const uint32_t loopback = parvox_read_reg(hw, PARVOX_VM_LOOPBACK_CONTROL);
    if ((loopback & PARVOX_VM_LOOPBACK_ENABLE) != 0) {
        parvox_write_reg(hw, PARVOX_VM_LOOPBACK_CONTROL, loopback & ~PARVOX_VM_LOOPBACK_ENABLE);
        hw->mac.rx_loopback_was_on = 1;
    } else {
        hw->mac.rx_loopback_was_on = 0;
    }
    uint32_t block[kDisableRxBlockBytes / 4] = {};
    SetByte(block, 0, kCmdDisableRx);
    SetByte(block, 1, 1);
    SetByte(block, 3, PARVOX_HI_FIXED_CHECKSUM);
    SetByte(block, 4, (uint8_t)hw->bus.lan_id);
    // A firmware that answers with a failure status has not stopped the unit either.
    const int status = parvox_host_interface_command(hw, block, sizeof(block), PARVOX_HI_COMMAND_TIMEOUT_MS, true);
    if (status != PARVOX_SUCCESS || ByteOf(block, 2) != PARVOX_HI_STATUS_SUCCESS) {
        parvox_write_reg(hw, PARVOX_RX_CONTROL, parvox_read_reg(hw, PARVOX_RX_CONTROL) & ~PARVOX_RX_CONTROL_ENABLE);
    }
}

// ---- Malicious-driver detection ----------------------------------------------------------------------

void parvox_enable_mdd_Tqe(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    SetBits(hw, kTxDmaControl, kTxDmaMdd, true);
    SetBits(hw, kRxDmaControl, kRxDmaMdd, true);
}

void parvox_disable_mdd_Tqe(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    SetBits(hw, kTxDmaControl, kTxDmaMdd, false);
    SetBits(hw, kRxDmaControl, kRxDmaMdd, false);
}

void parvox_mdd_event_Tqe(parvox_hw* hw, uint32_t* vf_bitmap) {
    parvox_trace_entry(__func__);
    if (vf_bitmap == nullptr) {
        return;
    }
    const uint32_t shift = PoolShift(hw);
    for (uint32_t i = 0; i < kMaliciousQueueRegisters; i++) {
        const uint32_t flagged =
            parvox_read_reg(hw, kTxMaliciousQueues + 4 * i) | parvox_read_reg(hw, kRxMaliciousQueues + 4 * i);
        for (uint32_t j = 0; j < 32; j++) {
            if ((flagged & (1u << j)) != 0) {
                const uint32_t pool = (32 * i + j) >> shift;
                vf_bitmap[pool / 32] |= 1u << (pool % 32);
            }
        }
    }
}

void parvox_restore_mdd_vf_Tqe(parvox_hw* hw, uint32_t vf) {
    parvox_trace_entry(__func__);
    const uint32_t shift = PoolShift(hw);
    const uint32_t queues = 1u << shift;
    const uint32_t mask = (1u << queues) - 1;
    const uint64_t first = (uint64_t)vf * queues;
    // A function past the last queue has no flags to clear.
    if (first / 32 >= kMaliciousQueueRegisters) {
        return;
    }
    const uint32_t index = (uint32_t)(first / 32);
    const uint32_t bits = mask << (first % 32);
    parvox_write_reg(hw, kTxMaliciousQueues + 4 * index, bits);
    parvox_write_reg(hw, kRxMaliciousQueues + 4 * index, bits);
}

// ---- DMA coalescing ----------------------------------------------------------------------------------

int parvox_dmac_config_tcs_Tqe(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    uint32_t headroom = kHeadroomFastKb;
    switch (hw->mac.dmac_config.link_speed) {
    case PARVOX_LINK_SPEED_10_FULL:
    case PARVOX_LINK_SPEED_100_FULL: headroom = kHeadroomSlowKb; break;
    case PARVOX_LINK_SPEED_1GB_FULL: headroom = kHeadroom1GKb; break;
    default: break;
    }
    const uint32_t maxFrame = parvox_read_reg(hw, kMaxFrameSize) >> kMaxFrameKbShift;
    for (uint32_t tc = 0; tc < PARVOX_TC_COUNT; tc++) {
        uint32_t threshold = parvox_read_reg(hw, kDmacThreshold + 4 * tc) & ~kDmacThresholdMask;
        if (tc < hw->mac.dmac_config.num_tcs) {
            const uint32_t size =
                (parvox_read_reg(hw, PARVOX_RX_PB_SIZE + 4 * tc) >> PARVOX_PB_SIZE_SHIFT) & kRxPbSizeKbMask;
            const uint32_t room = size > headroom ? size - headroom : 0;
            threshold |= (room > maxFrame ? room : maxFrame) & kDmacThresholdMask;
        }
        parvox_write_reg(hw, kDmacThreshold + 4 * tc, threshold);
    }
    return PARVOX_SUCCESS;
}

int parvox_dmac_config_Tqe(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    SetBits(hw, kDmaCoalescingControl, kDmacEnable, false);
    const auto& config = hw->mac.dmac_config;
    if (config.watchdog_timer == 0) {
        return PARVOX_SUCCESS;
    }
    parvox_dmac_config_tcs_Tqe(hw);
    uint32_t value = parvox_read_reg(hw, kDmaCoalescingControl) & kDmacKeptBits;
    value |= (((uint32_t)config.watchdog_timer * kDmacWatchdogScale) >> kDmacWatchdogShift) & kDmacWatchdogMask;
    if (config.fcoe_en != 0 && config.fcoe_tc < 8) {
        value |= (1u << config.fcoe_tc) << kDmacFcoeTcShift;
    }
    value |= kDmacManageabilityWake | kDmacEnable;
    parvox_write_reg(hw, kDmaCoalescingControl, value);
    return PARVOX_SUCCESS;
}

int parvox_dmac_update_tcs_Tqe(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    SetBits(hw, kDmaCoalescingControl, kDmacEnable, false);
    parvox_dmac_config_tcs_Tqe(hw);
    SetBits(hw, kDmaCoalescingControl, kDmacEnable, true);
    return PARVOX_SUCCESS;
}

// ---- Energy-efficient Ethernet -------------------------------------------------------------------------

int parvox_setup_eee_Tqe(parvox_hw* hw, bool on) {
    parvox_trace_entry(__func__);
    const uint32_t value = parvox_read_reg(hw, kEeeControl);
    const int status = on ? EeeEnableStep(hw) : EeeDisableStep(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    parvox_write_reg(hw, kEeeControl, on ? value | kEeeEnable : value & ~kEeeEnable);
    return PARVOX_SUCCESS;
}

// ---- Anti-spoofing and pruning -------------------------------------------------------------------------

void parvox_set_ethertype_anti_spoofing_Tqe(parvox_hw* hw, bool on, uint32_t vf) {
    parvox_trace_entry(__func__);
    // The eight registers cover the 64 pools; another number would reach a foreign register.
    if (vf >= PARVOX_POOL_COUNT) {
        return;
    }
    const uint32_t reg = PARVOX_ANTI_SPOOF + 4 * (vf / kPoolsPerAntiSpoofRegister);
    SetBits(hw, reg, 1u << (kEthertypeAntiSpoofShift + vf % kPoolsPerAntiSpoofRegister), on);
}

void parvox_set_source_address_pruning_Tqe(parvox_hw* hw, bool on, uint32_t pool) {
    parvox_trace_entry(__func__);
    if (pool >= PARVOX_POOL_COUNT) {
        return;
    }
    SetBits(hw, pool < 32 ? kPoolPruneLow : kPoolPruneHigh, 1u << (pool % 32), on);
}

// ---- Copper PHY LEDs -----------------------------------------------------------------------------------

int parvox_led_on_t_Tqf(parvox_hw* hw, uint32_t index) {
    parvox_trace_entry(__func__);
    return LedSet(hw, index, true);
}

int parvox_led_off_t_Tqf(parvox_hw* hw, uint32_t index) {
    parvox_trace_entry(__func__);
    return LedSet(hw, index, false);
}
