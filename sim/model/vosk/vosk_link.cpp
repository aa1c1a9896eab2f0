// The link partner, the copper negotiation and the MAC's side of a serial link.
#include "model/vosk/vosk_link.h"

#include "model/function.h"
#include "model/knob_memo.h"
#include "model/vosk/vosk_registers.h"
#include "wire/wire_knobs.h"

namespace hostsim::vosk {

namespace {

// IEEE register bits of the copper negotiation.
constexpr uint16_t kControlSpeed1000 = 0x0040;
constexpr uint16_t kControlFullDuplex = 0x0100;
constexpr uint16_t kControlPowerDown = 0x0800;
constexpr uint16_t kControlAutoneg = 0x1000;
constexpr uint16_t kControlSpeed100 = 0x2000;
constexpr uint16_t kControlLoopback = 0x4000;
// These bits serve both the PHY's own advertisement and the partner ability register built from
// the partner's settings, which share one layout.
constexpr uint16_t kAdvertise10Half = 0x0020;
constexpr uint16_t kAdvertise10Full = 0x0040;
constexpr uint16_t kAdvertise100Half = 0x0080;
constexpr uint16_t kAdvertise100Full = 0x0100;
constexpr uint16_t kAdvertiseSymmetricPause = 0x0400;
constexpr uint16_t kAdvertiseAsymmetricPause = 0x0800;
constexpr uint16_t kAdvertiseAcknowledge = 0x4000;
constexpr uint16_t kSelectorIeee8023 = 0x0001;
constexpr uint16_t kGigabitAdvertiseHalf = 0x0100;
constexpr uint16_t kGigabitAdvertiseFull = 0x0200;
// The bits from here on belong to the 1000BASE-T status register, while the two advertise bits
// above are read from the gigabit control register.
constexpr uint16_t kGigabitPartnerHalf = 0x0400;
constexpr uint16_t kGigabitPartnerFull = 0x0800;
constexpr uint16_t kGigabitRemoteReceiverOk = 0x1000;
constexpr uint16_t kGigabitLocalReceiverOk = 0x2000;

struct Speed {
    uint16_t ability;
    uint32_t mbps;
    bool full;
};
// Best first, as a negotiation picks them.
constexpr Speed kSpeeds[] = {
    {kAbility1000Full, 1000, true}, {kAbility1000Half, 1000, false}, {kAbility100Full, 100, true},
    {kAbility100Half, 100, false},  {kAbility10Full, 10, true},      {kAbility10Half, 10, false},
};

// Finds an exact match, so a mask with two or more abilities set gives nullptr, as does zero.
const Speed* speedOf(uint16_t ability) {
    for (const Speed& s : kSpeeds) {
        if (s.ability == ability) {
            return &s;
        }
    }
    return nullptr;
}

// Gathers two register layouts into the one ability mask the partner also uses, so that a plain
// AND finds the common speeds.
uint16_t localAbilities(const CopperLocal& local) {
    uint16_t a = 0;
    if (local.advertisement & kAdvertise10Half)
        a |= kAbility10Half;
    if (local.advertisement & kAdvertise10Full)
        a |= kAbility10Full;
    if (local.advertisement & kAdvertise100Half)
        a |= kAbility100Half;
    if (local.advertisement & kAdvertise100Full)
        a |= kAbility100Full;
    if (local.gigabitControl & kGigabitAdvertiseHalf)
        a |= kAbility1000Half;
    if (local.gigabitControl & kGigabitAdvertiseFull)
        a |= kAbility1000Full;
    return a;
}

// The speed a forced PHY runs, from register 0's speed bits and duplex.
Speed forcedSpeed(uint16_t control) {
    const bool full = (control & kControlFullDuplex) != 0;
    // Gigabit needs its bit alone: 0x0140 is 1000 full duplex and 0x2100 is 100 full duplex. With
    // both speed bits set the next test takes it as 100 Mb/s.
    if ((control & kControlSpeed1000) != 0 && (control & kControlSpeed100) == 0) {
        return {full ? kAbility1000Full : kAbility1000Half, 1000, full};
    }
    if ((control & kControlSpeed100) != 0) {
        return {full ? kAbility100Full : kAbility100Half, 100, full};
    }
    return {full ? kAbility10Full : kAbility10Half, 10, full};
}

uint16_t sameSpeedBoth(uint32_t mbps) {
    switch (mbps) {
    case 1000: return kAbility1000Full | kAbility1000Half;
    case 100: return kAbility100Full | kAbility100Half;
    default: return kAbility10Full | kAbility10Half;
    }
}

}  // namespace

namespace {

// The partner as the function's own knobs and description set it, apart from the line: worked
// out again only when a knob or the description may have changed.
struct PartnerSettings {
    // Its connected, signal and sync members are not settled here, because they depend on the
    // time; partnerOf fills them in on its own copy.
    Partner partner;
    bool present = true;        // no partner_absent knob and the function's link not "Down"
    bool signalKnob = true;     // no fibre_no_signal knob
    bool syncKnob = true;       // no serdes_no_sync knob
    bool cabled = false;        // a cable names the port at its other end
    PciLocation peer{};
};

// For the numeric knobs zero means not set and leaves the default of Partner in place.
PartnerSettings readPartnerSettings(Function& function) {
    PartnerSettings s;
    Partner& p = s.partner;
    s.present = function.fault("partner_absent") == 0 && function.description().link != "Down";
    if (!function.description().cablePeer.empty()) {
        auto at = PciLocation::parse(function.description().cablePeer);
        s.cabled = true;
        // A cable name that does not parse leaves the port without a partner instead of falling
        // back to the simulated one.
        s.present = s.present && at.has_value();
        if (at) {
            s.peer = *at;
        }
    }
    const int64_t speeds = function.fault("partner_speeds");
    if (speeds > 0) {
        p.abilities = (uint16_t)(speeds & 0x3F);
    }
    // Each case only clears flags: 1 removes both kinds of pause, 2 leaves out the asymmetric and
    // 3 the symmetric one. Other values keep the defaults.
    switch (function.fault("partner_pause")) {
    case 1: p.symmetricPause = p.asymmetricPause = false; break;
    case 2: p.asymmetricPause = false; break;
    case 3: p.symmetricPause = false; break;
    default: break;
    }
    const int64_t forced = function.fault("partner_forced");
    if (forced > 0) {
        // A forced partner runs exactly one speed, so a value that is not a single known ability
        // becomes 1000 full duplex.
        p.forced = speedOf((uint16_t)forced) != nullptr ? (uint16_t)forced : kAbility1000Full;
    }
    const int64_t metres = function.fault("cable_metres");
    if (metres > 0) {
        p.cableMetres = (uint32_t)metres;
    }
    p.twoPairs = function.fault("cable_two_pairs") != 0;
    p.polarityReversed = function.fault("cable_polarity_reversed") != 0;
    const int64_t ms = function.fault("autoneg_ms");
    if (ms > 0) {
        // The product is formed in 64 bits, since 5000 ms is already 5,000,000,000 ns and would
        // not fit in 32.
        p.autonegNs = (uint64_t)ms * 1'000'000ull;
    }
    s.signalKnob = function.fault("fibre_no_signal") == 0;
    s.syncKnob = function.fault("serdes_no_sync") == 0;
    p.invalidCodes = function.fault("serdes_invalid_codes") != 0;
    return s;
}

}  // namespace

Partner partnerOf(Function& function, uint64_t nowNs) {
    // Each thread has its own memo, so using it needs no lock.
    thread_local KnobMemo<PartnerSettings> memo;
    const PartnerSettings s = memo.get(function, readPartnerSettings);
    Partner p = s.partner;
    // The line state depends on the time and is therefore asked on every call, outside the
    // memoized settings.
    p.connected = s.present && !wire::wireKnobsOf(function).lineDown(nowNs);
    if (p.connected && s.cabled) {
        Function* peer = function.host().function(s.peer);
        // On a cabled port the other end must be up as well: a missing function, a link described
        // as "Down" or a dropped line there takes this side down too.
        p.connected =
            peer != nullptr && peer->description().link != "Down" && !wire::wireKnobsOf(*peer).lineDown(nowNs);
    }
    // Each state requires the one before it, so sync implies signal and signal implies connected.
    // SerialLink relies on this when it tests sync alone.
    p.signal = p.connected && s.signalKnob;
    p.sync = p.signal && s.syncKnob;
    return p;
}

nlohmann::json partnerJson(const Partner& p) {
    if (!p.connected) {
        return "none";
    }
    char speeds[8];
    snprintf(speeds, sizeof(speeds), "0x%02x", p.forced != 0 ? p.forced : p.abilities);
    const char* pause =
        p.symmetricPause ? (p.asymmetricPause ? "both" : "symmetric") : (p.asymmetricPause ? "asymmetric" : "none");
    return {{"speeds", speeds},
            {"autoneg", p.forced == 0},
            {"pause", pause},
            {"cable_metres", p.cableMetres},
            {"signal", p.signal}};
}

// Works out the link from its arguments alone and keeps no state. The order of the tests matters:
// power-down overrides loopback, and loopback is settled before the partner is looked at, so it
// links without a cable. An r returned untouched means no link.
LinkResult resolveCopper(const CopperLocal& local, const Partner& partner, uint64_t startNs, uint64_t nowNs) {
    LinkResult r;
    if ((local.control & kControlPowerDown) != 0) {
        return r;
    }
    if ((local.control & kControlLoopback) != 0) {
        // The PHY's own link, looped inside it: up a while after the loopback was set.
        if (startNs != 0 && nowNs < startNs + kLoopbackLinkNs) {
            return r;
        }
        const Speed s = forcedSpeed(local.control);
        r.up = true;
        r.speed = s.mbps;
        r.fullDuplex = s.full;
        return r;
    }
    if (!partner.connected) {
        return r;
    }
    uint16_t offered = partner.forced != 0 ? partner.forced : partner.abilities;
    if (partner.twoPairs) {
        // 1000BASE-T needs all four pairs, so a two-pair cable takes both gigabit abilities out of
        // the offer.
        offered &= (uint16_t) ~(kAbility1000Full | kAbility1000Half);
    }
    const bool localAutoneg = (local.control & kControlAutoneg) != 0;
    // The long negotiation time applies only if both ends negotiate; when either is forced, the
    // shorter forced-link time does.
    const uint64_t needs = localAutoneg && partner.forced == 0 ? partner.autonegNs : kForcedLinkNs;
    if (nowNs < startNs + needs) {
        return r;
    }
    if (localAutoneg) {
        uint16_t mine = localAbilities(local);
        // The partner's full abilities are tested here, as the offer has already lost its gigabit
        // bits. The flag marks a link where both ends could do gigabit and the cable could not.
        if (partner.twoPairs && (mine & (kAbility1000Full | kAbility1000Half)) != 0 &&
            (partner.abilities & (kAbility1000Full | kAbility1000Half)) != 0) {
            r.downshifted = true;
        }
        if (partner.forced != 0) {
            // Parallel detection: the partner's speed at half duplex, when advertised at all.
            const Speed* s = speedOf(partner.forced);
            // A forced partner sends no page, so its duplex stays unknown. One forced to 100 full
            // duplex, met by a PHY advertising only 100 full, still links at 100 half. Gigabit
            // cannot be detected this way.
            if (s == nullptr || s->mbps == 1000 || (mine & sameSpeedBoth(s->mbps)) == 0) {
                return r;
            }
            r = {true, s->mbps, false, true, r.downshifted};
            return r;
        }
        // The table order makes the first common entry the best: 1000 full and 100 full here
        // against 100 full and 10 full there gives 100 full.
        for (const Speed& s : kSpeeds) {
            if ((mine & offered & s.ability) != 0) {
                // The old downshifted flag is read before r is replaced, so it survives the
                // assignment.
                r = {true, s.mbps, s.full, true, r.downshifted};
                return r;
            }
        }
        return r;
    }
    // Forced here: 1000 Mb/s needs a negotiation; the partner must run (or offer) the same.
    const Speed s = forcedSpeed(local.control);
    if (s.mbps == 1000) {
        return r;
    }
    // Two forced ends must agree in speed and duplex. Against a negotiating partner the speed is
    // enough, in either duplex, and the link takes the duplex forced here.
    const bool match = partner.forced != 0 ? partner.forced == s.ability : (offered & sameSpeedBoth(s.mbps)) != 0;
    if (match) {
        r = {true, s.mbps, s.full, false, false};
    }
    return r;
}

// Reads zero until a negotiation is complete, so a forced local PHY shows no partner abilities
// even while its link is up.
uint16_t partnerAbilityRegister(const Partner& partner, const LinkResult& link) {
    if (!link.up || !link.autonegComplete) {
        return 0;
    }
    if (partner.forced != 0) {
        const Speed* s = speedOf(partner.forced);
        return s != nullptr && s->mbps == 100 ? kAdvertise100Half : kAdvertise10Half;  // parallel detection
    }
    // A partner offering only 100 full duplex and symmetric pause reads 0x4001 | 0x0100 | 0x0400 =
    // 0x4501.
    uint16_t v = kSelectorIeee8023 | kAdvertiseAcknowledge;
    if (partner.abilities & kAbility10Half)
        v |= kAdvertise10Half;
    if (partner.abilities & kAbility10Full)
        v |= kAdvertise10Full;
    if (partner.abilities & kAbility100Half)
        v |= kAdvertise100Half;
    if (partner.abilities & kAbility100Full)
        v |= kAdvertise100Full;
    if (partner.symmetricPause)
        v |= kAdvertiseSymmetricPause;
    if (partner.asymmetricPause)
        v |= kAdvertiseAsymmetricPause;
    return v;
}

uint16_t gigabitStatusRegister(const Partner& partner, const LinkResult& link) {
    if (!link.up || !link.autonegComplete || partner.forced != 0) {
        return 0;
    }
    uint16_t v = 0;
    // Over two pairs the partner's gigabit abilities stay hidden, in line with the offer
    // resolveCopper reduces.
    if (!partner.twoPairs) {
        if (partner.abilities & kAbility1000Full)
            v |= kGigabitPartnerFull;
        if (partner.abilities & kAbility1000Half)
            v |= kGigabitPartnerHalf;
    }
    // The receiver bits describe a running gigabit link, not an ability: with both duplexes
    // offered at 1000 Mb/s the register reads 0x3C00.
    if (link.speed == 1000) {
        v |= kGigabitLocalReceiverOk | kGigabitRemoteReceiverOk;
    }
    return v;
}

uint32_t statusBitsOf(const LinkResult& link) {
    if (!link.up) {
        return 0;
    }
    // At 10 Mb/s neither speed bit is added, so that speed shows as link up without one.
    uint32_t v = kStatusLinkUp | (link.fullDuplex ? kStatusFullDuplex : 0);
    if (link.speed == 1000) {
        v |= kStatusSpeed1000;
    } else if (link.speed == 100) {
        v |= kStatusSpeed100;
    }
    return v;
}

// ---- The serial link ------------------------------------------------------------------------

uint32_t SerialLink::ctrlInputs(const Partner& partner, bool inverted) {
    // The comparison acts as an exclusive or: with inverted set, the bit reads as one while there
    // is no signal.
    return partner.signal != inverted ? kCtrlSignalDetect : 0;
}

uint32_t SerialLink::rxcw(const Partner& partner) const {
    uint32_t v = 0;
    if (partner.sync) {
        v |= kRxcwSync;
        if (partner.sendsConfig()) {
            v |= kRxcwConfig | kRxcwFullDuplex;
            if (partner.symmetricPause)
                v |= kRxcwSymmetricPause;
            if (partner.asymmetricPause)
                v |= kRxcwAsymmetricPause;
        }
    }
    // Invalid codes need only a signal, so they can show while the receiver has no sync.
    if (partner.signal && partner.invalidCodes) {
        v |= kRxcwInvalid;
    }
    return v;
}

// Without sync there is no link in any mode, not even a forced one. With pcs the PCS control
// register decides, otherwise TXCW and CTRL do.
LinkResult SerialLink::link(bool pcs, const Partner& partner, uint32_t ctrl, uint64_t nowNs) const {
    LinkResult r;
    if (!partner.sync) {
        return r;
    }
    bool up = false;
    bool negotiated = false;
    if (pcs) {
        // Forcing comes before negotiation: with the force bit set the value bit alone decides,
        // and the autonegotiation bit is not looked at.
        if ((pcsLctl_ & kPcsLctlForceLink) != 0) {
            up = (pcsLctl_ & kPcsLctlForceLinkValue) != 0;
        } else if ((pcsLctl_ & kPcsLctlAutoneg) != 0) {
            // A partner that sends no configuration words keeps this from ever completing, however
            // long the wait.
            negotiated = up = partner.sendsConfig() && nowNs >= pcsStartNs_ + partner.autonegNs;
        } else {
            up = nowNs >= pcsStartNs_ + kForcedLinkNs;
        }
    } else if ((txcw_ & kTxcwAutoneg) != 0) {
        negotiated = up = partner.sendsConfig() && nowNs >= txcwStartNs_ + partner.autonegNs;
    } else {
        up = (ctrl & kCtrlSetLinkUp) != 0;
    }
    if (up) {
        // A serial link runs at 1000 Mb/s full duplex in every mode; only the negotiated flag
        // differs.
        r = {true, 1000, true, negotiated, false};
    }
    return r;
}

bool SerialLink::read(uint32_t offset, bool pcs, const Partner& partner, uint32_t ctrl, uint64_t nowNs,
                      uint32_t* value) {
    switch (offset) {
    case kRegTxcw: *value = txcw_; return true;
    case kRegRxcw: *value = rxcw(partner); return true;
    default: break;
    }
    // TXCW and RXCW answer on every serial port, the PCS registers only with pcs. False tells the
    // caller that the offset is not handled here.
    if (!pcs) {
        return false;
    }
    const LinkResult l = link(true, partner, ctrl, nowNs);
    switch (offset) {
    case kRegPcsLctl: *value = pcsLctl_; return true;
    case kRegPcsLstat:
        *value = l.up ? kPcsLstatLinkOk | kPcsLstatSpeed1000 | kPcsLstatFullDuplex : 0;
        if (l.autonegComplete) {
            *value |= kPcsLstatAutonegComplete;
        }
        return true;
    case kRegPcsAnadv: *value = pcsAnadv_; return true;
    case kRegPcsLpab:
        *value = 0;
        if (l.autonegComplete) {
            *value = kPcsPartnerFullDuplex | (partner.symmetricPause ? kPcsPartnerSymmetricPause : 0) |
                     (partner.asymmetricPause ? kPcsPartnerAsymmetricPause : 0);
        }
        return true;
    default: return false;
    }
}

bool SerialLink::write(uint32_t offset, bool pcs, uint32_t value, uint64_t nowNs) {
    if (offset == kRegTxcw) {
        // Only a change of the bit from 0 to 1 starts the clock, so writing the same value again
        // does not delay the link. The old value is needed for this, hence the store comes after.
        if ((value & kTxcwAutoneg) != 0 && (txcw_ & kTxcwAutoneg) == 0) {
            txcwStartNs_ = nowNs;  // the partner and we exchange configuration words from now
        }
        txcw_ = value;
        return true;
    }
    if (offset == kRegRxcw) {
        return true;  // what the receiver sees
    }
    if (!pcs) {
        return false;
    }
    switch (offset) {
    case kRegPcsLctl:
        // A restart request or a change of the enable bit in either direction starts the wait
        // again, because the link without negotiation is timed from the same moment.
        if ((value & kPcsLctlAutonegRestart) != 0 || ((value ^ pcsLctl_) & kPcsLctlAutoneg) != 0) {
            pcsStartNs_ = nowNs;
        }
        pcsLctl_ = value & ~kPcsLctlAutonegRestart;  // the restart bit clears itself
        return true;
    case kRegPcsLstat:
    case kRegPcsLpab: return true;  // read-only
    case kRegPcsAnadv: pcsAnadv_ = value; return true;
    default: return false;
    }
}

std::string flowControlText(uint32_t ctrl) {
    const bool rx = (ctrl & kCtrlRxPause) != 0;
    const bool tx = (ctrl & kCtrlTxPause) != 0;
    return rx ? (tx ? "full" : "rx_pause") : (tx ? "tx_pause" : "none");
}

}  // namespace hostsim::vosk
