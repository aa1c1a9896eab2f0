// Registers, the configuration window and resets of the simulated 40-gigabit adapter.
#include "model/selk/selk_model.h"

#include <unistd.h>

#include <cstring>
#include <ctime>

#include "host/active_host.h"
#include "model/function.h"
#include "model/model_clock.h"
#include "model/selk/selk_autoload.h"
#include "model/selk/selk_image_maker.h"
#include "model/flash_store.h"
#include "model/selk/selk_nvm_engine.h"
#include "model/selk/selk_stuck_bits.h"
#include "model/vexa/vexa_spi_flash.h"

namespace hostsim::selk {

namespace {

constexpr uint64_t kNsPerMs = 1000000ull;
constexpr uint64_t kNsPerUs = 1000ull;
// The delay field of the reset control register counts in steps of 100 ms, so a field of 3 adds
// 300 ms to a reset.
constexpr uint32_t kResetDelayUnitMs = 100;
constexpr uint32_t kSrctlWrite = 1u << 29;
constexpr uint32_t kRingRegisterCount = 5;

const RingRegisters* ringsOf(const QueueRegisters& q, int i) { return i == 0 ? &q.send : &q.receive; }

// The order of this array fixes the layout of the tools ring values in the firmware's state: base
// low, base high, length, head, tail, first for send and then for receive. `i` must stay below
// kRingRegisterCount. Reordering the entries would make values already held there answer for the
// wrong register.
uint32_t field(const RingRegisters& r, uint32_t i) {
    const uint32_t f[kRingRegisterCount] = {r.baseLow, r.baseHigh, r.length, r.head, r.tail};
    return f[i];
}

}  // namespace

// The order of construction matters: the flash file comes first, the firmware's view is read from
// it, and the firmware runs on both. The PHYs come before the data path, which takes a reference
// to them. The data path and the virtual functions need each other, so they are joined by lambdas
// that look the members up at call time.
SelkModel::SelkModel(Function& function) : DeviceModel(function) {
    ownClock_ = openModelClock(function);
    const FactorySpec spec = factorySpecOf(function);
    flash_ = std::make_unique<FlashStore>(function.folder() + "/memory/flash.bin", spec.flashSize);
    // A flash file that already exists is left as it is, so updates made by earlier runs survive.
    // The knob leaves a newly made chip erased, which later shows as a flash without firmware.
    if (flash_->madeNow() && function.fault("blank_flash") == 0) {
        // Sector by sector, so that the erased parts of a new chip stay holes of its file.
        const std::vector<uint8_t> image = buildFactoryImage(spec);
        for (uint32_t at = 0; at < image.size(); at += kFlashSector) {
            flash_->program(at, image.data() + at, std::min<uint32_t>(kFlashSector, (uint32_t)image.size() - at));
        }
        const std::vector<uint8_t> manufacturing = buildManufacturingData(spec);
        flash_->replace(manufacturingOffset(spec), manufacturing.data(), (uint32_t)manufacturing.size());
    }
    // The firmware's view starts as the valid basic bank (erased when there is none).
    std::vector<uint16_t> view(kShadowRamWords, 0xFFFF);
    uint16_t w0 = 0xFFFF, w1 = 0xFFFF;
    flash_->read(kShadowRamBank0, &w0, 2);
    flash_->read(kShadowRamBank1, &w1, 2);
    const bool v0 = (w0 & kBankValidMask) == kBankValid;
    const bool v1 = (w1 & kBankValidMask) == kBankValid;
    // Exactly one bank must carry the valid mark. With both marked, as with neither, no bank is
    // chosen and the view stays 0xFFFF throughout.
    if (v0 != v1) {
        flash_->read(v0 ? kShadowRamBank0 : kShadowRamBank1, view.data(), kShadowRamBytes);
    }
    ram_ = std::make_unique<FirmwareRam>(function.folder(), view.data());
    if (flash_->madeNow() && !ram_->madeNow()) {
        memcpy(ram_->state().shadowRam, view.data(), kShadowRamBytes);  // a new chip: a new view
    }
    firmware_ = std::make_unique<Firmware>(function, *this, *ram_, *flash_);
    // Firmware memory that already existed belongs to firmware that has booted before; it is taken
    // over as it stands, without another boot.
    if (ram_->madeNow()) {
        firmware_->nvm().boot();  // the first power-up
    }
    // The chip behind the bit-banged lines and (MAC type 0x50003) the SPI controller.
    nor_ = std::make_unique<vexa::SpiNor>(*flash_);
    lines_ = std::make_unique<BitBangLines>(*nor_, flash_->size(), flashJedecId(flash_->size()));
    if (firmware_->identity().macType == 0x50003) {
        // A transfer past the chip's end fails, as the size search over it expects.
        spi_ = std::make_unique<vexa::SpiController>(
            *flash_, [] { return true; }, [this](const char* knob) { return consume(knob); }, true);
    }
    uint32_t bank = 0;
    blankSincePowerUp_ = !firmware_->validBank(&bank);
    // Starting from the current count keeps resets from before this object existed from being
    // taken for new ones, which would clear the PF rings at the first register access.
    seenResetCount_ = ram_->state().resetCount;
    pfCount_ = pfCountOf(function);
    phys_ = std::make_unique<ExternalPhys>(function, function.description().deviceId, firmware_->identity().macType,
                                           [this] { return nowNs(); });
    dataPath_ = std::make_unique<DataPath>(function, *phys_, [this] { return nowNs(); });
    vfs_ = std::make_unique<VirtualFunctions>(function, [this] { return dataPath_->vebSeid(); });
    dataPath_->setSteering([this](const uint8_t* destination) { return vfs_->queueFor(destination); });
    pe_ = std::make_unique<ProtocolEngine>(function, [this](const char* knob) { return consume(knob); });
    interrupts_ = std::make_unique<Interrupts>(function);
    lanes_ = std::make_unique<LaneBlocks>(function.description().location.function);
    phys_->setTestSignal([this] { return lanes_->testSignal(); });
    // These defaults go in before the autoload modules below, so a module that names one of the
    // same registers has the last word.
    function_.storeRegister(kRegResetControl, kDefaultResetDelay);
    function_.storeRegister(kRegFlashWindow, kFlashWindowValue | kPeDoorbellMode);
    function_.storeRegister(kRegFilterMemory, kFilterMemoryValue);
    function_.storeRegister(kRegShadowRamControl, kSrctlDone);
    function_.storeRegister(kRegLoadDone, kLoadDoneCore | kLoadDoneGlobal);
    function_.storeRegister(kRegGpio + 4 * (kFirstLedPin + portOf(function)), portOf(function) | kGpioLedMode);
    // The adapter has been through its power-up resets.
    loadAutoload(ResetKind::Global);
    // Core follows Global, so where both modules name a register the core module's value stays.
    // powerCycle() loads them in the same order.
    loadAutoload(ResetKind::Core);
}

// An EMP reset loads the global module too, since anything but Core picks that pointer. The values
// come from the firmware's shadow RAM view and not from the flash banks, so the view must be up to
// date before this runs.
void SelkModel::loadAutoload(ResetKind kind) {
    const uint32_t pointer = kind == ResetKind::Core ? kWordCoreAutoloadPointer : kWordGlobalAutoloadPointer;
    loadAutoloadModule(ram_->state().shadowRam, kShadowRamWords, pointer, function_.fault("autoload_wrong_values"),
                       [this](uint32_t reg, uint32_t value) { function_.storeRegister(reg, value); });
}

SelkModel::~SelkModel() = default;

// Returns true when the offset belongs to the flash block, and false lets the caller try the next
// block. Where the SPI controller exists it has first claim on its offsets. `stored` supplies the
// bits that are not worked out live.
bool SelkModel::readFlashRegister(uint32_t offset, uint32_t stored, uint32_t* value) {
    if (spi_ && vexa::SpiController::owns(offset)) {
        *value = spi_->read(offset);
        return true;
    }
    switch (offset) {
    case kRegFlashControl: {
        // Mode, busy, grant and data-in are worked out at each read, whatever was stored. Access
        // is granted as soon as the stored request bit is set, and busy reads 0 because erases
        // finish within the write that starts them.
        const bool normal = !flashBlank();
        *value = (stored & ~(kFlashNormalMode | kFlashBusy | kFlashAccessGranted | kSpiLineDataIn)) |
                 (normal ? kFlashNormalMode : 0) | ((stored & kFlashAccessRequest) != 0 ? kFlashAccessGranted : 0) |
                 (lines_->dataIn() ? kSpiLineDataIn : 0);
        return true;
    }
    case kRegEmpFlashCommand: *value = (stored & kEmpFlashOffsetMask) | kEmpFlashReady; return true;
    case kRegFlashWindow:
        *value =
            (stored & ~kFlashWindowExposed) | (function_.fault("flash_bar_exposed") != 0 ? kFlashWindowExposed : 0);
        return true;
    default: return false;
    }
}

bool SelkModel::writeFlashRegister(uint32_t offset, uint32_t value) {
    if (spi_ && vexa::SpiController::owns(offset)) {
        spi_->write(offset, value);
        return true;
    }
    switch (offset) {
    case kRegFlashControl: {
        // Erases reach an unprotected chip without firmware only.
        const bool blank = flashBlank() && !chipProtected();
        // A chip erase takes precedence: with both erase bits set, the sector number is not looked
        // at.
        if (blank && (value & kFlashChipErase) != 0) {
            flash_->erase(0, flash_->size());
        } else if (blank && (value & kFlashSectorErase) != 0) {
            const uint32_t sector = (value >> kFlashSectorShift) & kFlashSectorMask;
            // The whole sector has to lie on the chip: sector 3 needs a chip of at least four
            // sectors, otherwise the request does nothing. The product is formed in 64 bits so
            // that a large sector number cannot wrap into range.
            if ((uint64_t)(sector + 1) * kFlashSector <= flash_->size()) {
                flash_->erase(sector * kFlashSector, kFlashSector);
            }
        }
        // The bit-banged lines, while software access is granted, drive the chip's pins.
        const bool access = (value & kFlashAccessRequest) != 0;
        // Without the access request the first argument is true, the same as with the chip select
        // bit set. SPI selects a chip with a low level, so clock and data bits written without
        // access meet an unselected chip.
        lines_->drive(!access || (value & kSpiLineChipSelect) != 0, (value & kSpiLineClock) != 0,
                      (value & kSpiLineDataOut) != 0);
        // The erase bits are dropped before storing, so they read back as 0 and the host sees the
        // erase as finished.
        function_.storeRegister(offset, value & ~(kFlashChipErase | kFlashSectorErase | kFlashBusy));
        return true;
    }
    case kRegEmpFlashCommand:
        // The top byte is the operation and the rest the byte offset. The data comes from the data
        // register as stored earlier, so the host must write that register before this command.
        // One command programs one byte.
        if ((value & 0xFF000000u) == kEmpFlashWrite && !chipProtected()) {
            const uint8_t byte = (uint8_t)function_.storedRegister(kRegEmpFlashData);
            flash_->program(value & kEmpFlashOffsetMask, &byte, 1);
        }
        function_.storeRegister(offset, value & kEmpFlashOffsetMask);
        return true;
    default: return false;
    }
}

// Blankness is held from power-up: after a valid image is written to a blank chip this still
// answers true until powerCycle() looks at the banks again. The other way round it takes effect at
// once, as losing the valid bank makes the flash blank immediately.
bool SelkModel::flashBlank() const {
    uint32_t bank = 0;
    return blankSincePowerUp_ || !firmware_->validBank(&bank);
}

// One block protect bit in the chip's status register is enough to count the whole chip as
// protected; the protected range is not worked out.
bool SelkModel::chipProtected() const { return (nor_->statusBits() & kSpiStatusBlockProtect) != 0; }

// `start` and `length` are set only when this returns true, so callers must test the result first.
// The length doubles with each step of the size code: code 0 is one unit, code 2 four. The window
// moves to its far place when the size code is at its maximum or the offset field holds the far
// value.
bool SelkModel::flashWindow(uint32_t* start, uint32_t* length) const {
    if (function_.fault("flash_bar_exposed") == 0) {
        return false;
    }
    const uint32_t control = function_.storedRegister(kRegFlashWindow);
    const uint32_t code = (control & kFlashWindowSizeMask) >> kFlashWindowSizeShift;
    const bool far = code == kFlashWindowSizeMask >> kFlashWindowSizeShift ||
                     (control & kFlashWindowOffsetMask) == kFlashWindowOffsetFar;
    *start = far ? kFlashWindowFar : kFlashWindowNear;
    *length = kFlashWindowUnit << code;
    return true;
}

// The result is how far accesses may reach behind BAR0: to the end of an exposed flash window, and
// at least over the MSI-X BAR.
uint32_t SelkModel::windowBeyondBar0() const {
    uint32_t start = 0, length = 0;
    return std::max(flashWindow(&start, &length) ? start + length - kBar0Size : 0, kMsixBarSize);
}

// Where the MSI-X BAR and an exposed flash window overlap, the window wins and this returns false.
// The differences are compared after the lower bound has been tested, so the unsigned subtraction
// does not wrap.
bool SelkModel::takesWidth(uint32_t offset) const {
    // The MSI-X BAR sits right behind the function's BAR0 (where the flash window does not).
    const uint32_t bar0 = function_.description().bar0Size;
    uint32_t start = 0, length = 0;
    const bool flash = flashWindow(&start, &length) && offset >= start && offset - start < length;
    return offset >= bar0 && offset - bar0 < kMsixBarSize && !flash;
}

// The vector table is served for aligned 32-bit accesses alone; other widths and offsets return
// false. The table's offsets count from the end of BAR0, so an access at bar0Size + 16 reaches
// table offset 16.
bool SelkModel::readSized(uint32_t offset, uint32_t width, uint32_t* value) {
    const uint32_t bar0 = function_.description().bar0Size;
    return width == 4 && (offset & 3) == 0 && takesWidth(offset) && interrupts_->readTable(offset - bar0, value);
}

bool SelkModel::writeSized(uint32_t offset, uint32_t width, uint32_t value) {
    const uint32_t bar0 = function_.description().bar0Size;
    return width == 4 && (offset & 3) == 0 && takesWidth(offset) && interrupts_->writeTable(offset - bar0, value);
}

bool SelkModel::readFlashWindow(uint32_t offset, uint32_t* value) {
    uint32_t start = 0, length = 0;
    if (!flashWindow(&start, &length) || offset < start || offset - start >= length) {
        return false;
    }
    *value = 0xFFFFFFFFu;  // beyond the chip the window reads erased
    flash_->read(offset - start, value, 4);
    return true;
}

bool SelkModel::writeFlashWindow(uint32_t offset, uint32_t value) {
    uint32_t start = 0, length = 0;
    if (!flashWindow(&start, &length) || offset < start || offset - start >= length) {
        return false;
    }
    // Without firmware the window programs the chip (bits only clear); else writes are lost.
    if (flashBlank() && !chipProtected()) {
        flash_->program(offset - start, &value, 4);
    }
    // A write that the chip does not take still counts as handled: the host gets no error and
    // finds the old contents when it reads back.
    return true;
}

uint64_t SelkModel::nowNs() const { return modelNowNs(function_, ownClock_.get()); }

// The host is asked to use up the knob only when it is set above zero for this function. A
// negative value does not fire here, although the plain `fault(...) != 0` tests elsewhere would
// accept it.
bool SelkModel::consume(const char* knob) {
    const PciLocation location = function_.description().location;
    return function_.fault(knob) > 0 && function_.host().consumeFault(knob, &location);
}

bool SelkModel::isToolsRegister(uint32_t offset, uint32_t* index) const {
    // This quick test runs ahead of the search on register accesses. It relies on the send base
    // being the lowest of the queue's registers and the receive tail the highest.
    if (offset < kToolsQueue.send.baseLow || offset > kToolsQueue.receive.tail) {
        return false;
    }
    for (int side = 0; side < 2; ++side) {
        for (uint32_t i = 0; i < kRingRegisterCount; ++i) {
            // The index is 0 to 4 for the send ring and 5 to 9 for the receive ring; the receive
            // length, for example, is 1 * 5 + 2 = 7.
            if (field(*ringsOf(kToolsQueue, side), i) == offset) {
                *index = side * kRingRegisterCount + i;
                return true;
            }
        }
    }
    return false;
}

// The tools queue lives in the firmware's state, other rings in the function's register store.
// Going through ring() and setRing() lets queue code such as clearQueue() serve both; a direct
// register store would miss the tools queue.
uint32_t SelkModel::ring(uint32_t offset) {
    uint32_t index = 0;
    if (isToolsRegister(offset, &index)) {
        return ram_->state().tools[index];
    }
    return function_.storedRegister(offset);
}

void SelkModel::setRing(uint32_t offset, uint32_t value) {
    uint32_t index = 0;
    if (isToolsRegister(offset, &index)) {
        ram_->state().tools[index] = value;
        return;
    }
    function_.storeRegister(offset, value);
}

void SelkModel::clearQueue(const QueueRegisters& q) {
    for (int side = 0; side < 2; ++side) {
        for (uint32_t i = 0; i < kRingRegisterCount; ++i) {
            setRing(field(*ringsOf(q, side), i), 0);
        }
    }
}

void SelkModel::applyForeignToolsOwner() {
    FirmwareRamState& s = ram_->state();
    const int64_t knob = function_.fault("tools_owner");
    // Only a change of the knob acts. The value last applied is kept in the firmware's state, so
    // the host may program the queue afterwards without having its values overwritten at the next
    // access.
    if (knob == s.foreignToolsKnob) {
        return;
    }
    s.foreignToolsKnob = knob;
    const uint32_t foreignLow = (uint32_t)kForeignRingAddress;
    if (knob != 0) {
        // Another agent programs the tools queue for itself.
        clearQueue(kToolsQueue);
        setRing(kToolsQueue.send.baseLow, foreignLow);
        setRing(kToolsQueue.send.baseHigh, (uint32_t)(kForeignRingAddress >> 32));
        setRing(kToolsQueue.send.length, kRingEnable | kForeignRingEntries);
        // The receive ring starts 0x1000 behind the send ring. Both use the same high half, so the
        // foreign address must be one whose low half takes this addition without a carry.
        setRing(kToolsQueue.receive.baseLow, foreignLow + 0x1000);
        setRing(kToolsQueue.receive.baseHigh, (uint32_t)(kForeignRingAddress >> 32));
        setRing(kToolsQueue.receive.length, kRingEnable | kForeignRingEntries);
        s.toolsProgrammedBy = 0;
    } else if (ring(kToolsQueue.send.baseLow) == foreignLow) {
        clearQueue(kToolsQueue);  // the agent lets go
    }
}

// The spec follows the function's current description and knobs, not those at creation. After
// powerCycle() has taken new subsystem ids from the NVM, a spec built here carries the new ones.
FactorySpec factorySpecOf(Function& function) {
    const FunctionDescription& d = function.description();
    std::array<uint8_t, 6> mac{};
    parseMacAddress(d.macAddress, mac);
    FactorySpec spec = factorySpecFrom(d.deviceId, identifyDevice(d.deviceId).macType, pfOf(function), mac, d.revision,
                                       [&](const char* knob) { return function.fault(knob); });
    spec.subsystemVendorId = d.subsystemVendorId;
    spec.subsystemId = d.subsystemId;
    return spec;
}

bool SelkModel::powerLost() { return firmware_->nvm().powerLost(); }

void SelkModel::powerCycle() {
    FirmwareRamState& s = ram_->state();
    firmware_->nvm().applyFlashFaults();
    clearQueue(kPfQueue);
    clearQueue(kToolsQueue);
    s.toolsProgrammedBy = 0;
    // A reset still running ends with the power cycle, so the reset state reads 0 and the load
    // reads done straight away.
    s.resetKind = ResetKind::None;
    s.driverWriteUntilNs = 0;
    s.driverWriteFailed = 0;
    // The count tells other instances that the device went down. Following it with seenResetCount_
    // keeps this one from handling its own event a second time.
    ++s.resetCount;
    seenResetCount_ = s.resetCount;
    firmware_->reset(ResetKind::Global);  // resources and their holders are gone
    firmware_->nvm().powerCycle();
    // This comes after the NVM's own power cycle because the autoload reads the shadow RAM view
    // and must see it as that step leaves it.
    loadAutoload(ResetKind::Global);
    loadAutoload(ResetKind::Core);
    uint32_t bank = 0;
    blankSincePowerUp_ = !firmware_->validBank(&bank);
    phys_->powerCycle();
    dataPath_->reset();
    vfs_->reset();
    interrupts_->powerCycle();
    // The subsystem ids of configuration space come from the NVM at power-up.
    const uint32_t ids = s.runningSubsystem;
    // The low half is the subsystem vendor and the high half the subsystem id: 0x00011234 gives
    // vendor 0x1234 and id 0x0001. Zero means that the NVM gave no ids and the present ones stay.
    // The description and configuration space are changed together so that they agree.
    if (ids != 0 && ids != function_.readConfig32(kConfigSubsystem)) {
        function_.update([&](FunctionDescription& d) {
            d.subsystemVendorId = (uint16_t)ids;
            d.subsystemId = (uint16_t)(ids >> 16);
        });
        function_.writeConfig32(kConfigSubsystem, ids);
    }
    lastAnswer_.clear();
    pending_.clear();
    driverEvents_.clear();
    driverWriteNext_ = 0;
}

// No timer runs in the model. Time-driven events are caught up here, at the next physical register
// access, before that access is answered.
void SelkModel::followDeviceResets() {
    firmware_->nvm().applyFlashFaults();
    // The firmware restarts itself after a new EMP image, once its completion went out.
    FirmwareRamState& ram = ram_->state();
    if (ram.empRestartAtNs != 0 && nowNs() >= ram.empRestartAtNs) {
        const uint64_t at = ram.empRestartAtNs;
        ram.empRestartAtNs = 0;
        // The reset is dated from when it was due. If that was at 5 s and the first access comes
        // at 7 s, its end is still counted from 5 s, so it may already be over.
        startReset(ResetKind::Emp, at);  // it began when it was due
    }
    // A device reset that another process (or this one) started took the PF rings down.
    const uint32_t count = ram_->state().resetCount;
    // Whoever started the reset has already cleared the tools queue in the firmware's state; the
    // PF rings are in this function's own registers and have to be cleared here. After a reset
    // begun just above, the counts already match.
    if (count != seenResetCount_) {
        seenResetCount_ = count;
        clearQueue(kPfQueue);
    }
}

uint32_t SelkModel::resetDelayMs() {
    return (function_.storedRegister(kRegResetControl) & kResetDelayMask) * kResetDelayUnitMs;
}

// A `startNs` of 0 means now. The deadlines are set before the autoload runs, so a module that
// changes the reset delay affects the next reset and not this one.
void SelkModel::startReset(ResetKind kind, uint64_t startNs) {
    FirmwareRamState& s = ram_->state();
    const uint64_t now = startNs != 0 ? startNs : nowNs();
    const uint64_t own = kind == ResetKind::Emp      ? kEmpResetMs
                         : kind == ResetKind::Global ? kGlobalResetMs
                                                     : kCoreResetMs;
    s.resetKind = kind;
    s.resetClearNs = now + (resetDelayMs() + own) * kNsPerMs;
    const int64_t late = function_.fault("uld_late");
    // The load ends with the reset unless the knob delays it: 250 puts it 250 ms later, and a
    // negative value counts as 0. It is therefore never earlier than the end of the reset.
    s.loadDoneNs = s.resetClearNs + (uint64_t)(late > 0 ? late : 0) * kNsPerMs;
    // The admin queues go down with the device; the firmware drops what a restart drops.
    clearQueue(kPfQueue);
    clearQueue(kToolsQueue);
    s.toolsProgrammedBy = 0;
    ++s.resetCount;
    seenResetCount_ = s.resetCount;
    firmware_->reset(kind);
    loadAutoload(kind);
    lastAnswer_.clear();
    pending_.clear();
    driverEvents_.clear();
}

bool SelkModel::resetRunning() {
    const FirmwareRamState& s = ram_->state();
    if (s.resetKind == ResetKind::None) {
        return false;
    }
    // The stuck knob prolongs a reset that has begun; without one the check above has already
    // returned false.
    return function_.fault("reset_stuck") != 0 || nowNs() < s.resetClearNs;
}

bool SelkModel::loadDone() {
    const FirmwareRamState& s = ram_->state();
    return s.resetKind == ResetKind::None || (!resetRunning() && nowNs() >= s.loadDoneNs);
}

void SelkModel::finishResetIfDone() {
    FirmwareRamState& s = ram_->state();
    // The kind is kept until the load is done as well. Dropping it at the end of the reset would
    // make loadDone() report true during the delay of uld_late.
    if (s.resetKind != ResetKind::None && !resetRunning() && nowNs() >= s.loadDoneNs) {
        s.resetKind = ResetKind::None;
    }
}

// Serves both directions of the shadow RAM control register, the write bit choosing between them.
// For a write the data register must be filled first. An index out of range reads 0xFFFF, and a
// write that is not allowed changes nothing; both still end with the done bit.
void SelkModel::readShadowRamWord(uint32_t control) {
    const uint32_t word = (control >> kSrctlWordShift) & kSrctlWordMask;
    if ((control & kSrctlWrite) != 0) {
        // A write through SRCTL serves a flash without firmware (blank mode) only.
        if (flashBlank() && word < kShadowRamWords) {
            // No firmware: the word goes into the view and straight into basic bank 0.
            const auto data = (uint16_t)function_.storedRegister(kRegShadowRamData);
            ram_->state().shadowRam[word] = data;
            // Words are two bytes, so word 0x10 lands at offset 0x20 of the bank. Programming
            // could only clear bits, while a new value may need some set again, hence replace.
            flash_->replace(kShadowRamBank0 + 2 * word, &data, 2);
        }
    } else {
        const uint16_t value = word < kShadowRamWords ? ram_->state().shadowRam[word] : 0xFFFF;
        // A word read is returned in the upper half of the data register: 0x1234 reads as
        // 0x12340000. A write takes its data from the lower half.
        function_.storeRegister(kRegShadowRamData, (uint32_t)value << 16);
    }
    function_.storeRegister(kRegShadowRamControl, (control & ~kSrctlStart) | kSrctlDone);
}

// The register_fail knob and the MSI-X check apply here and not in readPhysicalRegister(). The
// configuration window comes through this method, so with the knob set it reads all ones.
bool SelkModel::readRegister(uint32_t offset, uint32_t* value) {
    if (function_.fault("register_fail") != 0 || takesWidth(offset)) {
        return false;  // the MSI-X BAR is no BAR0 offset
    }
    return readPhysicalRegister(offset, value);
}

bool SelkModel::writeRegister(uint32_t offset, uint32_t value) {
    if (function_.fault("register_fail") != 0 || takesWidth(offset)) {
        return false;  // the MSI-X BAR is no BAR0 offset
    }
    return writePhysicalRegister(offset, value);
}

bool SelkModel::readPhysicalRegister(uint32_t offset, uint32_t* value) {
    if ((offset & 3) == 0 && offset >= kBar0Size) {
        return readFlashWindow(offset, value);
    }
    if ((offset & 3) != 0 || offset >= kBar0Size) {
        return false;
    }
    if (firmware_->nvm().powerLost()) {
        *value = 0xFFFFFFFFu;  // an adapter without power reads all ones
        return true;
    }
    followDeviceResets();
    // This follows the catch-up so that a firmware restart due long ago can both begin and finish
    // within one access, and the host then sees a device already back up.
    finishResetIfDone();
    const uint32_t pf = pfOf(function_);
    const uint32_t stored = function_.storedRegister(offset);
    uint32_t index = 0;
    if (isToolsRegister(offset, &index)) {
        applyForeignToolsOwner();
        *value = ram_->state().tools[index];
        return true;
    }
    switch (offset) {
    // The microsecond count is cut to 32 bits and wraps after 4294967296 us, about 71.6 minutes,
    // so a host has to compare differences and not absolute values.
    case kRegTimer: *value = (uint32_t)(nowNs() / kNsPerUs); return true;
    case kRegResetState: {
        // The codes are 0 for none, 1 core, 2 global and 3 EMP. A firmware restart that is planned
        // but not yet due already reads 3.
        const ResetKind kind = ram_->state().resetKind;
        *value = ram_->state().empRestartAtNs != 0 ? 3
                 : !resetRunning()                 ? 0
                 : kind == ResetKind::Core         ? 1
                 : kind == ResetKind::Global       ? 2
                                                   : 3;
        return true;
    }
    case kRegLoadDone:
        *value = (stored & ~(kLoadDoneCore | kLoadDoneGlobal)) | (loadDone() ? kLoadDoneCore | kLoadDoneGlobal : 0);
        return true;
    case kRegResetTrigger:
    case kRegPfReset: *value = 0; return true;  // the trigger bits clear themselves
    case kRegPfNumber: *value = pf; return true;
    case kRegRoutingId: *value = 0; return true;
    case kRegPfCount: *value = pfCount_; return true;
    case kRegQueueAlloc: {
        // The first queue is in the low bits and the last, inclusive, from bit 16 up. PF 2 starts
        // at 2 * kQueuesPerPf and ends one below 3 * kQueuesPerPf.
        const uint32_t first = pf * kQueuesPerPf;
        *value =
            function_.fault("qalloc_invalid") != 0 ? 0 : kQueueAllocValid | (first + kQueuesPerPf - 1) << 16 | first;
        return true;
    }
    case kRegVectors: *value = portOf(function_) << 2; return true;
    case kRegFirmwareMode: {
        // A nonzero knob overrides the boot mode the firmware recorded. The low byte goes to bits
        // 16-23, so mode 1 reads 0x00010000.
        const int64_t knob = function_.fault("fw_recovery");
        *value = (uint32_t)((knob != 0 ? knob : ram_->state().bootMode) & 0xFF) << 16;
        return true;
    }
    case kRegMaxFrame: *value = kMaxFrameWithCrc << 16; return true;
    case kRegNvmStatus: *value = kNvmSizeCode << 5 | kNvmLoaded; return true;
    case kRegFlashId: {
        // The two id bytes are swapped: 0x2018 would read as 0x1820.
        const uint16_t id = flashJedecId(flash_->size());
        *value = (uint32_t)(id >> 8 | (id & 0xFF) << 8);
        return true;
    }
    default: break;
    }
    if (interrupts_->read(offset, value)) {
        return true;
    }
    // The first block that claims the offset answers and the rest are not asked, so the order
    // decides wherever two blocks would accept the same offset. Writes use the same order.
    if (lanes_->readRegister(offset, value) || readFlashRegister(offset, stored, value) ||
        phys_->readRegister(offset, value) || vfs_->read(offset, value) || dataPath_->read(offset, value) ||
        pe_->read(offset, value)) {
        return true;
    }
    if (offset >= kRegPfPort && offset < kRegPfPort + 4 * 16) {
        *value = ((offset - kRegPfPort) / 4) % kPortCount;
        return true;
    }
    // Ports beyond the number of PFs read as disabled: with two PFs, ports 0 and 1 read 0 and a
    // port 2 reads 1.
    if (offset >= kRegPortDisabled && offset < kRegPortDisabled + 4 * kPortCount) {
        *value = (offset - kRegPortDisabled) / 4 < pfCount_ ? 0 : 1;
        return true;
    }
    *value = withStuckBits(function_, offset, stored);
    return true;
}

bool SelkModel::writePhysicalRegister(uint32_t offset, uint32_t value) {
    if ((offset & 3) == 0 && offset >= kBar0Size) {
        return writeFlashWindow(offset, value);
    }
    if ((offset & 3) != 0 || offset >= kBar0Size) {
        return false;
    }
    if (firmware_->nvm().powerLost()) {
        return true;  // lost
    }
    followDeviceResets();
    finishResetIfDone();
    uint32_t index = 0;
    if (isToolsRegister(offset, &index)) {
        // The knob is applied before the value is stored; the other way round, a change of the
        // knob would wipe what the host has just written.
        applyForeignToolsOwner();
        ram_->state().tools[index] = value;
        // Writing either half of the send base marks this process as the one that programmed the
        // tools queue. Clearing the queue for a reset or a foreign owner sets the mark back to 0.
        if (offset == kToolsQueue.send.baseLow || offset == kToolsQueue.send.baseHigh) {
            ram_->state().toolsProgrammedBy = (int32_t)getpid();
        } else if (offset == kToolsQueue.send.tail) {
            processSend(kToolsQueue, EventRoute::ToolsQueue);
        } else if (offset == kToolsQueue.receive.tail) {
            deliverEvents(kToolsQueue, EventRoute::ToolsQueue);
        }
        return true;
    }
    switch (offset) {
    case kRegResetTrigger:
        // When several trigger bits are set, the widest reset is the one started: EMP before
        // global before core.
        if ((value & kTriggerEmpReset) != 0) {
            startReset(ResetKind::Emp);
        } else if ((value & kTriggerGlobalReset) != 0) {
            startReset(ResetKind::Global);
        } else if ((value & kTriggerCoreReset) != 0) {
            startReset(ResetKind::Core);
        }
        return true;
    case kRegPfReset:
        // A PF reset stays within this function: the firmware, the tools queue and the device's
        // reset count are untouched, so other instances do not notice it.
        if ((value & 1) != 0) {
            clearQueue(kPfQueue);  // done at once: the bit reads 0 again
            dataPath_->reset();
            vfs_->reset();
            interrupts_->reset();
        }
        return true;
    case kRegResetState:
    case kRegTimer:
    case kRegPfNumber:
    case kRegPfCount:
    case kRegQueueAlloc:
    case kRegFlashId:
    case kRegNvmStatus: return true;  // the device's own; host writes do not stick
    case kRegLoadDone: function_.storeRegister(offset, value & ~(kLoadDoneCore | kLoadDoneGlobal)); return true;
    case kRegShadowRamControl:
        if ((value & kSrctlStart) != 0) {
            readShadowRamWord(value);
        } else {
            // Without the start bit nothing is transferred, but done is still set so that a host
            // polling for it does not wait.
            function_.storeRegister(offset, value | kSrctlDone);
        }
        return true;
    default: break;
    }
    if (interrupts_->write(offset, value)) {
        return true;
    }
    if (lanes_->writeRegister(offset, value) || writeFlashRegister(offset, value) ||
        phys_->writeRegister(offset, value) || vfs_->write(offset, value) || dataPath_->write(offset, value) ||
        pe_->write(offset, value)) {
        return true;
    }
    // The value is stored before the tail is acted on, so queue code that reads the register finds
    // the new tail.
    function_.storeRegister(offset, value);
    if (offset == kPfQueue.send.tail) {
        processSend(kPfQueue, EventRoute::PfQueue);
    } else if (offset == kPfQueue.receive.tail) {
        deliverEvents(kPfQueue, EventRoute::PfQueue);
    }
    return true;
}

uint32_t SelkModel::readConfigDword(uint32_t offset, uint32_t stored) {
    switch (offset) {
    case kConfigWindowAddress: return windowAddress_;
    case kConfigWindowData: {
        uint32_t value = 0xFFFFFFFFu;
        // A dead or disabled window and a register that cannot be read all give all ones, as a PCI
        // read without an answer does. The enable bit is part of the stored address and is removed
        // before the access.
        if (function_.fault("csr_window_dead") != 0 || (windowAddress_ & kConfigWindowEnable) == 0 ||
            !readRegister(windowAddress_ & ~kConfigWindowEnable, &value)) {
            return 0xFFFFFFFFu;
        }
        return value;
    }
    case kConfigBar0Low:
        // All ones in the address bits is the PCI size probe, and the answer is the size mask: a
        // BAR of 0x800000 bytes gives 0xFF800000 plus the type bits. The type bits are left out of
        // the comparison. This needs a size that is a power of two.
        if ((stored | kBarTypeBits) == 0xFFFFFFFFu) {
            return ~(function_.description().bar0Size - 1) | kBarType;
        }
        return function_.fault("bar_unmapped") != 0 ? stored & kBarTypeBits : stored;
    case kConfigBar0High:
        if (stored == 0xFFFFFFFFu) {
            return stored;  // a 64-bit BAR below 4 GB in size
        }
        return function_.fault("bar_unmapped") != 0 ? 0 : stored;
    case kConfigMsixBarLow: return (stored | kBarTypeBits) == 0xFFFFFFFFu ? ~(kMsixBarSize - 1) | kBarType : stored;
    default: return stored;
    }
}

// Writing the address only latches it; the register is reached by the following access to the data
// dword. The enable bit is therefore judged at that access.
void SelkModel::writeConfigDword(uint32_t offset, uint32_t value) {
    if (offset == kConfigWindowAddress) {
        windowAddress_ = value;
    } else if (offset == kConfigWindowData && function_.fault("csr_window_dead") == 0 &&
               (windowAddress_ & kConfigWindowEnable) != 0) {
        writeRegister(windowAddress_ & ~kConfigWindowEnable, value);
    }
}

std::vector<uint8_t> factoryImageOf(Function& function, const FactoryImageVersions& versions) {
    FactorySpec spec = factorySpecOf(function);
    // The step past the factory versions comes first and explicit versions are applied after it,
    // so a version the caller names is used exactly as given.
    if (versions.differFromFactory) {
        // The NVM's ETrack id and version and the EMP firmware's version each one past.
        spec.etrack += 1;
        spec.nvmVersion = (uint16_t)(spec.nvmVersion + 1);
        spec.firmwareMinor = (uint16_t)(spec.firmwareMinor + 1);
    }
    spec.etrack = versions.etrack.value_or(spec.etrack);
    spec.nvmVersion = versions.nvmVersion.value_or(spec.nvmVersion);
    spec.mapVersion = versions.mapVersion.value_or(spec.mapVersion);
    spec.structureVersion = versions.structureVersion.value_or(spec.structureVersion);
    if (versions.firmwareVersion) {
        // Versions are packed with the major number in the upper 16 bits: 0x00090005 sets major 9
        // and minor 5. The API version below is split the same way.
        spec.firmwareMajor = (uint16_t)(*versions.firmwareVersion >> 16);
        spec.firmwareMinor = (uint16_t)*versions.firmwareVersion;
    }
    if (versions.apiVersion) {
        spec.apiMajor = (uint16_t)(*versions.apiVersion >> 16);
        spec.apiMinor = (uint16_t)*versions.apiVersion;
    }
    spec.srev = versions.nvmSrev.value_or(spec.srev);
    if (versions.empSrev) {
        spec.empSrev = versions.empSrev;
    }
    if (versions.oromSrev) {
        spec.oromSrev = versions.oromSrev;
    }
    spec.headerDeviceId = versions.headerDeviceId.value_or(spec.headerDeviceId);
    spec.rules = !versions.noRules;
    spec.metadata = !versions.noMetadata;
    if (versions.flat) {
        if (spec.macType != 0x50003) {
            throw HostError("--flat takes a function of MAC type 0x50003");
        }
        spec.flat = true;
    }
    return buildFactoryImage(spec);
}

void registerSelkModel() {
    // A VF's own registers are the plain model's: the PF reaches its VFs through its own window.
    registerDeviceModel("40g", [](Function& f) -> std::unique_ptr<DeviceModel> {
        if (f.description().deviceId == kVfDeviceId) {
            return nullptr;
        }
        return std::make_unique<SelkModel>(f);
    });
    // The BAR dwords have a stored value that readConfigDword() reshapes for size probes and
    // knobs. The window's address and data are held or produced by the model itself, so their
    // stored values play no part.
    registerConfigDwords("40g", {{kConfigBar0Low, ConfigDwordKind::Filtered},
                                 {kConfigBar0High, ConfigDwordKind::Filtered},
                                 {kConfigMsixBarLow, ConfigDwordKind::Filtered},
                                 {kConfigWindowAddress, ConfigDwordKind::Owned},
                                 {kConfigWindowData, ConfigDwordKind::Owned}});
    FamilyHooks hooks;
    hooks.linkSpeedMbps = 40000;
    hooks.makeImage = makeImage;
    hooks.adjustConfigSpace = addSriovCapability;
    registerFamilyHooks("40g", std::move(hooks));
    registerFamilyVirtualFunctions("40g", vfDescriptionsOf);
}

namespace {
// Linked in, the model serves every 40-gigabit function of the process.
const bool kRegistered = (registerSelkModel(), true);
}  // namespace

}  // namespace hostsim::selk
