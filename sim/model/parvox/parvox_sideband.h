// The on-chip sideband of the embedded generations (TQF_x, TQF_a) and the internal KR/KX PHY
// registers behind it, with the network manageability interface select the board's wiring
// fixes.
//
// Sideband: control 0x11144 (bits 27:0 the register, bits 30:28 the target, bits 19:18 the
// answer's status, bits 27:20 its error code, bit 31 busy) and data 0x11148. A control write
// naming a register the internal PHY has starts a read at once: the data register then holds
// that register's value, and a data write that follows writes it. The transaction is done at
// once (busy clear, status 0). A control word naming anything else is kept as written, and so
// is the data register: no agent answers there.
//
// Internal PHY registers (target 0, port 0 at 0x4xxx, port 1 at 0x8xxx): carrier control
// 0x4010, link status 1 0x4200 (bit 28 autonegotiation complete; host writes do not stick),
// link control 1 0x420C (bit 31 restart: self-clearing, it completes the negotiation when bit
// 29 enables it and clears bit 28 otherwise), autonegotiation control 1 0x422C, SGMII control
// 0x42A0, partner base page 0x436C (the partner advertises symmetric and asymmetric pause,
// bits 10 and 11; read only), equaliser states 0x4634/0x4638, receive training 0x4B00, PMD
// test control 0x4E00, the loopback and lane controls 0x4100, 0x4224, 0x4228,
// 0x4294, 0x4C18, 0x4E08 and 0x5900, flex mask 0x5054 (bit 31 restart, self-clearing unless the knob
// fabric_restart_stuck keeps it set), transmit coefficient
// control 0x5520; target 2 register 0x4C the KX4 PCS link control (bit 31 self-clearing).
// The serial-lane test registers behind it are those of parvox_lane_test_registers.h.
#pragma once

#include <cstdint>
#include <map>

namespace hostsim::parvox {

constexpr uint32_t kRegSidebandControl = 0x11144;
constexpr uint32_t kRegSidebandData = 0x11148;
constexpr uint32_t kRegNwMngIfSel = 0x11178;

// The interface select a device's board reads (the values the family's boards carry; 0 on
// the parts with the internal PHY in iXFI mode).
uint32_t networkInterfaceSelect(uint16_t deviceId);

class InternalPhySideband {
public:
    uint32_t readControl() const { return control_; }
    uint32_t readData() const { return data_; }
    void writeControl(uint32_t value);
    void writeData(uint32_t value);
    // The knob fabric_restart_stuck: a restart of the flex mask (0x5054 bit 31) never completes.
    void setRestartStuck(bool stuck) { restartStuck_ = stuck; }
    // A register as the internal PHY holds it (0 for one it does not have).
    uint32_t phyRegister(uint32_t target, uint32_t reg) const;

private:
    static uint64_t keyOf(uint32_t target, uint32_t reg) { return (uint64_t)target << 32 | reg; }
    bool known(uint32_t target, uint32_t reg) const;

    uint32_t control_ = 0;
    uint32_t data_ = 0;
    bool latched_ = false;  // the control word names a register of the PHY
    bool restartStuck_ = false;
    std::map<uint64_t, uint32_t> registers_;
};

}  // namespace hostsim::parvox
