// The firmware of a simulated 40-gigabit adapter: one command engine behind the PF admin
// queue, the tools admin queue and the base driver's admin-command pass-through. It answers
// the commands that bring-up and device identification send (versions, queue shutdown, PF
// context, resources, capabilities, MAC addresses, switch and VSI, receive-control and
// debug register access, debug dump, alternate RAM, and the NVM commands of selk_nvm_engine.h),
// and the echo 0x0803, whose answer is followed by an event carrying the command's parameters;
// any other opcode answers kRcNotSupported. When the boot check found no whole EMP image or no
// valid shadow RAM, the recovery firmware runs instead and answers only a few of them.
//
// Function knobs it honours (read at each command):
//   fw_version      major << 16 | minor: the firmware version reported (unset: the EMP
//                   image's the firmware booted, 0x3C8 of module 21; the factory's is 8.30)
//   api_version     major << 16 | minor << 8 | patch: the admin API version reported
//                   (unset: the EMP image's, 0x3CC/0x3CE; else 1.15 on shared MAC type 1,
//                   1.12 otherwise)
//   fw_busy         counted: the next N commands answer 12 (busy)
//   fw_fail_opcode  an opcode whose commands fail ...
//   fw_fail_retval  ... with this return code (5 when unset)
//   nvm_lock_held   ms: another agent holds the NVM resource for this long, from when the
//                   firmware first sees the value (a new value starts a new hold; 0 lets go)
//   caps_need_more  N: both capability lists carry N more elements of id 243 (which no
//                   decoder takes), so that a list can outgrow a first buffer
//   npar            flag: device capability 3 (NPAR) is enabled
//   vantz_mode      value: device capability 241 reports this Vantz mode (enabled when
//                   non-zero)
//   fw_lockdown     1: capability 242 reports firmware lockdown supported; 2: supported
//                   and locked down
//   nvm_hold_ms     ms: how long a write grant of the NVM resource lasts (unset: 180 s)
//   srev_check_disabled flag: capability 128 reports the security-revision check disabled
//                   (bit 0 of its number)
//   echo_fail_at    N: the N-th echo (0x0803) this process's model answers fails (5, no event)
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "model/selk/selk_descriptor.h"
#include "model/selk/selk_firmware_ram.h"
#include "model/selk/selk_identity.h"

namespace hostsim {
class FlashStore;
class Function;
}  // namespace hostsim

namespace hostsim::selk {

// Resources of the request/release commands.
constexpr uint16_t kResourceNvm = 1;
constexpr uint8_t kAccessRead = 1;
constexpr uint8_t kAccessWrite = 2;
// How long a grant lasts (placeholders: the firmware's hold times are not given).
constexpr uint32_t kNvmReadHoldMs = 3000;
constexpr uint32_t kNvmWriteHoldMs = 180000;

// Versions the firmware reports unless the knobs say otherwise (placeholders).
constexpr uint16_t kFirmwareMajor = 8;
constexpr uint16_t kFirmwareMinor = 30;
constexpr uint32_t kFirmwareBuild = 0x00011E4D;
constexpr uint16_t kApiMajor = 1;
constexpr uint16_t kApiMinorMacType1 = 15;
constexpr uint16_t kApiMinorOther = 12;

// Debug-dump clusters the firmware has, and the tables of each.
constexpr uint8_t kDumpClusters = 11;
constexpr uint8_t kDumpTablesPerCluster = 2;
constexpr uint8_t kDumpLastTable = 0xFF;
constexpr uint32_t kDumpLastIndex = 0xFFFFFFFF;

// Where an event goes: the PF admin queue's receive ring, the tools queue's, or the base
// driver (which keeps the last event of each opcode for the pass-through).
enum class EventRoute : uint8_t { PfQueue, ToolsQueue, BaseDriver };

struct Event {
    Descriptor descriptor;  // opcode, retval, parameters (flags and datalen set on delivery)
    std::vector<uint8_t> data;
    EventRoute route = EventRoute::PfQueue;
};

// What the firmware reaches of its adapter besides its RAM and flash.
class FirmwareDevice {
public:
    virtual ~FirmwareDevice() = default;
    virtual uint64_t nowNs() const = 0;
    // The device's own registers (not a port's copy), as the debug commands reach them.
    virtual bool readPhysicalRegister(uint32_t offset, uint32_t* value) = 0;
    virtual bool writePhysicalRegister(uint32_t offset, uint32_t value) = 0;
    // The external PHYs' and the link's commands (selk_mdio.h): true when the device handled it.
    virtual bool phyCommand(Descriptor& /*d*/, std::vector<uint8_t>& /*buffer*/, bool& /*dataBack*/, uint16_t& /*rc*/) {
        return false;
    }
    // The main VSI's properties as the data path keeps them (zeros without one).
    virtual void fillVsiProperties(std::vector<uint8_t>& /*buffer*/) {}
};

class NvmEngine;

class Firmware {
public:
    Firmware(Function& function, FirmwareDevice& device, FirmwareRam& ram, FlashStore& flash);
    ~Firmware();

    // Runs one command. `buffer` holds the host's buffer (datalen bytes) on entry and what
    // goes back on return; the descriptor is rewritten as the answer (flags done and
    // complete, ERR on a failure, retval, datalen, parameters). `route` is where the
    // command came from (its completion events go back there).
    void execute(Descriptor& descriptor, std::vector<uint8_t>& buffer, EventRoute route);

    // Events waiting for delivery, oldest first.
    std::deque<Event>& events() { return events_; }
    // The firmware posts an event (a completion, a link change...).
    void postEvent(const Event& event) { events_.push_back(event); }
    // Where the command being run came from: its completion events go back there.
    EventRoute commandRoute() const { return route_; }
    // Where the events of NVM work the model starts itself go (the base driver's writes).
    void setCommandRoute(EventRoute route) { route_ = route; }

    // A device reset: what the firmware drops. Global and EMP resets restart it (resources
    // and their holders dropped); an EMP reset also reloads the shadow RAM view.
    void reset(ResetKind kind);

    // The NVM resource's holder now and the time left of its grant (ms).
    Holder nvmHolder(uint32_t* msLeft);
    uint16_t firmwareMajor() const;
    uint16_t firmwareMinor() const;
    uint32_t apiVersion() const;  // major << 16 | minor << 8 | patch
    const DeviceIdentity& identity() const { return identity_; }

    // Flash bytes as the firmware reads them: the chip, with its view of the shadow RAM
    // over the valid basic bank. False outside the chip.
    bool readFlash(uint32_t offset, uint8_t* out, uint32_t length);
    // NVM bytes of a module as the NVM read command names them: module 0 the shadow RAM
    // (and beyond its size the flash at that offset), any other the shadow-RAM word that
    // points at the module. Answers a return code.
    uint16_t readNvmBytes(uint8_t module, uint32_t offset, uint8_t* out, uint32_t length);
    // Valid shadow-RAM basic bank (0 or 0x10000); false when neither or both are valid.
    bool validBank(uint32_t* offset) const;
    uint64_t nowNs() const { return device_.nowNs(); }
    NvmEngine& nvm() { return *nvm_; }

private:
    struct Capability {
        uint16_t id;
        uint8_t major;
        uint32_t number, logical, physical;
    };

    uint16_t handle(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, bool& keepLength);
    // The commands the recovery firmware answers (versions, PF context, capabilities, the NVM
    // resource, NVM read, erase, update and update in process); it refuses the rest (3).
    static bool answeredInRecovery(const Descriptor& d);
    uint16_t getVersion(Descriptor& d);
    uint16_t requestResource(Descriptor& d);
    uint16_t releaseResource(Descriptor& d);
    uint16_t listCapabilities(Descriptor& d, std::vector<uint8_t>& buffer, bool device, bool& keepLength);
    std::vector<Capability> capabilities(bool device);
    uint16_t readMacAddresses(Descriptor& d, std::vector<uint8_t>& buffer);
    uint16_t switchConfig(Descriptor& d, std::vector<uint8_t>& buffer, bool& keepLength);
    uint16_t vsiParameters(Descriptor& d, std::vector<uint8_t>& buffer);
    uint16_t debugDump(Descriptor& d, std::vector<uint8_t>& buffer);
    uint16_t alternateRam(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);
    ResourceState* resource(uint16_t id);
    void applyForeignNvmHold();
    void expireResources();
    uint32_t pfCount() const;

    Function& function_;
    FirmwareDevice& device_;
    FirmwareRam& ram_;
    FlashStore& flash_;
    DeviceIdentity identity_;
    std::array<uint8_t, 6> mac_{};
    int pfContext_ = -1;
    EventRoute route_ = EventRoute::PfQueue;
    std::deque<Event> events_;
    std::unique_ptr<NvmEngine> nvm_;
    uint64_t echoes_ = 0;  // echo commands answered so far
};

// A MAC address text ("aa:bb:cc:dd:ee:ff"); false when it is not one.
bool parseMacAddress(const std::string& text, std::array<uint8_t, 6>& mac);

// The PF number, port and PF count of a function on its adapter (the functions of the host
// at the same segment, bus and device, of this family).
uint32_t pfOf(Function& function);
uint32_t portOf(Function& function);
uint32_t pfCountOf(Function& function);

}  // namespace hostsim::selk
