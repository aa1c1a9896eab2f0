// Registers, resets and the NVM interfaces of the simulated gigabit adapter.
#include "model/vosk/vosk_model.h"
#include "model/vosk/vosk_register_masks.h"
#include "model/vosk/vosk_reset_values.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "host/active_host.h"
#include "model/function.h"
#include "model/model_clock.h"
#include "model/vosk/vosk_eep_image.h"
#include "model/vosk/vosk_gqag_phy.h"
#include "model/vosk/vosk_image_maker.h"
#include "model/vosk/vosk_manageability.h"
#include "model/vosk/vosk_vf.h"

namespace hostsim::vosk {

namespace {

// Clearing the lowest set bit leaves zero only when one bit was set: 256 & 255 is 0, while 96 & 95
// is 64. The test for n > 0 keeps out zero, which would pass the bit test, and negative knob
// values.
bool powerOfTwo(int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

// Rounds down: 1024 gives 10 and 1500 gives 10 too. Both 0 and 1 give 0, because the loop's first
// comparison is already against 2.
uint32_t log2Of(uint32_t n) {
    uint32_t b = 0;
    while ((1u << (b + 1)) <= n) {
        ++b;
    }
    return b;
}

// The folder whose memories the device's ports share: function 0's on the same device.
std::string deviceFolder(Function& function) {
    PciLocation first = function.description().location;
    first.function = 0;
    // When the host has no function 0 at this location, the function falls back on its own folder
    // and so shares its memories with no other port through this path.
    if (Function* f = function.host().function(first)) {
        return f->folder();
    }
    return function.folder();
}

// The MAC addresses of the device's ports as the host describes its functions.
std::vector<MacAddress> portMacs(Function& function, uint32_t ports) {
    std::vector<MacAddress> macs;
    PciLocation at = function.description().location;
    const MacAddress own = parseMac(function.description().macAddress);
    for (uint32_t port = 0; port < ports; ++port) {
        at.function = (uint8_t)port;
        // The calling function's own port uses the reference at hand; the host is asked for the
        // other ports alone.
        Function* f = port == function.description().location.function ? &function : function.host().function(at);
        MacAddress mac = own;
        if (f != nullptr) {
            mac = parseMac(f->description().macAddress);
        } else {
            // A port without a function gets an address counted from this one. If function 1 ends
            // in 0x21, port 3 gets 0x21 + 3 - 1 = 0x23. The cast wraps the last byte at 256
            // without a carry into the byte before it.
            mac[5] = (uint8_t)(own[5] + port - function.description().location.function);
        }
        macs.push_back(mac);
    }
    return macs;
}

// A 1000BASE-SX module's identification bytes (A0) and an empty diagnostics page (A2).
std::array<uint8_t, kSfpBytes> sfpModule() {
    std::array<uint8_t, kSfpBytes> b{};
    b[0] = 0x03;  // SFP
    b[1] = 0x04;
    b[2] = 0x07;  // LC connector
    b[6] = 0x01;  // 1000BASE-SX
    b[11] = 0x01;
    b[12] = 0x0D;  // 1.3 Gb/s
    const char vendor[] = "SIMULATED       ";
    for (int i = 0; i < 16; ++i) {
        b[20 + i] = (uint8_t)vendor[i];
    }
    // Byte 63 is the low eight bits of the sum of bytes 0 to 62, so it has to be computed after
    // those bytes are set. sfpByte repeats this sum when a knob replaces one of them.
    uint8_t sum = 0;
    for (int i = 0; i < 63; ++i) {
        sum = (uint8_t)(sum + b[i]);
    }
    b[63] = sum;
    return b;
}

}  // namespace

// The order of the steps matters. The EEPROM store comes first, because the flash banks, the
// chipset hub's image, the serial chip and the flash NVM are built from it. The station address
// and the reset values come last, once the memories they depend on exist. The hooks capture this
// and look up their knobs when called, so a knob changed later takes effect without building a new
// model.
VoskModel::VoskModel(Function& function, const GenerationInfo& generation)
    : DeviceModel(function),
      generation_(generation),
      clock_(generation.adapterMacType),
      legacy_(legacyPartOf(function.description().deviceId)) {
    dataPath_ = std::make_unique<DataPath>(*this);
    ownClock_ = openModelClock(function);
    // The size knob counts only as a power of two from 64 to 0x8000 words; with another value the
    // generation's size stands. The lower bound fits readEecd, which shows the size as log2 of the
    // words minus 6.
    const int64_t knobWords = function.fault("eeprom_words");
    const uint32_t words =
        powerOfTwo(knobWords) && knobWords >= 64 && knobWords <= 0x8000 ? (uint32_t)knobWords : generation.nvmWords;
    const std::vector<MacAddress> macs = portMacs(function, generation.lanAreas);
    const std::string folder = deviceFolder(function);
    // The image maker refers to macs and words, which are locals of this constructor, so it can be
    // called only before the constructor ends.
    eeprom_ = std::make_unique<EepromStore>(folder + "/memory/eeprom.bin",
                                            [&] { return buildFactoryEeprom(generation, macs, words); });
    // Eight words, zero at first, for state that has to outlast a device reset: the semaphores,
    // the EXTCNF flag, the power-lost mark, the flash bank in use and the commit count. The file
    // lies in the device folder beside the EEPROM, so the ports name the same state.
    deviceState_ =
        std::make_unique<EepromStore>(folder + "/memory/device_state.bin", [] { return std::vector<uint16_t>(8, 0); });
    if (generation.flashBehindEeprom) {
        // Bank 0 holds what the device loaded at its first power-on, bank 1 is erased.
        flash_ = std::make_unique<EepromStore>(folder + "/memory/flash.bin", [&] {
            // The banks lie one after the other, each as long as the EEPROM: word i of bank b is
            // at b * words + i. finishCommit and loadFromFlash use the same arithmetic.
            std::vector<uint16_t> banks(kFlashBanks * eeprom_->words(), 0xFFFF);
            for (uint32_t i = 0; i < eeprom_->words(); ++i) {
                banks[i] = eeprom_->word(i);
            }
            return banks;
        });
    }
    if (isChipsetHub(generation)) {
        std::vector<uint16_t> image(eeprom_->words());
        for (uint32_t i = 0; i < eeprom_->words(); ++i) {
            image[i] = eeprom_->word(i);
        }
        chipset_ = std::make_unique<ChipsetHub>(function, generation, folder, image);
        // Asking this hook is not free of effects: powerStep counts down the power-loss knob, so
        // the hub's question stands for one step of a write.
        chipset_->setPowerCut([this] { return powerStep() != PowerAtStep::On; });
    }
    SerialHooks hooks;
    hooks.now = [this] { return nowNs(); };
    hooks.takeBusyStatus = [this] { return take("spi_busy"); };
    hooks.takeWriteFailure = [this] { return takeAt("eeprom_write_fail_at"); };
    hooks.writeCycleUs = [this] {
        const int64_t us = function_.fault("eeprom_write_cycle_us");
        return us > 0 ? (uint64_t)us : uint64_t{0};
    };
    hooks.powerStep = [this] { return powerStep(); };
    // The serial chip addresses bytes while the lock is on a word. Halving the address catches
    // both bytes of word 0x12, which are bytes 0x24 and 0x25.
    hooks.byteLocked = [this](uint32_t address) {
        return sizeWordLocked() && address / 2 == kWordSize;  // the host cannot write the size word
    };
    chip_ = std::make_unique<SerialEeprom>(*eeprom_, generation.nvm, std::move(hooks));
    if (generation.sfpCage) {
        sfp_ = sfpModule();
    }
    if (generation.semaphores) {
        hostInterface_.powerOn(hostInterfaceKnobs());
    }
    if (generation.i2cParams) {
        thermalSensor_[0] = kThermalSensorCelsius;
        i2cBus_.attach(kThermalSensorAddress, &thermalSensor_);
    }
    if (const FlashNvmBoard* board = flashNvmBoardOf(function.description().deviceId)) {
        // The remainder keeps the index inside macs when the generation has fewer LAN areas than
        // the function number allows: with two areas, function 3 takes entry 1.
        const MacAddress mac = macs[(function.description().location.function & 3) % macs.size()];
        FlashNvmHooks flashHooks;
        flashHooks.now = [this] { return nowNs(); };
        flashHooks.knob = [this](const char* knob) { return function_.fault(knob); };
        flashHooks.writeStep = [this] { return powerStep(); };
        flashNvm_ = std::make_unique<FlashNvm>(*board, *eeprom_, folder, std::move(flashHooks),
                                               [&] { return factoryInvm(mac); });
    }
    if (const FlaFlashBoard* board = flaFlashBoardOf(function.description().deviceId)) {
        FlaFlashHooks flaHooks;
        flaHooks.now = [this] { return nowNs(); };
        flaHooks.knob = [this](const char* knob) { return function_.fault(knob); };
        flaHooks.setupWord = [this] { return eeprom_->word(kWordFlashSize); };
        flaFlash_ = std::make_unique<FlaFlash>(*board, folder, std::move(flaHooks));
    }
    if (hasParallelFlash(function.description())) {
        ParallelFlashHooks parallelHooks;
        parallelHooks.now = [this] { return nowNs(); };
        parallelHooks.knob = [this](const char* knob) { return function_.fault(knob); };
        parallelFlash_ =
            std::make_unique<ParallelFlash>(function.description().deviceId, folder, std::move(parallelHooks));
    }
    loadStationAddress();
    applyResetState();
}

VoskModel::~VoskModel() = default;

// The constructor and deviceReset share these steps. In deviceReset they must follow the clearing
// of registers_ and of eerd_, or the reset values written here would be wiped again.
void VoskModel::applyResetState() {
    applyResetValues(function_, generation_.adapterMacType, registers_);
    ctrl_ = ctrlAfterReset(generation_.adapterMacType);
    eerd_.value = eerdAfterReset(generation_.adapterMacType);
}

// A part with both kinds of flash would show the window of flaFlash_, since it is tested first.
// Null means there is no flash window, and callers test for it before they route an offset there.
FlashWindow* VoskModel::flashWindow() const {
    return flaFlash_ ? &flaFlash_->window() : parallelFlash_ ? &parallelFlash_->window() : nullptr;
}

// Gives the size of the extra window in the order flash, MSI-X, chipset hub; the first that
// applies wins. A hub with the newer layout adds nothing here, and zero stands for no extra
// window.
uint32_t VoskModel::windowBeyondBar0() const {
    if (FlashWindow* window = flashWindow()) {
        return window->size();
    }
    if (msixWindow()) {
        return kMsixWindow;
    }
    return chipset_ != nullptr && !chipset_->newerLayout() ? kChipsetWindowBytes : 0;
}

uint64_t VoskModel::nowNs() const { return modelNowNs(function_, ownClock_.get()); }

// For one-time faults: a use that finds the knob set also consumes it. The value is tested first
// so that an unset knob is not consumed. Callers therefore place this call last in their
// conditions, where it runs only if the fault could really take effect.
bool VoskModel::take(const char* knob) {
    const PciLocation location = function_.description().location;
    return function_.fault(knob) > 0 && function_.host().consumeFault(knob, &location);
}

// Decides the fate of one step of a memory write, so a writer must call it once per step. With
// power_loss_after at 3, two steps pass the power check, the third returns Cut and later ones
// return Off. The mark lives in the device state, so a device reset does not bring the power back;
// powerCycle does.
PowerAtStep VoskModel::powerStep() {
    if (deviceState_->word(kStatePowerLost) != 0) {
        return PowerAtStep::Off;
    }
    // This sleeps in real time, whatever the model's clock says. When a register write leads here,
    // the model's lock stays held for the whole pause.
    if (const int64_t ms = function_.fault("write_step_real_ms"); ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    if (!takeAt("power_loss_after")) {
        // The write-failure check comes after the power check, so a step at which the power goes
        // is reported as Cut and not as a failed write.
        return flashWriteFailsNow(function_, writeFault_) ? PowerAtStep::Failed : PowerAtStep::On;
    }
    deviceState_->setWord(kStatePowerLost, 1);
    return PowerAtStep::Cut;
}

// The firmware of gqi writes the size word for the host: armed by SWSM bit 2, started by
// HICR 0xC0, it shows FWSM bit 0 for 40 ms of the host's clock and then, when word 0xF8
// points at the patch (0x200, whose first words are 0x0078 0x00AD), writes word 0x12 from
// word 0x3F.
namespace {
constexpr uint64_t kSizeWordPatchNs = 40'000'000;
constexpr uint32_t kWordPatchPointer = 0xF8;
constexpr uint16_t kPatchAt = 0x200;
constexpr uint32_t kSwsmFirmwareStart = 0x4;
constexpr uint32_t kHicrSizeWordPatch = 0xC0;
}  // namespace

// Starting uses up the arming, so another run needs SWSM bit 2 written again. A value of zero in
// patchDoneAt_ means no run is in progress.
void VoskModel::startSizeWordPatch() {
    patchArmed_ = false;
    patchDoneAt_ = nowNs() + kSizeWordPatchNs;
}

// The result is bit 0 of FWSM. No timer runs: the patch finishes inside the first FWSM read that
// comes 40 ms or more after the start, and without such a read the size word is never written.
// With fw_patch_never_done set, a started run stays busy and one that never started stays idle.
uint32_t VoskModel::sizeWordPatchBusy() {
    if (patchDoneAt_ == 0 || function_.fault("fw_patch_never_done") != 0) {
        return patchDoneAt_ != 0 ? 1 : 0;
    }
    if (nowNs() < patchDoneAt_) {
        return 1;
    }
    patchDoneAt_ = 0;
    const bool patch = eeprom_->word(kWordPatchPointer) == kPatchAt && eeprom_->word(kPatchAt) == 0x0078 &&
                       eeprom_->word(kPatchAt + 1) == 0x00AD;
    // With the knob set, the busy bit still drops at the normal time but the size word keeps its
    // value, so software can notice it only by reading the word.
    if (patch && function_.fault("fw_patch_ignored") == 0) {
        eeprom_->setWord(kWordSize, eeprom_->word(kWordChecksum));
    }
    return 0;
}

// The flash bank in use and the commit count are left out of the words cleared here. Clearing the
// bank word would make the next load from flash take bank 0 whatever was committed last.
void VoskModel::powerCycle() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // The semaphores are registers: a cold boot finds them free, whoever held them.
    for (uint32_t word : {kStateSwsm, kStateSwSync, kStateExtCnfFlag, kStatePowerLost}) {
        deviceState_->setWord(word, 0);
    }
    // The shadow-RAM parts load their shadow RAM from the valid bank.
    if (flashNvm_) {
        flashNvm_->powerOn();
    }
    if (flaFlash_) {
        flaFlash_->powerOn();
    }
    if (parallelFlash_) {
        parallelFlash_->powerOn();
    }
}

bool VoskModel::takeAt(const char* knob) {
    // Counts down to the N-th use from when the knob was set, which is the one that fails.
    const int64_t left = function_.fault(knob);
    if (left <= 0) {
        return false;
    }
    const PciLocation location = function_.description().location;
    function_.host().consumeFault(knob, &location);
    // The count was read before it was consumed, so 1 means that this use is the failing one. A
    // knob set to 3 is seen as 3, 2 and 1 by three calls, and only the third returns true.
    return left == 1;
}

// An entry takes eight bytes, the low address half first and the high half with the valid bit at
// +4. Outside the old layout the table is in two pieces: entry 15 is at kRegRal + 120, while entry
// 16 starts the second piece at kRegRalHigh.
uint32_t VoskModel::rarOffset(uint32_t index) const {
    if (generation_.oldLayout) {
        return kOldRal + 8 * index;
    }
    return index < 16 ? kRegRal + 8 * index : kRegRalHigh + 8 * (index - 16);
}

// The knobs are collected anew for each access, as in the other methods that gather inputs, so a
// change made while the model runs counts from the next register access on.
QrpFirmware::Knobs VoskModel::qrpKnobs() {
    QrpFirmware::Knobs k;
    k.absent = function_.fault("qrp_absent") != 0;
    k.bistResult = (uint32_t)function_.fault("qrp_bist_result");
    k.bistSilent = function_.fault("qrp_bist_silent") != 0;
    k.clockStopped = function_.fault("qrp_clock_stopped") != 0;
    k.resetLoop = function_.fault("qrp_reset_loop") != 0;
    return k;
}

ThermalBlock::Inputs VoskModel::thermalInputs() {
    ThermalBlock::Inputs in;
    in.stored = [this](uint32_t offset) { return stored(offset); };
    in.measuredCelsius = function_.fault("thermal_celsius");
    in.alarmsDead = function_.fault("thermal_alarms_dead") != 0;
    return in;
}

EeeBlock::Inputs VoskModel::eeeInputs() {
    EeeBlock::Inputs in;
    in.nowNs = nowNs();
    in.linkUp = wireLink().up;
    in.transmitOn = (stored(kRegTctl) & kTctlEnable) != 0;
    in.speedsWord = stored(kRegEeeSpeeds);
    in.lpiNever = function_.fault("eee_lpi_never") != 0;
    return in;
}

// Finds a plain register's value without side effects. What software or a reset stored wins; after
// it come the defaults that depend on the generation, then the power-on table, then the LED
// default, and zero at the end. Erasing an entry from registers_ therefore brings back its default
// and not always zero.
uint32_t VoskModel::stored(uint32_t offset) const {
    if (uint32_t value = 0; registers_.find(offset, &value)) {
        return value;
    }
    if (generation_.i2cParams) {  // the gqm class's internal thermal sensor
        switch (offset) {
        case kRegThermalTemperature: return kThermalPowerOnTemperature;
        case kRegThermalMaximum: return kThermalPowerOnMaximum;
        case kRegThermalCaution: return kThermalPowerOnCaution;
        default: break;
        }
    }
    if (generation_.adapterMacType >= kIdentificationFirstMacType &&
        (offset == kRegIdentificationLow || offset == kRegIdentificationHigh)) {
        return offset == kRegIdentificationLow ? kIdentificationLow : kIdentificationHigh;
    }
    if (offset == kRegCtrlExt) {
        // The knob holds the link mode plus one, so that 0 can mean it is unset: 1 selects mode 0
        // and 3 selects mode 2. The mask keeps a larger value from spilling into neighbouring bits
        // after the shift.
        const int64_t knob = function_.fault("link_mode");
        const uint32_t mode = knob > 0 ? (uint32_t)(knob - 1) & kCtrlExtLinkModeMask : generation_.linkMode;
        return mode << kCtrlExtLinkModeShift;
    }
    if (uint32_t v = 0; powerOnValue(function_, generation_.adapterMacType, offset, &v)) {
        return v;
    }
    return offset == kRegLedCtl ? kLedCtlPowerOn : 0;
}

bool VoskModel::clearOnRead(uint32_t offset) const { return offset >= kStatsFirst && offset <= kStatsLast; }

bool VoskModel::poolMayTransmit(uint32_t pool) {
    // The mutex is recursive, so a thread that is already inside this model can come back through
    // here without blocking itself.
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return dataPath_->poolMayTransmit(pool);
}

void VoskModel::poolTransmit(uint32_t pool, std::vector<uint8_t> frame) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    dataPath_->fromPool(pool, std::move(frame));
}

// Makes the PHY on first use and refreshes its medium, link partner and cable from the knobs on
// each call. Null means that nothing answers, and callers must test for it. The model keeps
// ownership.
Phy* VoskModel::phy() {
    const int64_t knobId = function_.fault("phy_id");
    const uint32_t id = knobId != 0 ? (uint32_t)knobId : generation_.phyId;
    if (id == 0 || function_.fault("phy_absent") != 0 || (chipset_ != nullptr && chipset_->phyHidden())) {
        return nullptr;
    }
    // A changed id replaces the object, and the old PHY's registers go with it. A pointer from an
    // earlier call must therefore not be kept.
    if (!phy_ || phy_->id() != id) {
        phy_ = std::make_unique<Phy>(id);
    }
    phy_->setDebugPort((uint32_t)function_.fault("phy_debug_port"));
    phy_->setMedium((uint32_t)function_.fault("phy_medium_mode"), function_.fault("phy_fibre") != 0);
    phy_->setWire({partnerOf(function_, nowNs()), nowNs(), function_.fault("phy_reset_never") != 0,
                   function_.fault("phy_gain_out_of_range") != 0});
    phy_->setCable(tdrCableOf(function_));
    return phy_.get();
}

// Knob values the memory kind cannot have are ignored in favour of the generation's: 8 or 16
// address bits for SPI, 6 or 8 for Microwire. The page knob counts words and the result counts
// bytes, so 16 becomes 32. Microwire gets two bytes, which is one word.
SerialGeometry VoskModel::geometry() {
    SerialGeometry g;
    const int64_t bits = function_.fault("eeprom_addr_bits");
    if (generation_.nvm == NvmKind::Spi) {
        g.addressBits = bits == 8 || bits == 16 ? (uint32_t)bits : generation_.addressBits;
        const int64_t page = function_.fault("eeprom_page_words");
        g.pageBytes = page == 4 || page == 16 || page == 64 ? 2 * (uint32_t)page : generation_.pageBytes;
    } else {
        g.addressBits = bits == 6 || bits == 8 ? (uint32_t)bits : generation_.addressBits;
        g.pageBytes = 2;
    }
    return g;
}

// ---- EEPROM control pins, EERD and EEWR --------------------------------------------------

HostInterfaceKnobs VoskModel::hostInterfaceKnobs() {
    HostInterfaceKnobs k;
    k.absent = function_.fault("hi_absent") != 0;
    k.noFirmware = function_.fault("hi_no_firmware") != 0;
    k.neverDone = function_.fault("hi_never_done") != 0;
    k.noStatusValid = function_.fault("hi_no_status") != 0;
    k.mode = (uint32_t)function_.fault("mng_mode") & 0x7;
    k.cookieStatus = (uint8_t)function_.fault("mng_cookie_status");
    k.vlan = (uint16_t)function_.fault("mng_vlan");
    k.cookieBad = function_.fault("mng_cookie_bad") != 0;
    return k;
}

// ---- The flash behind the EEPROM registers (gqk, gql) -----------------------------------------

void VoskModel::finishCommit() {
    // A commit is finished by whoever looks next: readEecd, writeEecd and addToShow call this, and
    // it returns without effect until the time has come. Zero in commitDoneAt_ means no commit is
    // running.
    if (commitDoneAt_ == 0 || commitNever_ || nowNs() < commitDoneAt_) {
        return;
    }
    // The bank not in use gets every word, and only then becomes the one in use.
    const uint32_t words = eeprom_->words();
    // The banks are used in turn. With two of them, bank 1 is followed by (1 + 1) % 2 = 0.
    const uint32_t next = (activeBank() + 1) % kFlashBanks;
    // The words are taken as they stand now and not as they stood at the request, so a word
    // written while the commit was running goes into the bank as well.
    for (uint32_t i = 0; i < words; ++i) {
        flash_->setWord(next * words + i, eeprom_->word(i));
    }
    deviceState_->setWord(kStateActiveBank, (uint16_t)next);
    commitDoneAt_ = 0;
}

// The opposite direction of finishCommit. Words written to the EEPROM store but not committed are
// overwritten by those of the bank in use.
void VoskModel::loadFromFlash() {
    const uint32_t words = eeprom_->words();
    const uint32_t bank = activeBank();
    for (uint32_t i = 0; i < words; ++i) {
        eeprom_->setWord(i, flash_->word(bank * words + i));
    }
}

// Puts the register together on each read: the pins the host last wrote, the grant, the chip's
// data pin and the bits that describe the memory. The read also has effects, since it may finish a
// due commit and may consume the flash_update_busy knob.
uint32_t VoskModel::readEecd() {
    const bool needsGrant = legacy_ != nullptr ? legacy_->eepromGrant : !generation_.oldLayout;
    const bool granted = !needsGrant || ((eecd_ & kEecdRequest) != 0 && function_.fault("eecd_grant_never") == 0);
    uint32_t v = eecd_ & (kEecdClock | kEecdChipSelect | kEecdDataIn | kEecdRequest);
    if (needsGrant && granted) {
        v |= kEecdGrant;
    }
    // Without the grant the data pin reads 0 whatever the chip drives, which matches writeEecd,
    // where the chip is kept deselected in that case.
    if (granted && chip_->dataOut()) {
        v |= kEecdDataOut;
    }
    v |= kEecdPresent;
    // A flash window drives the flash-write field itself once the host wrote it.
    if (flashWindow() == nullptr || flashWindow()->eecdBits() == 0) {
        v |= eecdFixedBits(generation_.adapterMacType);
    }
    if (legacy_ != nullptr) {
        return v | legacyEecdBits(*legacy_, generation_.nvm, geometry().addressBits);
    }
    // While a reset runs, or is stuck, this bit stays clear, so software that polls it waits as
    // long as CTRL shows the reset bit.
    if (nowNs() >= resetUntil_ && !resetStuck_) {
        v |= kEecdAutoReadDone;
    }
    if (!generation_.oldLayout) {
        const uint32_t words = eeprom_->words();
        // The size field holds log2 of the words minus 6: 64 words give 0 and 1024 words give 10 -
        // 6 = 4. The test for 64 keeps the subtraction from going below zero.
        v |= (words >= 64 ? (log2Of(words) - 6) & kEecdSizeMask : 0) << kEecdSizeShift;
        if (generation_.flashBehindEeprom) {
            finishCommit();
            v |= kEecdFlashPresent;
            // finishCommit has just run, so the first read after the commit's end shows it as
            // done. The running commit is tested before the knob, so the knob is not used up while
            // the bit would be set anyway.
            if (commitDoneAt_ != 0 || take("flash_update_busy")) {
                v |= kEecdFlashUpdate;
            }
            if (flashBit20_) {
                v |= kEecdFlashBit20;
            }
            if (function_.fault("flash_unprotected") != 0) {
                v |= kEecdFlashUnprotected;
            }
            // This takes back a bit set further up for all parts, so it has to stay after that
            // line.
            if (function_.fault("flash_nvm_invalid") != 0) {
                v &= ~kEecdPresent;
            }
        } else {
            if (geometry().addressBits == 8) {
                v |= kEecdSpi8Bit;
            } else {
                v |= kEecdSpi16Bit;
            }
            // Bit 16 is the write-failure flag of these parts (a 16-bit part shows no width bit).
            if (chip_->writeFailed()) {
                v |= kEecdWriteError;
            }
        }
    }
    if (FlashWindow* window = flashWindow()) {
        v |= window->eecdBits();
    }
    return v;
}

void VoskModel::writeEecd(uint32_t value) {
    if ((value & kEecdClearError) != 0) {
        chip_->clearWriteFailure();
    }
    // Only the bits the host drives are remembered. The error-clear and flash-update bits act once
    // and must not show up in later reads.
    eecd_ = value & (kEecdClock | kEecdChipSelect | kEecdDataIn | kEecdRequest);
    if (FlashWindow* window = flashWindow()) {
        window->writeEecd(value);
    }
    if (generation_.flashBehindEeprom) {
        flashBit20_ = (value & kEecdFlashBit20) != 0;
        // A commit whose time has passed is finished first, so this write can start the next one
        // at once. A request that arrives while one is still running starts nothing and is not
        // counted.
        finishCommit();
        if ((value & kEecdFlashUpdate) != 0 && commitDoneAt_ == 0) {
            commitDoneAt_ = nowNs() + kFlashCommitNs;
            commitNever_ = function_.fault("flash_update_never") != 0;
            // The count is of commits started, whether or not they finish. It is kept in 16 bits
            // and goes from 65535 back to 0.
            deviceState_->setWord(kStateFlashCommits, (uint16_t)(deviceState_->word(kStateFlashCommits) + 1));
        }
    }
    const bool needsGrant = legacy_ != nullptr ? legacy_->eepromGrant : !generation_.oldLayout;
    const bool granted = !needsGrant || ((eecd_ & kEecdRequest) != 0 && function_.fault("eecd_grant_never") == 0);
    // Without the grant the pins do not reach the chip, which stays deselected.
    const bool idlePin = generation_.nvm == NvmKind::Spi;
    // The idle level depends on the chip: chip select is active low on SPI and active high on
    // Microwire, so a deselected chip needs a 1 on the first and a 0 on the second. The clock is
    // held low without the grant, so the chip sees no edges.
    chip_->drive(granted && (value & kEecdClock) != 0, granted ? (value & kEecdChipSelect) != 0 : idlePin,
                 (value & kEecdDataIn) != 0, geometry());
}

uint32_t VoskModel::readEeprom(uint32_t offset) {
    WordAccess& a = offset == kRegEewr ? eewr_ : eerd_;
    // writeEeprom stores the finished result, done bit included, at the moment of the command.
    // Until the time is up, or for good when stuck, that bit is masked out here.
    if (a.stuck || nowNs() < a.doneAt) {
        return a.value & ~kEerdDone;
    }
    // The write register shows done while no write is running (the software polls it before
    // each write).
    return offset == kRegEewr ? a.value | kEerdDone : a.value;
}

// Both word registers go through here with separate states, so a read and a write do not disturb
// each other. The memory is accessed at once; the delay exists only in what readEeprom shows.
void VoskModel::writeEeprom(uint32_t offset, uint32_t value) {
    const bool write = offset == kRegEewr;
    WordAccess& a = write ? eewr_ : eerd_;
    // A write without the start bit runs no access. It also ends a stuck state, so software can
    // get the register back without a device reset.
    if ((value & kEerdStart) == 0) {
        a.value = value & ~kEerdDone;
        a.stuck = false;
        return;
    }
    a.stuck = take("eerd_stuck");
    a.doneAt = nowNs() + kEerdNs;
    const uint32_t word = (value >> kEerdAddressShift) & kEerdAddressMask;
    uint32_t echo = word;
    uint16_t data = (uint16_t)(value >> kEerdDataShift);
    if (!a.stuck) {
        if (write) {
            // The step is counted whether or not the word is stored. When power fails or the write
            // is refused, the word keeps its old value, yet the register still reports done later;
            // the loss shows only when the word is read back.
            if (powerStep() == PowerAtStep::On) {
                eeprom_->setWord(word, data);
            }
        } else {
            data = eeprom_->word(word);
            // The generation is tested first, so the knob is consumed only where the answer
            // carries an address to compare. With word 5 requested, the answer then shows address
            // 6 together with the data of word 6.
            if (generation_.eerdEcho && take("eerd_echo_wrong")) {
                echo = (word + 1) & kEerdAddressMask;  // the answer belongs to another word
                data = eeprom_->word(echo);
            }
        }
    }
    a.value = (uint32_t)data << kEerdDataShift | echo << kEerdAddressShift | kEerdStart | kEerdDone;
}

// ---- Control, status, reset ---------------------------------------------------------------

void VoskModel::loadStationAddress() {
    // Entry 0 of the receive-address table gets the port's address from its LAN section.
    const uint32_t port = function_.description().location.function & 3;
    const MacAddress mac = portMac(
        generation_, [this](uint32_t i) { return eeprom_->word(i); }, port);
    const uint32_t at = rarOffset(0);
    // The address goes in low byte first: 02:11:22:33:44:55 becomes 0x33221102 here, and 0x5544
    // with the valid bit in the second half. stationAddress takes it apart in the same way.
    registers_.store(at, (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24);
    registers_.store(at + 4, (uint32_t)mac[4] | (uint32_t)mac[5] << 8 | kRahValid);
}

void VoskModel::deviceReset() {
    // The MAC's registers return to their power-on values and the device reads its NVM
    // again. The semaphore, which other agents share, the mailbox buffers and the PHY stay.
    registers_.clear();
    ctrl_ = kCtrlPowerOn;
    thermal_.powerOn();
    packetBuffer_.powerOn();
    directPacketBuffer_.powerOn();
    queueMemory_.powerOn();
    if (flashNvm_) {
        flashNvm_->powerOn();  // the shadow RAM loads from the valid bank
    }
    // The words have to be reloaded before loadStationAddress at the end, or the receive address
    // would come from words that this reset discards.
    if (flash_) {
        // A commit not done by now is lost; the words come from the bank in use.
        commitDoneAt_ = 0;
        commitNever_ = false;
        flashBit20_ = true;
        loadFromFlash();
    }
    if (chipset_ != nullptr) {
        // The chipset hub's reset clears the software flag of EXTCNF_CTRL, whoever took it.
        deviceState_->setWord(kStateExtCnfFlag, 0);
        chipset_->reset();
    }
    // Must come before applyResetState, which gives eerd_ its reset value; in the other order that
    // value would be lost.
    eerd_ = eewr_ = WordAccess{};
    applyResetState();
    icr_ = 0;
    interrupts_.reset();
    msix_.reset();
    clock_.reset();
    linkSeen_.reset();
    mdic_ = Mdic();
    i2c_ = kI2cReady;
    serial_.reset();
    dataPath_->reset();
    // Clearing registers_ removed receive-address entry 0 as well, so the port has no address
    // until it is loaded again here.
    loadStationAddress();
    if (generation_.mailbox) {
        mailbox_.pfReset();  // each virtual function sees its physical function's reset
    }
}

uint32_t VoskModel::readCtrl() {
    const bool resetting = resetStuck_ || nowNs() < resetUntil_;
    uint32_t v = ctrl_ | (resetting ? kCtrlDeviceReset : 0);
    // With the data pin set as an input, the bit shows what the PHY drives, or 1 when it drives
    // nothing. As an output, the pin reads back what the host wrote.
    if (legacy_ != nullptr && legacy_->mdioPins && (ctrl_ & kCtrlMdioDataOut) == 0) {
        v = (v & ~kCtrlMdioData) | (mdioPins_.dataIn() ? kCtrlMdioData : 0);
    }
    if (medium() == Medium::Fibre) {
        // gqd's TBI port shows the pin the other way round: set while no signal is received.
        const bool inverted = legacy_ != nullptr && generation_.generation == Generation::Gqd;
        v = (v & ~kCtrlSignalDetect) | SerialLink::ctrlInputs(partnerOf(function_, nowNs()), inverted);
    }
    return v;
}

void VoskModel::writeCtrl(uint32_t value) {
    // Handled before the device reset, so a write that carries both bits resets the PHY too;
    // deviceReset on its own leaves the PHY alone.
    if ((value & kCtrlPhyReset) != 0) {
        if (Phy* p = phy()) {
            p->reset();  // the MAC's PHY reset line
        }
    }
    if ((value & kCtrlDeviceReset) == 0) {
        ctrl_ = value;
        if (legacy_ != nullptr && legacy_->mdioPins) {
            driveLegacyPins(value);
        }
        return;
    }
    // The reset takes effect at once, and the time set after it only decides how long CTRL shows
    // the bit and EECD holds back its done bit. The other bits of the written value are dropped,
    // because the reset gives ctrl_ its own value.
    deviceReset();
    resetUntil_ = nowNs() + kResetNs;
    resetStuck_ = take("reset_stuck");
}

void VoskModel::noteLinkChange(std::optional<uint32_t> statusBits) {
    // The MAC raises the link status change cause when the link it sees went up or down since
    // the software last looked (at STATUS or the causes).
    const bool up = ((statusBits ? *statusBits : linkStatusBits()) & kStatusLinkUp) != 0;
    // After a device reset linkSeen_ is empty, so the first look just records the link and raises
    // nothing. Two changes between looks, down and up again, cancel out and go unnoticed.
    if (linkSeen_ && *linkSeen_ != up) {
        icr_ |= kIcrLinkChange;
    }
    linkSeen_ = up;
}

uint32_t VoskModel::readStatus() {
    if (function_.fault("status_all_ones") != 0) {
        return 0xFFFFFFFFu;
    }
    const uint32_t link = linkStatusBits();
    // The same bits serve the change check and the answer. Sampling the link twice could report a
    // state that differs from the one recorded as seen.
    noteLinkChange(link);
    uint32_t v = link | (function_.description().location.function & 3) << kStatusPortShift;
    // Requests may be pending until the primary is disabled.
    if ((ctrl_ & kCtrlPrimaryDisable) == 0) {
        v |= kStatusPrimaryEnabled;
    }
    if (chipset_ != nullptr) {
        v |= chipset_->statusBits();
    }
    return v;
}

// ---- The legacy parts' management pins and PHY reset line ---------------------------------

void VoskModel::driveLegacyPins(uint32_t ctrl) {
    MdioTarget target;
    // Returning false makes the pin decoder answer 0xFFFF, as on a bus where nobody drives the
    // line. That happens when the PHY is absent, held in reset or at another address, or when the
    // knob asks for it.
    target.read = [this](uint32_t address, uint32_t reg, uint16_t* value) {
        Phy* p = phy();
        if (p == nullptr || phyHeldInReset_ || address != generation_.phyAddress ||
            function_.fault("mdio_all_ones") != 0) {
            return false;
        }
        *value = p->read(reg);
        return true;
    };
    target.write = [this](uint32_t address, uint32_t reg, uint16_t value) {
        Phy* p = phy();
        if (p != nullptr && !phyHeldInReset_ && address == generation_.phyAddress) {
            p->write(reg, value);
        }
    };
    // One CTRL write is one sample of the pins, so software makes a rising edge with a write that
    // has the clock low followed by one that has it high. The clock counts as low while its pin is
    // an input, so a clock bit set without the direction bit moves nothing.
    mdioPins_.drive((ctrl & kCtrlMdioClock) != 0 && (ctrl & kCtrlMdioClockOut) != 0, (ctrl & kCtrlMdioData) != 0,
                    (ctrl & kCtrlMdioDataOut) != 0, target);
}

void VoskModel::writeLegacyCtrlExt(uint32_t value) {
    // The PHY is held when the line is an output and driven low. With the pin as an input the line
    // counts as released, whatever its level bit says.
    const bool held = (value & kCtrlExtPhyResetOut) != 0 && (value & kCtrlExtPhyResetLine) == 0;
    if (phyHeldInReset_ && !held) {
        // This drops the PHY object, unlike the reset call in writeCtrl, which goes to the PHY
        // itself. The next use of phy() builds a new one. It happens only on the change from held
        // to released, so repeated writes of the same value leave the registers alone.
        phy_.reset();  // released: the PHY comes up with its power-on registers
    }
    phyHeldInReset_ = held;
}

// ---- Software semaphore (device-wide) -----------------------------------------------------

uint32_t VoskModel::readSwsm() {
    const uint16_t state = deviceState_->word(kStateSwsm);
    // The faked holder is not written to the shared state, so the read after the knob is consumed
    // finds the semaphore as it really was.
    if (take("smbi_stuck")) {
        return state | kSwsmSmbi;  // another agent holds it
    }
    // The returned value is the state from before the read. The reader that sees the bit clear
    // owns the semaphore, and a second read, even by the owner, sees it set until a write clears
    // it.
    if ((state & kSwsmSmbi) == 0) {
        deviceState_->setWord(kStateSwsm, (uint16_t)(state | kSwsmSmbi));  // the read that finds it clear takes it
    }
    return state;
}

void VoskModel::writeSwsm(uint32_t value) {
    if (sizeWordLocked() && (value & kSwsmFirmwareStart) != 0) {
        patchArmed_ = true;
    }
    // Software takes the second semaphore by writing its bit and reading it back; a refusal shows
    // only in that read. Writing zeros releases both. No other bit is kept in the shared state.
    uint16_t state = (uint16_t)(value & (kSwsmSmbi | kSwsmSwesmbi));
    if ((value & kSwsmSwesmbi) != 0 && function_.fault("swesmbi_refused") != 0) {
        state &= (uint16_t)~kSwsmSwesmbi;  // the firmware holds it
    }
    deviceState_->setWord(kStateSwsm, state);
}

// ---- Software/firmware resource register (device-wide) -------------------------------------

uint32_t VoskModel::readSwFwSync() {
    uint32_t firmware = 0;
    // The firmware is the device's: its knobs are function 0's.
    PciLocation first = function_.description().location;
    first.function = 0;
    Function* owner = function_.host().function(first);
    Function& device = owner != nullptr ? *owner : function_;
    const int64_t mask = device.fault("fw_sync_mask");
    if (mask > 0) {
        const uint64_t now = nowNs();
        // The hold is timed from the first read that sees the mask and not from when the knob was
        // set. With fw_sync_ms at 50, reads in the next 50 ms show the firmware's bits and later
        // ones do not. Without a time the hold lasts until the mask is cleared, which also readies
        // the next hold.
        if (firmwareHoldFrom_ == 0) {
            firmwareHoldFrom_ = now;
        }
        const int64_t ms = device.fault("fw_sync_ms");
        if (ms <= 0 || now < firmwareHoldFrom_ + (uint64_t)ms * 1'000'000ull) {
            firmware = (uint32_t)mask & 0xFFFF;
        }
    } else {
        firmwareHoldFrom_ = 0;
    }
    return firmware << 16 | deviceState_->word(kStateSwSync);
}

// A write without the semaphore is dropped without a sign, so software learns of it only by
// reading back. The cast discards the firmware's upper half, which readSwFwSync takes from the
// knobs and not from the stored word.
void VoskModel::writeSwFwSync(uint32_t value) {
    // Only the holder of the software semaphore changes it, and only the software half.
    if ((deviceState_->word(kStateSwsm) & kSwsmSwesmbi) != 0) {
        deviceState_->setWord(kStateSwSync, (uint16_t)value);
    }
}

// ---- I2C command register: the module cage ------------------------------------------------

uint8_t VoskModel::sfpByte(uint32_t offset) {
    offset %= kSfpBytes;
    const int64_t identifier = function_.fault("sfp_identifier");
    const int64_t compliance = function_.fault("sfp_compliance");
    if (offset == 0 && identifier > 0) {
        return (uint8_t)identifier;
    }
    if (offset == 6 && compliance > 0) {
        return (uint8_t)compliance;
    }
    // When a knob replaces a byte, the stored checksum no longer fits and is computed again. The
    // sum goes through this same method so that it includes the replaced bytes; it asks for bytes
    // 0 to 62 and never for 63, so the recursion stops after one level.
    if (offset == 63 && (identifier > 0 || compliance > 0)) {
        uint8_t sum = 0;
        for (uint32_t i = 0; i < 63; ++i) {
            sum = (uint8_t)(sum + sfpByte(i));
        }
        return sum;
    }
    return sfp_[offset];
}

void VoskModel::writeI2c(uint32_t value) {
    const uint32_t reg = (value >> kI2cRegisterShift) & 0xFF;
    const uint32_t address = (value >> kI2cAddressShift) & 0x7;
    uint32_t result = value & ~(kI2cReady | kI2cError);
    // The module answers at the first two addresses (its identification and diagnostics
    // pages, bytes 0-255 and 256-511); nothing else is on this bus.
    if (!generation_.sfpCage || function_.fault("sfp_module") == 0 || address > 1) {
        // Ready is set together with the error, so software that waits for ready ends its wait and
        // then finds the failure.
        i2c_ = result | kI2cReady | kI2cError;
        return;
    }
    // The address picks the page of 256 bytes: address 1 with register 0x10 is byte 0x110, or 272,
    // in the diagnostics page.
    const uint32_t offset = address << 8 | reg;
    if ((value & kI2cRead) != 0) {
        // A read fetches two bytes, the addressed one in the low half and the next one above it.
        // At the last byte the second wraps around to byte 0.
        result = (result & ~0xFFFFu) | sfpByte(offset) | (uint32_t)sfpByte((offset + 1) % kSfpBytes) << 8;
    } else {
        sfp_[offset] = (uint8_t)value;
    }
    i2c_ = result | kI2cReady;
}

// ---- Dispatch -------------------------------------------------------------------------------

// The parallel flash's window takes the tool driver's accesses with their width: every byte
// is a bus cycle of the chip.
bool VoskModel::takesWidth(uint32_t offset) const { return parallelFlash_ != nullptr && offset >= kRegisterWindow; }

// False means the model did not take the access, either because the fault asks for a failure or
// because the offset is not in a parallel flash window.
bool VoskModel::readSized(uint32_t offset, uint32_t width, uint32_t* value) {
    if (function_.fault("register_fail") != 0 || !takesWidth(offset)) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // An unpowered device answers ones in the width asked for: width 2 gives (1 << 16) - 1 =
    // 0xFFFF. Width 4 is handled apart, because shifting a 32-bit one by 32 is undefined.
    if (deviceState_->word(kStatePowerLost) != 0) {
        *value = width == 4 ? 0xFFFFFFFF : (1u << (8 * width)) - 1;
        return true;
    }
    return parallelFlash_->window().readSized(offset - kRegisterWindow, width, value);
}

bool VoskModel::writeSized(uint32_t offset, uint32_t width, uint32_t value) {
    if (function_.fault("register_fail") != 0 || !takesWidth(offset)) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (deviceState_->word(kStatePowerLost) != 0) {
        return true;
    }
    return parallelFlash_->window().writeSized(offset - kRegisterWindow, width, value);
}

// Offers the offset to the model's blocks in turn, and the first that answers ends the read; what
// nobody claims comes from stored(). The order is therefore part of the behaviour, and a new block
// has to go before a more general one that would answer the same offset. Some reads change state:
// ICR and the statistics are cleared, and SWSM is taken.
bool VoskModel::readRegister(uint32_t offset, uint32_t* value) {
    if (function_.fault("register_fail") != 0) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (deviceState_->word(kStatePowerLost) != 0) {
        *value = 0xFFFFFFFF;  // a device without power answers all ones
        return true;
    }
    // The window counts its offsets from zero, so the size of the register window is subtracted
    // before the access is passed on.
    if (FlashWindow* window = flashWindow(); window != nullptr && offset >= kRegisterWindow) {
        return window->read(offset - kRegisterWindow, value);
    }
    if (msixWindow() && Msix::inWindow(offset)) {
        return msix_.readWindow(offset, value);
    }
    if (msix_.read(offset, value)) {
        return true;
    }
    if (flaFlash_ && flaFlash_->owns(offset)) {
        *value = flaFlash_->read(offset);
        return true;
    }
    if (chipset_ != nullptr && chipset_->read(offset, value, stored(offset))) {
        return true;
    }
    if (hasQrp() && QrpFirmware::owns(offset)) {
        *value = qrp_.read(offset, nowNs(), qrpKnobs());
        return true;
    }
    if (generation_.semaphores && HostInterface::owns(offset)) {
        const HostInterfaceKnobs knobs = hostInterfaceKnobs();
        HicrRegisters* registers = hicr();
        // FWSM is put together from several sources, so it is answered before the host interface
        // gets its turn. Its base comes from the firmware-restart registers where they answer, and
        // otherwise from the stored value. This read is also what completes a size-word patch
        // whose time has come.
        if (offset == kRegFwsm) {
            uint32_t fwsm = 0;
            if (registers == nullptr || !registers->read(function_, offset, &fwsm)) {
                fwsm = stored(offset);
            }
            *value = hostInterface_.firmwareSemaphore(fwsm, knobs) | (sizeWordLocked() ? sizeWordPatchBusy() : 0) |
                     (hasQrp() ? qrp_.resetCounterBits(qrpKnobs()) : 0);
            if (flashNvm_ && flashNvm_->firmwareValid()) {
                *value |= kFwsmFirmwareValidBit;
            }
            return true;
        }
        if (hostInterface_.read(offset, value, knobs)) {
            return true;
        }
        if (registers != nullptr && registers->read(function_, offset, value)) {
            return true;
        }
    } else if (generation_.semaphores) {
        // The firmware-restart registers also lie at offsets the host interface does not own, so
        // they are asked on this path too.
        if (HicrRegisters* registers = hicr(); registers != nullptr && registers->read(function_, offset, value)) {
            return true;
        }
    }
    if (generation_.mailbox && mailbox_.read(offset, value)) {
        return true;
    }
    if (readLinkRegister(offset, value)) {
        return true;
    }
    if (dataPath_->read(offset, value)) {
        return true;
    }
    if (flashNvm_) {
        if (flashNvm_->owns(offset)) {
            *value = flashNvm_->read(offset);
            return true;
        }
        // This has to come before the switch below, which answers EECD as well but would leave out
        // the flash NVM's own bits.
        if (offset == kRegEecd) {
            *value = readEecd() | flashNvm_->eecdBits();
            return true;
        }
        if (offset == kRegShadowControl && flashNvm_->hasFlash()) {
            *value = shadowControlBits(flashNvm_->eecdBits());
            return true;
        }
        if (offset == kRegPhyPowerManagement) {
            *value = phyPowerManagement(stored(offset));
            return true;
        }
        // A negative pllAnswer_ means there is nothing to replace. Otherwise only the data bits
        // are exchanged, so the ready and error flags of the real command still show.
        if (offset == kRegMdic && pllAnswer_ >= 0) {
            *value = (mdic_.read() & ~kMdicDataMask) | (uint32_t)pllAnswer_;
            return true;
        }
    }
    if (generation_.i2cParams && ThermalBlock::owns(offset)) {
        *value = thermal_.read(offset, thermalInputs());
        return true;
    }
    if (hasEee() && EeeBlock::owns(offset)) {
        *value = eee_.read(offset, eeeInputs());
        return true;
    }
    if (hasQueueMemory() && QueueMemory::owns(offset)) {
        *value = queueMemory_.read(offset);
        return true;
    }
    if (hasPacketBuffer() && packetBuffer_.owns(offset)) {
        *value = packetBuffer_.read(offset, (uint32_t)function_.fault("packet_buffer_stuck_bits"));
        return true;
    }
    if (directPacketBuffer_.owns(offset)) {
        *value = directPacketBuffer_.read(offset, stored(kRegDirectWindowPage),
                                          (uint32_t)function_.fault("packet_buffer_stuck_bits"));
        return true;
    }
    // The host's clock is read only for the clock's own registers.
    if (clock_.owns(offset) && clock_.read(offset, nowNs(), value)) {
        return true;
    }
    switch (offset) {
    case kRegCtrl: *value = readCtrl(); return true;
    case kRegCtrlDuplicate:
        if (legacy_ == nullptr) {
            break;
        }
        *value = readCtrl();
        return true;
    case kRegStatus: *value = readStatus(); return true;
    case kRegEecd: *value = readEecd(); return true;
    // The reload bit acts when it is written and never reads back as set.
    case kRegCtrlExt: *value = stored(offset) & ~kCtrlExtReload; return true;
    case kRegMdic: *value = mdic_.read(); return true;
    case kRegIcr:
        // The link is checked before the causes are copied, so a change that just happened is part
        // of this answer. The read then clears the causes, and a second read shows only what came
        // up in between.
        noteLinkChange();
        *value = icr_;
        icr_ = 0;
        return true;
    case kRegIms: return interrupts_.read(offset, value);
    case kRegManc:
        *value = stored(offset) | (function_.fault("phy_reset_blocked") != 0 ? kMancBlockPhyReset : 0);
        return true;
    default: break;
    }
    if (generation_.i2cParams && offset == kRegI2cParams) {
        *value = i2cBus_.read();
        return true;
    }
    if (generation_.macPhyInterface && offset == kRegMacPhy) {
        *value = macPhyValue_;
        return true;
    }
    if (generation_.generation == Generation::Gqaj && offset == kRegMphyData) {
        *value = mphyRegister((uint16_t)(stored(kRegMphyControl) & kMphyAddressMask));
        return true;
    }
    // The register's other bits are this port's own, while the flag comes from the device state,
    // so a port sees the flag that another port took.
    if (generation_.extcnfFlag && offset == kRegExtCnfCtrl) {
        *value = (stored(offset) & ~kExtCnfSoftwareFlag) |
                 (deviceState_->word(kStateExtCnfFlag) != 0 ? kExtCnfSoftwareFlag : 0);
        return true;
    }
    if (generation_.eerd && (offset == kRegEerd || offset == kRegEewr)) {
        *value = readEeprom(offset);
        return true;
    }
    if (generation_.flashBehindEeprom && offset == kRegFlop && !registers_.contains(offset)) {
        *value = kFlopFlashPart;  // what the NVM set up for the flash part, until software writes it
        return true;
    }
    if (generation_.sfpCage && offset == kRegI2cCmd) {
        *value = i2c_;
        return true;
    }
    if (generation_.semaphores && offset == kRegSwsm) {
        *value = readSwsm();
        return true;
    }
    if (generation_.swFwSync && offset == kRegSwFwSync) {
        *value = readSwFwSync();
        return true;
    }
    *value = stored(offset);
    // The value has already been copied to the caller. Erasing the entry makes the next read start
    // from what stored() gives for an untouched register.
    if (clearOnRead(offset)) {
        registers_.erase(offset);
    }
    return true;
}

// Works as a chain like readRegister, but not in the same order: here the host interface is asked
// before the QRP registers, since a host command can also concern the QRP firmware. A write that
// no block takes is stored, so an unmodelled register reads back as written.
bool VoskModel::writeRegister(uint32_t offset, uint32_t value) {
    if (function_.fault("register_fail") != 0) {
        return false;
    }
    value = writtenValue(function_, generation_.adapterMacType, offset, value);
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (deviceState_->word(kStatePowerLost) != 0) {
        return true;  // nothing reaches a device without power
    }
    if (FlashWindow* window = flashWindow(); window != nullptr && offset >= kRegisterWindow) {
        return window->write(offset - kRegisterWindow, value);
    }
    if (msixWindow() && Msix::inWindow(offset)) {
        msix_.writeWindow(function_, offset, value);
        return true;
    }
    if (msix_.write(function_, offset, value)) {
        return true;
    }
    if (flaFlash_ && flaFlash_->owns(offset)) {
        flaFlash_->write(offset, value);
        return true;
    }
    if (chipset_ != nullptr && chipset_->write(offset, value)) {
        return true;
    }
    // Needs the exact value and an arming through SWSM beforehand. Otherwise the write goes on to
    // the ordinary HICR handling below.
    if (sizeWordLocked() && offset == kRegHicr && value == kHicrSizeWordPatch && patchArmed_) {
        startSizeWordPatch();
        return true;
    }
    if (generation_.semaphores) {
        // HICR's restart bits also reach the firmware-restart registers where the generation
        // has them.
        const uint32_t answeredBefore = hostInterface_.commandsAnswered();
        const bool hostInterface =
            HostInterface::owns(offset) && hostInterface_.write(offset, value, hostInterfaceKnobs());
        // The count taken before the write tells whether this very write completed a command. Only
        // then is the QRP firmware told, with the first byte of the interface's RAM, so ordinary
        // RAM writes do not trigger it.
        if (hasQrp() && hostInterface_.commandsAnswered() != answeredBefore) {
            qrp_.commandAnswered(hostInterface_.ramByte(0), nowNs(), qrpKnobs());
        }
        // Both receivers get the write, each in its own statement. Joined in one condition with
        // ||, the second would miss a write that the first had taken.
        HicrRegisters* registers = hicr();
        const bool restart = registers != nullptr && registers->write(function_, offset, value);
        if (hostInterface || restart) {
            return true;
        }
    }
    if (generation_.mailbox && Mailbox::isBuffer(offset) && function_.fault(kKnobMailboxWritesLost) > 0) {
        return true;  // the buffer keeps what it held
    }
    if (generation_.mailbox && mailbox_.write(offset, value)) {
        return true;
    }
    if (writeLinkRegister(offset, value)) {
        return true;
    }
    if (dataPath_->write(offset, value)) {
        return true;
    }
    if (flashNvm_ && flashNvm_->owns(offset)) {
        flashNvm_->write(offset, value);
        return true;
    }
    if (generation_.i2cParams && ThermalBlock::takesWrite(offset)) {
        thermal_.write(offset, value, thermalInputs());
        return true;
    }
    if (hasEee() && EeeBlock::owns(offset)) {
        eee_.write(offset, value);
        return true;
    }
    if (hasQueueMemory() && QueueMemory::owns(offset)) {
        queueMemory_.write(offset, value);
        return true;
    }
    if (hasPacketBuffer() && packetBuffer_.owns(offset)) {
        packetBuffer_.write(offset, value);
        return true;
    }
    if (directPacketBuffer_.owns(offset)) {
        directPacketBuffer_.write(offset, value, stored(kRegDirectWindowPage));
        return true;
    }
    if (hasQrp() && QrpFirmware::owns(offset)) {
        qrp_.write(offset, value);
        return true;
    }
    if (clock_.owns(offset) && clock_.write(offset, nowNs(), value)) {
        return true;
    }
    switch (offset) {
    case kRegCtrl: writeCtrl(value); return true;
    case kRegCtrlDuplicate:
        if (legacy_ == nullptr) {
            break;
        }
        // Where the second CTRL address has no effect, the write is still taken here, so it is not
        // stored as a plain register.
        if (legacy_->ctrlDuplicateResets) {
            writeCtrl(value);
        }
        return true;
    case kRegStatus:
        if (chipset_ != nullptr) {
            chipset_->writeStatus(value);
        }
        return true;  // the device's own state
    case kRegThermalTemperature:
        if (generation_.i2cParams) {
            return true;  // measured, not written
        }
        break;
    case kRegEecd:
        // The pins come first and the flash NVM sees the same value after them; a read of EECD
        // likewise joins the bits of both.
        writeEecd(value);
        if (flashNvm_) {
            flashNvm_->writeEecd(value);
        }
        return true;
    case kRegCtrlExt:
        if ((value & kCtrlExtReload) != 0) {
            loadStationAddress();  // the device reads its NVM settings again
        }
        if (legacy_ != nullptr && legacy_->mdioPins) {
            writeLegacyCtrlExt(value);
        }
        registers_.store(offset, value & ~kCtrlExtReload);
        return true;
    case kRegMdic: {
        MdicWire wire;
        // A PHY powered down through CTRL answers no command until the next device reset.
        const bool poweredDown = (ctrl_ & kCtrlPhyPowerDown) != 0 && function_.fault("phy_power_down_ignored") == 0;
        wire.phy = poweredDown ? nullptr : phy();
        const int64_t address = function_.fault("phy_addr");
        wire.address = address > 0 ? (uint32_t)address & 0x1F : generation_.phyAddress;
        const int64_t extra = function_.fault("phy_extra_addr");
        // 0xFF stands for no second address: the other addresses here are cut to five bits, so
        // 0xFF can never match one of them.
        wire.extraAddress = extra > 0             ? (uint32_t)extra & 0x1F
                            : chipset_ != nullptr ? chipset_->secondPhyAddress()
                                                  : 0xFF;
        const bool command = (value & (kMdicRead | kMdicWrite)) != 0;
        // The faults are consumed by a real read or write command and not by a write that starts
        // nothing. An access that is already stuck leaves the error knob for the next command.
        wire.stuck = command && take("mdio_stuck");
        wire.error = command && !wire.stuck && take("mdic_error");
        mdic_.write(value, wire);
        // The captures are fetched after the MDIC write, so those the command just left behind
        // reach the receive path within the same register write.
        if (wire.phy != nullptr) {
            for (const std::vector<uint8_t>& capture : wire.phy->tdr().takeCaptures()) {
                dataPath_->receiveFromPhy(wire::Frame::withFcs(capture.data(), capture.size()));
            }
        }
        // The replacement lasts until the next MDIC write. It is set again only for a read of the
        // PLL check register on a part without flash, and only when the PHY is on the matching
        // page, so the page must have been selected by an earlier command.
        pllAnswer_ = -1;
        if (flashNvm_ && !flashNvm_->hasFlash() && (value & kMdicRead) != 0 && wire.phy != nullptr &&
            isPllCheck(wire.phy->page(), (value >> kMdicRegisterShift) & 0x1F)) {
            pllAnswer_ = take("pll_unconfigured") ? kPllUnconfigured : kPllConfigured;
        }
        return true;
    }
    // Ones clear their causes and zeros leave them alone, so software can acknowledge one cause
    // without losing another that arrived meanwhile.
    case kRegIcr: icr_ &= ~value; return true;
    case kRegIcs:
        icr_ |= value;
        interrupts_.raised(function_, icr_);
        // MSI-X gets two sets: the causes that are pending and enabled, and those this write
        // raised. A cause that was pending before is thus told apart from a new one.
        msix_.legacyCauses(function_, icr_ & interrupts_.mask(), value);
        return true;
    case kRegIms: {
        const bool taken = interrupts_.write(function_, offset, value, icr_);
        // Comes after the mask write, so that mask() already holds the new bits. The last argument
        // names the causes enabled now that were already pending: enabling 0x6 while 0x4 is
        // pending passes 0x4.
        msix_.legacyCauses(function_, icr_ & interrupts_.mask(), value & icr_);
        return taken;
    }
    case kRegImc:
        registers_.store(offset, value);  // reads give the last write
        return interrupts_.write(function_, offset, value, icr_);
    default: break;
    }
    if (generation_.extcnfFlag && offset == kRegExtCnfCtrl) {
        // The flag is the device's, shared by its ports; the firmware may hold it.
        const bool set = (value & kExtCnfSoftwareFlag) != 0 && function_.fault("extcnf_refused") == 0;
        deviceState_->setWord(kStateExtCnfFlag, set ? 1 : 0);
        registers_.store(offset, value & ~kExtCnfSoftwareFlag);
        return true;
    }
    if (generation_.macPhyInterface && offset == kRegMacPhy) {
        // The remainder keeps the register number inside macPhy_, whatever the host wrote.
        const uint32_t reg = (value >> kMacPhyRegisterShift) % kMacPhyRegisters;
        if ((value & kMacPhyRead) != 0) {
            // A read command leaves its answer in macPhyValue_, and the host fetches it with a
            // register read afterwards. The upper half of the command is kept beside the data.
            macPhyValue_ = (value & ~0xFFFFu) | macPhy_[reg];
        } else {
            macPhy_[reg] = (uint16_t)value;
            macPhyValue_ = value;
        }
        return true;
    }
    if (generation_.generation == Generation::Gqaj && offset == kRegMphyData) {
        // The control register supplies the address, so software has to write it before the data
        // register, for reads as well as writes.
        mphy_[(uint16_t)(stored(kRegMphyControl) & kMphyAddressMask)] = value;
        return true;
    }
    if (generation_.i2cParams && offset == kRegI2cParams) {
        // The stretch is set before the write because it is meant to apply to this very change of
        // the lines. Negative knob values count as none.
        i2cBus_.setStretch((uint32_t)std::max<int64_t>(0, function_.fault("i2c_clock_stretch")));
        i2cBus_.write(value);
        return true;
    }
    if (generation_.eerd && (offset == kRegEerd || offset == kRegEewr)) {
        writeEeprom(offset, value);
        return true;
    }
    if (generation_.sfpCage && offset == kRegI2cCmd) {
        writeI2c(value);
        return true;
    }
    if (generation_.semaphores && offset == kRegSwsm) {
        writeSwsm(value);
        return true;
    }
    if (generation_.swFwSync && offset == kRegSwFwSync) {
        writeSwFwSync(value);
        return true;
    }
    registers_.store(offset, value);
    return true;
}

// ---- Configuration-space register window ----------------------------------------------------

uint32_t VoskModel::readConfigDword(uint32_t offset, uint32_t stored) {
    // Comes before the window check, so the message control is filtered for generations without
    // the register window too.
    if (offset == kMsiCapability) {
        return Interrupts::messageControl(function_, stored);
    }
    if (!generation_.csrWindow) {
        return stored;
    }
    if (offset == kConfigWindowAddress) {
        return csrAddress_;
    }
    uint32_t value = 0xFFFFFFFFu;
    // The address register holds the offset and the enable bit in one value, so the bit is removed
    // before the range check. Disabled, out of range or failing accesses answer all ones. An
    // offset is rounded down to its dword: 0x1A reads 0x18. The read goes through readRegister and
    // has the same side effects.
    const uint32_t at = csrAddress_ & ~kConfigWindowEnable;
    if ((csrAddress_ & kConfigWindowEnable) == 0 || at >= kRegisterWindow || !readRegister(at & ~3u, &value)) {
        return 0xFFFFFFFFu;
    }
    return value;
}

void VoskModel::writeConfigDword(uint32_t offset, uint32_t value) {
    if (!generation_.csrWindow) {
        return;
    }
    if (offset == kConfigWindowAddress) {
        csrAddress_ = value;
        return;
    }
    // An offset other than the address register is taken as the data register. The host must write
    // the address with its enable bit first; a data write without it, or beyond the register
    // window, is dropped.
    const uint32_t at = csrAddress_ & ~kConfigWindowEnable;
    if ((csrAddress_ & kConfigWindowEnable) != 0 && at < kRegisterWindow) {
        writeRegister(at & ~3u, value);
    }
}

// ---- hostsim show ---------------------------------------------------------------------------

MacAddress VoskModel::stationAddress() {
    // Takes the lock itself because addToShow calls it on the models of other ports. It reads the
    // register and not the NVM, so an address that software has set shows up here.
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    const uint32_t low = stored(rarOffset(0));
    const uint32_t high = stored(rarOffset(0) + 4);
    return {(uint8_t)low,         (uint8_t)(low >> 8), (uint8_t)(low >> 16),
            (uint8_t)(low >> 24), (uint8_t)high,       (uint8_t)(high >> 8)};
}

void VoskModel::addToShow(nlohmann::json& state) {
    // Each port's receive address as its function's model holds it (taken before this
    // model's lock: every model locks only itself).
    std::vector<std::string> rals(generation_.lanAreas);
    PciLocation at = function_.description().location;
    for (uint32_t port = 0; port < generation_.lanAreas; ++port) {
        at.function = (uint8_t)port;
        Function* f = function_.host().function(at);
        if (f == &function_) {
            rals[port] = macText(stationAddress());
        } else if (f != nullptr) {
            // A function served by another kind of model fails the cast, its text stays empty, and
            // mac_ral is then left out for that port.
            if (auto* other = dynamic_cast<VoskModel*>(&f->model())) {
                rals[port] = macText(other->stationAddress());
            }
        }
    }
    nlohmann::json vfs = nlohmann::json::array();
    if (generation_.mailbox) {
        for (const PciLocation& vf : vfLocationsOf(function_)) {
            vfs.push_back(vf.text());
        }
    }
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    char text[32];
    // Pads with zeros to the given number of digits: 0x1a with width 4 becomes 0x001a. The buffer
    // is shared between calls, so a string copy is returned.
    auto hex = [&](uint32_t v, int width) {
        snprintf(text, sizeof(text), "0x%0*x", width, v);
        return std::string(text);
    };
    const WordReader word = [this](uint32_t i) { return eeprom_->word(i); };
    const uint32_t words = eeprom_->words();
    const SerialGeometry g = geometry();
    nlohmann::json j;
    j["generation"] = generation_.name;
    j["adapter_mac_type"] = generation_.adapterMacType;
    j["shared_mac_type"] = generation_.sharedMacType;
    if (chipset_ != nullptr) {
        chipset_->addToShow(j);
    }
    j["nvm"] = {{"kind", generation_.nvm == NvmKind::Spi ? "spi" : "microwire"},
                {"words", words},
                {"address_bits", g.addressBits}};
    if (generation_.nvm == NvmKind::Spi) {
        j["nvm"]["page_bytes"] = g.pageBytes;
    }
    nlohmann::json ports = nlohmann::json::array();
    for (uint32_t port = 0; port < generation_.lanAreas; ++port) {
        // The address in the NVM and the one in the receive register are shown side by side, since
        // they differ once software has written the register or the NVM changed without a reload.
        nlohmann::json p = {{"port", port}, {"mac_nvm", macText(portMac(generation_, word, port))}};
        if (!rals[port].empty()) {
            p["mac_ral"] = rals[port];  // a port the host has a function for
        }
        ports.push_back(p);
    }
    j["ports"] = ports;
    j["version_word"] = hex(word(kWordVersion), 4);
    j["etrack"] = hex(etrack(word), 8);
    j["pba"] = pba(word, words);
    nlohmann::json areas = nlohmann::json::array();
    for (uint32_t area : checksumAreas(generation_)) {
        areas.push_back({{"area", hex(area, 3)}, {"checksum", areaValid(word, area) ? "valid" : "invalid"}});
    }
    j["checksum_areas"] = areas;
    j["manageability"] = manageabilityValid(generation_, word, eeprom_->words()) ? "valid" : "invalid";
    if (flash_) {
        // Finishes a due commit first, or a commit whose time is over would still be shown as
        // running until the next access to EECD.
        finishCommit();
        j["flash"] = {{"bank", activeBank()},
                      {"commit", commitDoneAt_ != 0 ? "running" : "idle"},
                      {"commits", deviceState_->word(kStateFlashCommits)}};
    }
    if (flashNvm_) {
        flashNvm_->addToShow(j);
    }
    if (flaFlash_) {
        flaFlash_->addToShow(j);
    }
    if (parallelFlash_) {
        parallelFlash_->addToShow(j);
    }
    Phy* p = phy();
    if (p == nullptr) {
        j["phy"] = "none";
    } else {
        const int64_t address = function_.fault("phy_addr");
        j["phy"] = {{"id", hex(p->id(), 8)}, {"address", address > 0 ? address & 0x1F : generation_.phyAddress}};
        j["phy"]["tdr"] = p->tdr().show(nowNs());
        j["phy"]["test_mode"] = p->testModes().show();
    }
    addLinkToShow(j);
    dataPath_->addToShow(j);
    if (msix_.routing() != Msix::Routing::None) {
        j["msix_messages"] = msix_.messagesSent();
    }
    if (generation_.mailbox) {
        j["virtual_functions"] = vfs;
    }
    state["vosk"] = j;
}

void registerVoskModel() {
    registerDeviceModel("gigabit", [](Function& f) -> std::unique_ptr<DeviceModel> {
        const GenerationInfo* g = generationOf(f.description().deviceId);
        // Physical functions are looked up first, and virtual functions have their own table and
        // model. Null leaves the function to the plain model.
        if (g == nullptr) {
            if (const VfPart* vf = vfPartOf(f.description().deviceId)) {
                return std::make_unique<VoskVfModel>(f, *vf);
            }
            return nullptr;  // a gigabit part not built here: the plain model serves it
        }
        return std::make_unique<VoskModel>(f, *g);
    });
    // The two window registers are the model's own, and accesses to them end in readConfigDword
    // and writeConfigDword. For the MSI capability the model receives the stored dword and returns
    // a filtered one.
    registerConfigDwords("gigabit", {{kConfigWindowAddress, ConfigDwordKind::Owned},
                                     {kConfigWindowData, ConfigDwordKind::Owned},
                                     {kMsiCapability, ConfigDwordKind::Filtered}});
    FamilyHooks hooks;
    hooks.completeDescription = completeDescription;
    hooks.adjustConfigSpace = [](const FunctionDescription& d, std::vector<uint8_t>& c) {
        // The general adjustments are made before the SR-IOV capability is added, so the latter is
        // placed in the space as adjusted.
        adjustConfigSpace(d, c);
        addSriovCapability(d, c);
    };
    // Gigabit functions carry the adapter MAC type: gqn 0x40, gqs 0x42, gqai 0x43 and gqaj 0x45
    // have the firmware-restart registers.
    hooks.hicrLayout = [](const FunctionDescription& d) -> std::optional<HicrLayout> {
        if (d.macType == 0x40 || d.macType == 0x42 || d.macType == 0x43 || d.macType == 0x45) {
            return HicrLayout{0x5B54, 0x8F00, 0};
        }
        return std::nullopt;
    };
    hooks.nvmMemorySize = 0x20000;  // a function that names no memories: a 128 KB NVM
    hooks.makeImage = makeImage;
    registerFamilyHooks("gigabit", std::move(hooks));
    registerFamilyVirtualFunctions("gigabit", vfDescriptionsOf);
}

namespace {
// Linked in, the model serves every gigabit function of the process.
const bool kRegistered = (registerVoskModel(), true);
}  // namespace

}  // namespace hostsim::vosk
