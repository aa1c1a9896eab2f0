// Command dispatch, versions, resources, MAC addresses, switch, register and NVM commands of
// the simulated 40-gigabit firmware.
#include "model/selk/selk_firmware.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/function.h"
#include "model/selk/selk_nvm_engine.h"
#include "model/selk/selk_registers.h"
#include "model/flash_store.h"

namespace hostsim::selk {

namespace {

constexpr uint64_t kNsPerMs = 1000000ull;
// The answer is always this long: readMacAddresses() fills bytes 0-5 and 12-17 and leaves the rest
// zero.
constexpr uint32_t kMacAnswerSize = 24;
constexpr uint16_t kMacLanValid = 0x10;
constexpr uint16_t kMacPortValid = 0x40;
// Switch elements the firmware reports for a PF: its VSI, the PF and the MAC.
constexpr uint8_t kElementMac = 1;
constexpr uint8_t kElementPf = 2;
constexpr uint8_t kElementVsi = 19;
// The MAC has one fixed SEID, while the PF and VSI numbers are a base plus the PF number: PF 3 is
// 19 and its VSI 393.
constexpr uint16_t kSeidMac = 2;
constexpr uint16_t kSeidPfBase = 16;
constexpr uint16_t kSeidVsiBase = 390;
constexpr uint32_t kSwitchHeaderSize = 16;
constexpr uint32_t kSwitchElementSize = 16;
constexpr uint32_t kVsiPropertiesSize = 128;
constexpr uint16_t kVsiCount = 384;

}  // namespace

// All six groups must convert before mac is touched, so a caller keeps its old value on failure.
// Text after the sixth group is not looked at.
bool parseMacAddress(const std::string& text, std::array<uint8_t, 6>& mac) {
    unsigned m[6] = {0, 0, 0, 0, 0, 0};
    if (sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]) != 6) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        mac[i] = (uint8_t)m[i];
    }
    return true;
}

// Folds the PCI function number into 0-7; function 9, for instance, counts as PF 1.
uint32_t pfOf(Function& function) { return function.description().location.function & 7; }

// Counts the host's functions of the same family at the same segment, bus and device, whatever
// their function number. The floor of 1 covers a function that the host's list does not hold, so a
// caller can divide by the result.
uint32_t pfCountOf(Function& function) {
    const PciLocation here = function.description().location;
    uint32_t n = 0;
    for (Function* f : function.host().functions()) {
        const FunctionDescription& d = f->description();
        if (d.family == function.description().family && d.location.segment == here.segment &&
            d.location.bus == here.bus && d.location.device == here.device) {
            ++n;
        }
    }
    return std::max<uint32_t>(n, 1);
}

// PFs beyond the port count wrap round and share ports: with four ports, PF 5 would sit on port 1.
uint32_t portOf(Function& function) { return pfOf(function) % kPortCount; }

Firmware::Firmware(Function& function, FirmwareDevice& device, FirmwareRam& ram, FlashStore& flash)
    : function_(function),
      device_(device),
      ram_(ram),
      flash_(flash),
      identity_(identifyDevice(function.description().deviceId)) {
    parseMacAddress(function.description().macAddress, mac_);
    // execute(), reset() and the flash readers use nvm_ without a null check, so it has to exist
    // before the constructor returns.
    nvm_ = std::make_unique<NvmEngine>(function, *this, ram, flash);
}

Firmware::~Firmware() = default;

// The fw_version knob wins, then the running image's version, then the built-in default. Both
// sources pack major in the upper 16 bits and minor in the lower: 0x00060005 is 6.5. Zero means
// unset, and the test is on the whole value, so a knob of 0x00060000 still yields minor 0 in
// firmwareMinor().
uint16_t Firmware::firmwareMajor() const {
    const int64_t v = function_.fault("fw_version");
    const uint32_t running = ram_.state().runningFirmware;
    return v != 0 ? (uint16_t)(v >> 16) : running != 0 ? (uint16_t)(running >> 16) : kFirmwareMajor;
}

uint16_t Firmware::firmwareMinor() const {
    const int64_t v = function_.fault("fw_version");
    const uint32_t running = ram_.state().runningFirmware;
    return v != 0 ? (uint16_t)v : running != 0 ? (uint16_t)running : kFirmwareMinor;
}

// Major in bits 31:16, minor in bits 15:8, the layout getVersion() takes apart: 0x00010500 is 1.5.
// A knob set to plain 0x15 would therefore report 0.0.
uint32_t Firmware::apiVersion() const {
    const int64_t v = function_.fault("api_version");
    if (v != 0) {
        return (uint32_t)v;
    }
    if (ram_.state().runningApi != 0) {
        return ram_.state().runningApi;  // the EMP image's
    }
    return (uint32_t)kApiMajor << 16 | (uint32_t)(identity_.sharedMacType == 1 ? kApiMinorMacType1 : kApiMinorOther)
                                           << 8;
}

// Whatever falls to the default is refused in recovery, including the queue shutdown 0x0003 and
// the NVM opcodes not listed here. Resource commands pass only when the id at byte 16 names the
// NVM.
bool Firmware::answeredInRecovery(const Descriptor& d) {
    switch (d.opcode()) {
    case 0x0001:  // versions
    case 0x0004:  // PF context
    case 0x000A:  // capabilities
    case 0x000B:
    case 0x0701:  // NVM read, erase, update, update in process
    case 0x0702:
    case 0x0703:
    case 0x0706: return true;
    case 0x0008:  // the NVM resource alone
    case 0x0009: return d.u16(16) == kResourceNvm;
    default: return false;
    }
}

// Runs one command and completes its descriptor in place. The order of the tests matters: the busy
// knob comes before the failing opcode, and both before the recovery check, so an injected failure
// shows up in recovery too and handle() never runs for it, leaving no side effects.
void Firmware::execute(Descriptor& d, std::vector<uint8_t>& buffer, EventRoute route) {
    const uint16_t opcode = d.opcode();
    const PciLocation location = function_.description().location;
    uint16_t rc = kRcOk;
    bool dataBack = false;
    bool keepLength = false;
    const int64_t failOpcode = function_.fault("fw_fail_opcode");
    // The fault is consumed only while the knob is positive; when consumeFault() declines, the
    // command goes on to the next tests.
    if (function_.fault("fw_busy") > 0 && function_.host().consumeFault("fw_busy", &location)) {
        rc = kRcBusy;
    } else if (failOpcode != 0 && failOpcode == opcode) {
        // A zero or negative fw_fail_retval falls back to kRcIoError, so the chosen opcode fails
        // even without a code.
        const int64_t code = function_.fault("fw_fail_retval");
        rc = code > 0 ? (uint16_t)code : kRcIoError;
    } else if (nvm_->recoveryFirmware() && !answeredInRecovery(d)) {
        rc = kRcNotSupported;  // the recovery firmware knows only what an NVM repair needs
    } else {
        route_ = route;
        rc = handle(d, buffer, dataBack, keepLength);
    }
    uint16_t flags = (uint16_t)(d.flags() | kFlagDone | kFlagComplete);
    // A failed command returns no data, whatever the handler had already put into the buffer.
    if (rc != kRcOk) {
        flags |= kFlagError;
        dataBack = false;
    }
    // The length reported is the buffer's size, so handlers must resize the buffer to exactly what
    // they answer. keepLength preserves a length the handler wrote itself, as switchConfig() does
    // to tell the needed size along with an error. Commands that carry data to the firmware keep
    // the length they came with.
    if (dataBack) {
        d.set16(4, (uint16_t)buffer.size());
    } else if (!keepLength && (d.flags() & kFlagToFirmware) == 0) {
        d.set16(4, 0);  // nothing comes back
    }
    d.set16(0, flags);
    d.set16(6, rc);
}

// Returns the firmware code; execute() writes it into the descriptor. dataBack asks for the buffer
// to be returned, and keepLength guards a length already set in the descriptor.
uint16_t Firmware::handle(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, bool& keepLength) {
    switch (d.opcode()) {
    case 0x0001: return getVersion(d);
    case 0x0003: return kRcOk;  // queue shutdown
    case 0x0004:                // set PF context
        if (d.u8(16) >= 16) {
            return kRcInvalid;
        }
        pfContext_ = d.u8(16);
        return kRcOk;
    case 0x0008: return requestResource(d);
    case 0x0009: return releaseResource(d);
    case 0x000A:
    case 0x000B: {
        const uint16_t rc = listCapabilities(d, buffer, d.opcode() == 0x000B, keepLength);
        dataBack = rc == kRcOk;
        return rc;
    }
    case 0x0107: {
        const uint16_t rc = readMacAddresses(d, buffer);
        dataBack = rc == kRcOk;
        return rc;
    }
    case 0x0110: return kRcOk;  // clear PXE mode
    case 0x0200: {
        const uint16_t rc = switchConfig(d, buffer, keepLength);
        dataBack = rc == kRcOk;
        return rc;
    }
    case 0x0212: {
        const uint16_t rc = vsiParameters(d, buffer);
        dataBack = rc == kRcOk;
        return rc;
    }
    case 0x0206:    // receive-control register read
    case 0xFF03: {  // debug register read
        uint32_t value = 0;
        if (!device_.readPhysicalRegister(d.u32(20), &value)) {
            return kRcInvalid;
        }
        // This form of the read has a further dword at 24; registers are 32 bits wide, so it is
        // cleared and the value goes to 28 in both forms.
        if (d.opcode() == 0xFF03) {
            d.set32(24, 0);
        }
        d.set32(28, value);
        return kRcOk;
    }
    case 0x0207:  // receive-control register write
        return device_.writePhysicalRegister(d.u32(20), d.u32(28)) ? kRcOk : kRcInvalid;
    case 0xFF04:  // debug register write: the low half reaches the 32-bit register
        return device_.writePhysicalRegister(d.u32(20), d.u32(28)) ? kRcOk : kRcInvalid;
    case 0x0803: {  // echo: answered, and its parameters come back as an event
        // Each echo that gets this far is counted, failed ones too, so echo_fail_at = 3 fails the
        // third and lets the fourth through.
        if (function_.fault("echo_fail_at") == (int64_t)++echoes_) {
            return kRcIoError;
        }
        Event echo;
        // Copied before execute() sets the completion flags, so the event starts from the
        // request's own flags and parameters.
        echo.descriptor = d;
        echo.descriptor.set16(6, kRcOk);
        echo.route = route_;
        postEvent(echo);
        return kRcOk;
    }
    case 0xFF08: {
        const uint16_t rc = debugDump(d, buffer);
        dataBack = rc == kRcOk;
        return rc;
    }
    case 0x0900:
    case 0x0901:
    case 0x0902:
    case 0x0903:
    case 0x0904: return alternateRam(d, buffer, dataBack);
    case 0x0701:
    case 0x0702:
    case 0x0703:
    case 0x0704:
    case 0x0705:
    case 0x0706:
    case 0x0707:
    case 0x0720: return nvm_->command(d, buffer, dataBack);
    default: {
        // Preset so that an opcode phyCommand() leaves alone is answered as not supported.
        uint16_t rc = kRcNotSupported;
        device_.phyCommand(d, buffer, dataBack, rc);
        return rc;
    }
    }
}

uint16_t Firmware::getVersion(Descriptor& d) {
    const uint32_t api = apiVersion();
    d.set32(20, kFirmwareBuild);
    d.set16(24, firmwareMajor());
    d.set16(26, firmwareMinor());
    d.set16(28, (uint16_t)(api >> 16));
    d.set16(30, (uint16_t)((api >> 8) & 0xFF));
    return kRcOk;
}

// Finds the entry for an id, or claims a free slot (id 0) for it. The whole table is searched
// first, otherwise an id stored behind a free slot would get a second entry. Releasing a resource
// clears only its holder, so the slot stays with its id. Null means the table is full.
ResourceState* Firmware::resource(uint16_t id) {
    FirmwareRamState& s = ram_.state();
    for (ResourceState& r : s.resources) {
        if (r.id == id) {
            return &r;
        }
    }
    for (ResourceState& r : s.resources) {
        if (r.id == 0) {
            r = ResourceState{};
            r.id = id;
            return &r;
        }
    }
    return nullptr;
}

// Acts only when the nvm_lock_held knob changes. Renewing the hold at every call would push its
// expiry forward forever: with the knob at 500, the other agent holds the NVM for 500 ms from the
// first call that sees it, then loses it although the knob is still set.
void Firmware::applyForeignNvmHold() {
    FirmwareRamState& s = ram_.state();
    const int64_t knob = function_.fault("nvm_lock_held");
    if (knob == s.foreignNvmKnob) {
        return;
    }
    s.foreignNvmKnob = knob;
    ResourceState* r = resource(kResourceNvm);
    if (r == nullptr) {
        return;
    }
    // Takes the NVM over even from this function's own hold.
    if (knob > 0) {
        r->holder = Holder::OtherAgent;
        r->access = kAccessWrite;
        // Clearing the knob ends only the other agent's hold; one this function acquired stays.
        r->expiresNs = device_.nowNs() + (uint64_t)knob * kNsPerMs;
    } else if (r->holder == Holder::OtherAgent) {
        r->holder = Holder::None;
    }
}

// Holds have no timer: they end when a caller looks, so this must run before any holder is read. A
// hold is over at the exact expiry time, not after it.
void Firmware::expireResources() {
    const uint64_t now = device_.nowNs();
    for (ResourceState& r : ram_.state().resources) {
        if (r.holder != Holder::None && now >= r.expiresNs) {
            r.holder = Holder::None;
        }
    }
}

Holder Firmware::nvmHolder(uint32_t* msLeft) {
    applyForeignNvmHold();
    expireResources();
    ResourceState* r = resource(kResourceNvm);
    if (r == nullptr || r->holder == Holder::None) {
        *msLeft = 0;
        return Holder::None;
    }
    // Rounded up, so a hold with any time left does not read as 0 ms: 1,200,001 ns gives 2 ms.
    const uint64_t now = device_.nowNs();
    *msLeft = (uint32_t)std::min<uint64_t>((r->expiresNs - now + kNsPerMs - 1) / kNsPerMs, UINT32_MAX);
    return r->holder;
}

// Takes the id at 16 and the access at 18, and answers with milliseconds at 20: the time granted,
// or the holder's time left on refusal. Id 0 is rejected because it marks a free slot in the
// table.
uint16_t Firmware::requestResource(Descriptor& d) {
    const uint16_t id = d.u16(16);
    const uint16_t access = d.u16(18);
    if (id == 0 || (access != kAccessRead && access != kAccessWrite)) {
        return kRcInvalid;
    }
    applyForeignNvmHold();
    expireResources();
    ResourceState* r = resource(id);
    if (r == nullptr) {
        return kRcNoSpace;
    }
    const uint64_t now = device_.nowNs();
    if (r->holder != Holder::None) {
        // Answered with the holder's time left: busy for another agent, refused when this
        // function itself still holds it.
        d.set32(20, (uint32_t)std::min<uint64_t>((r->expiresNs - now + kNsPerMs - 1) / kNsPerMs, UINT32_MAX));
        return r->holder == Holder::OtherAgent ? kRcBusy : kRcRefused;
    }
    // nvm_hold_ms replaces the write hold only, and only when positive; reads keep kNvmReadHoldMs.
    const int64_t writeHold = function_.fault("nvm_hold_ms");
    const uint32_t hold = access != kAccessWrite ? kNvmReadHoldMs
                          : writeHold > 0        ? (uint32_t)writeHold
                                                 : kNvmWriteHoldMs;
    r->holder = Holder::ThisFunction;
    r->access = (uint8_t)access;
    r->expiresNs = now + (uint64_t)hold * kNsPerMs;
    d.set32(20, hold);
    return kRcOk;
}

// Foreign and expired holds are settled first, so a hold of the other agent that has just run out
// no longer blocks the release. Giving back something nobody holds succeeds.
uint16_t Firmware::releaseResource(Descriptor& d) {
    applyForeignNvmHold();
    expireResources();
    ResourceState* r = resource(d.u16(16));
    if (r == nullptr) {
        return kRcInvalid;
    }
    if (r->holder == Holder::OtherAgent) {
        return kRcNotPermitted;  // not this function's to give back
    }
    r->holder = Holder::None;
    return kRcOk;
}

void Firmware::reset(ResetKind kind) {
    // Holds of both this function and the other agent end here. Lesser resets leave them to
    // expire, so a driver may find its own earlier hold still in place.
    if (kind == ResetKind::Global || kind == ResetKind::Emp) {
        for (ResourceState& r : ram_.state().resources) {
            r.holder = Holder::None;
        }
        pfContext_ = -1;
    }
    if (kind == ResetKind::Emp) {
        nvm_->empReset();  // the firmware starts again from the valid shadow-RAM bank
    }
    // Events not yet delivered are dropped at every kind of reset.
    events_.clear();
}

uint16_t Firmware::readMacAddresses(Descriptor& d, std::vector<uint8_t>& buffer) {
    if (buffer.size() < kMacAnswerSize) {
        return kRcNoSpace;
    }
    // Cuts a larger buffer down to the answer, which makes execute() report 24 bytes.
    buffer.assign(kMacAnswerSize, 0);
    std::copy(mac_.begin(), mac_.end(), buffer.begin());       // LAN address
    std::copy(mac_.begin(), mac_.end(), buffer.begin() + 12);  // port address
    d.set16(16, kMacLanValid | kMacPortValid);
    return kRcOk;
}

uint16_t Firmware::switchConfig(Descriptor& d, std::vector<uint8_t>& buffer, bool& keepLength) {
    const uint32_t pf = pfOf(function_);
    const uint16_t vsi = (uint16_t)(kSeidVsiBase + pf);
    const uint16_t pfSeid = (uint16_t)(kSeidPfBase + pf);
    struct Element {
        uint8_t type;
        uint16_t seid, uplink, downlink;
    };
    const Element elements[] = {
        {kElementVsi, vsi, kSeidMac, pfSeid},
        {kElementPf, pfSeid, vsi, 0},
        {kElementMac, kSeidMac, 0, 0},
    };
    // Three elements make an answer of 16 + 3 * 16 = 64 bytes.
    const uint32_t count = sizeof(elements) / sizeof(elements[0]);
    const uint32_t size = kSwitchHeaderSize + count * kSwitchElementSize;
    d.set16(16, 0);  // no further elements to start from
    // The needed size goes into the length field, and keepLength stops execute() from zeroing it,
    // so the driver can retry with a large enough buffer.
    if (buffer.size() < size) {
        d.set16(4, (uint16_t)size);
        keepLength = true;
        return kRcNoSpace;
    }
    buffer.assign(size, 0);
    const uint16_t n = (uint16_t)count;
    // The count is written twice, at 0 and at 2, with the same value, as the whole list goes out
    // in one answer.
    memcpy(&buffer[0], &n, 2);
    memcpy(&buffer[2], &n, 2);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* e = &buffer[kSwitchHeaderSize + i * kSwitchElementSize];
        e[0] = elements[i].type;
        memcpy(e + 2, &elements[i].seid, 2);
        memcpy(e + 4, &elements[i].uplink, 2);
        memcpy(e + 6, &elements[i].downlink, 2);
    }
    return kRcOk;
}

// Knows only this PF's own VSI, SEID 390 + PF; any other gets kRcNoEntry.
uint16_t Firmware::vsiParameters(Descriptor& d, std::vector<uint8_t>& buffer) {
    const uint32_t pf = pfOf(function_);
    if (d.u16(16) != kSeidVsiBase + pf) {
        return kRcNoEntry;
    }
    d.set16(18, (uint16_t)pf);  // VSI number
    d.set16(20, 1);             // allocated
    d.set16(22, kVsiCount - 1);
    // Sized and zeroed before the device fills it in, so no request bytes leak into the answer. A
    // buffer under 128 bytes gets a shortened answer, not an error.
    buffer.assign(std::min<size_t>(buffer.size(), kVsiPropertiesSize), 0);
    device_.fillVsiProperties(buffer);
    return kRcOk;
}

// The descriptor serves as a cursor: table at 17 and byte index at 20 come in, and the position to
// continue from goes back in the same fields.
uint16_t Firmware::debugDump(Descriptor& d, std::vector<uint8_t>& buffer) {
    const uint8_t cluster = d.u8(16);
    const uint8_t table = d.u8(17);
    const uint32_t index = d.u32(20);
    if (cluster >= kDumpClusters || table >= kDumpTablesPerCluster || buffer.empty()) {
        return kRcInvalid;
    }
    // Each table holds a few hundred bytes of the cluster's state, handed out from a byte
    // index onward; its end moves to the next table (or ends the cluster).
    const uint32_t length = 1000u + 100u * cluster + 500u * table;
    // An index equal to the length is allowed: it yields no bytes and moves the cursor on.
    if (index > length) {
        return kRcInvalid;
    }
    const uint32_t n = std::min<uint32_t>((uint32_t)buffer.size(), length - index);
    buffer.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        // The pattern depends on the absolute index, so the bytes are the same however the reads
        // are split: cluster 1, table 2, index 10 starts with 16 + 2 + 10 = 28.
        buffer[i] = (uint8_t)(cluster * 16 + table + index + i);
    }
    if (index + n < length) {
        d.set8(17, table);
        d.set32(20, index + n);
    } else {
        d.set8(17, table + 1 < kDumpTablesPerCluster ? (uint8_t)(table + 1) : kDumpLastTable);
        d.set32(20, kDumpLastIndex);
    }
    return kRcOk;
}

uint16_t Firmware::alternateRam(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    uint32_t* ram = ram_.state().alternateRam;
    // Subtracts instead of adding, since address + count can wrap: 4 + 0xFFFFFFFF is 3 in 32 bits
    // and would pass.
    auto inside = [](uint32_t address, uint32_t count) {
        return address < kAlternateRamDwords && count <= kAlternateRamDwords - address;
    };
    switch (d.opcode()) {
    case 0x0900:  // write two dwords (a second address of 0 names none)
        // Both addresses are checked before either dword is written, so a rejected command changes
        // nothing.
        if (!inside(d.u32(16), 1) || !inside(d.u32(24), 1)) {
            return kRcInvalid;
        }
        ram[d.u32(16)] = d.u32(20);
        if (d.u32(24) != 0) {
            ram[d.u32(24)] = d.u32(28);
        }
        return kRcOk;
    case 0x0902:  // read two dwords
        // Unlike the write, a second address of 0 is read here as dword 0.
        if (!inside(d.u32(16), 1) || !inside(d.u32(24), 1)) {
            return kRcInvalid;
        }
        d.set32(20, ram[d.u32(16)]);
        d.set32(28, ram[d.u32(24)]);
        return kRcOk;
    case 0x0901:
    case 0x0903: {
        const uint32_t address = d.u32(16);
        const uint32_t count = d.u32(20);
        // The count is in dwords, and the buffer must hold all of them for a read as well as for a
        // write.
        if (count == 0 || !inside(address, count) || buffer.size() < (size_t)count * 4) {
            return kRcInvalid;
        }
        if (d.opcode() == 0x0901) {
            memcpy(&ram[address], buffer.data(), (size_t)count * 4);
        } else {
            // Trims the buffer so that execute() reports exactly the dwords read: a count of 3
            // answers 12 bytes.
            buffer.resize((size_t)count * 4);
            memcpy(buffer.data(), &ram[address], (size_t)count * 4);
            dataBack = true;
        }
        return kRcOk;
    }
    default:  // 0x0904, the configuration is done: no reset is needed
        d.set8(16, 0);
        return kRcOk;
    }
}

bool Firmware::validBank(uint32_t* offset) const { return nvm_->validBank(offset); }

// Reads flash, then lays the live shadow RAM over whatever part of the range falls in the valid
// bank, so the caller sees its current words and not the flash copy. Without a valid bank the
// plain flash contents stand.
bool Firmware::readFlash(uint32_t offset, uint8_t* out, uint32_t length) {
    if (!flash_.read(offset, out, length)) {
        return false;
    }
    uint32_t bank = 0;
    if (validBank(&bank)) {
        // The overlap is worked out in 64 bits so the end sums cannot wrap. With the bank at
        // 0x10000, a read of 0x20 bytes at 0xFFF0 takes its first 16 bytes from flash and the next
        // 16 from the start of the shadow RAM.
        const uint64_t from = std::max<uint64_t>(offset, bank);
        const uint64_t to = std::min<uint64_t>((uint64_t)offset + length, (uint64_t)bank + kShadowRamBytes);
        if (from < to) {
            memcpy(out + (from - offset), reinterpret_cast<const uint8_t*>(ram_.state().shadowRam) + (from - bank),
                   to - from);
        }
    }
    return true;
}

uint16_t Firmware::readNvmBytes(uint8_t module, uint32_t offset, uint8_t* out, uint32_t length) {
    return nvm_->readBytes(module, offset, out, length);
}

}  // namespace hostsim::selk
