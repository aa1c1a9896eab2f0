// The flash, firmware and command windows of the simulated Tqk/Vqh adapter.
#include "model/parvox/parvox_aci_device.h"

#include <unistd.h>

#include <cstdio>

#include "model/function.h"
#include "model/parvox/parvox_flash_layout.h"

namespace hostsim::parvox {

namespace {

constexpr uint32_t kFlashMib8 = 8;
constexpr uint64_t kNsPerSecond = 1000000000ull;

}  // namespace

// Builds the parts in dependency order: flash, RAM, firmware over both, then the windows and pins.
// The callbacks capture this and read knobs and state when called, so they follow later changes,
// and they rely on the device staying at its address.
AciDevice::AciDevice(Function& function, bool vqh, Surroundings surroundings)
    : function_(function),
      vqh_(vqh),
      nowNs_(std::move(surroundings.nowNs)) {
    // Only the value 8 selects the small part; any other knob value gives the 16 MiB size.
    const uint32_t size = function.fault("flash_mib") == kFlashMib8 ? kFlashSize8M : kFlashSize16M;
    flash_ = std::make_unique<FlashStore>(function.folder() + "/memory/flash.bin", size);
    // Factory contents go in only when the store reports that it was just made, so an existing
    // flash keeps what was written to it.
    if (flash_->madeNow()) {
        writeFactoryFlash(*flash_, function.description(), vqh);
    }
    FirmwareHost host;
    host.nowNs = nowNs_;
    host.link = std::move(surroundings.link);
    host.module = std::move(surroundings.module);
    host.knob = [this](const char* k) { return function_.fault(k); };
    host.has = [this](const char* k) {
        function_.fault(k);  // refreshes the description
        // Looks for the knob's key rather than its value, so a knob set to 0 still counts as
        // present.
        return !function_.knobsClear() && function_.description().faults.count(k) != 0;
    };
    host.take = [this](const char* k) { return take(k); };
    host.function = &function_;
    host.processId = (int32_t)getpid();
    host.pciFunction = function.description().location.function;
    host.deviceId = function.description().deviceId;
    host.vqh = vqh;
    // The RAM is made with an erased view; the firmware then loads the valid bank into it.
    const std::vector<uint16_t> erased(kShadowRamWords, 0xFFFF);
    ram_ = std::make_unique<FirmwareRam>(function.folder(), erased.data());
    firmware_ = std::make_unique<Firmware>(host, *ram_, *flash_);
    if (ram_->madeNow() || flash_->madeNow()) {
        firmware_->loadShadowRamView();  // a new chip or a new RAM: power-on
    }
    WindowHost normal;
    normal.nowNs = nowNs_;
    normal.enabled = [this] { return !resetting() && !firmware_->powerLost() && function_.fault("aci_disabled") == 0; };
    normal.takeBusy = [this] { return take("aci_busy"); };
    normal.noAnswer = [this] { return function_.fault("aci_no_answer") != 0; };
    // The copy shares the clock and the aci_busy and aci_no_answer knobs with the normal window.
    // The tools window differs in its own disable knob, its owner stamp and a descriptor held in
    // the firmware RAM.
    WindowHost tools = normal;
    tools.enabled = [this] {
        return !resetting() && !firmware_->powerLost() && function_.fault("tools_disabled") == 0;
    };
    tools.keepsOwnerStamp = true;
    normal_ = std::make_unique<CommandWindow>(kNormalWindow, normal, *firmware_);
    tools_ = std::make_unique<CommandWindow>(kToolsWindow, tools, *firmware_, ram_->state().toolsDescriptor);
    if (ram_->madeNow()) {
        tools_->reset();  // power-on: the owner word free
    }
    // A globally blank chip cannot be reached around the firmware either.
    spi_ = std::make_unique<vexa::SpiController>(
        *flash_, [this] { return function_.fault("blank_flash") != 2; }, [this](const char* k) { return take(k); },
        true);
    // The pins drive the same NOR object as the SPI controller, so spi_ must be built first.
    bitBang_ = std::make_unique<vexa::BitBangPins>(spi_->nor(), flash_->size());
}

AciDevice::~AciDevice() = default;

// The && keeps consumeFault() from being called for a knob that is zero or negative. The knob is
// consumed for this function's own PCI location.
bool AciDevice::take(const char* knob) {
    const PciLocation location = function_.description().location;
    return function_.fault(knob) > 0 && function_.host().consumeFault(knob, &location);
}

// Plants another owner in the tools window's descriptor, aged by the tools_owner knob. What was
// applied is remembered in the firmware RAM state.
void AciDevice::followForeignOwnerKnob() {
    FirmwareRamState& s = ram_->state();
    const int64_t age = function_.fault("tools_owner");
    // The key is checked because an age of 0 is a valid setting. When the knob is gone the flag is
    // cleared, so setting the same age again later plants the owner again.
    if (function_.description().faults.count("tools_owner") == 0) {
        s.foreignOwnerApplied = 0;
        return;
    }
    // Each knob value is applied once; otherwise every call would overwrite an owner word that had
    // been changed since.
    if (s.foreignOwnerApplied != 0 && s.foreignOwnerKnob == age) {
        return;
    }
    s.foreignOwnerApplied = 1;
    s.foreignOwnerKnob = age;
    const uint32_t now = (uint32_t)(nowNs_() / kNsPerSecond);
    tools_->setDescriptorDword(0, kForeignOwnerMarker);
    // The stamp is the second at which the owner would have taken the window: at second 1000 an
    // age of 30 gives 970. An age of 0 writes a stamp of 0 rather than the current second.
    tools_->setDescriptorDword(kOwnerStampDword, age == 0 ? 0 : now - (uint32_t)age);
}

uint32_t AciDevice::flashStatus() {
    const int bank = firmware_->validBank();
    uint32_t v = kShadowRamSizeCode << kFlashStatusSizeShift | kFlashStatusAlt | kFlashStatusReady;
    // The present bit is dropped only from level 2 up; level 1 still shows a flash.
    if (function_.fault("blank_flash") < 2) {
        v |= kFlashStatusPresent;
    }
    if (bank > 0) {
        // With vqh_ the bank number is shown as it is; otherwise only its lowest bit is, so bank 1
        // reads as 1 and bank 2 as 0. With no positive bank the field stays 0.
        v |= (uint32_t)(vqh_ ? bank : bank & 1) << kFlashStatusBankShift;
    }
    return v;
}

// Carries the reset in two steps without a timer: a request sets a deadline, and the first call at
// or after that deadline completes it. A further request before then moves the deadline.
void AciDevice::followAskedEmpReset() {
    if (firmware_->takeEmpResetRequest()) {
        empResetDoneNs_ = nowNs_() + kEmpResetMs * 1000000ull;
    }
    if (empResetDoneNs_ && nowNs_() >= *empResetDoneNs_) {
        // The deadline is cleared first so that one request restarts the firmware and raises the
        // counter once.
        empResetDoneNs_.reset();
        firmware_->restart();
        normal_->reset();
        tools_->reset();
        ++ram_->state().empResets;
    }
}

// Answers the registers outside the command windows. False means that the offset is not one of
// them, and the caller's value is then untouched.
bool AciDevice::readDevice(uint32_t offset, uint32_t* value) {
    if (vexa::SpiController::owns(offset)) {
        *value = spi_->read(offset);
        return true;
    }
    switch (offset) {
    case vexa::kRegBitBangPins: *value = bitBang_->read(); return true;
    case kRegFirmwareState: {
        const uint32_t mode = (uint32_t)function_.fault("fw_recovery") & 0xFF;
        uint32_t v = mode << kRecoveryShift;
        if (firmware_->eventPending()) {
            // The event bit depends on the PCI function: function 0 has its own, and the other
            // functions use the second one.
            v |= function_.description().location.function == 0 ? kEventPendingFunction0 : kEventPendingOther;
        }
        *value = v;
        return true;
    }
    case kRegEmpResetCount: *value = ram_->state().empResets; return true;
    case kRegFlashStatus: *value = flashStatus(); return true;
    case kRegFlashAccess: {
        // Level 0 sets both bits, level 1 leaves only the not-globally-blank bit, and level 2
        // clears both.
        const int64_t blank = function_.fault("blank_flash");
        *value = (blank >= 1 ? 0 : kFlashNotBlank) | (blank >= 2 ? 0 : kFlashNotGloballyBlank);
        return true;
    }
    case kRegRecoveryState: {
        // Only modes 5 and 6 show here, as 0x4 and 0x2; other modes read 0 even though the
        // firmware state register carries them.
        const int64_t mode = function_.fault("fw_recovery");
        *value = mode == 5 ? 1u << 2 : mode == 6 ? 1u << 1 : 0;
        return true;
    }
    case kRegFlashAccessBit: *value = 0; return true;  // no SPI debug access: flash through the firmware
    case kRegFlashLayout: *value = function_.fault("flash_in_bar") != 0 ? kFlashLayoutInBar : 0; return true;
    case kRegAciFirmwareStatus: *value = 0x8000u | kThermalSensorEnabled; return true;
    default: return false;
    }
}

bool AciDevice::write(uint32_t offset, uint32_t value, bool knobsClear) {
    // A reset that has come due and the owner knob are settled before the write is decoded, so the
    // windows see current state.
    followEmpReset();
    followForeignOwner(knobsClear);
    if (normal_->write(offset, value) || tools_->write(offset, value)) {
        followEmpReset();  // a command may have asked for a reset
        return true;
    }
    if (vexa::SpiController::owns(offset)) {
        spi_->write(offset, value);
        return true;
    }
    switch (offset) {
    case vexa::kRegBitBangPins: bitBang_->write(value); return true;
    case kRegFirmwareState:
    case kRegEmpResetCount:
    case kRegFlashStatus:
    case kRegFlashAccess:
    case kRegRecoveryState:
    case kRegFlashAccessBit:
    case kRegFlashLayout:
    case kRegAciFirmwareStatus: return true;  // the device's own: host writes do not stick
    default: return false;
    }
}

void AciDevice::powerCycle() {
    firmware_->powerOn();
    // Dropping a pending deadline keeps an earlier reset request from restarting the firmware
    // again after the power cycle.
    empResetDoneNs_.reset();
    normal_->reset();
    tools_->reset();
}

// One buffer serves all the formatted texts; each assignment to the JSON object copies it into a
// string, so it can be reused at once.
void AciDevice::addToShow(nlohmann::json& j) {
    char text[48];
    const uint32_t api = firmware_->apiVersion();
    snprintf(text, sizeof(text), "%u.%u.%u", kFirmwareMajor, kFirmwareMinor, kFirmwarePatch);
    j["firmware_version"] = text;
    // The version is packed one byte per part, major highest: 0x010502 prints as 1.5.2.
    snprintf(text, sizeof(text), "%u.%u.%u", api >> 16 & 0xFF, api >> 8 & 0xFF, api & 0xFF);
    j["api_version"] = text;
    const uint32_t recovery = (uint32_t)function_.fault("fw_recovery") & 0xFF;
    snprintf(text, sizeof(text), "0x%02x", recovery);
    j["recovery_mode"] = recovery == 0 ? "none" : text;
    snprintf(text, sizeof(text), "0x%08x", tools_->descriptorDword(0));
    j["tools_owner"] = text;
    j["tools_stamp"] = tools_->descriptorDword(kOwnerStampDword);
    const int bank = firmware_->validBank();
    j["valid_bank"] = bank < 0 ? nlohmann::json("none") : nlohmann::json(bank);
    const uint16_t* view = ram_->state().shadowRam;
    snprintf(text, sizeof(text), "0x%08x", (uint32_t)view[kWordEtrackHigh] << 16 | view[kWordEtrackLow]);
    j["etrack"] = text;
    const uint16_t version = view[kWordNvmVersion];
    snprintf(text, sizeof(text), "%u.%02u", (unsigned)(version >> 12), (unsigned)(version & 0xFF));
    j["nvm_version"] = text;
    j["flash_bytes"] = flash_->size();
    nlohmann::json modules = nlohmann::json::object();
    const struct {
        const char* name;
        uint32_t pointerWord;
    } kModules[] = {{"nvm", kWordNvmPointer}, {"option_rom", kWordOromPointer}, {"netlist", kWordNetlistPointer}};
    for (const auto& m : kModules) {
        const uint32_t copy = activeCopyIndex(view, m.pointerWord, vqh_);
        // The word after the pointer holds the distance between the two copies in sectors: copy 0
        // starts at the pointer's offset, and copy 1 with a word of 16 starts 16 sectors higher.
        snprintf(text, sizeof(text), "0x%06x",
                 pointerOffset(view[m.pointerWord]) + copy * (uint32_t)view[m.pointerWord + 1] * kFlashSector);
        // Copied out because the next snprintf overwrites the buffer with the other copy's offset.
        const std::string active = text;
        const uint32_t other = copy == 0 ? 1 : 0;
        snprintf(text, sizeof(text), "0x%06x",
                 pointerOffset(view[m.pointerWord]) + other * (uint32_t)view[m.pointerWord + 1] * kFlashSector);
        modules[m.name] = {{"active_copy", copy}, {"offset", active}, {"inactive_offset", text}};
    }
    j["modules"] = modules;
    // What the next EMP reset or power-on makes active, and the power-loss state.
    const uint32_t pending = firmware_->pendingModules();
    nlohmann::json names = nlohmann::json::array();
    for (const auto& [bit, name] : {std::pair<uint32_t, const char*>{kPendingNvm, "nvm"},
                                    {kPendingOrom, "option_rom"},
                                    {kPendingNetlist, "netlist"}}) {
        if ((pending & bit) != 0) {
            names.push_back(name);
        }
    }
    j["pending_activation"] = names;
    static const char* const kKinds[] = {"none", "full", "manufacturing", "selective"};
    // The mask keeps the index within the four names. With nothing pending, a dash is shown
    // instead of a preservation kind.
    j["pending_preservation"] = pending == 0 ? "-" : kKinds[(uint32_t)firmware_->pendingPreservation() & 3];
    j["power_lost"] = firmware_->powerLost();
    j["flash_steps"] = firmware_->flashSteps();
}

}  // namespace hostsim::parvox
