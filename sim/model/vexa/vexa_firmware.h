// The firmware of a simulated 100-gigabit adapter: one command engine behind both tools-queue
// transports (the CSR mailbox and the DMA rings). It answers the admin opcodes of the
// bring-up (versions, PF context, resources, capabilities, MAC addresses, PHY and link,
// topology, firmware log, NVM, resets) and honours the function's fault knobs:
//   fw_busy         counted: the next N commands answer busy (12)
//   fw_fail_opcode  value: commands with this opcode fail ...
//   fw_fail_retval  ... with this return code (5 when unset)
//   nvm_lock_held   value: another agent holds the NVM resource for this many ms (virtual
//                   time) from when the firmware first sees the knob
// NVM commands go to the NVM engine (vexa_nvm_engine.h, with its flash knobs), the security
// commands to the security state (vexa_security.h); the firmware adds the resource check
// and the completion events. It takes its netlist from these function settings:
//   netlist_phy_part   value: part number of an external PHY node (node type 0), 0 for none
//   netlist_phy_index  value: the index of that node (0 when unset)
//   netlist_id_eeprom  value: an identification EEPROM at index 0, part 0x43 (node type 8)
//                      or 0x10 (node type 7)
//   netlist_gpio_expander flag: a GPIO controller and expander (node type 10,
//                      vexa_gpio_expander.h)
//   netlist_clock_unit value: a clock unit of part 0x24 or 0x25 (node type 9,
//                      vexa_clock_unit.h)
// and, for its port options:
//   nvm_update_pending flag: an NVM update waits for activation; the device capabilities
//                      say so and Set Port Option is refused (hostsim power-cycle clears it)
//   api_version        value: admin API version reported instead of the built-in one
//                      (major << 16 | minor << 8 | patch); records are 8 bytes above 1.7.6
// and, for updates (vexa_firmware_update.cpp):
//   component_answer   value: response << 8 | code given to every component of a package
//                      instead of the firmware's own judgement
//   update_reset_level value: the reset the last NVM page asks for: 1 power-on, 2 PCIe,
//                      4 EMP reset (also when unset), 3 an invalid answer
//   activation_no_empr flag: the activation answers that an EMP reset cannot activate
//   update_no_completion flag: NVM update commands are answered but post no completion
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "model/vexa/vexa_alternate_ram.h"
#include "model/vexa/vexa_clock_unit.h"
#include "model/vexa/vexa_ddp_firmware.h"
#include "model/vexa/vexa_descriptor.h"
#include "model/vexa/vexa_external_phy.h"
#include "model/vexa/vexa_gpio_expander.h"
#include "model/vexa/vexa_health_status.h"
#include "model/vexa/vexa_id_eeprom.h"
#include "model/vexa/vexa_lan_queues.h"
#include "model/vexa/vexa_scheduler.h"
#include "model/vexa/vexa_switch_recipes.h"
#include "model/vexa/vexa_switch_rules.h"
#include "model/vexa/vexa_switch_vsis.h"
#include "model/vexa/vexa_identity.h"
#include "model/vexa/vexa_nvm_engine.h"
#include "model/vexa/vexa_ptp_timer.h"
#include "model/vexa/vexa_debug_dump.h"
#include "model/vexa/vexa_firmware_log.h"
#include "model/vexa/vexa_gnss_receiver.h"
#include "model/phy_nvr_flash.h"
#include "model/vexa/vexa_security.h"
#include "model/vexa/vexa_topology_device.h"
#include "model/vexa/vexa_dcb_agent.h"
#include "model/vexa/vexa_module_eeprom.h"

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

// Versions the firmware reports (get version): build, then branch/major/minor/patch.
constexpr uint32_t kFwBuild = 0x0001E240;
constexpr uint8_t kFwVersion[4] = {0, 4, 40, 5};
constexpr uint8_t kApiVersion[4] = {0, 1, 7, 11};

// Resource ids and access types of the request/release commands.
constexpr uint16_t kResourceNvm = 1;
constexpr uint16_t kResourceGlobalConfig = 4;
// Grant length when the request asks for none (ms).
constexpr uint32_t kDefaultResourceTimeoutMs = 180000;

// One port option: the speed field of each logical port L0..L7 (15 = no port there).
struct PortOption {
    std::array<uint8_t, 8> speed{};
    bool invalid = false;  // listed, but not usable on this board
    uint8_t pmdCount() const;
};
// The connector type of a device id's board.
enum class Connector { Backplane, Qsfp, Sfp, Rj45, Other };
Connector connectorOf(uint16_t deviceId);
// The options a board of this device id's connector type offers, in the firmware's order.
std::vector<PortOption> portOptionsFor(uint16_t deviceId);

struct Event {
    Descriptor descriptor;
    std::vector<uint8_t> data;
};

class Firmware {
public:
    using Clock = std::function<uint64_t()>;  // nanoseconds, virtual time included

    Firmware(Function& function, Clock clock);

    // Runs one command. `buffer` holds the host's buffer (the descriptor's data length) on
    // entry and what goes back on return; the descriptor is rewritten as the answer (same
    // opcode, return value, data length). `ring` tells whether the command came over the
    // DMA rings, where completions of NVM work also post events.
    void execute(Descriptor& descriptor, std::vector<uint8_t>& buffer, bool ring);

    // Events waiting for the receive ring, oldest first.
    std::deque<Event>& events() { return events_; }

    // What a core, global or EMP reset clears in the firmware: held resources, PF context.
    void reset();
    // An EMP reset also carries out pending activations and reloads the shadow RAM.
    void empReset();

    // A netlist node the topology queries find (node type, index -> handle, part number).
    void addTopologyNode(uint8_t type, uint8_t index, uint16_t handle, uint8_t partNumber);

    // Power-on or EMP reset: the option chosen for the next start becomes the active one.
    void startWithConfiguredPortOption();

    const DeviceIdentity& identity() const { return identity_; }
    int pfContext() const { return pfContext_; }
    NvmEngine& nvm() { return *nvm_; }
    SecurityState& security() { return *security_; }
    // The PHY of part 0x2F behind this firmware, or null when the netlist has none.
    Phy2F* phy2F();
    // The PHY of part 0x32 with its NVR flash, or null when the netlist has none.
    PhyNvrFlash* phyNvrFlash();
    // The identification EEPROM of the board (vexa_id_eeprom.h), or null when it has none.
    IdEeprom* idEeprom();
    // The board's GPIO expander (vexa_gpio_expander.h), or null when it has none.
    GpioExpander* gpioExpander();
    // The board's clock unit (vexa_clock_unit.h); it answers 6 when the board has none.
    ClockUnit& clockUnit();
    // Power came back: the GPIO expander and the clock unit take their power-on state.
    void powerOnTopologyDevices();
    // The external PHY's own NVM that the firmware programs (vexa_topology_device.h).
    TopologyDevice& topologyDevice();
    // Another agent holds the NVM resource now.
    bool nvmHeldByOtherAgent();
    // Power was cut during a flash step: nothing is answered until a power cycle.
    bool poweredOff() const { return nvm_->powerLost(); }
    // The LAN transmit queues the function holds (vexa_lan_queues.h).
    LanQueues& lanQueues() { return lanQueues_; }
    // The transmit scheduler tree (vexa_scheduler.h).
    Scheduler& scheduler() { return scheduler_; }
    // The MAC loopback the driver asked for (set MAC loopback, 0x0620).
    bool macLoopback() const { return macLoopback_; }
    // The switch's VSIs (vexa_switch_vsis.h).
    SwitchVsis& switchVsis() { return switchVsis_; }
    // The switch's rules and VSI lists (vexa_switch_rules.h).
    SwitchRules& switchRules() { return switchRules_; }
    // The LLDP agent and DCB settings (vexa_dcb_agent.h).
    DcbAgent& dcbAgent() { return dcbAgent_; }
    // Timing and diagnostics: the PTP timers with the PHY's timer and timestamps
    // (vexa_ptp_timer.h).
    PtpTimer& ptpTimer();
    // The packet-processing package, Tx topology and VLAN mode (vexa_ddp_firmware.h).
    DdpEngine& ddp() { return ddp_; }
    SwitchRecipes& switchRecipes() { return switchRecipes_; }

private:
    struct Resource {
        bool held = false;
        bool foreign = false;
        uint64_t expiresNs = 0;
    };

    uint16_t handle(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, bool ring);
    uint16_t requestResource(Descriptor& d);
    uint16_t releaseResource(Descriptor& d);
    uint16_t listCapabilities(Descriptor& d, std::vector<uint8_t>& buffer, bool device);
    uint16_t readMacAddresses(Descriptor& d, std::vector<uint8_t>& buffer);
    uint16_t phyCapabilities(std::vector<uint8_t>& buffer);
    uint16_t linkInfo(std::vector<uint8_t>& buffer);
    uint16_t topologyHandle(Descriptor& d);
    // External PHYs of the netlist (vexa_external_phy.h): true when one owns the register.
    bool externalPhyRead(uint8_t device, uint16_t reg, uint16_t& value);
    bool externalPhyWrite(uint8_t device, uint16_t reg, uint16_t value);
    // Device capabilities 129.. announcing the topology device images in the adapter's flash.
    std::vector<PendingCapability> topologyImageCapabilities();
    uint16_t sideband(std::vector<uint8_t>& buffer);
    uint16_t firmwareLog(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);
    uint16_t nvmCommand(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, bool ring);
    uint16_t securityCommand(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, bool ring);
    void postCompletion(const Descriptor& d);
    // Package data (0x070A) and component table (0x070B) of an update package.
    uint16_t packageCommand(Descriptor& d, const std::vector<uint8_t>& buffer);
    void judgeComponent(const std::vector<uint8_t>& entry, uint8_t* response, uint8_t* code);
    // Reset bits (1:0 of the command flags) of the NVM module's last page completion.
    uint8_t updateResetBits() const;
    uint16_t getPortOptions(Descriptor& d, std::vector<uint8_t>& buffer);
    uint16_t setPortOption(Descriptor& d);
    void applyForeignNvmLock();
    uint32_t apiVersion() const;
    bool nvmUpdatePending();

    // The option taken at the last start and the one chosen for the next (indexes).
    struct PortOptionState {
        uint8_t next = 0;
        uint8_t active = 0;
    };
    PortOptionState portOptionState() const;
    void storePortOptionState(const PortOptionState& s);
    bool linkUp() const;

    Function& function_;
    Clock clock_;
    DeviceIdentity identity_;
    std::unique_ptr<NvmEngine> nvm_;
    std::unique_ptr<SecurityState> security_;
    int pfContext_ = -1;
    std::map<uint16_t, Resource> resources_;
    bool foreignNvmLockApplied_ = false;
    std::map<uint16_t, std::pair<uint16_t, uint8_t>> topology_;  // type << 8 | index
    std::map<uint64_t, uint32_t> sidebandRegisters_;
    std::map<uint32_t, uint16_t> mdio_;
    std::unique_ptr<RaskPhy> raskPhy_;          // made when the netlist has a PHY of part 0x31
    std::unique_ptr<Phy2F> phy2F_;              // made when the netlist has a PHY of part 0x2F
    std::unique_ptr<PhyNvrFlash> phyNvrFlash_;  // made when the netlist has a PHY of part 0x32
    std::vector<uint8_t> fwlogEntries_;         // 32 entries of 4 bytes
    uint16_t fwlogFlags_ = 0;
    uint16_t fwlogResolution_ = 10;
    LanQueues lanQueues_;
    bool macLoopback_ = false;
    SwitchVsis switchVsis_{0};
    SwitchRules switchRules_{switchVsis_};
    DcbAgent dcbAgent_;
    ModuleEeprom moduleEeprom_{function_};
    PortOptionState portOptionState_;  // kept here as well when the flash has no room
    std::array<uint8_t, 6> mac_{};
    std::deque<Event> events_;
    bool packageData_ = false;  // package data came, its component table not yet ended
    std::unique_ptr<AlternateRam> alternateRam_;
    std::unique_ptr<HealthStatus> health_;
    std::unique_ptr<IdEeprom> idEeprom_;  // made when the netlist has an identification EEPROM
    std::unique_ptr<TopologyDevice> topologyDevice_;
    std::unique_ptr<GpioExpander> gpioExpander_;  // made when the board has the expander
    std::unique_ptr<ClockUnit> clockUnit_;
    // Timing and diagnostics.
    std::unique_ptr<PtpTimer> ptpTimer_;
    FirmwareLogData firmwareLogData_;
    GnssReceiver gnss_{function_};
    DdpEngine ddp_{function_};
    SwitchRecipes switchRecipes_{ddp_};
    Scheduler scheduler_{function_, ddp_};
};

}  // namespace hostsim::vexa
