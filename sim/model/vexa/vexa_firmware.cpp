// Command dispatch, resources, capabilities and NVM commands of the simulated firmware.
#include "model/vexa/vexa_firmware.h"

#include <algorithm>
#include <cstring>

#include "model/function.h"
#include "model/vexa/vexa_port_settings.h"

namespace hostsim::vexa {

namespace {

// Runs one admin command at a time: execute applies the injected faults, handle offers the
// descriptor to the device models in a fixed order and then to its own switch, and execute turns
// the result into flags, length and return value. The buffer is both input and output, and the
// dataBack flag tells whether its content goes to the host. Resource holds are entries with an
// expiry time on the injected clock, checked when someone asks rather than by a timer. Devices
// that depend on the netlist are built at first use and kept afterwards.
constexpr uint32_t kCapabilityElementSize = 32;
constexpr uint16_t kCapabilityNvmUpdatePending = 73;
constexpr uint16_t kCapabilityLockdown = 242;

// One capability before it is laid out as a 32-byte element: the id at byte 0 and the three words
// at bytes 4, 8 and 12. Bytes 2..3 and 16..31 stay zero.
struct Capability {
    uint16_t id;
    uint32_t first, second, third;
};

// The caller must have sized the vector for index + 1 elements, as nothing is checked here. Index
// 2 writes bytes 64..95.
void putCapability(std::vector<uint8_t>& b, size_t index, const Capability& c) {
    uint8_t* e = &b[index * kCapabilityElementSize];
    memset(e, 0, kCapabilityElementSize);
    memcpy(e, &c.id, 2);
    memcpy(e + 4, &c.first, 4);
    memcpy(e + 8, &c.second, 4);
    memcpy(e + 12, &c.third, 4);
}

}  // namespace

// Members are built in the order of their declaration, so nvm_ must stay declared after identity_
// and before security_, whose constructor dereferences it.
Firmware::Firmware(Function& function, Clock clock)
    : function_(function),
      clock_(std::move(clock)),
      identity_(identifyDevice(function.description().deviceId)),
      nvm_(std::make_unique<NvmEngine>(function, identity_.sharedMacType, !identity_.switchMode || identity_.qrkmMode)),
      security_(std::make_unique<SecurityState>(function, *nvm_)),
      fwlogEntries_(32 * 4, 0) {
    // switchRecipes_ is declared after switchRules_, so the link is made here, once both exist.
    switchRules_.attachRecipes(&switchRecipes_);
    for (uint16_t i = 0; i < 32; ++i) {
        memcpy(&fwlogEntries_[i * 4], &i, 2);  // module ids 0..31, level 0
    }
    unsigned m[6] = {0, 0, 0, 0, 0, 0};
    // All six bytes must parse, otherwise mac_ stays all zero. This comes before the alternate RAM
    // below, which is constructed with the address.
    if (sscanf(function.description().macAddress.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &m[0], &m[1], &m[2], &m[3], &m[4],
               &m[5]) == 6) {
        for (int i = 0; i < 6; ++i) {
            mac_[i] = (uint8_t)m[i];
        }
    }
    alternateRam_ =
        std::make_unique<AlternateRam>(function, mac_, (uint8_t)(function.description().location.function & 7));
    health_ = std::make_unique<HealthStatus>(function);
    // Assigning into the member keeps its address, which matters because switchRules_ was
    // constructed from this same object.
    switchVsis_ = SwitchVsis((uint8_t)(function.description().location.function & 7));
}

// The MAC address, MDIO registers, topology nodes, log settings and queued events are not touched.
// Foreign holds go with the other resources, but foreignNvmLockApplied_ stays set, so the same
// knob value does not bring the hold back.
void Firmware::reset() {
    resources_.clear();
    pfContext_ = -1;
    lanQueues_.clear();
    macLoopback_ = false;
    switchVsis_.clear();
    switchRules_.clear();
    switchRecipes_.clear();
    ddp_.reset();
    scheduler_.reset();  // after the Tx topology the reset applies
}

void Firmware::empReset() {
    reset();
    nvm_->empReset();
    startWithConfiguredPortOption();  // the firmware restarts with the option chosen for it
}

// The key joins both bytes, so type 9 with index 2 is stored under 0x0902. Adding the same type
// and index again replaces the earlier node.
void Firmware::addTopologyNode(uint8_t type, uint8_t index, uint16_t handle, uint8_t partNumber) {
    topology_[(uint16_t)(type << 8 | index)] = {handle, partNumber};
}

void Firmware::execute(Descriptor& d, std::vector<uint8_t>& buffer, bool ring) {
    const uint16_t opcode = d.opcode();
    const PciLocation location = function_.description().location;
    uint16_t rc = kRcOk;
    bool dataBack = false;
    const int64_t failOpcode = function_.fault("fw_fail_opcode");
    // Busy wins over the failing opcode. In both cases handle is not called, so the command
    // changes no state.
    if (function_.fault("fw_busy") > 0 && function_.host().consumeFault("fw_busy", &location)) {
        rc = kRcBusy;
    } else if (failOpcode != 0 && failOpcode == opcode) {
        // An opcode knob of 0 means unset, so opcode 0 cannot be made to fail this way.
        const int64_t code = function_.fault("fw_fail_retval");
        rc = code > 0 ? (uint16_t)code : 5;
    } else {
        rc = handle(d, buffer, dataBack, ring);
    }
    uint16_t flags = (uint16_t)(d.flags() | kFlagDone | kFlagComplete);
    // A failed command returns no buffer, but parameters that its handler wrote into the
    // descriptor survive, such as the needed count from listCapabilities.
    if (rc != kRcOk) {
        flags |= kFlagError;
        dataBack = false;
    }
    // Bytes 4..5 hold the data length. A command that carried data to the firmware and gets none
    // back keeps the length the host wrote.
    if (!dataBack && (d.flags() & kFlagToFirmware) == 0) {
        // Nothing comes back: the host reads no data.
        d.set16(4, 0);
    } else if (dataBack) {
        d.set16(4, (uint16_t)buffer.size());
    }
    d.set16(0, flags);
    d.set16(6, rc);
}

// The netlist setting is read at each call, so the result can be null even after the object was
// made. Callers must test it each time.
IdEeprom* Firmware::idEeprom() {
    if (IdEeprom::nodeType(function_) == 0) {
        return nullptr;
    }
    if (!idEeprom_) {
        idEeprom_ = std::make_unique<IdEeprom>(function_);
        // Its write-protect signal is a pin of the board's GPIO expander.
        idEeprom_->setWriteProtectSignal([this] {
            // Looked up whenever the signal is read, since the expander is optional and made on
            // demand. Without one the signal reads false.
            GpioExpander* expander = gpioExpander();
            return expander != nullptr && expander->level(kIdEepromWriteProtectPin);
        });
    }
    return idEeprom_.get();
}

GpioExpander* Firmware::gpioExpander() {
    if (!GpioExpander::present(function_)) {
        return nullptr;
    }
    if (!gpioExpander_) {
        gpioExpander_ = std::make_unique<GpioExpander>(function_);
    }
    return gpioExpander_.get();
}

void Firmware::powerOnTopologyDevices() {
    if (GpioExpander* expander = gpioExpander(); expander != nullptr) {
        expander->powerOn();
    }
    // The part is tested first because clockUnit() would build a unit even for a board without
    // one.
    if (ClockUnit::part(function_) != 0) {
        clockUnit().powerOn();
    }
}

PtpTimer& Firmware::ptpTimer() {
    if (!ptpTimer_) {
        ptpTimer_ = std::make_unique<PtpTimer>(function_, clock_);
    }
    return *ptpTimer_;
}

ClockUnit& Firmware::clockUnit() {
    if (!clockUnit_) {
        clockUnit_ = std::make_unique<ClockUnit>(function_);
    }
    return *clockUnit_;
}

// Works on the firmware's own NVM engine, so nvm_ must outlive the device and must not be replaced
// while it exists.
TopologyDevice& Firmware::topologyDevice() {
    if (!topologyDevice_) {
        topologyDevice_ = std::make_unique<TopologyDevice>(function_, *nvm_);
    }
    return *topologyDevice_;
}

// The first model that claims the command wins, so moving a check can change who answers. The
// EEPROM, GNSS and expander checks look at the whole descriptor, and what they leave can still
// reach the switch: 0x06ED without a taker ends as kRcNoSuchResource.
uint16_t Firmware::handle(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, bool ring) {
    if (TopologyDevice::handles(d.opcode())) {
        const uint16_t rc = topologyDevice().execute(d, buffer, dataBack);
        // Only a success over the rings posts the event; over the mailbox the descriptor's answer
        // is all the caller gets.
        if (rc == kRcOk && ring && d.opcode() == 0x06F2) {
            postCompletion(d);  // the programming ends with a completion event
        }
        return rc;
    }
    if (IdEeprom* eeprom = idEeprom(); eeprom != nullptr && eeprom->answers(d)) {
        return eeprom->execute(d);
    }
    if (gnss_.answers(d)) {
        return gnss_.execute(d);
    }
    if (GpioExpander* expander = gpioExpander(); expander != nullptr && expander->answers(d)) {
        return expander->execute(d);
    }
    if (ClockUnit::handles(d.opcode())) {
        return clockUnit().execute(d, buffer, dataBack);
    }
    if (LanQueues::handles(d.opcode())) {
        return lanQueues_.execute(d, buffer, dataBack, scheduler_);
    }
    if (Scheduler::handles(d.opcode())) {
        return scheduler_.execute(d, buffer, dataBack);
    }
    if (SwitchVsis::handles(d.opcode())) {
        return switchVsis_.execute(d, buffer, dataBack);
    }
    if (SwitchRules::handles(d.opcode())) {
        return switchRules_.execute(d, buffer, dataBack);
    }
    if (SwitchRecipes::handles(d.opcode())) {
        return switchRecipes_.execute(d, buffer, dataBack);
    }
    // The opcode alone does not decide here: recipes, rules and the package engine each look into
    // the buffer as well, in this order, to see whether the resource type is theirs.
    if (SwitchRecipes::handlesResources(d.opcode(), buffer)) {
        return switchRecipes_.executeResources(d, buffer, dataBack);
    }
    if (switchRules_.handlesResources(d.opcode(), buffer)) {
        return switchRules_.executeResources(d, buffer, dataBack);
    }
    // The packet-processing package (vexa_ddp_firmware.h).
    if (DdpEngine::handles(d.opcode())) {
        return ddp_.execute(d, buffer, dataBack);
    }
    if (DdpEngine::handlesResources(d.opcode(), buffer)) {
        return ddp_.executeResources(d, buffer, dataBack);
    }
    // The transceiver module's EEPROM (vexa_module_eeprom.h).
    if (ModuleEeprom::handles(d.opcode())) {
        return moduleEeprom_.execute(d, buffer, dataBack);
    }
    // The LLDP agent and DCB settings (vexa_dcb_agent.h).
    if (DcbAgent::handles(d.opcode())) {
        const uint16_t rc = dcbAgent_.execute(d, buffer, dataBack);
        // A local MIB with an ETS configuration sets the classes' shares in the scheduler.
        EtsShares ets;
        // The MIB is read after the agent has taken the command, so the shares come from the new
        // settings, and a refused command leaves the scheduler as it was.
        if (rc == kRcOk && d.opcode() == 0x0A08 && etsConfigurationOf(dcbAgent_.localMib(), ets)) {
            scheduler_.applyEts(ets);
        }
        return rc;
    }
    switch (d.opcode()) {
    case 0x0001: {  // get version
        d.set32(20, kFwBuild);
        memcpy(&d.bytes[24], kFwVersion, 4);
        // The version is split into bytes behind the fixed first one: 0x00010706 gives 0, 1, 7, 6
        // in bytes 28..31.
        const uint32_t api = apiVersion();
        const uint8_t apiBytes[4] = {kApiVersion[0], (uint8_t)(api >> 16), (uint8_t)(api >> 8), (uint8_t)api};
        memcpy(&d.bytes[28], apiBytes, 4);
        return kRcOk;
    }
    case 0x0002:  // driver version
    case 0x0003:  // queue shutdown
        return kRcOk;
    case 0x0004:  // set PF context
        // PF numbers run from 0 to 7. A refused one leaves the earlier context in place.
        if (d.u8(16) > 7) {
            return kRcInvalid;
        }
        pfContext_ = d.u8(16);
        return kRcOk;
    case 0x0008: return requestResource(d);
    case 0x0009: return releaseResource(d);
    case 0x000A:
    case 0x000B: {
        const uint16_t rc = listCapabilities(d, buffer, d.opcode() == 0x000B);
        dataBack = rc == kRcOk;
        return rc;
    }
    case 0x0107: {
        const uint16_t rc = readMacAddresses(d, buffer);
        dataBack = rc == kRcOk;
        return rc;
    }
    case 0x0108:  // manage MAC write
        memcpy(mac_.data(), &d.bytes[18], 6);
        return kRcOk;
    case 0x0600: {
        const uint16_t rc = phyCapabilities(buffer);
        dataBack = rc == kRcOk;
        return rc;
    }
    case 0x0607: {
        const uint16_t rc = linkInfo(buffer);
        dataBack = rc == kRcOk;
        return rc;
    }
    case 0x06E0: return topologyHandle(d);
    case 0x06E1:  // link topology pin from a node without pins
    case 0x06EC:  // GPIO commands to a node that is not a GPIO device
    case 0x06ED: return kRcNoSuchResource;
    case 0x06E4: {  // MDIO read
        uint16_t value = 0;
        // An external PHY is asked first; other registers live in mdio_ under device << 16 |
        // register, so device 3, register 0xD0F2 is key 0x3D0F2. A register never written reads 0.
        if (externalPhyRead((uint8_t)(d.u8(0x16) & 0x1F), d.u16(0x18), value)) {
            d.set16(0x1A, value);
            return kRcOk;
        }
        auto it = mdio_.find((uint32_t)(d.u8(0x16) & 0x1F) << 16 | d.u16(0x18));
        d.set16(0x1A, it == mdio_.end() ? 0 : it->second);
        return kRcOk;
    }
    case 0x06E5:  // MDIO write
        if (externalPhyWrite((uint8_t)(d.u8(0x16) & 0x1F), d.u16(0x18), d.u16(0x1A))) {
            return kRcOk;
        }
        mdio_[(uint32_t)(d.u8(0x16) & 0x1F) << 16 | d.u16(0x18)] = d.u16(0x1A);
        return kRcOk;
    case 0x06EA: {
        const uint16_t rc = getPortOptions(d, buffer);
        dataBack = rc == kRcOk;
        return rc;
    }
    case 0x06EB: return setPortOption(d);
    case 0x0620:  // set MAC loopback
        macLoopback_ = (d.u8(16) & 1) != 0;
        return kRcOk;
    case kOpcodeEmpReset:  // answered first; the model then carries the reset out
        return kRcOk;
    case 0x0C00:
        // The PTP timer gets the first look at a sideband access, and only what it declines goes
        // to the general registers. Any failure there is answered as kRcInvalid.
        if (ptpTimer().sideband(buffer)) {
            dataBack = true;
            return kRcOk;
        }
        return sideband(buffer) == kRcOk ? (dataBack = true, kRcOk) : kRcInvalid;
    case 0xFF12:  // manageability error-code response: none recorded
        memset(&d.bytes[16], 0, 16);
        return kRcOk;
    case 0xFF30: {
        const uint16_t rc = firmwareLog(d, buffer, dataBack);
        if (rc == kRcOk) {
            // The event queue is passed only when bit 2 of the log flags is set; null otherwise.
            firmwareLogData_.configured(fwlogEntries_, (fwlogFlags_ & 0x04) != 0 ? &events_ : nullptr);
        }
        return rc;
    }
    case 0xFF31:
    case 0xFF32: return firmwareLog(d, buffer, dataBack);
    case kOpcodeFwLogData:
    case kOpcodeFwLogClear: return firmwareLogData_.execute(d, buffer, dataBack);
    // A new object serves each command, so nothing can be remembered in its members between two
    // dump requests.
    case kOpcodeDebugDump: return DebugDump(function_).execute(d, buffer, dataBack);
    case 0x0110:
    case 0x0203:
    case 0x02A4:
    case 0x0601:
    case 0x0603:
    case 0x0605:
    case 0x0613:
    case 0x0622:
    case 0x06E9:
    case 0x0A05: return kRcOk;  // accepted settings with nothing to answer
    default:
        // The NVM range is tested before the security, alternate RAM and health models. An opcode
        // that none of them takes is answered with kRcBadOpcode.
        if (d.opcode() >= 0x0701 && d.opcode() <= 0x070C) {
            return nvmCommand(d, buffer, dataBack, ring);
        }
        if (security_->handles(d.opcode())) {
            return securityCommand(d, buffer, dataBack, ring);
        }
        if (AlternateRam::handles(d.opcode())) {
            return alternateRam_->execute(d);
        }
        if (HealthStatus::handles(d.opcode())) {
            return health_->execute(d, buffer, dataBack, events_);
        }
        return kRcBadOpcode;
    }
}

// Turns the knob into one hold, timed from the first call that sees it: 500 holds the NVM for
// 500,000,000 ns and replaces any hold already there. The flag keeps later calls from extending
// it; only a call that sees the knob at 0 or below arms it again.
void Firmware::applyForeignNvmLock() {
    const int64_t ms = function_.fault("nvm_lock_held");
    if (ms <= 0) {
        foreignNvmLockApplied_ = false;
        return;
    }
    if (!foreignNvmLockApplied_) {
        foreignNvmLockApplied_ = true;
        resources_[kResourceNvm] = Resource{true, true, clock_() + (uint64_t)ms * 1000000ull};
    }
}

uint16_t Firmware::requestResource(Descriptor& d) {
    applyForeignNvmLock();
    const uint16_t id = d.u16(16);
    const uint64_t now = clock_();
    // An unknown id gets a fresh entry that is not held, so any id can be granted.
    Resource& r = resources_[id];
    // Expiry is noticed only here, on the next request. A hold that ends exactly now already
    // counts as over.
    if (r.held && r.expiresNs <= now) {
        r = Resource{};  // the holder's time ran out
    }
    // The remaining time is rounded up to whole milliseconds, so 1,500,000 ns is reported as 2 and
    // a live hold is never reported as 0.
    if (r.held) {
        // Busy: tell the requester how long the holder may still keep it.
        d.set32(20, (uint32_t)((r.expiresNs - now + 999999) / 1000000));
        // For this resource the outcome is in bytes 28..29, not in the return code: 0 granted, 1
        // held by someone else, 2 nothing left to do.
        if (id == kResourceGlobalConfig) {
            d.set16(28, 1);
            return kRcOk;
        }
        return kRcBusy;
    }
    // Tested after the hold, so a requester is told 1 while another still holds the resource, even
    // when a package is already in place.
    if (id == kResourceGlobalConfig && ddp_.downloaded()) {
        d.set16(28, 2);  // a package is in place: nothing to do for the requester
        return kRcOk;
    }
    const uint32_t asked = d.u32(20);
    const uint32_t granted = asked != 0 ? asked : kDefaultResourceTimeoutMs;
    r = Resource{true, false, now + (uint64_t)granted * 1000000ull};
    d.set32(20, granted);
    d.set16(28, 0);
    return kRcOk;
}

// No owner is recorded, so a release from any requester frees the entry. A foreign hold is left to
// run out, and releasing something not held still succeeds.
uint16_t Firmware::releaseResource(Descriptor& d) {
    auto it = resources_.find(d.u16(16));
    if (it != resources_.end() && !it->second.foreign) {
        resources_.erase(it);
    }
    return kRcOk;
}

uint16_t Firmware::listCapabilities(Descriptor& d, std::vector<uint8_t>& buffer, bool device) {
    // Capabilities 65 to 67 carry 64 times this number in their third word: function 2 reports
    // 128.
    const uint32_t pf = function_.description().location.function & 7;
    std::vector<Capability> caps = {
        {1, identity_.switchMode ? 1u : 0u, 0, 0},
        {5, 0x0F, 0, 0},
        {23, device ? 768u : 192u, 0, 0},
        {24, 1, 0x1, 8},
        {64, 512, 6, 0},
        {65, 64, 0, pf * 64},
        {66, 64, 0, pf * 64},
        {67, 64, 0, pf * 64},
        {70, device ? 0x01000009u : 0x00000007u, 0, 0},
        {71, 9728, 0, 0},
        {119, 1, 0, 0},
        // Bit 3: the firmware takes an update package as a whole (unless `no_unified_update`).
        // Bit 5: the netlist is authenticated, so its minimum security revision can be raised.
        {128,
         (function_.fault("no_unified_update") > 0 ? 0u : 0x08u) | (function_.fault("netlist_auth") > 0 ? 1u << 5 : 0u),
         0, 0},
    };
    // Firmware lockdown (capability 242, second word): bit 0 the feature, bit 1 locked down.
    if (const int64_t lockdown = function_.fault("fw_lockdown"); lockdown > 0) {
        // A knob value of 1 reports only the feature (0x1); 2 or more also reports the lock (0x3).
        caps.push_back({kCapabilityLockdown, 0, lockdown >= 2 ? 0x3u : 0x1u, 0});
    }
    if (reportsTxSchedCompatMode(function_)) {
        caps.push_back({kCapabilityTxSchedCompatMode, 1, 0, 0});
    }
    if (device && nvmUpdatePending()) {
        caps.push_back({kCapabilityNvmUpdatePending, 0, 0, 0});
    }
    if (device && DebugDump::nextClusterReported(function_)) {
        caps.push_back({kCapabilityNextClusterId, 1, 0, 0});
    }
    if (device) {
        // The first word is the number of bits set in the port mask of the second, so both must
        // come from the same constant.
        caps.push_back({114, identity_.switchMode ? (uint32_t)__builtin_popcount(kSwitchModePortMask) : 1u,
                        identity_.switchMode ? kSwitchModePortMask : 0x1u, 0});
        for (const PendingCapability& p : nvm_->pendingCapabilities()) {
            caps.push_back({p.id, p.first, p.second, p.third});
        }
        // The topology device images of the netlist (vexa_external_phy.cpp).
        for (const PendingCapability& p : topologyImageCapabilities()) {
            caps.push_back({p.id, p.first, p.second, p.third});
        }
    }
    // Only whole elements count: a 100-byte buffer has room for 3. When the list does not fit, the
    // buffer is left alone and nothing is cut short.
    const size_t capacity = buffer.size() / kCapabilityElementSize;
    if (capacity < caps.size()) {
        d.set32(20, (uint32_t)caps.size());  // the count that would fit
        return kRcNoSpace;
    }
    // Resizing to the exact list makes execute report its true length, for example 640 bytes for
    // 20 capabilities, however large the host's buffer was.
    buffer.assign(caps.size() * kCapabilityElementSize, 0);
    for (size_t i = 0; i < caps.size(); ++i) {
        putCapability(buffer, i, caps[i]);
    }
    // A count knob lets a test hand the module a count its buffer cannot hold.
    const int64_t forced = function_.fault("caps_count");
    // Only the reported count is replaced; the buffer and its data length still match the real
    // list.
    d.set32(20, forced > 0 ? (uint32_t)forced : (uint32_t)caps.size());
    return kRcOk;
}

}  // namespace hostsim::vexa
