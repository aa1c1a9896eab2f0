// Command dispatch, versions, resources, capabilities and events of the simulated Tqk/Vqh
// firmware.
#include "model/parvox/parvox_firmware.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "model/flash_store.h"
#include "model/parvox/parvox_firmware_diag.h"

namespace hostsim::parvox {

using namespace hostsim::admin;

namespace {

// Answers the host's commands to the simulated adapter. execute() takes a descriptor and buffer,
// lets dispatch() pick a handler by opcode, then turns the handler's return code and Answer into
// the flags, length and return value the host sees. Handlers write results into the descriptor or
// replace the buffer's content; opcodes with no case here go to the FirmwareDiag object, which
// feeds its events back into the same queue that getEvent() drains. Resource holds, pending marks,
// the alternate RAM and the power-cut mark live in the FirmwareRam shared between processes, while
// the event queue and sideband registers belong to this object. Test knobs are read as commands
// run, so changing one takes effect without a restart.
constexpr uint64_t kNsPerMs = 1000000ull;
constexpr uint32_t kCapabilityBytes = 32;

// One table row. The number is the listed default, which capabilityNumber() may replace when the
// list is built; the id and the two further fields go out as they stand.
struct Capability {
    uint16_t id;
    uint32_t number;
    uint32_t logicalId;
    uint32_t physicalId;
};

// What the device and the function report (placeholders of a two-port part).
const Capability kDeviceCapabilities[] = {
    {0x0005, 0x3, 0, 0},  {0x0012, 1, 0, 0},   {0x0013, 64, 0, 0},   {0x0014, 1, 0, 0},
    {0x0017, 768, 0, 0},  {0x0018, 1, 0x1, 8}, {0x0040, 512, 9, 0},  {0x0041, 64, 0, 0},
    {0x0042, 64, 0, 0},   {0x0043, 64, 0, 0},  {0x0045, 8192, 0, 0}, {0x0046, 0x01000009u, 0x3, 0x1},
    {0x0047, 9728, 0, 0}, {0x0048, 0, 0, 0},   {0x0076, 1, 0, 0},    {0x0077, 1, 0, 0},
    {0x0080, 0x08, 0, 0}, {0x0090, 1, 0, 0},   {0x0096, 1, 0, 0},    {0x0097, 0, 0, 0},
    {0x009B, 0, 0, 0},    {0x0049, 0, 0, 0},   {0x004B, 0, 0, 0},    {0x004D, 0, 0, 0},
};
const Capability kFunctionCapabilities[] = {
    {0x0005, 0x3, 0, 0},  {0x0012, 1, 0, 0},  {0x0013, 8, 0, 0},  {0x0017, 384, 0, 0},  {0x0018, 1, 0x1, 8},
    {0x0040, 512, 9, 0},  {0x0041, 32, 0, 0}, {0x0042, 32, 0, 0}, {0x0043, 32, 0, 0},   {0x0046, 0x0001001Du, 0, 0},
    {0x0047, 9728, 0, 0}, {0x0076, 1, 0, 0},  {0x0077, 1, 0, 0},  {0x0080, 0x08, 0, 0}, {0x009B, 0, 0, 0},
    {0x0049, 0, 0, 0},    {0x004B, 0, 0, 0},  {0x004D, 0, 0, 0},
};

// Capabilities whose number follows the firmware's state or a knob.
constexpr uint16_t kCapNvmPending = 0x0049;
constexpr uint16_t kCapOromPending = 0x004B;
constexpr uint16_t kCapNetlistPending = 0x004D;
constexpr uint16_t kCapResetRestrict = 0x0077;
constexpr uint16_t kCapNvmFeatures = 0x0080;
constexpr uint16_t kCapOromRecoveryUpdate = 0x0090;
// Bits of the number reported for capability 0x0080, combined in capabilityNumber().
constexpr uint32_t kNvmFeatureSrevDisabled = 0x01;
constexpr uint32_t kNvmFeatureUnifiedUpdate = 0x08;
constexpr uint32_t kNvmFeatureNetlistSigned = 0x20;

}  // namespace

// The diagnostic part is built from host_, since the host parameter has already been moved from by
// then. Its sendEvent callback captures this, so the object has to stay at one address for as long
// as diag_ lives.
Firmware::Firmware(FirmwareHost host, FirmwareRam& ram, FlashStore& flash)
    : host_(std::move(host)),
      ram_(ram),
      flash_(flash) {
    FirmwareDiag::Host diag;
    diag.function = host_.function;
    diag.knob = host_.knob;
    diag.take = host_.take ? host_.take : [](const char*) { return false; };
    diag.sendEvent = [this](Descriptor d, std::vector<uint8_t> data) { queueEvent({d, std::move(data)}); };
    diag.vqh = host_.vqh;
    diag_ = std::make_unique<FirmwareDiag>(std::move(diag));
}

Firmware::~Firmware() = default;

// Drops what a reset loses, then rebuilds the running state. The view has to be loaded from the
// valid bank before runPending(), because a pending NVM copy carries parts of the old view over
// into the new one. The other agent's NVM hold is not cleared here, so it outlasts the restart
// until its time is up or its knob changes.
void Firmware::restart() {
    FirmwareRamState& s = ram_.state();
    s.nvmHolder = 0;
    s.nvmUntilNs = 0;
    s.packageDataTaken = 0;
    events_.clear();
    pfContext_ = 0;
    loadShadowRamView();
    runPending();
}

uint32_t Firmware::apiVersion() const {
    const int64_t knob = host_.knob("fw_api");
    return knob != 0 ? (uint32_t)knob : kDefaultApi;
}

// The flags are read from d after dispatch, not before, because a handler may replace the whole
// descriptor, as getEvent() does. When the failure knob matches, dispatch is skipped and answer
// keeps its defaults: no data and no delay.
Answer Firmware::execute(Descriptor& d, std::vector<uint8_t>& buffer) {
    Answer answer;
    // Knobs fw_fail_opcode and fw_fail_retval: that command fails with that return value
    // (kRcIoError when unset) and does nothing.
    const bool failed = host_.has("fw_fail_opcode") && (uint16_t)host_.knob("fw_fail_opcode") == d.opcode();
    const uint16_t rc = failed ? (host_.has("fw_fail_retval") ? (uint16_t)host_.knob("fw_fail_retval") : kRcIoError)
                               : dispatch(d, buffer, answer);
    // Checked after the handler because the cut can happen inside it, at one of its flash steps.
    // The descriptor is then left without the done flag and the caller is told not to answer.
    if (powerLost()) {
        answer.never = true;
        return answer;
    }
    uint16_t flags = (uint16_t)(d.flags() | kFlagDone | kFlagComplete);
    if (rc != kRcOk) {
        flags |= kFlagError;
        // An error overrides a handler that already announced data, so cases such as
        // kOpGetPhyAbilities can set returnsData before their result is known.
        answer.returnsData = false;
    }
    if (!answer.returnsData) {
        // Without data the length field is left as the handler wrote it. listCapabilities() relies
        // on this to tell the host the size it needs along with kRcNoSpace.
        flags = (uint16_t)(flags & ~kFlagBuffer);
    } else {
        d.set16(4, (uint16_t)buffer.size());
    }
    d.set16(0, flags);
    d.set16(6, rc);
    return answer;
}

// Returns the command's return value and sets answer.returnsData where the buffer goes back to the
// host. updateNvm() and activate() get the whole Answer, through which a handler can ask for a
// late reply.
uint16_t Firmware::dispatch(Descriptor& d, std::vector<uint8_t>& buffer, Answer& answer) {
    switch (d.opcode()) {
    case kOpGetVersion: return getVersion(d);
    case kOpDriverVersion: return kRcOk;
    case kOpPfContext: pfContext_ = d.u8(16); return kRcOk;
    case kOpRequestResource: return requestResource(d);
    case kOpReleaseResource: return releaseResource(d);
    case kOpFunctionCaps:
    case kOpDeviceCaps: {
        const uint16_t rc = listCapabilities(d, buffer, d.opcode() == kOpDeviceCaps);
        answer.returnsData = rc == kRcOk;
        return rc;
    }
    case kOpStopReceive: return kRcOk;
    case kOpEmpReset: empResetRequested_ = true; return kRcOk;  // it answers, then resets
    case kOpGetEvent: {
        const uint16_t rc = getEvent(d, buffer);
        // Decided by the buffer, not the return code: an empty queue and an event without data
        // both succeed but hand nothing back.
        answer.returnsData = !buffer.empty();
        return rc;
    }
    case kOpReadNvm: {
        const uint16_t rc = readNvm(d, buffer);
        answer.returnsData = rc == kRcOk;
        return rc;
    }
    case kOpGetPhyAbilities: answer.returnsData = true; return phyAbilities(d, buffer);
    case kOpSetPhyConfig: return setPhyConfig(buffer);
    case kOpGetLinkInfo: answer.returnsData = true; return linkInfo(d, buffer);
    case kOpSetEventMask: eventMask_ = d.u16(24); return kRcOk;
    case kOpSetPhyLoopback: phyLoopback_ = (d.u8(19) & 1) != 0; return kRcOk;
    case kOpPhyDebug: {
        // Switches 0x08 and 0x10 stop the firmware's link management, a command with neither
        // lets it run again; a PHY reset (flags 0x22) leaves the link as it was.
        const uint8_t flags = d.u8(19);
        // Both bits of 0x22 must be set to count as a PHY reset. For example 0x18 stores 0x18,
        // 0x08 stores 0x08 and 0x00 stores 0, while 0x3A holds both reset bits and leaves the
        // stored switches alone.
        if ((flags & kPhyDebugReset) != kPhyDebugReset) {
            linkManagementOff_ = (uint8_t)(flags & kPhyDebugSwitches);
        }
        return kRcOk;
    }
    case kOpPhyInterfaceStatus: d.set8(19, linkManagementOff_); return kRcOk;
    case kOpTopologyHandle:
    case kOpTopologyQuery: return topology(d);
    case kOpReadI2c:
    case kOpWriteI2c: return i2c(d);
    case kOpReadMdio:
    case kOpWriteMdio: return mdio(d);
    case kOpPortLed: ledOn_ = d.u8(18) == 0; return kRcOk;
    case kOpSffEeprom: {
        const uint16_t rc = sffEeprom(d, buffer);
        answer.returnsData = rc == kRcOk;
        return rc;
    }
    case kOpWriteAltRam:
    case kOpReadAltRam: return alternateRam(d);
    case kOpSideband: {
        const uint16_t rc = sideband(d, buffer);
        answer.returnsData = rc == kRcOk;
        return rc;
    }
    case kOpEraseNvm:
    case kOpUpdateNvm: return updateNvm(d, buffer, answer);
    case kOpChecksum: return checksum(d);
    case kOpActivate: return activate(d, answer);
    case kOpPackageData: return packageData(d, buffer);
    case kOpComponentTable: return componentTable(d, buffer);
    case kOpSanitizeStatus: d.set8(17, (uint8_t)host_.knob("sanitize_status")); return kRcOk;
    case kOpReadFuses: {
        const uint16_t rc = readFuses(d, buffer);
        answer.returnsData = rc == kRcOk && !buffer.empty();
        return rc;
    }
    default: {
        // Opcodes without a case above are offered to the diagnostic part; only those it declines
        // as well answer kRcBadOpcode.
        if (!diag_->handles(d.opcode())) {
            return kRcBadOpcode;
        }
        bool dataBack = false;
        const uint16_t rc = diag_->execute(d, buffer, dataBack);
        answer.returnsData = rc == kRcOk && dataBack;
        return rc;
    }
    }
}

uint16_t Firmware::getVersion(Descriptor& d) {
    // The packed version is split over bytes 29 to 31, so the default 0x00010700 gives 1, 7 and 0.
    const uint32_t api = apiVersion();
    d.set32(20, kFirmwareBuild);
    d.set8(24, 0);
    d.set8(25, kFirmwareMajor);
    d.set8(26, kFirmwareMinor);
    d.set8(27, kFirmwarePatch);
    d.set8(28, 0);
    d.set8(29, (uint8_t)(api >> 16));
    d.set8(30, (uint8_t)(api >> 8));
    d.set8(31, (uint8_t)api);
    return kRcOk;
}

// ---- Resources ---------------------------------------------------------------------------

void Firmware::followForeignNvmHold() {
    // Reacts to a change of the knob, not to its value, so a steady value lets the hold run out
    // instead of renewing it at each request. A knob of 250 first seen at 1 s blocks until 1.25 s;
    // seeing 250 again at 2 s starts nothing. The last value seen sits in the shared RAM, so
    // processes on the same chip agree on one hold.
    FirmwareRamState& s = ram_.state();
    const int64_t knob = host_.knob("nvm_lock_held");
    if (knob != s.foreignNvmKnob) {
        s.foreignNvmKnob = knob;
        s.foreignNvmUntilNs = knob > 0 ? host_.nowNs() + (uint64_t)knob * kNsPerMs : 0;
    }
}

uint16_t Firmware::requestResource(Descriptor& d) {
    const uint16_t id = d.u16(16);
    // The requested time and the answer share byte 20, so it is read before being cleared. An
    // unknown id or a denied request then reports 0 ms left.
    const uint32_t holdMs = d.u32(20);
    d.set32(20, 0);
    if (id != kResourceNvm) {
        return 6;  // no such resource
    }
    if (host_.knob("nvm_denied") != 0) {
        return kRcNotPermitted;
    }
    followForeignNvmHold();
    FirmwareRamState& s = ram_.state();
    const uint64_t now = host_.nowNs();
    // Rounds up, so a hold with 1 ns to go reports 1 ms and not 0; 1,500,000 ns gives 2. The
    // subtraction is unsigned, so callers must first check that until lies after now.
    auto left = [&](uint64_t until) { return (uint32_t)((until - now + kNsPerMs - 1) / kNsPerMs); };
    if (s.foreignNvmUntilNs > now) {
        d.set32(20, left(s.foreignNvmUntilNs));
        return kRcBusy;
    }
    // Only an unexpired hold of another process blocks. The present holder may ask again, which
    // restarts its time, and an expired hold is simply taken over. A request for 0 ms ends at
    // once, since the end must lie after now to count.
    if (s.nvmHolder != 0 && s.nvmHolder != host_.processId && s.nvmUntilNs > now) {
        d.set32(20, left(s.nvmUntilNs));
        return kRcBusy;
    }
    s.nvmHolder = host_.processId;
    s.nvmAccess = d.u16(18);
    s.nvmUntilNs = now + (uint64_t)holdMs * kNsPerMs;
    d.set32(20, holdMs);
    return kRcOk;
}

uint16_t Firmware::releaseResource(Descriptor& d) {
    if (d.u16(16) != kResourceNvm) {
        return 6;
    }
    FirmwareRamState& s = ram_.state();
    // Releasing a resource nobody holds, or one whose hold by another process has expired,
    // succeeds and clears the record.
    if (s.nvmHolder != 0 && s.nvmHolder != host_.processId && s.nvmUntilNs > host_.nowNs()) {
        return kRcNotPermitted;  // another agent's hold
    }
    s.nvmHolder = 0;
    s.nvmUntilNs = 0;
    return kRcOk;
}

// ---- Capabilities and events -------------------------------------------------------------

uint32_t Firmware::capabilityNumber(uint16_t id, uint32_t listed) const {
    // Asks has() first so that a knob set to 0 reports 0, while an unset one falls back to the
    // table's number.
    auto knobOr = [&](const char* knob, uint32_t otherwise) {
        return host_.has(knob) ? (uint32_t)host_.knob(knob) : otherwise;
    };
    const uint32_t pending = ram_.state().pendingModules;
    switch (id) {
    case kCapNvmPending: return (pending & kPendingNvm) != 0 ? 1 : 0;
    case kCapOromPending: return (pending & kPendingOrom) != 0 ? 1 : 0;
    case kCapNetlistPending: return (pending & kPendingNetlist) != 0 ? 1 : 0;
    case kCapResetRestrict: return knobOr("reset_restrict", listed);
    case kCapNvmFeatures:
        // Built from the knobs alone, ignoring the table's number. With both knobs set the result
        // is 0x08 | 0x01 | 0x20 = 0x29.
        return kNvmFeatureUnifiedUpdate | (host_.knob("srev_disabled") != 0 ? kNvmFeatureSrevDisabled : 0) |
               (host_.knob("netlist_signed") != 0 ? kNvmFeatureNetlistSigned : 0);
    case kCapOromRecoveryUpdate: return knobOr("orom_recovery_update", listed);
    default: return listed;
    }
}

uint16_t Firmware::listCapabilities(Descriptor& d, std::vector<uint8_t>& buffer, bool device) {
    if (host_.knob("caps_fail") != 0) {
        return kRcIoError;
    }
    // Works in two passes, because the pending entries make the count vary and the size check
    // needs it before the buffer is touched. With nothing pending the device list has 21 entries
    // (672 bytes) and the function list 15 (480 bytes); each pending module adds 32 bytes.
    const Capability* all = device ? kDeviceCapabilities : kFunctionCapabilities;
    const size_t listed = device ? std::size(kDeviceCapabilities) : std::size(kFunctionCapabilities);
    // A pending-update capability is reported only while an activation has marked its module
    // pending: its presence is the news, whatever its number.
    std::vector<std::pair<const Capability*, uint32_t>> list;
    for (size_t i = 0; i < listed; ++i) {
        const uint16_t id = all[i].id;
        const uint32_t number = capabilityNumber(id, all[i].number);
        const bool pendingCap = id == kCapNvmPending || id == kCapOromPending || id == kCapNetlistPending;
        if (!pendingCap || number != 0) {
            list.emplace_back(&all[i], number);
        }
    }
    const size_t count = list.size();
    // Set before the size check, so the host learns the count even when its buffer is too small.
    d.set32(20, (uint32_t)count);
    if (buffer.size() < count * kCapabilityBytes) {
        d.set16(4, (uint16_t)(count * kCapabilityBytes));  // the size it needs
        return kRcNoSpace;
    }
    // Resizes to exactly the list's length, which execute() reports as the data length, even if
    // the host offered more. Entry bytes not written below read as 0.
    buffer.assign(count * kCapabilityBytes, 0);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* e = &buffer[i * kCapabilityBytes];
        const Capability& c = *list[i].first;
        memcpy(e, &c.id, 2);
        e[2] = 1;  // major version
        memcpy(e + 4, &list[i].second, 4);
        memcpy(e + 8, &c.logicalId, 4);
        memcpy(e + 12, &c.physicalId, 4);
    }
    return kRcOk;
}

uint16_t Firmware::getEvent(Descriptor& d, std::vector<uint8_t>& buffer) {
    if (events_.empty()) {
        buffer.clear();
        d.set16(4, 0);
        return kRcOk;  // the opcode stays 0x0014: nothing to deliver
    }
    // The event leaves the queue whether or not all its data fits; whatever the host's buffer has
    // no room for is lost.
    Event e = std::move(events_.front());
    events_.pop_front();
    // The request's flags and room are saved before the event's descriptor overwrites d. The flags
    // go back in so that execute() adds the answer bits to those the host sent, while the opcode
    // stays the event's.
    const uint16_t flags = d.flags();
    const size_t room = buffer.size();
    d = e.descriptor;
    d.set16(0, flags);
    // Cut to the host's room: 56 bytes of data with room for 32 hand back 32.
    buffer.assign(e.data.begin(), e.data.begin() + (ptrdiff_t)std::min(room, e.data.size()));
    return kRcOk;
}

// ---- Alternate RAM, sideband, firmware log ------------------------------------------------

uint32_t Firmware::alternateRamWord(uint32_t address) const {
    // The port's MAC address words: bytes 2-5 in the first, bytes 0-1 and the valid bit 31
    // in the second. A board that keeps one there (knob altram_mac) answers it until the
    // host writes the words.
    const uint32_t* ram = ram_.state().alternateRam;
    // Function 0 uses words 0 and 1, function 1 words 64 and 65.
    const uint32_t first = kAltRamMacWordsPerPort * host_.pciFunction;
    const int64_t mac = host_.knob("altram_mac");
    // Two zero words count as not yet written. Once either is non-zero, both come from the RAM, so
    // a stored address is not mixed with the knob's.
    if (mac == 0 || (address != first && address != first + 1) || ram[first] != 0 || ram[first + 1] != 0) {
        return ram[address];
    }
    const uint64_t bytes = (uint64_t)mac & 0xFFFFFFFFFFFFull;
    if (address == first) {
        return (uint32_t)bytes;  // bytes 2-5, most significant first
    }
    // Bit 48 of the knob, just above the address, clears the valid mark. A knob of 0x0123456789AB
    // gives 0x456789AB and 0x80000123; with bit 48 set as well, the second word is 0x00000123.
    const bool valid = ((uint64_t)mac >> 48 & 1) == 0;
    return (uint32_t)(bytes >> 32) | (valid ? kAltRamMacValid : 0);
}

uint16_t Firmware::alternateRam(Descriptor& d) {
    uint32_t* ram = ram_.state().alternateRam;
    const uint32_t a0 = d.u32(16), a1 = d.u32(24);
    // Both addresses are checked before either word is touched, so a refused write changes
    // nothing. Each command carries two address and data pairs, and a host that wants one word
    // must still give a valid second address.
    if (a0 >= kAlternateRamDwords || a1 >= kAlternateRamDwords) {
        return kRcInvalid;
    }
    if (d.opcode() == kOpWriteAltRam) {
        ram[a0] = d.u32(20);
        // If both addresses are equal, the second value stays.
        ram[a1] = d.u32(28);
    } else {
        d.set32(20, alternateRamWord(a0));
        d.set32(28, alternateRamWord(a1));
    }
    return kRcOk;
}

uint16_t Firmware::sideband(Descriptor& d, std::vector<uint8_t>& buffer) {
    (void)d;
    // Byte 0 destination, 2 operation (0 read, 1 write), 6-7 address low, 8-11 address
    // high, 12-15 the data of a write; a read returns the data at bytes 4-7.
    if (buffer.size() < 12 || buffer[2] > 1 || (buffer[2] == 1 && buffer.size() < 16)) {
        return kRcInvalid;
    }
    uint32_t high = 0;
    memcpy(&high, &buffer[8], 4);
    // Packs the destination into bits 56-63, the high address into 16-47 and the low into 0-15, so
    // different targets cannot share a key. Destination 2, high 1, low 0x2345 gives
    // 0x0200000000012345. It must be computed before a read's result goes into bytes 4-7, which
    // overlap the low address.
    const uint64_t key = (uint64_t)buffer[0] << 56 | (uint64_t)high << 16 | (uint16_t)(buffer[6] | buffer[7] << 8);
    if (buffer[2] == 1) {
        uint32_t data = 0;
        memcpy(&data, &buffer[12], 4);
        sideband_[key] = data;
    } else {
        // A register that was not written reads 0, and testing with count() keeps such a read from
        // adding an entry to the map.
        const uint32_t data = sideband_.count(key) != 0 ? sideband_[key] : 0;
        memcpy(&buffer[4], &data, 4);
    }
    return kRcOk;
}

}  // namespace hostsim::parvox
