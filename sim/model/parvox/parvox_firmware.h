// The firmware of a simulated Tqk or Vqh adapter: one command engine behind the normal and
// the tools command windows. Short commands answer at once; NVM updates, erases and
// activations take virtual time and answer late (the window acknowledges them first).
//
// The firmware echoes the opcode (an event fetch, 0x0014, gives the event's), sets done and
// complete (and error with a non-zero return value), keeps flag 0x1000 only when it hands
// data back, and then sets datalen to the bytes it returns. Opcodes it does not take answer
// 3 (bad opcode).
//
// Function knobs it honours (read at each command):
//   fw_api        major << 16 | minor << 8 | patch: the API version it reports (0: 1.7.0)
//   nvm_lock_held ms: another agent holds the NVM resource for this long from when the
//                 firmware first sees the value (a new value starts a new hold; 0 lets go):
//                 requests answer 12 (busy) with the time left at byte 20
//   nvm_denied    flag: NVM resource requests answer 1 (not permitted)
//   nvm_ro_word   a shadow-RAM word that updates may not change (the update answers 1)
//   caps_fail     flag: both capability lists answer 5 (I/O error)
//   update_reset_level the reset the last page of a module write asks for, byte 19 bits
//                 1:0 (0 POR, 1 PERST, 2 EMPR, 3 an invalid answer; unset: EMPR)
//   activation_no_empr flag: activations answer byte 19 bit 0 clear (no EMP reset available)
//   reset_restrict the number of capability 0x0077, the firmware restricting the reset
//                 after an update (unset: 1)
//   srev_disabled flag: capability 0x0080 bit 0 (security revision checks off)
//   netlist_signed flag: capability 0x0080 bit 5 (the netlist is signed)
//   orom_recovery_update the number of capability 0x0090, an option ROM written in
//                 recovery mode (unset: 1)
//   component_answer  0xRRCC: every component entry answers (RR, CC) instead of comparing
//   sanitize_status   what 0x070C answers at byte 17 (unset: 0)
//   power_loss_after  N: power is cut at the N-th flash step of the NVM commands counted
//                 from when the knob took its value (a copy erase, a page program, each of
//                 the four steps of a shadow-RAM commit: erase the other bank, program it
//                 unmarked, mark it valid, retire the old bank). The step is left half done
//                 (an erase clears the first half of its range, a program writes the first
//                 half of its words), nothing after it happens, and the adapter answers
//                 nothing until it is power cycled; it then boots from the valid bank (the
//                 bank being committed when the cut left both marked) and runs what is
//                 pending.
//   flash_write_fail_after  N: the N-th such step fails once (half done as a cut leaves
//                 it, the command answers 5) and the firmware goes on; so does a step the
//                 flash file cannot take
//
// The NVM write side. 0x0702 erases the inactive copy of the module its pointer word names
// (Vqh: +0x200 the recovery bank's module); 0x0703 programs into that copy only, writes the
// shadow-RAM view for module 0 (the layout words 0x42-0x47 stay: a write changing them
// answers 1) and the PFA record of a TLV id (0x130, 0x146) from its length word on; the
// page marked last (byte 19 bit 0) answers the module type id at bytes 20-21 and the reset
// it needs at byte 19 bits 1:0. 0x0707 takes its flags at bytes 18 (high) and 19: bits 2:1
// the preservation kind (0 none, 1 full, 2 manufacturing, 3 selective), 0x08 NVM, 0x10
// option ROM, 0x20 netlist, 0x40 revert (a named module's pending mark is dropped, or, when
// none was left, its previous copy is marked to run again; with no module named every mark
// is dropped), 0x100 commit the view; a module is marked pending (capabilities 0x0049, 0x004B,
// 0x004D, listed only while their module is pending) only when its inactive copy carries a
// signature header. The answer's byte 19
// bit 0 tells an EMP reset is available.
//
// An EMP reset (0x0709), and a power-on, run what is pending: the pending copies become
// the active ones, and a pending NVM copy's own shadow RAM becomes the view, keeping of
// the old view the layout words (control words, module pointers and sizes) and what the
// preservation kind keeps:
//   none          nothing else
//   full, selective the whole PFA (its records, the part number block among them) and the
//                 VPD area
//   manufacturing the port MACs, the serial MAC, the part number and the VPD area
// The PFA checksum and the shadow-RAM checksum are set again and the view is committed to
// the other shadow-RAM bank.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "model/admin_descriptor.h"
#include "model/flash_write_fault.h"
#include "model/parvox/parvox_firmware_ram.h"
#include "model/parvox/parvox_i2c.h"
#include "model/vexa/vexa_update_package.h"

namespace hostsim {
class FlashStore;
class Function;
}  // namespace hostsim

namespace hostsim::parvox {

class FirmwareDiag;
using admin::Descriptor;

// Return codes beside the common ones.
constexpr uint16_t kRcBadOpcode = 3;
constexpr uint16_t kRcIoError = 5;

constexpr uint16_t kOpGetVersion = 0x0001;
constexpr uint16_t kOpDriverVersion = 0x0002;
constexpr uint16_t kOpPfContext = 0x0004;
constexpr uint16_t kOpRequestResource = 0x0008;
constexpr uint16_t kOpReleaseResource = 0x0009;
constexpr uint16_t kOpFunctionCaps = 0x000A;
constexpr uint16_t kOpDeviceCaps = 0x000B;
constexpr uint16_t kOpStopReceive = 0x000C;
constexpr uint16_t kOpGetEvent = 0x0014;
constexpr uint16_t kOpGetPhyAbilities = 0x0600;
constexpr uint16_t kOpSetPhyConfig = 0x0601;
constexpr uint16_t kOpGetLinkInfo = 0x0607;
constexpr uint16_t kOpSetEventMask = 0x0613;
// The PHY loopback (descriptor byte 19 bit 0 on); the link information then shows bit 2 of its
// link-configuration byte (answer byte 5).
constexpr uint16_t kOpSetPhyLoopback = 0x0619;
constexpr uint8_t kLinkCfgLoopback = 0x04;
constexpr uint16_t kOpPhyDebug = 0x0622;
constexpr uint16_t kOpPhyInterfaceStatus = 0x0623;
constexpr uint8_t kPhyDebugSwitches = 0x18;
constexpr uint8_t kPhyDebugReset = 0x22;
constexpr uint16_t kOpTopologyHandle = 0x06E0;
constexpr uint16_t kOpTopologyQuery = 0x06E1;
constexpr uint16_t kOpReadI2c = 0x06E2;
constexpr uint16_t kOpWriteI2c = 0x06E3;
constexpr uint16_t kOpReadMdio = 0x06E4;
constexpr uint16_t kOpWriteMdio = 0x06E5;
constexpr uint16_t kOpPortLed = 0x06E9;
constexpr uint16_t kOpSffEeprom = 0x06EE;
constexpr uint16_t kOpReadNvm = 0x0701;
constexpr uint16_t kOpEraseNvm = 0x0702;
constexpr uint16_t kOpUpdateNvm = 0x0703;
constexpr uint16_t kOpChecksum = 0x0706;
constexpr uint16_t kOpActivate = 0x0707;
constexpr uint16_t kOpEmpReset = 0x0709;
constexpr uint16_t kOpPackageData = 0x070A;
constexpr uint16_t kOpComponentTable = 0x070B;
constexpr uint16_t kOpSanitizeStatus = 0x070C;
constexpr uint16_t kOpReadFuses = 0xDD01;
constexpr uint16_t kOpWriteAltRam = 0x0900;
constexpr uint16_t kOpReadAltRam = 0x0902;
constexpr uint16_t kOpSideband = 0x0C00;
constexpr uint16_t kOpFwlogGet = 0xFF32;  // the firmware log: parvox_firmware_log.h

// The port MAC address in the alternate RAM: two words at port x 64, bit 31 of the second
// marks it valid.
constexpr uint32_t kAltRamMacWordsPerPort = 64;
constexpr uint32_t kAltRamMacValid = 0x80000000;

// Sizes of the PHY answers.
constexpr uint32_t kPhyAbilitiesBytes = 560;
constexpr uint32_t kLinkInfoBytes = 56;
// The firmware log's modules as a configuration query reports them (0-31 without module
// 22; parvox_firmware_log.h) and its resolution after power-on.
constexpr uint32_t kFwlogModules = 31;
constexpr uint16_t kFwlogResolution = 10;

// The PHY identifier and firmware version the abilities report (placeholders).
constexpr uint32_t kPhyId = 0x01540230;
constexpr uint16_t kPhyFirmwareVersion = 0x0312;

// The NVM resource.
constexpr uint16_t kResourceNvm = 1;

// Versions the firmware reports (placeholders: the product's own are not given).
constexpr uint8_t kFirmwareMajor = 7;
constexpr uint8_t kFirmwareMinor = 1;
constexpr uint8_t kFirmwarePatch = 0;
constexpr uint32_t kFirmwareBuild = 0x0001C2A5;
constexpr uint32_t kDefaultApi = 1u << 16 | 7u << 8;

// Virtual time the late commands take (placeholders).
constexpr uint64_t kUpdateCostMs = 5;     // one NVM update command
constexpr uint64_t kEraseCostMs = 400;    // one module erase
constexpr uint64_t kActivateCostMs = 50;  // an activation or a shadow-RAM commit

// How long an EMP reset keeps the firmware away (placeholder).
constexpr uint64_t kEmpResetMs = 2000;

// Activation flags (bytes 18-19) and what the answer's byte 19 bit 0 says.
constexpr uint16_t kActivateCommitShadowRam = 0x0100;
constexpr uint16_t kActivateKindMask = 0x06;
constexpr uint16_t kActivateNvm = 0x08;
constexpr uint16_t kActivateOrom = 0x10;
constexpr uint16_t kActivateNetlist = 0x20;
constexpr uint16_t kActivateRevert = 0x40;
constexpr uint8_t kActivateEmprAvailable = 0x01;

// What an activation keeps of the old view (activation flag bits 2:1).
enum class Preservation : uint32_t { None = 0, Full = 1, Manufacturing = 2, Selective = 3 };

// Module ids of the NVM commands past the pointer words: the recovery bank's modules (Vqh).
constexpr uint16_t kRecoveryModuleBase = 0x200;
// 0x0703 byte 19: bit 0 the last page of a module; the answer's bits 1:0 the reset needed.
constexpr uint8_t kUpdateLastPage = 0x01;
constexpr uint8_t kResetLevelMask = 0x03;
constexpr uint8_t kResetLevelEmpr = 2;

// The 24-bit byte offset of an NVM read, erase or update (bytes 16-18).
inline uint32_t nvmCommandOffset(const Descriptor& d) { return d.u16(16) | (uint32_t)d.u8(18) << 16; }

// Pending marks, one bit per module.
constexpr uint32_t kPendingNvm = 0x1;
constexpr uint32_t kPendingOrom = 0x2;
constexpr uint32_t kPendingNetlist = 0x4;

// Component identifiers of a component-table entry: those of the update package.
using vexa::kComponentNetlist;
using vexa::kComponentNvm;
using vexa::kComponentOrom;
constexpr uint32_t kComponentEntryHeader = 11;  // bytes before the version string

// The fuse address of the end-of-manufacturing status, and the status a finished part
// reports (placeholder).
constexpr uint32_t kFuseEndOfManufacturing = 0x1001;
constexpr uint8_t kFuseEomDone = 1;

// How the firmware answers a command.
struct Answer {
    bool late = false;  // acknowledge now, answer after `costMs`
    uint64_t costMs = 0;
    bool returnsData = false;  // the buffer goes back to the host
    bool never = false;        // power was cut while it ran: no answer at all
};

// The link as the wire has it (speed: a speed flag 0x2 .. 0x800).
struct WireLink {
    bool up = false;
    uint32_t speed = 0;
};

// What the firmware needs of the device around it.
struct FirmwareHost {
    std::function<WireLink()> link;
    std::function<ModuleKind()> module;
    std::function<uint64_t()> nowNs;
    std::function<int64_t(const char*)> knob;
    std::function<bool(const char*)> has;   // the knob is set (also to 0)
    std::function<bool(const char*)> take;  // a counted knob fires (and counts down)
    Function* function = nullptr;           // the function the firmware runs on
    int32_t processId = 0;
    uint8_t pciFunction = 0;
    uint16_t deviceId = 0;
    bool vqh = false;
};

class Firmware {
public:
    Firmware(FirmwareHost host, FirmwareRam& ram, FlashStore& flash);
    ~Firmware();

    // Runs one command: `d` comes in as the host wrote it and leaves as the answer;
    // `buffer` holds datalen bytes (the host's data when flag 0x0400 is set) and leaves
    // with the bytes to hand back.
    Answer execute(Descriptor& d, std::vector<uint8_t>& buffer);

    // Firmware events waiting for a fetch (descriptor and data), oldest first.
    struct Event {
        Descriptor descriptor;
        std::vector<uint8_t> data;
    };
    bool eventPending() const { return !events_.empty(); }
    bool phyLoopback() const { return phyLoopback_; }
    void queueEvent(Event e) { events_.push_back(std::move(e)); }

    // The API version it reports (fw_api or the default), as major << 16 | minor << 8 | patch.
    uint32_t apiVersion() const;
    // Rebuilds the shadow-RAM view from the valid bank, as at power-on.
    void loadShadowRamView();
    // The valid shadow-RAM bank's index (0, 1, 2), or -1 when the marks leave none valid.
    int validBank() const;
    uint8_t pfContext() const { return pfContext_; }
    // An EMP reset was asked for and not yet taken by takeEmpResetRequest().
    bool empResetAsked() const { return empResetRequested_; }
    // An EMP reset was asked for since the last call (the device then resets).
    bool takeEmpResetRequest() {
        const bool asked = empResetRequested_;
        empResetRequested_ = false;
        return asked;
    }
    // Power was cut during a flash step: nothing answers until a power cycle. Asked on every
    // register access (the RAM is shared: another process may have cut it).
    bool powerLost() const { return ram_.state().powerLost != 0; }
    // Flash steps of the NVM commands since the chip was made (what power_loss_after counts).
    uint64_t flashSteps() const;
    // Power off and on: a commit the cut left with two valid banks keeps the bank it wrote,
    // then the firmware starts again.
    void powerOn();
    // The firmware starts again after a reset: what is pending becomes active, no resource
    // is held, no events wait.
    void restart();
    // Makes the pending copies active and their view the running one (see above).
    void runPending();
    // The modules an activation left pending (kPending* bits) and its preservation kind.
    uint32_t pendingModules() const;
    Preservation pendingPreservation() const;

private:
    uint16_t dispatch(Descriptor& d, std::vector<uint8_t>& buffer, Answer& answer);
    uint16_t getVersion(Descriptor& d);
    uint16_t requestResource(Descriptor& d);
    uint16_t releaseResource(Descriptor& d);
    uint16_t listCapabilities(Descriptor& d, std::vector<uint8_t>& buffer, bool device);
    uint32_t capabilityNumber(uint16_t id, uint32_t listed) const;
    uint16_t getEvent(Descriptor& d, std::vector<uint8_t>& buffer);
    uint16_t readNvm(Descriptor& d, std::vector<uint8_t>& buffer);
    uint16_t updateNvm(Descriptor& d, const std::vector<uint8_t>& buffer, Answer& answer);
    uint16_t checksum(Descriptor& d);
    uint16_t activate(Descriptor& d, Answer& answer);
    uint16_t packageData(Descriptor& d, const std::vector<uint8_t>& buffer);
    uint16_t componentTable(Descriptor& d, const std::vector<uint8_t>& buffer);
    uint16_t readFuses(Descriptor& d, std::vector<uint8_t>& buffer);
    // Where a copy of the module of NVM command id `module` lies: the pointer words of the
    // view, or of the recovery bank for a Vqh's 0x200 ids.
    bool moduleCopyOf(uint16_t module, bool active, uint32_t* start, uint32_t* size) const;
    uint16_t eraseModule(uint16_t module);
    // The free copies of `modules` (kPending* bits) carry a signature header.
    bool copiesCanRun(uint32_t modules) const;
    uint16_t programModule(Descriptor& d, const std::vector<uint8_t>& buffer);
    uint16_t writeView(uint32_t offset, const std::vector<uint8_t>& buffer, uint32_t length);
    uint16_t writeRecord(uint16_t type, uint32_t offset, const std::vector<uint8_t>& buffer, uint32_t length);
    // The stamp of the running component (`ok` false: none readable).
    uint32_t runningStamp(uint16_t component, bool* ok);
    uint16_t alternateRam(Descriptor& d);
    uint32_t alternateRamWord(uint32_t address) const;
    uint16_t sideband(Descriptor& d, std::vector<uint8_t>& buffer);
    // The port side (parvox_firmware_port.cpp).
    uint16_t phyAbilities(Descriptor& d, std::vector<uint8_t>& buffer);
    uint16_t setPhyConfig(const std::vector<uint8_t>& buffer);
    uint16_t linkInfo(Descriptor& d, std::vector<uint8_t>& buffer);
    uint16_t topology(Descriptor& d);
    uint16_t i2c(Descriptor& d);
    uint16_t mdio(Descriptor& d);
    uint16_t sffEeprom(Descriptor& d, std::vector<uint8_t>& buffer);
    void queueLinkEvent();
    uint64_t phyTypesLow() const;
    void followForeignNvmHold();
    bool readModule(uint16_t module, uint32_t offset, uint8_t* out, uint32_t length);
    // Writes the view to the other shadow-RAM bank in four flash steps; false when power
    // was cut on the way.
    bool commitShadowRam();
    // One flash step of a command: false when power is cut at it (the step is then left
    // half done) or was cut before.
    bool flashStep();
    // The step that fails (`flash_write_fail_after`): the command answers an error.
    bool stepFails();
    bool stepErase(uint32_t offset, uint32_t length);
    bool stepProgram(uint32_t offset, const void* data, uint32_t length);

    FirmwareHost host_;
    FlashWriteFaultCount writeFault_;
    FirmwareRam& ram_;
    FlashStore& flash_;
    std::deque<Event> events_;
    uint8_t pfContext_ = 0;
    bool empResetRequested_ = false;
    // Port state: the applied PHY configuration (types 0: all the PHY has), power, link
    // status events and their mask, the LED, MDIO registers, sideband registers and the
    // module EEPROM bytes the host wrote.
    uint64_t configuredTypes_ = 0;
    uint8_t phyCaps_ = 0x03;
    bool phyPoweredDown_ = false;
    bool phyLoopback_ = false;
    bool linkEvents_ = false;
    uint16_t eventMask_ = 0;
    bool ledOn_ = false;
    uint8_t linkManagementOff_ = 0;  // the PHY debug switches (0x08, 0x10) in force
    std::map<uint32_t, uint16_t> mdio_;
    std::map<uint64_t, uint32_t> sideband_;
    std::map<uint32_t, uint8_t> moduleWrites_;
    // The firmware log, debug dump, SPDM store, clock unit and GNSS receiver.
    std::unique_ptr<FirmwareDiag> diag_;
};

}  // namespace hostsim::parvox
