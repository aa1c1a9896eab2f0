// The timing hardware's PHY registers: the PHY model of the function, sideband addresses of
// model 2 ports and quads, and the 32-, 40- and 64-bit register accesses.
#include "vexa_osdep.h"
#include "vexa_ptp.h"
#include "vexa_sideband.h"

namespace {

// Eight ports share one PHY, in two halves of four with separate base addresses; ports within a
// half are 0x2000 apart.
constexpr uint32_t kPortsPerPhy = 8;
constexpr uint32_t kPortHalf = 4;
constexpr uint32_t kPortLowBase = 0x80000;
constexpr uint32_t kPortHighBase = 0x100000;
constexpr uint32_t kPortStride = 0x2000;
constexpr uint32_t kQuadEvenBase = 0x94000;
constexpr uint32_t kQuadOddBase = 0x114000;
// Sideband destinations of PHYs 0, 1 and 2.
constexpr uint8_t kPhyDest[3] = {2, 3, 4};

// Low addresses accepted by the 64-bit accessors. The high half is at the low address plus 4, so
// 0x440 pairs with 0x444. A new 64-bit register must be added here before it can be used.
constexpr uint16_t kReg64[] = {0x440, 0x44C, 0x460, 0x46C, 0x480, 0x488, 0x4B4, 0x4C4, 0x4CC, 0x4D8, 0x4E8, 0x4F0};
// The same kind of list for 40-bit registers, which split their value differently; keeping the
// lists apart stops a register from being written with the wrong split.
constexpr uint16_t kReg40[] = {0x410, 0x420, 0x428, 0x430, 0x438, 0x490, 0x498, 0x4A0, 0x4A8};

template <size_t N>
bool _vexa_ptp_listed(const uint16_t (&list)[N], uint16_t reg) {
    for (uint16_t r : list) {
        if (r == reg) {
            return true;
        }
    }
    return false;
}

// Single path to the sideband queue for the port, quad and direct accessors. `value` is input for
// a write and output for a read; a failed read leaves it unchanged. `lock` is passed on to the
// queue access.
int _vexa_ptp_send(vexa_hw* hw, uint8_t dest, uint32_t addr, bool write, uint32_t* value, bool lock) {
    vexa_sbq_request msg = {};
    msg.dest_dev = dest;
    msg.opcode = write ? 1 : 0;
    // The address travels in two parts: 0x82440 is sent as low 0x2440 and high 0x8.
    msg.addr_low = (uint16_t)(addr & 0xFFFF);
    msg.addr_high = addr >> 16;
    msg.data = write ? *value : 0;
    const int status = vexa_sbq_access_reg(hw, &msg, VEXA_PTP_SBQ_FLAGS, lock);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to send message to PHY, err %d\n", status);
        return status;
    }
    if (!write) {
        *value = msg.data;
    }
    return VEXA_SUCCESS;
}

}  // namespace

void vexa_ptp_pick_phy_model(vexa_hw* hw) {
    // Any MAC type other than VEXA_MAC_2 and VEXA_MAC_3 is treated as model 2. The port counts
    // below are the same for each model.
    hw->ptp_phy_model = hw->mac_type == VEXA_MAC_2 ? VEXA_PTP_MODEL_1
                                                   : (hw->mac_type == VEXA_MAC_3 ? VEXA_PTP_MODEL_3 : VEXA_PTP_MODEL_2);
    hw->ptp_num_lports = VEXA_PTP_PORTS;
    hw->ptp_ports_per_phy = VEXA_PTP_PORTS;
}

bool vexa_ptp_port_enabled(const vexa_hw* hw, uint8_t port) {
    // The test against 32 keeps the shift within the width of the 32-bit mask, where a larger
    // shift would be undefined.
    return port < hw->ptp_num_lports && port < 32 && (hw->ena_lports & (1u << port)) != 0;
}

// Translates a logical port and register offset into a sideband destination and address. The
// outputs are written only when the port is in range.
int vexa_ptp_port_msg_addr(vexa_hw* hw, uint8_t port, uint16_t reg, uint8_t* dest, uint32_t* addr) {
    if (port >= hw->ptp_num_lports) {
        return VEXA_ERR_PARAM;
    }
    const uint32_t phy = port / kPortsPerPhy;
    // Ports 0 to 3 of a PHY count upwards from the low base, ports 4 to 7 downwards to the high
    // base. Port 9 is PHY 1, k = 1: destination 3, address 0x82000 + reg. Port 4 lands at 0x106000
    // + reg and port 7 at 0x100000 + reg.
    const uint32_t k = port % kPortsPerPhy;
    *dest = kPhyDest[phy < 2 ? phy : 2];
    *addr = k < kPortHalf ? kPortLowBase + k * kPortStride + reg
                          : kPortHighBase + (kPortsPerPhy - 1 - k) * kPortStride + reg;
    return VEXA_SUCCESS;
}

int vexa_ptp_quad_msg_addr(vexa_hw* hw, uint8_t quad, uint16_t reg, uint8_t* dest, uint32_t* addr) {
    if (quad > VEXA_PTP_MAX_QUAD) {
        return VEXA_ERR_PARAM;
    }
    *dest = VEXA_PTP_M1_DEST;
    // Only in switch mode without qrkm_mode does the destination depend on the quad, two quads to
    // a PHY: quad 3 goes to destination 3. Otherwise the default destination stands. The base
    // address depends on whether the quad is even or odd in both cases.
    if (hw->switch_mode && !hw->qrkm_mode) {
        *dest = kPhyDest[quad / 2];
    }
    *addr = (quad % 2 == 0 ? kQuadEvenBase : kQuadOddBase) + reg;
    return VEXA_SUCCESS;
}

int vexa_ptp_read_port_reg(vexa_hw* hw, uint8_t port, uint16_t reg, uint32_t* value, bool lock) {
    uint8_t dest = 0;
    uint32_t addr = 0;
    const int status = vexa_ptp_port_msg_addr(hw, port, reg, &dest, &addr);
    return status != VEXA_SUCCESS ? status : _vexa_ptp_send(hw, dest, addr, false, value, lock);
}

int vexa_ptp_write_port_reg(vexa_hw* hw, uint8_t port, uint16_t reg, uint32_t value, bool lock) {
    uint8_t dest = 0;
    uint32_t addr = 0;
    const int status = vexa_ptp_port_msg_addr(hw, port, reg, &dest, &addr);
    return status != VEXA_SUCCESS ? status : _vexa_ptp_send(hw, dest, addr, true, &value, lock);
}

int vexa_ptp_write_port_reg_locked(vexa_hw* hw, uint8_t port, uint16_t reg, uint32_t value) {
    return vexa_ptp_write_port_reg(hw, port, reg, value, true);
}

// Reads the halves as two separate transactions, low first. `value` is assigned only after both
// succeed, so a partial result never reaches the caller.
int vexa_ptp_read_port_reg64(vexa_hw* hw, uint8_t port, uint16_t low_reg, uint64_t* value) {
    if (!_vexa_ptp_listed(kReg64, low_reg)) {
        vexa_trace(hw, "Invalid 64b register addr 0x%08x\n", low_reg);
        return VEXA_ERR_PARAM;
    }
    uint32_t low = 0, high = 0;
    int status = vexa_ptp_read_port_reg(hw, port, low_reg, &low, true);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to read from low register 0x%08x\n, err %d", low_reg, status);
        return status;
    }
    status = vexa_ptp_read_port_reg(hw, port, (uint16_t)(low_reg + 4), &high, true);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to read from high register 0x%08x\n, err %d", low_reg + 4, status);
        return status;
    }
    *value = (uint64_t)high << 32 | low;
    return VEXA_SUCCESS;
}

namespace {
// Shared by the 64- and 40-bit writers, which differ only in how they split the value. If the
// second write fails, the low register already holds its new content.
int _vexa_ptp_write_pair(vexa_hw* hw, uint8_t port, uint16_t low_reg, uint32_t low, uint32_t high) {
    int status = vexa_ptp_write_port_reg(hw, port, low_reg, low, true);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to write to low register 0x%08x\n, err %d", low_reg, status);
        return status;
    }
    status = vexa_ptp_write_port_reg(hw, port, (uint16_t)(low_reg + 4), high, true);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to write to high register 0x%08x\n, err %d", low_reg + 4, status);
    }
    return status;
}
}  // namespace

int vexa_ptp_write_port_reg64(vexa_hw* hw, uint8_t port, uint16_t low_reg, uint64_t value) {
    if (!_vexa_ptp_listed(kReg64, low_reg)) {
        vexa_trace(hw, "Invalid 64b register addr 0x%08x\n", low_reg);
        return VEXA_ERR_PARAM;
    }
    return _vexa_ptp_write_pair(hw, port, low_reg, (uint32_t)value, (uint32_t)(value >> 32));
}

// The low register takes bits 7:0 and the high one bits 39:8, so 0x123456789A is written as 0x9A
// and 0x12345678. Bits above 39 are dropped by the cast.
int vexa_ptp_write_port_reg40(vexa_hw* hw, uint8_t port, uint16_t low_reg, uint64_t value) {
    if (!_vexa_ptp_listed(kReg40, low_reg)) {
        vexa_trace(hw, "Invalid 40b register addr 0x%08x\n", low_reg);
        return VEXA_ERR_PARAM;
    }
    return _vexa_ptp_write_pair(hw, port, low_reg, (uint32_t)(value & 0xFF), (uint32_t)(value >> 8));
}

// Quad registers are single 32-bit accesses and always request the lock, unlike port registers,
// where the caller chooses.
int vexa_ptp_read_quad_reg(vexa_hw* hw, uint8_t quad, uint16_t reg, uint32_t* value) {
    uint8_t dest = 0;
    uint32_t addr = 0;
    const int status = vexa_ptp_quad_msg_addr(hw, quad, reg, &dest, &addr);
    return status != VEXA_SUCCESS ? status : _vexa_ptp_send(hw, dest, addr, false, value, true);
}

int vexa_ptp_write_quad_reg(vexa_hw* hw, uint8_t quad, uint16_t reg, uint32_t value) {
    uint8_t dest = 0;
    uint32_t addr = 0;
    const int status = vexa_ptp_quad_msg_addr(hw, quad, reg, &dest, &addr);
    return status != VEXA_SUCCESS ? status : _vexa_ptp_send(hw, dest, addr, true, &value, true);
}

// Bypasses the port and quad address calculation: the caller supplies the complete address, and
// the destination is fixed.
int vexa_ptp_read_phy_reg_direct(vexa_hw* hw, uint32_t addr, uint32_t* value) {
    return _vexa_ptp_send(hw, VEXA_PTP_M1_DEST, addr, false, value, true);
}

int vexa_ptp_write_phy_reg_direct(vexa_hw* hw, uint32_t addr, uint32_t value, bool lock) {
    return _vexa_ptp_send(hw, VEXA_PTP_M1_DEST, addr, true, &value, lock);
}
