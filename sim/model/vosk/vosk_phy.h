// The PHY on a simulated gigabit function's MDIO bus, reached through the MAC's MDI control
// register (MDIC 0x20: data 15..0, register 20..16, PHY address 25..21, write 26, read 27,
// ready 28, error 30; the register field reads back as written).
//
// Registers 0-15 are the same on every page: 0 control (bit 15 reset: the PHY's registers
// return to their power-on values), 1 status (bit 2 link, bit 5 autonegotiation complete), 2
// and 3 the identifier (revision in 3's bits 3..0), 13 and 14 the MMD access pair (13: bits
// 15..14 function, 00 address, 01 data; bits 4..0 the device; 14 the address or the data).
// Registers 16-30 are paged: a write to register 22 selects page = value, a write to
// register 31 page = value >> 5 (both page-select forms the family's PHYs use). On page 800,
// with wake-up access opened in page 769 register 17 (bit 2), register 17 takes a wake-up
// register number and register 18 reads or writes that wake-up register. With debug ports
// (16 or 29), that register takes a debug register number (bits 5..0) and the next one reads
// or writes that debug register, on every page. Other registers keep what is written.
//
// The gqgg PHY (kPhyIdGqgg) has two page registers that read back what was written: 29 pages
// registers 30 and 31, 22 every other paged register; register 31 selects nothing there.
//
// The link (vosk_link.h): register 0 bit 15 resets (self-clearing), 12 enables and 9 restarts
// autonegotiation, 11 powers down, 13/6 and 8 force speed and duplex, 14 loops back; register 1
// has the link bit 2 latched low and autonegotiation complete bit 5; 4 and 9 advertise, 5, 6
// and 10 tell the partner's abilities, the master/slave result and the receivers' status. Per
// kind, on page 0:
// - `m88` (identifiers 0x0141xxxx but gqgg): 17 the status (speed 15..14 10b 1000, 01b 100;
//   duplex 13; resolved 11; link 10; cable index 9..7 from the metres; MDI-X 6; downshift 5;
//   polarity 1); page 5 register 26 the cable index again; page 7 register 16 + address the
//   length in metres and register 21 bit 10 (metres); 30 the DSP reset register (0x00C1
//   restarts the negotiation); 16, 20, 24, 26, 29 keep what is written.
// - yqp (0x02A8038x, 0x02A8039x): 17 the status (speed 15..14 11b 1000, 10b 100, 01b 10; MDI-X
//   11; polarity 1), 19 bit 15 downshift, page 5 register 20 (0xB4) polarity bits 6..3 at
//   1000 Mb/s; the gain registers of the first revision (0x1172, 0x1272, 0x1472, 0x1872: gain
//   in bits 15..7) and the second (0x11B1, 0x12B1, 0x14B1, 0x18B1: gain in bits 15..9) from the
//   cable's metres; 18, 25, 0x2F5B, 0x1F33, 0x1F35 keep what is written; register 31 pages.
// - yqf (0x02A8031x..0x02A8033x, 0x001378E0): 17 bit 5 polarity, 28 bit 5 MDI-X.
// - `gqo` (0x015403A0, 0x015403B0): no page registers; 26 the status (speed 9..8 10b 1000, 01b
//   100; polarity 10; MDI-X 11), 31 the cable length in bits 9..2 (255 none), 18 and 22 keep
//   what is written.
//
// The dual-medium PHY (kPhyIdDualMedium, gqaj's) tells its mode and medium on pages 1 and 2:
// page 2 register 16 reads the mode it was strapped to in bits 9..7 (setMedium) until software
// writes the register, then what was written; on page 1, the fibre page, register 17 bit 10 and
// register 5 bit 15 read set while the fibre medium is the one in use (register 5 of page 1 is
// the fibre partner's word, not page 0's).
#pragma once

#include <cstdint>
#include <map>

#include "model/vosk/vosk_link.h"
#include "model/vosk/vosk_phy_tdr.h"
#include "model/vosk/vosk_phy_test_modes.h"

namespace hostsim::vosk {

constexpr uint32_t kMdicDataMask = 0xFFFF;
constexpr uint32_t kMdicRegisterShift = 16;
constexpr uint32_t kMdicAddressShift = 21;
constexpr uint32_t kMdicWrite = 1u << 26;
constexpr uint32_t kMdicRead = 1u << 27;
constexpr uint32_t kMdicReady = 1u << 28;
constexpr uint32_t kMdicError = 1u << 30;

constexpr uint32_t kPhyIdGqgg = 0x01410CA0;
constexpr uint32_t kPhyIdDualMedium = 0x01410C90;
constexpr uint16_t kPhyMediumModeShift = 7;
constexpr uint16_t kPhyMediumModeMask = 0x7u << kPhyMediumModeShift;
constexpr uint16_t kPhyFibreStatusBit = 1u << 10;   // page 1 register 17
constexpr uint16_t kPhyFibrePartnerBit = 1u << 15;  // page 1 register 5
constexpr uint32_t kPhyWakeupPage = 800;
constexpr uint32_t kPhyPortControlPage = 769;
constexpr uint16_t kPhyWakeupEnable = 0x0004;

enum class PhyKind { Other, M88, Yqp, Yqf, Gqo };
PhyKind phyKindOf(uint32_t id);

// What the PHY's wire is when it is accessed: the partner, the host's clock and the knobs.
struct PhyWire {
    Partner partner;
    uint64_t nowNs = 0;
    bool resetNever = false;
    bool codesOutOfRange = false;
};

class Phy {
public:
    explicit Phy(uint32_t id) : id_(id), gqgg_(id == kPhyIdGqgg), kind_(phyKindOf(id)), tdr_(id), testModes_(id) {
        powerOn();
    }

    uint32_t id() const { return id_; }
    // The debug address port (16 or 29; 0: none), the data port being the next register.
    void setDebugPort(uint32_t reg) { debugPort_ = reg == 16 || reg == 29 ? reg : 0; }
    // The dual-medium PHY's strapped mode (0..7) and whether its fibre medium is in use.
    void setMedium(uint32_t mode, bool fibre) {
        mediumMode_ = (uint16_t)(mode & 0x7);
        fibre_ = fibre;
    }
    uint16_t debug(uint32_t reg) const;
    uint32_t page() const { return page_; }
    PhyKind kind() const { return kind_; }
    // The wire the next accesses see.
    void setWire(const PhyWire& wire) { wire_ = wire; }
    // The cable its TDR registers measure (vosk_phy_tdr.h).
    void setCable(const TdrCable& cable) { tdr_.setCable(cable); }
    const PhyTdr& tdr() const { return tdr_; }
    PhyTdr& tdr() { return tdr_; }
    // The compliance test mode it is in (vosk_phy_test_modes.h).
    const PhyTestModes& testModes() const { return testModes_; }
    uint16_t read(uint32_t reg);
    void write(uint32_t reg, uint16_t value);
    // The copper link as it is now.
    LinkResult link() const;
    const Partner& partner() const { return wire_.partner; }
    // A reset of the PHY (register 0 bit 15, or the MAC's PHY reset line): its registers return
    // to their power-on values and it negotiates again, unless the reset never completes.
    void reset();
    // A register of a page as the PHY holds it (for tests and show).
    uint16_t paged(uint32_t page, uint32_t reg) const;
    uint16_t wakeup(uint32_t reg) const;
    uint16_t mmd(uint32_t device, uint32_t address) const;

private:
    void powerOn();
    void restartAutoneg();
    bool kindRead(uint32_t reg, uint16_t* value);
    bool kindWrite(uint32_t reg, uint16_t value);
    bool mediumRead(uint32_t reg, uint16_t* value) const;
    uint16_t cableIndex() const;
    uint16_t gain(uint32_t shift) const;
    bool wakeupOpen() const;
    static uint32_t key(uint32_t page, uint32_t reg) { return page << 8 | reg; }

    // The page a paged register is reached on now.
    uint32_t pageOf(uint32_t reg) const { return gqgg_ && reg >= 30 ? highPage_ : page_; }

    uint32_t id_;
    bool gqgg_;
    PhyKind kind_;
    PhyWire wire_;
    uint64_t autonegStartNs_ = 0;  // 0: negotiated before the host looked
    bool linkLatchedDown_ = false;
    bool resetPending_ = false;
    uint32_t page_ = 0;
    uint32_t highPage_ = 0;                   // gqgg: the page of registers 30 and 31
    std::map<uint32_t, uint16_t> registers_;  // page << 8 | register (registers 0-15 on page 0)
    std::map<uint32_t, uint16_t> wakeup_;
    std::map<uint32_t, uint16_t> mmd_;  // device << 16 | address
    uint16_t mmdControl_ = 0;
    uint16_t mmdAddress_ = 0;
    uint16_t wakeupAddress_ = 0;
    uint32_t debugPort_ = 0;
    uint16_t debugAddress_ = 0;
    std::map<uint32_t, uint16_t> debug_;
    uint16_t mediumMode_ = 0;
    bool fibre_ = false;
    PhyTdr tdr_;
    PhyTestModes testModes_;
};

// What the MDI control register needs of the function for one command.
struct MdicWire {
    Phy* phy = nullptr;            // the PHY on the bus, or none
    uint32_t address = 0;          // its MDIO address
    uint32_t extraAddress = 0xFF;  // a second address where the same PHY answers (0xFF: none)
    bool stuck = false;            // this command never completes
    bool error = false;            // this command completes with the error bit
};

class Mdic {
public:
    uint32_t read() const { return value_; }
    void write(uint32_t value, const MdicWire& wire);

private:
    uint32_t value_ = kMdicReady;
};

}  // namespace hostsim::vosk
