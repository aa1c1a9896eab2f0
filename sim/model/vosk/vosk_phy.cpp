// The simulated gigabit PHY and the MDI control register.
#include "model/vosk/vosk_phy.h"
#include "model/vosk/vosk_phy_power.h"

#include <algorithm>
#include <iterator>

namespace hostsim::vosk {

namespace {

constexpr uint32_t kRegControl = 0;
constexpr uint32_t kRegStatus = 1;
constexpr uint32_t kRegId1 = 2;
constexpr uint32_t kRegId2 = 3;
constexpr uint32_t kRegMmdControl = 13;
constexpr uint32_t kRegMmdData = 14;
constexpr uint32_t kRegPageSelect = 22;
constexpr uint32_t kRegPageSelectHigh = 31;
constexpr uint32_t kRegGqggHighPage = 29;
constexpr uint32_t kRegWakeupAddress = 17;
constexpr uint32_t kRegWakeupData = 18;
constexpr uint16_t kControlReset = 0x8000;
constexpr uint16_t kControlPowerOn = 0x1140;  // autonegotiation on, full duplex, 1000 Mb/s
// Has neither the link bit nor the autonegotiation bit set; read() adds them from the current
// link.
constexpr uint16_t kStatusPowerOn = 0x7949;
constexpr uint16_t kStatusLink = 0x0004;
constexpr uint16_t kStatusAutonegDone = 0x0020;
constexpr uint32_t kRegAdvertisement = 4;
constexpr uint32_t kRegPartnerAbility = 5;
constexpr uint32_t kRegExpansion = 6;
constexpr uint32_t kRegGigabitControl = 9;
constexpr uint32_t kRegGigabitStatus = 10;
constexpr uint16_t kAdvertisementPowerOn = 0x0DE1;  // 10/100 both duplexes, both pause bits
constexpr uint16_t kGigabitControlPowerOn = 0x0300;
constexpr uint16_t kExpansionPartnerAutoneg = 0x0001;
constexpr uint16_t kControlRestartAutoneg = 0x0200;
// A change of these bits of register 0 starts the link anew.
constexpr uint16_t kControlLinkBits = 0x7940;  // loopback, speed, autoneg, power down, duplex
constexpr uint16_t kMasterResolved = 0x4000;

// Vendor registers.
constexpr uint32_t kRegM88Control = 16;
constexpr uint32_t kRegM88Status = 17;
constexpr uint32_t kRegM88CablePage = 5;
constexpr uint32_t kRegM88CableIndex = 26;
constexpr uint32_t kRegM88LengthPage = 7;
constexpr uint32_t kRegM88LengthFirst = 16;
constexpr uint32_t kRegM88LengthLast = 19;
constexpr uint32_t kRegM88LengthUnit = 21;
constexpr uint16_t kM88LengthInMetres = 0x0400;
constexpr uint32_t kRegDspReset = 30;
constexpr uint16_t kDspResetValue = 0x00C1;
constexpr uint32_t kRegYqpStatus = 17;
constexpr uint32_t kRegYqpControl = 18;
constexpr uint32_t kRegYqpExtStatus = 19;
constexpr uint32_t kYqpPolarityPage = 5;
// On page 5 this is offset 5 << 5 | 20 = 0xB4.
constexpr uint32_t kRegYqpPolarity = 20;  // 0xB4
constexpr uint32_t kRegYqfStatus = 17;
constexpr uint32_t kRegYqfMdix = 28;
constexpr uint32_t kRegGqoControl = 18;
constexpr uint32_t kRegGqoConfig = 22;
constexpr uint32_t kRegGqoStatus = 26;
constexpr uint32_t kRegGqoCable = 31;
constexpr uint16_t kGqoCableNone = 255;
constexpr uint16_t kCableIndexOutOfRange = 6;
constexpr uint16_t kCableIndexLongest = 5;

// The yqp gain registers: four pairs of wires, page << 5 | register.
constexpr uint32_t kGainFirstRevision[] = {0x1172, 0x1272, 0x1472, 0x1872};
// For example 0x11B1 is page 0x8D, register 17. The register number alone is also that of the
// status register on page 0, so the page has to be compared too.
constexpr uint32_t kGainSecondRevision[] = {0x11B1, 0x12B1, 0x14B1, 0x18B1};
constexpr uint32_t kGainFirstShift = 7;
constexpr uint32_t kGainSecondShift = 9;

// The PHY's second-revision gain code for a cable: the gain grows with the length within
// ranges of codes that each cover a band of lengths (first code, its metres, last code, its
// metres).
struct GainBand {
    uint16_t firstCode;
    uint16_t firstMetres;
    uint16_t lastCode;
    uint16_t lastMetres;
};
// The bands overlap in metres and are ordered by lastMetres; secondRevisionGain() relies on that
// order to take the first one that reaches the length.
constexpr GainBand kGainBands[] = {
    {8, 3, 15, 21},    {19, 3, 31, 41},   {32, 6, 47, 61},    {48, 21, 63, 82},
    {64, 40, 79, 104}, {80, 60, 95, 121}, {96, 83, 106, 124},
};

// Interpolates linearly inside the first band that reaches the length, rounding to the nearest
// code by adding half the divisor. For 30 m the first band ends at 21, so the second is used: (27
// x 12 + 19) / 38 = 9, and 19 + 9 gives code 28.
uint16_t secondRevisionGain(uint32_t metres) {
    for (const GainBand& b : kGainBands) {
        if (metres <= b.lastMetres) {
            // Lengths below the band's start are raised to it, otherwise the unsigned subtraction
            // below would wrap. This matters for 0 to 2 m in the first band, which give code 8.
            const uint32_t m = metres < b.firstMetres ? b.firstMetres : metres;
            return (uint16_t)(b.firstCode +
                              ((m - b.firstMetres) * (b.lastCode - b.firstCode) + (b.lastMetres - b.firstMetres) / 2) /
                                  (b.lastMetres - b.firstMetres));
        }
    }
    // Cables longer than 124 m stay at the last code, 106.
    return kGainBands[std::size(kGainBands) - 1].lastCode;
}

// The first revision's gain code: about one code a metre above a floor of three.
uint16_t firstRevisionGain(uint32_t metres) { return (uint16_t)std::min<uint32_t>(3 + metres, 125); }

}  // namespace

// Whole ids are matched first, and only then does the upper half 0x0141 select M88 whatever the
// lower half holds. The explicit case for kPhyIdGqgg keeps it out of that fallback.
PhyKind phyKindOf(uint32_t id) {
    switch (id) {
    case kPhyIdGqgg: return PhyKind::Other;
    case 0x02A80380:
    case 0x02A80390:
    case 0x02A80391: return PhyKind::Yqp;
    case 0x02A80310:
    case 0x02A80320:
    case 0x02A80330:
    case 0x001378E0: return PhyKind::Yqf;
    case 0x015403A0:
    case 0x015403B0: return PhyKind::Gqo;
    default: break;
    }
    return (id >> 16) == 0x0141 ? PhyKind::M88 : PhyKind::Other;
}

// Works the link out anew at each call from registers 0, 4 and 9, the partner and the time since
// autonegotiation began. Nothing is cached, so a changed register or wire shows at the next call.
// During a pending reset or an active test mode the result is a default one.
LinkResult Phy::link() const {
    if (resetPending_ || testModes_.active()) {
        return {};
    }
    CopperLocal local;
    local.control = paged(0, kRegControl);
    local.advertisement = paged(0, kRegAdvertisement);
    local.gigabitControl = paged(0, kRegGigabitControl);
    return resolveCopper(local, wire_.partner, autonegStartNs_, wire_.nowNs);
}

// Besides restarting the clock that link() measures from, this sets the latch, so the next read of
// the status register shows the link down even if it is already up again.
void Phy::restartAutoneg() {
    autonegStartNs_ = wire_.nowNs;
    linkLatchedDown_ = true;
}

// Turns metres into a coarse band number: 95 m gives 2, and 140 m or more gives
// kCableIndexLongest. The knob-driven out-of-range value 6 lies outside these bands, and still
// fits the three bits the M88 registers give it.
uint16_t Phy::cableIndex() const {
    if (wire_.codesOutOfRange) {
        return kCableIndexOutOfRange;
    }
    const uint32_t m = wire_.partner.cableMetres;
    return m < 50 ? 0 : m < 80 ? 1 : m < 110 ? 2 : m < 140 ? 3 : kCableIndexLongest;
}

// The shift picks both the revision's formula and the place of the code in the register. At 30 m
// the first revision gives 33 << 7 = 0x1080 and the second 28 << 9 = 0x3800. The largest codes,
// 125 and 106, still fit 16 bits after their shifts.
uint16_t Phy::gain(uint32_t shift) const {
    if (wire_.codesOutOfRange) {
        return 0;
    }
    const uint32_t m = wire_.partner.cableMetres;
    return (uint16_t)((shift == kGainFirstShift ? firstRevisionGain(m) : secondRevisionGain(m)) << shift);
}

// The registers of the PHY's kind (false: the register is a plain one).
bool Phy::kindRead(uint32_t reg, uint16_t* value) {
    const uint32_t page = pageOf(reg);
    const LinkResult l = link();
    // A reversed pair is reported only while the link is up.
    const bool polarity = l.up && wire_.partner.polarityReversed;
    switch (kind_) {
    case PhyKind::M88:
        if (page == 0 && reg == kRegM88Status) {
            // The disconnect bit is computed before the link test, as it can matter with the link
            // down; the other bits need a link.
            uint16_t v = m88LinkDisconnectBit(paged(0, kRegM88Control), wire_.partner.connected);
            if (l.up) {
                v |= l.speed == 1000 ? 0x8000 : l.speed == 100 ? 0x4000 : 0;
                // The cable index occupies bits 9..7. A 1000 Mb/s full-duplex link over 95 m gives
                // 0x8000 + 0x2000 + 0x0C00 + 0x0100 = 0xAD00, before the crossover, downshift,
                // polarity and disconnect bits.
                v |= (l.fullDuplex ? 0x2000 : 0) | 0x0800 | 0x0400 | (uint16_t)(cableIndex() << 7);
                // The crossover bit follows the setting in the control register: bits 6..5 must be
                // exactly 01.
                v |= (paged(0, kRegM88Control) & 0x0060) == 0x0020 ? 0x0040 : 0;
                v |= (l.downshifted ? 0x0020 : 0) | (polarity ? 0x0002 : 0);
            }
            *value = v;
            return true;
        }
        if (page == kRegM88CablePage && reg == kRegM88CableIndex) {
            *value = l.up ? (uint16_t)(cableIndex() << 7) : 0;
            return true;
        }
        // All four length registers return the same cable length, in the unit that
        // kRegM88LengthUnit announces, and they do so without a link as well.
        if (page == kRegM88LengthPage && reg >= kRegM88LengthFirst && reg <= kRegM88LengthLast) {
            *value = (uint16_t)(wire_.codesOutOfRange ? 0xFFFF : wire_.partner.cableMetres);
            return true;
        }
        if (page == kRegM88LengthPage && reg == kRegM88LengthUnit) {
            *value = kM88LengthInMetres;
            return true;
        }
        return false;
    case PhyKind::Yqp: {
        // Page and register are joined the same way as in the gain tables, so one comparison
        // checks both.
        const uint32_t offset = page << 5 | reg;
        for (uint32_t g : kGainFirstRevision) {
            if (offset == g) {
                *value = gain(kGainFirstShift);
                return true;
            }
        }
        for (uint32_t g : kGainSecondRevision) {
            if (offset == g) {
                *value = gain(kGainSecondShift);
                return true;
            }
        }
        if (page == 0 && reg == kRegYqpStatus) {
            uint16_t v = 0;
            if (l.up) {
                // Here 10 Mb/s has a code of its own, 0x4000, so a zero speed field means no link.
                v |= l.speed == 1000 ? 0xC000 : l.speed == 100 ? 0x8000 : 0x4000;
                v |= (l.fullDuplex ? 0x2000 : 0) | (polarity ? 0x0002 : 0);
                v |= (paged(0, kRegYqpControl) & 0x3000) == 0x2000 ? 0x0800 : 0;
            }
            *value = v;
            return true;
        }
        // Bit 15 is the live downshift state and replaces whatever was stored there; the other
        // bits read back as written.
        if (page == 0 && reg == kRegYqpExtStatus) {
            *value = (uint16_t)((paged(0, reg) & 0x7FFF) | (l.downshifted ? 0x8000 : 0));
            return true;
        }
        // Four bits are set together, and only at 1000 Mb/s; at lower speeds a reversal shows just
        // in bit 1 of the status register.
        if (page == kYqpPolarityPage && reg == kRegYqpPolarity) {
            *value = polarity && l.speed == 1000 ? 0x0078 : 0;
            return true;
        }
        return false;
    }
    case PhyKind::Yqf:
        if (page == 0 && reg == kRegYqfStatus) {
            *value = polarity ? 0x0020 : 0;
            return true;
        }
        // Bit 5 reads 0 even if software wrote it as 1; the rest reads back as stored.
        if (page == 0 && reg == kRegYqfMdix) {
            *value = (uint16_t)(paged(0, reg) & ~0x0020);
            return true;
        }
        return false;
    case PhyKind::Gqo:
        // No page is compared for this kind, because registers 22 and 31, which select pages on
        // other kinds, are ordinary registers here.
        if (reg == kRegGqoStatus) {
            uint16_t v = 0;
            if (l.up) {
                v |= l.speed == 1000 ? 0x0200 : l.speed == 100 ? 0x0100 : 0;
                v |= (polarity ? 0x0400 : 0) | ((paged(0, kRegGqoControl) & 0x0600) == 0x0200 ? 0x0800 : 0);
            }
            *value = v;
            return true;
        }
        if (reg == kRegGqoCable) {
            // Without a link the length reads 255. Real lengths are capped at 254 so that a very
            // long cable cannot be mistaken for that. The value sits from bit 2 up: 30 m reads
            // 120.
            const uint32_t m =
                wire_.codesOutOfRange || !l.up ? kGqoCableNone : std::min<uint32_t>(wire_.partner.cableMetres, 254);
            *value = (uint16_t)(m << 2);
            return true;
        }
        if (reg == kRegGqoControl || reg == kRegGqoConfig) {
            *value = paged(0, reg);
            return true;
        }
        return false;
    case PhyKind::Other: return false;
    }
    return false;
}

// True means the write is finished, either dropped because the register is read-only or stored
// here. False lets write() go on and store the value in the plain registers.
bool Phy::kindWrite(uint32_t reg, uint16_t value) {
    const uint32_t page = pageOf(reg);
    switch (kind_) {
    case PhyKind::M88:
        if (page == 0 && reg == kRegM88Status) {
            return true;  // read-only
        }
        // Falls through to false on purpose of the return value: the restart happens and the value
        // is still stored by write().
        if (page == 0 && reg == kRegDspReset && value == kDspResetValue) {
            restartAutoneg();  // the DSP starts over
        }
        return false;
    case PhyKind::Yqp: {
        // Gain registers are computed from the cable in kindRead(), so writes to them are dropped.
        const uint32_t offset = page << 5 | reg;
        for (uint32_t g : kGainFirstRevision) {
            if (offset == g)
                return true;
        }
        for (uint32_t g : kGainSecondRevision) {
            if (offset == g)
                return true;
        }
        return page == 0 && reg == kRegYqpStatus;
    }
    case PhyKind::Yqf: return page == 0 && reg == kRegYqfStatus;
    // The status and cable registers drop writes, while control and config are stored under page
    // 0, where kindRead() looks for them.
    case PhyKind::Gqo:
        if (reg == kRegGqoStatus || reg == kRegGqoCable) {
            return true;
        }
        if (reg == kRegGqoControl || reg == kRegGqoConfig) {
            registers_[key(0, reg)] = value;  // no page registers on this kind
            return true;
        }
        return false;
    case PhyKind::Other: return false;
    }
    return false;
}

// Restores the register contents alone. The pending reset, the link latch, the autonegotiation
// start and the cable test are not touched here; reset() deals with those.
void Phy::powerOn() {
    registers_.clear();
    wakeup_.clear();
    mmd_.clear();
    page_ = highPage_ = 0;
    mmdControl_ = mmdAddress_ = wakeupAddress_ = debugAddress_ = 0;
    debug_.clear();
    // Seeded after the clear. Registers left out of the map read 0, so only those with a nonzero
    // start value need an entry.
    registers_[key(0, kRegControl)] = kControlPowerOn;
    registers_[key(0, kRegAdvertisement)] = kAdvertisementPowerOn;
    registers_[key(0, kRegGigabitControl)] = kGigabitControlPowerOn;
}

// Two conditions must hold together: the wakeup page is selected, and the enable bit is set in
// register 17 of the port control page. While closed, registers 17 and 18 behave like others of
// the current page.
bool Phy::wakeupOpen() const {
    auto it = registers_.find(key(kPhyPortControlPage, kRegWakeupAddress));
    return page_ == kPhyWakeupPage && it != registers_.end() && (it->second & kPhyWakeupEnable) != 0;
}

// Registers 0 to 15 are shared by all pages, so paged(5, 4) returns page 0's register 4. The store
// at the end of write() maps them the same way; the two must agree or written values would not
// read back.
uint16_t Phy::paged(uint32_t page, uint32_t reg) const {
    auto it = registers_.find(key(reg < 16 ? 0 : page, reg));
    return it == registers_.end() ? 0 : it->second;
}

uint16_t Phy::wakeup(uint32_t reg) const {
    auto it = wakeup_.find(reg);
    return it == wakeup_.end() ? 0 : it->second;
}

uint16_t Phy::debug(uint32_t reg) const {
    auto it = debug_.find(reg);
    return it == debug_.end() ? 0 : it->second;
}

// The device goes above the 16-bit address, so device 7, address 0x3C has key 0x7003C. Writes
// through register 14 build the same key.
uint16_t Phy::mmd(uint32_t device, uint32_t address) const {
    auto it = mmd_.find(device << 16 | address);
    return it == mmd_.end() ? 0 : it->second;
}

// Serves the registers that depend on the medium of the dual-medium PHY; false hands the read back
// to read().
bool Phy::mediumRead(uint32_t reg, uint16_t* value) const {
    constexpr uint32_t kModePage = 2;
    constexpr uint32_t kFibrePage = 1;
    // Looks in the map directly instead of using paged(), which returns 0 both for a register
    // written as 0 and for one never written; only the latter may show the strap.
    if (page_ == kModePage && reg == 16) {
        // The strap until software writes the register.
        const auto written = registers_.find(key(kModePage, reg));
        *value = written != registers_.end() ? written->second : (uint16_t)(mediumMode_ << kPhyMediumModeShift);
        return true;
    }
    if (page_ == kFibrePage && reg == 17) {
        *value = (uint16_t)(paged(kFibrePage, reg) | (fibre_ ? kPhyFibreStatusBit : 0));
        return true;
    }
    // An exception to the sharing of registers below 16: on this page register 5 has a value of
    // its own, so read() has to ask here before its switch.
    if (page_ == kFibrePage && reg == kRegPartnerAbility) {
        *value = fibre_ ? kPhyFibrePartnerBit : 0;
        return true;
    }
    return false;
}

// The order of the checks decides which meaning of a register number wins: cable test, then the
// kinds with their own layout, then the common registers, page selects, debug and wakeup ports,
// and last the kind's registers and the plain store. Reading is not free of effects, since
// register 1 renews the link latch.
uint16_t Phy::read(uint32_t reg) {
    if (uint16_t v = 0; tdr_.read(pageOf(reg), reg, wire_.nowNs, &v)) {
        return v;
    }
    // Must precede the switch, or register 22 of this kind would be answered as the page select.
    if (kind_ == PhyKind::Gqo && reg >= 16) {
        uint16_t v = 0;
        if (kindRead(reg, &v)) {
            return v;
        }
    }
    if (uint16_t v = 0; id_ == kPhyIdDualMedium && mediumRead(reg, &v)) {
        return v;
    }
    switch (reg) {
    case kRegControl: return (uint16_t)(paged(0, reg) | (resetPending_ ? kControlReset : 0));
    case kRegStatus: {
        // The link bit is latched low: a link lost since the last read reads down once.
        const LinkResult l = link();
        // The old latch is used before it is renewed. With a link up after a restart, the first
        // read lacks kStatusLink and the second has it; with autonegotiation complete that second
        // read is 0x796D.
        const bool reported = l.up && !linkLatchedDown_;
        linkLatchedDown_ = !l.up;
        return (uint16_t)(kStatusPowerOn | (reported ? kStatusLink : 0) | (l.autonegComplete ? kStatusAutonegDone : 0));
    }
    case kRegPartnerAbility: return partnerAbilityRegister(wire_.partner, link());
    case kRegExpansion: {
        const LinkResult l = link();
        // A partner with a forced speed does not negotiate, so the bit stays 0 for it.
        return l.autonegComplete && wire_.partner.forced == 0 ? kExpansionPartnerAutoneg : 0;
    }
    case kRegGigabitStatus: {
        const LinkResult l = link();
        uint16_t v = gigabitStatusRegister(wire_.partner, l);
        // The role: a manual setting in register 9 (bit 12, master bit 11), else master.
        const uint16_t ms = paged(0, kRegGigabitControl);
        // With bit 12 clear the role is master. With bit 12 set, bit 11 decides: 0x1800 resolves
        // to master and 0x1000 leaves the bit clear.
        if (l.up && l.speed == 1000 && ((ms & 0x1000) == 0 || (ms & 0x0800) != 0)) {
            v |= kMasterResolved;
        }
        return v;
    }
    case kRegId1: return (uint16_t)(id_ >> 16);
    case kRegId2: return (uint16_t)(id_ & 0xFFFF);
    case kRegMmdControl: return mmdControl_;
    case kRegMmdData:
        // Bits 15..14 of register 13 choose what register 14 means: 0 is the address, anything
        // else the data. Writing 0x0007, 0x003C and 0x4007 to registers 13, 14 and 13 leaves
        // register 14 on device 7, address 0x3C. The address does not advance after an access.
        if ((mmdControl_ >> 14) == 0) {
            return mmdAddress_;
        }
        return mmd(mmdControl_ & 0x1F, mmdAddress_);
    case kRegPageSelect: return (uint16_t)page_;
    default: break;
    }
    if (gqgg_) {
        if (reg == kRegGqggHighPage) {
            return (uint16_t)highPage_;
        }
    } else if (reg == kRegPageSelectHigh) {
        // The page sits from bit 5 up, so page 5 reads as 0x00A0, the form write() takes.
        return (uint16_t)(page_ << 5);
    }
    // A port number of 0 means the PHY has no debug port. Otherwise two neighbouring registers
    // form it, the address first and the data after it.
    if (debugPort_ != 0 && reg == debugPort_) {
        return debugAddress_;
    }
    if (debugPort_ != 0 && reg == debugPort_ + 1) {
        return debug(debugAddress_);
    }
    if (wakeupOpen() && reg == kRegWakeupAddress) {
        return wakeupAddress_;
    }
    if (wakeupOpen() && reg == kRegWakeupData) {
        return wakeup(wakeupAddress_);
    }
    uint16_t v = 0;
    // Comes after the page and port registers, so it sees only numbers none of them claimed.
    if (kindRead(reg, &v)) {
        return v;
    }
    return paged(pageOf(reg), reg);
}

void Phy::reset() {
    // Leaves the registers as they are. Register 0 reads with its reset bit set and link() gives
    // no link, until a later reset runs with this setting off.
    if (wire_.resetNever) {
        resetPending_ = true;  // held in reset for ever
        linkLatchedDown_ = true;
        return;
    }
    resetPending_ = false;
    tdr_.reset();
    // Has to run before the test modes are reset, because it clears the map they are handed and
    // would wipe anything they put there.
    powerOn();
    testModes_.reset(&registers_);  // page 0's keys are the register numbers
    restartAutoneg();
}

void Phy::write(uint32_t reg, uint16_t value) {
    // Placed ahead of all the early returns, so the test modes see each write, including those
    // another handler consumes.
    testModes_.observe(pageOf(reg), reg, value);
    if (tdr_.write(pageOf(reg), reg, value, wire_.nowNs)) {
        return;
    }
    // Tried before the switch for the same reason as in read(): a write to register 22 must reach
    // this kind's config and not change the page.
    if (kind_ == PhyKind::Gqo && reg >= 16 && kindWrite(reg, value)) {
        return;
    }
    switch (reg) {
    case kRegControl: {
        if ((value & kControlReset) != 0) {
            // The M88 kind's specific control takes effect at the soft reset and keeps its value.
            const uint16_t specific = paged(0, kRegM88Control);
            // Empties the register map, which is why the value above is fetched first. A value of
            // 0 needs no restoring, since a missing entry reads 0.
            reset();
            if (kind_ == PhyKind::M88 && specific != 0) {
                registers_[key(0, kRegM88Control)] = specific;
            }
            return;
        }
        const uint16_t before = paged(0, reg);
        registers_[key(0, reg)] = (uint16_t)(value & ~kControlRestartAutoneg);  // the restart bit clears itself
        // Writing 0x1340 over 0x1140 restarts the link and stores 0x1140, while writing 0x1140
        // again changes nothing and keeps the link.
        if ((value & kControlRestartAutoneg) != 0 || ((before ^ value) & kControlLinkBits) != 0) {
            restartAutoneg();
        }
        return;
    }
    case kRegPartnerAbility:
    case kRegExpansion:
    case kRegGigabitStatus:
    case kRegStatus:
    case kRegId1:
    case kRegId2: return;  // read-only
    case kRegMmdControl: mmdControl_ = value; return;
    case kRegMmdData:
        if ((mmdControl_ >> 14) == 0) {
            mmdAddress_ = value;
        } else {
            // Stored without any check of device or address; mmd() returns 0 for pairs never
            // written.
            mmd_[(uint32_t)(mmdControl_ & 0x1F) << 16 | mmdAddress_] = value;
        }
        return;
    case kRegPageSelect: page_ = value; return;
    default: break;
    }
    if (gqgg_) {
        if (reg == kRegGqggHighPage) {
            highPage_ = value;
            return;
        }
    } else if (reg == kRegPageSelectHigh) {
        // The low five bits are dropped: 0x00A3 selects page 5 and reads back as 0x00A0.
        page_ = value >> 5;
        return;
    }
    if (debugPort_ != 0 && reg == debugPort_) {
        // The debug address keeps six bits, so 0x45 selects register 5.
        debugAddress_ = value & 0x3F;
        return;
    }
    if (debugPort_ != 0 && reg == debugPort_ + 1) {
        debug_[debugAddress_] = value;
        return;
    }
    if (wakeupOpen() && reg == kRegWakeupAddress) {
        wakeupAddress_ = value;
        return;
    }
    if (wakeupOpen() && reg == kRegWakeupData) {
        wakeup_[wakeupAddress_] = value;
        return;
    }
    if (kindWrite(reg, value)) {
        return;
    }
    // Registers 4 and 9 end up here too; link() uses their new values at its next call, but the
    // autonegotiation clock keeps running.
    registers_[key(reg < 16 ? 0 : pageOf(reg), reg)] = value;
}

// Carries out the whole transaction within this one write, so software that polls finds the ready
// bit at its first look unless the wire is stuck. If both operation bits are set, the read is done
// and the write is not.
void Mdic::write(uint32_t value, const MdicWire& wire) {
    const uint32_t reg = (value >> kMdicRegisterShift) & 0x1F;
    const uint32_t address = (value >> kMdicAddressShift) & 0x1F;
    const bool isRead = (value & kMdicRead) != 0;
    const bool isWrite = (value & kMdicWrite) != 0;
    // Ready and error bits written by software are removed first, so those found in the register
    // afterwards come from this transaction alone.
    uint32_t result = value & ~(kMdicReady | kMdicError);
    // Tested before the stuck wire: a value that asks for no operation becomes ready at once even
    // then.
    if (!isRead && !isWrite) {
        value_ = result | kMdicReady;
        return;
    }
    if (wire.stuck) {
        value_ = result;  // never ready
        return;
    }
    // On an error the PHY is not accessed at all, so a failed read of register 1 does not use up
    // its latched link loss.
    if (wire.phy == nullptr || (address != wire.address && address != wire.extraAddress) || wire.error) {
        value_ = result | kMdicReady | kMdicError;  // no PHY answered
        return;
    }
    if (isRead) {
        // Only the data field is replaced; the register, address and operation fields stay as
        // written.
        result = (result & ~kMdicDataMask) | wire.phy->read(reg);
    } else {
        wire.phy->write(reg, (uint16_t)(value & kMdicDataMask));
    }
    value_ = result | kMdicReady;
}

}  // namespace hostsim::vosk
