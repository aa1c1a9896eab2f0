// The wire of a simulated gigabit function: the link partner at the far end (by knobs), the
// copper link the PHY negotiates with it, and the MAC's side of a fibre or SerDes link (the
// transmit and receive configuration words, the device status link bits, the gqm class's PCS
// registers).
//
// Function knobs of the partner (each read when the wire is looked at):
//   partner_absent       flag: nothing at the far end (also when the function's link is "Down")
//   partner_speeds       the abilities it offers, 0x01 10 half, 0x02 10 full, 0x04 100 half,
//                        0x08 100 full, 0x10 1000 half, 0x20 1000 full (0: 0x2F)
//   partner_pause        0 symmetric and asymmetric pause, 1 none, 2 symmetric only, 3 asymmetric only
//   partner_forced       one speed bit as above: the partner does not autonegotiate and runs that
//                        speed and duplex (on fibre and SerDes: any value, it sends no /C/
//                        ordered sets and runs 1000 full)
//   cable_metres         the cable's length (0: 5 m)
//   cable_two_pairs      flag: two pairs only, 1000 Mb/s downshifts to 100 Mb/s
//   cable_polarity_reversed  flag: a reversed pair, the PHY reports reversed polarity
//   autoneg_ms           how long an autonegotiation takes on the host's clock (0: 1000 ms)
//   fibre_no_signal      flag: no optical signal (fibre and SerDes)
//   serdes_no_sync       flag: a signal, but the receiver never synchronises
//   serdes_invalid_codes flag: the receiver sees invalid code words
//   phy_reset_never      flag: the PHY's reset bit (register 0 bit 15) never clears
//   phy_gain_out_of_range flag: the PHY's cable-length and gain codes read out of range
//
// A link comes up when the autonegotiation time has passed since it was (re)started (power-on,
// a PHY reset or restart, a DSP reset, a transmit configuration word or PCS control that turns
// autonegotiation on); a forced link after kForcedLinkNs; a PHY loopback's after
// kLoopbackLinkNs. At power-on the PHY has already
// negotiated, so a partner there is linked from the start.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace hostsim {
class Function;
}

namespace hostsim::vosk {

// Speed and duplex abilities, in the bits of the advertisement the software asks for.
constexpr uint16_t kAbility10Half = 0x01;
constexpr uint16_t kAbility10Full = 0x02;
constexpr uint16_t kAbility100Half = 0x04;
constexpr uint16_t kAbility100Full = 0x08;
constexpr uint16_t kAbility1000Half = 0x10;
constexpr uint16_t kAbility1000Full = 0x20;
constexpr uint16_t kPartnerDefaultAbilities = 0x2F;
constexpr uint32_t kDefaultCableMetres = 5;
constexpr uint64_t kDefaultAutonegNs = 1'000'000'000;
constexpr uint64_t kForcedLinkNs = 50'000'000;
// How long the PHY takes to bring its looped link up after loopback was set (a choice of this
// model: the PHYs' own figure is not given; the software polls for it every 10 ms).
constexpr uint64_t kLoopbackLinkNs = 20'000'000;

struct Partner {
    bool connected = true;
    uint16_t abilities = kPartnerDefaultAbilities;
    bool symmetricPause = true;
    bool asymmetricPause = true;
    uint16_t forced = 0;  // one ability bit: the partner does not autonegotiate
    uint32_t cableMetres = kDefaultCableMetres;
    bool twoPairs = false;
    bool polarityReversed = false;
    uint64_t autonegNs = kDefaultAutonegNs;
    // Fibre and SerDes.
    bool signal = true;
    bool sync = true;
    bool invalidCodes = false;
    bool sendsConfig() const { return forced == 0; }
};

// The partner as the function's knobs describe it at `nowNs`: none while the port's wire is
// down (wire/wire_knobs.h), and with a cable in the port, none while the port at its other
// end is missing or its wire is down.
Partner partnerOf(Function& function, uint64_t nowNs);
nlohmann::json partnerJson(const Partner& partner);

// A resolved link: speed in Mb/s (0 when down).
struct LinkResult {
    bool up = false;
    uint32_t speed = 0;
    bool fullDuplex = false;
    bool autonegComplete = false;
    bool downshifted = false;
};

// The copper PHY's side of a negotiation, from its registers 0, 4 and 9.
struct CopperLocal {
    uint16_t control = 0;
    uint16_t advertisement = 0;
    uint16_t gigabitControl = 0;
};

// What the copper link is at `nowNs` when it was (re)started at `startNs`.
LinkResult resolveCopper(const CopperLocal& local, const Partner& partner, uint64_t startNs, uint64_t nowNs);
// The partner's register 5 and register 10 bits for a completed negotiation.
uint16_t partnerAbilityRegister(const Partner& partner, const LinkResult& link);
uint16_t gigabitStatusRegister(const Partner& partner, const LinkResult& link);

// The MAC's side of a fibre (TBI) or internal SerDes link.
enum class Medium { Copper, Fibre, Serdes };

constexpr uint32_t kRegTxcw = 0x00178;
constexpr uint32_t kRegRxcw = 0x00180;
constexpr uint32_t kRegPcsLctl = 0x04208;
constexpr uint32_t kRegPcsLstat = 0x0420C;
constexpr uint32_t kRegPcsAnadv = 0x04218;
constexpr uint32_t kRegPcsLpab = 0x0421C;
constexpr uint32_t kTxcwAutoneg = 0x80000000;
constexpr uint32_t kRxcwSync = 0x40000000;
constexpr uint32_t kRxcwConfig = 0x20000000;
constexpr uint32_t kRxcwInvalid = 0x08000000;
constexpr uint32_t kRxcwFullDuplex = 0x00000020;
constexpr uint32_t kRxcwSymmetricPause = 0x00000080;
constexpr uint32_t kRxcwAsymmetricPause = 0x00000100;
constexpr uint32_t kCtrlFullDuplex = 0x00000001;
constexpr uint32_t kCtrlSetLinkUp = 0x00000040;
constexpr uint32_t kCtrlSpeedMask = 0x00000300;  // 00 10, 01 100, 10 1000 Mb/s
constexpr uint32_t kCtrlForceSpeed = 0x00000800;
constexpr uint32_t kCtrlForceDuplex = 0x00001000;
constexpr uint32_t kCtrlSignalDetect = 0x00080000;  // fibre: signal present (bit 19)
constexpr uint32_t kCtrlRxPause = 0x08000000;
constexpr uint32_t kCtrlTxPause = 0x10000000;
constexpr uint32_t kPcsLctlForceLinkValue = 0x00000001;
constexpr uint32_t kPcsLctlForceLink = 0x00000020;
constexpr uint32_t kPcsLctlAutoneg = 0x00010000;
constexpr uint32_t kPcsLctlAutonegRestart = 0x00020000;
constexpr uint32_t kPcsLstatLinkOk = 0x00000001;
constexpr uint32_t kPcsLstatSpeed1000 = 0x00000004;
constexpr uint32_t kPcsLstatFullDuplex = 0x00000008;
constexpr uint32_t kPcsLstatAutonegComplete = 0x00010000;
constexpr uint32_t kPcsPartnerSymmetricPause = 0x00000080;
constexpr uint32_t kPcsPartnerAsymmetricPause = 0x00000100;
constexpr uint32_t kPcsPartnerFullDuplex = 0x00000020;

// The device status bits of a link.
uint32_t statusBitsOf(const LinkResult& link);

class SerialLink {
public:
    // A register of the serial link (false: not one of them). `pcs`: the PCS registers exist.
    bool read(uint32_t offset, bool pcs, const Partner& partner, uint32_t ctrl, uint64_t nowNs, uint32_t* value);
    bool write(uint32_t offset, bool pcs, uint32_t value, uint64_t nowNs);
    // The link as the MAC sees it, through the PCS (`pcs`) or the configuration words.
    LinkResult link(bool pcs, const Partner& partner, uint32_t ctrl, uint64_t nowNs) const;
    // What the pins show in the device control register: the signal detect bit (set when a
    // signal is present, or when none is with `inverted`).
    static uint32_t ctrlInputs(const Partner& partner, bool inverted);
    void reset() { *this = SerialLink(); }

private:
    uint32_t rxcw(const Partner& partner) const;
    uint32_t txcw_ = 0;
    uint64_t txcwStartNs_ = 0;
    uint32_t pcsLctl_ = 0;
    uint64_t pcsStartNs_ = 0;
    uint32_t pcsAnadv_ = 0;
};

// The text of a flow-control mode the MAC runs (its CTRL pause bits).
std::string flowControlText(uint32_t ctrl);

}  // namespace hostsim::vosk
