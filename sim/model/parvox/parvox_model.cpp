// Registers, resets and the EEPROM interfaces of the simulated 10-gigabit adapter.
#include "model/parvox/parvox_model.h"
#include "model/parvox/parvox_virtual_functions.h"

#include <ctime>
#include <unordered_set>

#include "host/active_host.h"
#include "model/function.h"
#include "model/model_clock.h"
#include "model/parvox/parvox_aci_registers.h"
#include "model/parvox/parvox_copper_tdr.h"
#include "model/parvox/parvox_eeprom_image.h"
#include "model/parvox/parvox_image_maker.h"
#include "model/parvox/parvox_lane_test_registers.h"
#include "model/parvox/parvox_register_bits.h"
#include "model/parvox/parvox_registers.h"
#include "model/parvox/parvox_serial_snr.h"
#include "model/parvox/parvox_tqd_nvm.h"
#include "model/parvox/parvox_test_modes.h"
#include "model/parvox/parvox_tqe_nvm.h"
#include "model/parvox/parvox_update_image.h"
#include "wire/wire_knobs.h"

namespace hostsim::parvox {

namespace {

// The statistics registers, which a read clears.
const std::unordered_set<uint32_t>& statisticsRegisters() {
    // Built once, on the first call, and shared by all models; after that a register read costs
    // one lookup.
    static const std::unordered_set<uint32_t> set = [] {
        std::unordered_set<uint32_t> s;
        // Adds count registers, stride bytes apart: run(0x4000, 3, 4) adds 0x4000, 0x4004 and
        // 0x4008.
        auto run = [&](uint32_t base, uint32_t count, uint32_t stride) {
            for (uint32_t i = 0; i < count; ++i) {
                s.insert(base + i * stride);
            }
        };
        run(0x4000, 3, 4);
        run(0x4010, 1, 4);
        run(0x3FA0, 8, 4);
        run(0x4034, 2, 4);
        run(0x4040, 1, 4);
        run(0x3F60, 1, 4);
        run(0x3F68, 1, 4);
        run(0xCF60, 1, 4);
        run(0xCF68, 1, 4);
        run(0x41A4, 2, 4);
        run(0x3F00, 8, 4);
        run(0x3F20, 8, 4);
        run(0xCF00, 8, 4);
        run(0xCF20, 8, 4);
        run(0x4140, 8, 4);
        run(0x4160, 8, 4);
        run(0x3240, 8, 4);
        run(0x405C, 10, 4);
        run(0x4088, 4, 4);
        run(0x3FC0, 8, 4);
        run(0x40A4, 6, 4);
        run(0xCF90, 1, 4);
        run(0x40C0, 2, 4);
        run(0x40D0, 10, 4);
        // Sixteen blocks 0x40 apart, and pairs 8 apart from 0x8700: for q = 2 these include
        // 0x10B0, 0x8710 and 0x8714.
        for (uint32_t q = 0; q < 16; ++q) {
            for (uint32_t base : {0x1030u, 0x6030u, 0x1034u, 0x1038u, 0x1430u, 0x6034u}) {
                s.insert(base + 0x40 * q);
            }
            s.insert(0x8700 + 8 * q);
            s.insert(0x8704 + 8 * q);
        }
        return s;
    }();
    return set;
}

// The highest bit set (0 for 0 and 1).
uint32_t log2Of(uint32_t n) { return n == 0 ? 0 : 31 - (uint32_t)__builtin_clz(n); }

// Zero and negative values are refused first, so an unset knob falls back to the default. For 64,
// 64 & 63 is 0; for 96, 96 & 95 is 64 and the value is refused.
bool powerOfTwo(int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

// The PCIe device status the family reads, and its transactions-pending bit.
constexpr uint32_t kConfigDeviceStatus = 0xAA;
// Bit 5 lies in the low byte of the status, so one byte is enough to change it.
constexpr uint8_t kTransactionsPending = 0x20;

}  // namespace

// Builds the blocks this generation has and leaves the others null; the register dispatch tests
// the pointers, so a null block claims no offset. The device must be one that identifyDevice
// knows, since its result is used unchecked: the factory in registerParvoxModel tests that first.
// map_, semaphores_ and i2c_ are initialised from identity_ or map_, so those must be declared
// before them.
ParvoxModel::ParvoxModel(Function& function)
    : DeviceModel(function),
      identity_(*identifyDevice(function.description().deviceId)),
      map_(registerMap(identity_.registerMap)),
      semaphores_(identity_.macType >= 4),
      i2c_(i2cLines(map_)) {
    ownClock_ = openModelClock(function);
    // The MSI-X window starts behind BAR0 and the generation's flash window; inMsixWindow and both
    // dispatch paths count from here.
    msixWindowAt_ = function.description().bar0Size + identity_.generation->flashWindow;
    // The knob counts only as a power of two from 64 to 0x8000 words, because eepromControl
    // reports the size as a power of two. A value of 1000 is ignored and the generation's own size
    // is used.
    const int64_t words = function.fault("eeprom_words");
    const uint32_t size =
        powerOfTwo(words) && words >= 64 && words <= 0x8000 ? (uint32_t)words : identity_.generation->eepromWords;
    const FunctionDescription description = function.description();
    const Generation generation = identity_.generation->generation;
    // Generations whose firmware owns the NVM. The flag adds the directory to the factory words
    // here and selects the flash store and the restart counter below.
    const bool firmwareNvm =
        !identity_.virtualFunction &&
        (generation == Generation::Tqe || generation == Generation::TqfX || generation == Generation::TqfA);
    eeprom_ = std::make_unique<EepromStore>(function.folder() + "/memory/eeprom.bin", [&] {
        std::vector<uint16_t> words = buildFactoryEeprom(description, size);
        if (firmwareNvm) {
            addTqeDirectory(words, generation, TqeNvmIds{});
        }
        if (generation == Generation::Tqd && !identity_.virtualFunction) {
            addTqdWords(words);
        }
        return words;
    });
    // Programming through the pins asks the same eepromProgram as the write register in writeEerd,
    // so both count towards one power cut.
    spi_ = std::make_unique<SpiEeprom>(
        *eeprom_, [this] { return nowNs(); }, [this] { return eepromProgram(); });
    if (!identity_.virtualFunction) {
        bypass_ =
            BypassController::make(description.deviceId, identity_.macType, function.folder() + "/memory/bypass.bin");
    }
    // These callbacks let the firmware device see the link and the module as the registers show
    // them, with the knobs applied.
    if (generation == Generation::Tqk || generation == Generation::Vqh) {
        AciDevice::Surroundings around;
        around.nowNs = [this] { return nowNs(); };
        around.link = [this] {
            const LinkState l = link();
            return WireLink{l.up, l.speed};
        };
        around.module = [this] { return module(); };
        aci_ = std::make_unique<AciDevice>(function, generation == Generation::Vqh, std::move(around));
    }
    if (!identity_.virtualFunction && (generation == Generation::Tqd || generation == Generation::Tqe ||
                                       generation == Generation::TqfX || generation == Generation::TqfA)) {
        if (firmwareNvm) {
            flash_ = std::make_unique<FlashStore>(function.folder() + "/memory/flash.bin", kTqeFlashBytes);
            // Only a flash that was just made gets the factory image. One kept from an earlier run
            // holds what was written to it, which an unconditional replace would lose.
            if (flash_->madeNow()) {
                std::vector<uint16_t> words(eeprom_->words());
                for (uint32_t i = 0; i < words.size(); i++) {
                    words[i] = eeprom_->word(i);
                }
                const std::vector<uint8_t> image = buildTqeFlash(words, identity_.deviceId, generation, TqeNvmIds{});
                flash_->replace(0, image.data(), (uint32_t)image.size());
            }
        }
        // Comes after eeprom_ and flash_, which it is handed; flash_ is still null on Tqd.
        hostInterface_ = std::make_unique<HostInterface>(
            function, *eeprom_, flash_.get(), generation,
            [this] {
                // Looked up when the restart happens and not now, because hicr_ is filled further
                // down in this constructor.
                if (HicrRegisters* registers = hicr()) {
                    registers->restartNow(function_);
                }
            },
            [this] { return eepromProgram(); });
        // Called inside a register write, with the model's lock already held.
        hostInterface_->onReceiveStop(
            [this] { registers_[kRegRxControl] = stored(kRegRxControl) & ~kRxControlEnable; });
        if (flash_) {
            // At power-on the firmware checks its shadow RAM: a write cut off leaves its
            // checksum wrong and the firmware in recovery.
            std::vector<uint16_t> words(eeprom_->words());
            for (uint32_t i = 0; i < words.size(); i++) {
                words[i] = eeprom_->word(i);
            }
            // Decided when the model is built. answerOtherRead turns the flag into the recovery
            // bit of the firmware status.
            nvmBroken_ = words.size() > kTqeWordModuleSize && tqeChecksum(words) != words[0x3F];
        }
    }
    // Relies on the order of the Generation values: where a new generation is placed among them
    // decides whether it gets this flash.
    if (!identity_.virtualFunction && generation <= Generation::Tqd) {
        const DirectFlashGeometry geometry = *directFlashGeometry(generation);
        directStore_ = std::make_unique<FlashStore>(function.folder() + "/memory/flash.bin", geometry.chipBytes);
        direct_ = std::make_unique<DirectFlash>(
            *directStore_, geometry, [this] { return nowNs(); }, [this] { return flashStep(); });
        // The image is made from the EEPROM words, so eeprom_ has to exist by now.
        if (generation == Generation::Tqd && directStore_->madeNow()) {
            // The factory's flash: the shadow RAM in bank 0 and the modules behind it.
            std::vector<uint16_t> words(eeprom_->words());
            for (uint32_t i = 0; i < words.size(); i++) {
                words[i] = eeprom_->word(i);
            }
            const std::vector<uint8_t> image = buildTqdFlash(words, directStore_->size());
            directStore_->replace(0, image.data(), (uint32_t)image.size());
        }
    }
    if (!identity_.virtualFunction && generation == Generation::Tqe && flash_) {
        // The firmware's flash, reached without it in debug mode only.
        direct_ = std::make_unique<DirectFlash>(
            *flash_, *directFlashGeometry(generation), [this] { return nowNs(); }, [this] { return flashStep(); });
    }
    if (direct_) {
        const DirectFlashGeometry& g = direct_->geometry();
        // Finds out once whether a flash control register lies inside the flash window.
        // spanInFlashWindow can then skip its test of both dwords when none does. A register
        // offset of 0 means the generation lacks it.
        for (uint32_t r : {map_[kMapFlashAccess], kRegFlashOpcodes, g.sizeRegister}) {
            windowHoldsRegisters_ =
                windowHoldsRegisters_ || (r != 0 && r >= g.windowStart && direct_->inWindow(r - g.windowStart));
        }
    }
    // The firmware-restart registers by generation (the function's description may leave its
    // MAC type out): tqb and Tqd, and the generations whose firmware owns the NVM with their
    // activation counter (the firmware state of TQF_a lies where its map puts it).
    hicrKnown_ = true;
    if (!identity_.virtualFunction && (generation == Generation::Tqb || generation == Generation::Tqd)) {
        hicr_.emplace(HicrLayout{kRegFirmwareRestartStatus, kHiControl, 0});
    } else if (!identity_.virtualFunction && firmwareNvm) {
        hicr_.emplace(HicrLayout{map_[kMapFirmwareStatus], kHiControl, kRegFirmwareRestartCounter});
    }
    if (!identity_.virtualFunction && (generation == Generation::TqfX || generation == Generation::TqfA)) {
        sideband_ = std::make_unique<InternalPhySideband>();
    }
    // Has to come before the serial PHY below, which takes the retimer's pointer, null on other
    // boards.
    if (!identity_.virtualFunction && description.deviceId == kRetimerBoardDeviceId) {
        retimer_ = std::make_unique<RetimerBoard>(RetimerBoard::Surroundings{
            [this] { return nowNs(); }, [this] { return function_.fault("retimer_eeprom_bad") != 0; }});
        i2c_.attach(retimer_.get());
    }
    if (sideband_) {
        serialPhy_ = std::make_unique<SerialPhy>([this] { return function_.fault("serial_phy"); }, retimer_.get());
        // The bus gets a plain pointer while the model keeps ownership, so the attached devices
        // must stay alive as long as i2c_ uses them.
        i2c_.attach(serialPhy_.get());
    }
    // Needs the EEPROM, from which it takes the address.
    loadStationAddress();
    if (!identity_.virtualFunction) {
        fifo_ = std::make_unique<FifoMemory>(generation, [this](const char* knob) { return function_.fault(knob); });
        analog_ = std::make_unique<AnalogRegisters>(generation);
        if (generation == Generation::Tqb) {
            attachSerialSnr(*analog_, [this](const char* knob) { return function_.fault(knob); });
        }
    }
    if (!identity_.virtualFunction) {
        packetBuffer_ = std::make_unique<PacketBufferMemory>(
            [this](const char* knob) { return function_.fault(knob); }, generation == Generation::Tqa);
    }
    if (!identity_.virtualFunction) {
        dataPath_ = std::make_unique<DataPath>(*this);
    }
    // tqa gets neither these tables nor the mailbox, so their offsets fall through to the blocks
    // after them or to plain storage.
    if (!identity_.virtualFunction && generation != Generation::Tqa) {
        ipsec_ = std::make_unique<IpSecTables>([this](const char* knob) { return function_.fault(knob) != 0; });
    }
    if (!identity_.virtualFunction && generation != Generation::Tqa) {
        mailbox_ = std::make_unique<PfVfMailbox>(PfVfMailbox::Surroundings{
            [this] { return nowNs(); },
            [this] {
                // Read at the time of the request, so an address programmed later counts. For
                // 02:11:22:33:44:55 the low register is 0x33221102 and the high one ends in
                // 0x5544; the casts leave the upper half of the high register out.
                const uint32_t low = stored(kRegRar0Low);
                const uint32_t high = stored(kRegRar0High);
                return std::array<uint8_t, 6>{(uint8_t)low,         (uint8_t)(low >> 8), (uint8_t)(low >> 16),
                                              (uint8_t)(low >> 24), (uint8_t)high,       (uint8_t)(high >> 8)};
            },
            [this] { return function_.fault("pf_driver_silent") != 0; }, generation == Generation::Tqb});
    }
}

ParvoxModel::~ParvoxModel() = default;

uint64_t ParvoxModel::nowNs() const { return modelNowNs(function_, ownClock_.get()); }

// A countdown: true only for the call that finds the knob at 1. Calls that find a higher value
// consume a step and answer false, and at 0 or below nothing is consumed.
bool ParvoxModel::takeAt(const char* knob) {
    const int64_t left = function_.fault(knob);
    if (left <= 0) {
        return false;
    }
    const PciLocation location = function_.description().location;
    function_.host().consumeFault(knob, &location);
    // Uses the value from before this call's consumption, so the step from 1 is the one reported.
    return left == 1;
}

// Asked before a program of the EEPROM; true means the data may be stored. After a power cut each
// call is refused until powerCycle, without counting further.
bool ParvoxModel::eepromProgram() {
    if (powerLost_) {
        return false;
    }
    const int64_t cut = function_.fault("power_loss_after");
    // The counter moves only while the knob is set. With 3, two programs pass and the third is
    // itself lost with the power.
    if (cut > 0 && ++eepromPrograms_ == (uint64_t)cut) {
        powerLost_ = true;
        return false;
    }
    // A failed program is lost like one of `eeprom_write_fail_at`: these parts show no error.
    return !flashWriteFailsNow(function_, writeFault_) && !takeAt("eeprom_write_fail_at");
}

// The flash's counterpart of eepromProgram. Both advance the same counter, so a cut after 5 can be
// reached by 2 EEPROM words and 3 flash steps. The knob `eeprom_write_fail_at` is not asked here.
bool ParvoxModel::flashStep() {
    if (powerLost_) {
        return false;
    }
    const int64_t cut = function_.fault("power_loss_after");
    if (cut > 0 && ++eepromPrograms_ == (uint64_t)cut) {
        powerLost_ = true;
        return false;
    }
    return !flashWriteFailsNow(function_, writeFault_);  // a failed step is lost, the part goes on
}

uint32_t ParvoxModel::windowBeyondBar0() const {
    // tqa's flash window is its memory BAR 1, which the host places right after BAR0; the Tqe's
    // lies there too, in debug mode. The MSI-X window follows (a physical function's).
    const uint32_t flash = directFlashReachable() && direct_->geometry().bar0Bytes == 0 ? direct_->geometry().windowBytes : 0;
    // Covers the flash window as well, because the MSI-X window lies behind it.
    const uint32_t msix = identity_.virtualFunction ? 0 : identity_.generation->flashWindow + kMsixWindow;
    // The larger and not the sum: both figures are measured from the end of BAR0.
    return std::max(flash, msix);
}

bool ParvoxModel::inMsixWindow(uint32_t offset) const {
    // The lower bound is tested before the subtraction, which on unsigned values would wrap for
    // smaller offsets.
    return !identity_.virtualFunction && offset >= msixWindowAt_ && offset - msixWindowAt_ < kMsixWindow;
}

// The registers are tested before the window, since on some parts they can lie inside it. False
// means the offset is not the flash's and the dispatch goes on.
bool ParvoxModel::readDirectFlash(uint32_t offset, uint32_t* value) {
    const DirectFlashGeometry& g = direct_->geometry();
    if (offset == map_[kMapFlashAccess]) {
        *value = direct_->readAccess() | (function_.fault("flash_busy") != 0 ? kFlaBusy : 0);
    } else if (offset == kRegFlashOpcodes) {
        *value = direct_->opcodes();
    } else if (g.sizeRegister != 0 && offset == g.sizeRegister) {
        *value = g.sizeValue;
    } else if (offset >= g.windowStart && direct_->inWindow(offset - g.windowStart)) {
        *value = direct_->windowRead(offset - g.windowStart);
    } else {
        return false;
    }
    return true;
}

// Decodes in the same order as readDirectFlash, so that an offset means the same thing in both
// directions.
bool ParvoxModel::writeDirectFlash(uint32_t offset, uint32_t value) {
    const DirectFlashGeometry& g = direct_->geometry();
    if (offset == map_[kMapFlashAccess]) {
        direct_->writeAccess(value);
    } else if (offset == kRegFlashOpcodes) {
        direct_->setOpcodes(value);
    } else if (g.sizeRegister != 0 && offset == g.sizeRegister) {
        // read only
    } else if (offset >= g.windowStart && direct_->inWindow(offset - g.windowStart)) {
        // The window write also gets the current EEPROM control value, which writeEepromControl
        // keeps in eec_.
        direct_->windowWrite(offset - g.windowStart, value, eec_);
    } else {
        return false;
    }
    return true;
}

// In line in its two callers.
[[gnu::always_inline]] inline bool ParvoxModel::spanInFlashWindow(uint32_t offset) {
    // The window lies past the register window, beyond every register the host interface, the
    // HICR block and the write filters decode, so that nothing before the flash in the dispatch
    // answers these offsets. The knobs that act on every access take the dword path.
    if (aci_ || !directFlashReachable()) {
        return false;
    }
    // The knobs are asked one by one only when some knob is set at all, which keeps the usual
    // access short.
    if (!function_.knobsClear() && (function_.fault("register_fail") != 0 || function_.fault("bar_unmappable") != 0 ||
                                    function_.fault("reg_stuck_bit") != 0)) {
        return false;
    }
    const DirectFlashGeometry& g = direct_->geometry();
    // An access at base + 2 touches the dwords at base and base + 4, so both have to lie in the
    // window. The test against windowStart comes first to keep the unsigned subtraction from
    // wrapping.
    const uint32_t base = offset & ~3u;
    if (base < g.windowStart || !direct_->inWindow(base - g.windowStart) ||
        !direct_->inWindow(base + 4 - g.windowStart)) {
        return false;
    }
    if (!windowHoldsRegisters_) {
        return true;
    }
    // One of the two dwords may be a control register; such an access must not be served as flash
    // data.
    for (uint32_t at : {base, base + 4}) {
        if (at == map_[kMapFlashAccess] || at == kRegFlashOpcodes || (g.sizeRegister != 0 && at == g.sizeRegister)) {
            return false;
        }
    }
    return true;
}

// Serves an access that crosses a dword boundary in one step, but only inside the flash window.
// Otherwise both the result and *served are false, *value is untouched and nothing was read, so
// the caller can still take another way.
bool ParvoxModel::readSpanningDword(uint32_t offset, uint32_t* value, bool* served) {
    *served = false;
    if (!spanInFlashWindow(offset)) {
        return false;
    }
    std::lock_guard<ModelLock> guard(mutex_);
    *value = direct_->windowRead(offset - direct_->geometry().windowStart);
    *served = true;
    return true;
}

bool ParvoxModel::writeSpanningDword(uint32_t offset, uint32_t value, bool* served) {
    *served = false;
    if (!spanInFlashWindow(offset)) {
        return false;
    }
    // Taken after the window test, because a refused access leaves without touching the flash.
    std::lock_guard<ModelLock> guard(mutex_);
    direct_->windowWrite(offset - direct_->geometry().windowStart, value, eec_);
    *served = true;
    return true;
}

// For knobs that act a set number of times. The value is tested first, so an unset knob consumes
// nothing, and the location says which function's use it was.
bool ParvoxModel::take(const char* knob) {
    const PciLocation location = function_.description().location;
    return function_.fault(knob) > 0 && function_.host().consumeFault(knob, &location);
}

// A register nobody wrote reads 0, except the LED control with its reset value. Clearing
// registers_ in deviceReset therefore brings back the reset values.
uint32_t ParvoxModel::stored(uint32_t offset) const {
    auto it = registers_.find(offset);
    if (it != registers_.end()) {
        return it->second;
    }
    return offset == kRegLedCtrl ? kLedCtrlReset : 0;
}

// The function's own knobs come first, then the cabled partner's.
bool ParvoxModel::lineDown() {
    const uint64_t now = nowNs();
    if (wire::wireKnobsOf(function_).lineDown(now)) {
        return true;
    }
    // A cabled partner's port knobs act on the same line.
    const std::string& peerText = function_.description().cablePeer;
    if (peerText.empty()) {
        return false;
    }
    const auto at = PciLocation::parse(peerText);
    // A peer text that does not parse, or names a function the host lacks, counts as no partner
    // and leaves the line up.
    Function* peer = at ? function_.host().function(*at) : nullptr;
    return peer != nullptr && wire::wireKnobsOf(*peer).lineDown(now);
}

// Settles the link in a fixed order: test signals, the wire, then the `link` knob. A knob that
// asks for a link therefore cannot bring it up while a test signal runs or the line is down.
LinkState ParvoxModel::link() {
    if (testSignalRunning([this](uint32_t r) { return stored(r); }, phy_.get())) {
        return {false, 0};  // a compliance test signal replaces the link
    }
    if (sideband_ && laneTestSignalRunning([this](uint32_t t, uint32_t r) { return sideband_->phyRegister(t, r); })) {
        return {false, 0};  // so does a serial-lane test signal of the internal PHY
    }
    if (lineDown()) {
        return {false, 0};  // the wire's knobs take the line down (wire/wire_knobs.h)
    }
    const int64_t knob = function_.fault("link");
    // Knob 0 follows the function's description, 1 forces the link down, and other values are the
    // speed of a link that is up.
    if (knob == 0) {
        return {function_.description().link == "Up", kSpeed10G};
    }
    if (knob == 1) {
        return {false, 0};
    }
    return {true, (uint32_t)knob};
}

ModuleKind ParvoxModel::module() {
    const int64_t knob = function_.fault("module");
    // Values outside the known kinds are ignored, and the generation's default applies: an Sr
    // module on tqb, none elsewhere.
    if (knob > 0 && knob <= (int64_t)ModuleKind::Unknown) {
        return (ModuleKind)knob;
    }
    return identity_.generation->generation == Generation::Tqb ? ModuleKind::Sr : ModuleKind::None;
}

// Only 8 selects 8 address bits; other values mean 16. The page knob counts words and must be a
// power of two up to 128: 32 gives 64 bytes, while 48 falls back to the default.
SpiGeometry ParvoxModel::spiGeometryFromKnobs() {
    SpiGeometry g;
    g.addressBits = function_.fault("eeprom_addr_bits") == 8 ? 8 : 16;
    const int64_t page = function_.fault("eeprom_page_words");
    g.pageBytes = 2 * (powerOfTwo(page) && page <= 128 ? (uint32_t)page : kDefaultPageWords);
    return g;
}

// ---- EEPROM/flash control and the serial EEPROM ----------------------------------------

uint32_t ParvoxModel::eepromControl(bool knobsClear) {
    const bool absent = !knobsClear && function_.fault("eeprom_absent") != 0;
    const bool granted = (eec_ & kEecRequest) != 0;
    // The bits computed below are removed first, so that no old copy in eec_ can show through.
    uint32_t v = eec_ & ~(kEecGrant | kEecDataOut | kEecPresent | kEecAddress16 | kEecSizeMask << kEecSizeShift);
    if (granted) {
        // The grant follows the request at once; no other holder is modelled here.
        v |= kEecGrant;
        if (absent || spi_->dataOut()) {
            v |= kEecDataOut;  // an absent part leaves the line high
        }
    }
    if (!absent) {
        const uint32_t words = eeprom_->words();
        // The size field holds the power of two less 6: 256 words are 2 to the 8th and give 2.
        // Sizes below 64 words give 0, which also keeps the subtraction from going negative.
        v |= kEecPresent | (words >= 64 ? (log2Of(words) - 6) & kEecSizeMask : 0) << kEecSizeShift;
    }
    if (spiGeometry(knobsClear).addressBits == 16) {
        v |= kEecAddress16;
    }
    if (identity_.generation->generation == Generation::Tqd) {
        // The done bit is shown from the start, before an update was asked for; it is missing only
        // while the knob holds an asked update.
        if (!(flashUpdateAsked_ && !knobsClear && function_.fault("flash_update_stuck") != 0)) {
            v |= kEecFlashUpdateDone;
        }
        // Shown when the valid bank is the one that starts kTqdBankBytes into the flash, not the
        // one at 0.
        if (direct_ && tqdValidBank(*directStore_) == kTqdBankBytes) {
            v |= kEecSector1Valid;
        }
    }
    return v;
}

void ParvoxModel::writeEepromControl(uint32_t value, bool knobsClear) {
    // The bits that belong to the device are not kept, so software cannot set them. The update
    // request is dropped too and so never reads back as set.
    eec_ = value &
           ~(kEecGrant | kEecDataOut | kEecPresent | kEecAddress16 | kEecSizeMask << kEecSizeShift | kEecFlashUpdate |
             kEecFlashUpdateDone | (identity_.generation->generation == Generation::Tqd ? kEecSector1Valid : 0));
    if (identity_.generation->generation == Generation::Tqd && (value & kEecFlashUpdate) != 0) {
        // The shadow RAM goes into the flash's other bank at once, unless the knob holds the
        // copy running (it then never reaches the flash).
        flashUpdateAsked_ = true;
        if (direct_ && function_.fault("flash_update_stuck") == 0) {
            (void)copyTqdShadowRam(*directStore_, *eeprom_, [this] { return flashStep(); });
        }
    }
    // The pins reach the chip only while the grant is held; without it the chip is deselected.
    const bool granted = (eec_ & kEecRequest) != 0;
    // Chip select is low when active: without the grant it is forced high and the clock low, so
    // pin changes cannot shift anything into the chip.
    spi_->drive(granted && (value & kEecClock) != 0, !granted || (value & kEecChipSelect) != 0,
                (value & kEecDataIn) != 0, spiGeometry(knobsClear));
}

// Serves the read and the write register alike, each with its own value, busy count and stuck
// flag.
uint32_t ParvoxModel::readEerd(uint32_t offset) {
    const bool write = offset == kRegEewr;
    uint32_t& reg = write ? eewr_ : eerd_;
    uint32_t& busy = write ? eewrBusy_ : eerdBusy_;
    const bool stuck = write ? eewrStuck_ : eerdStuck_;
    if (stuck) {
        // Stays undone until the next start or a device reset clears the stuck flag.
        return reg & ~kEerdDone;
    }
    if (busy > 0) {
        // Each read takes one off the count and hides the done bit, so a driver has to poll. With
        // a count of 2, two reads show it busy and the third shows it done.
        --busy;
        return reg & ~kEerdDone;
    }
    return reg;
}

void ParvoxModel::writeEerd(uint32_t offset, uint32_t value) {
    const bool write = offset == kRegEewr;
    uint32_t& reg = write ? eewr_ : eerd_;
    // Without the start bit the value is only stored. The done bit is removed, so that software
    // cannot pretend a finished access.
    if ((value & kEerdStart) == 0) {
        reg = value & ~kEerdDone;
        return;
    }
    // Taken only for a real start, so a plain write does not use the knob up.
    const bool stuck = take("eerd_stuck");
    (write ? eewrStuck_ : eerdStuck_) = stuck;
    (write ? eewrBusy_ : eerdBusy_) = kEerdBusyReads;
    const uint32_t word = (value >> kEerdAddressShift) & kEerdAddressMask;
    const bool absent = function_.fault("eeprom_absent") != 0;
    uint16_t data = (uint16_t)(value >> kEerdDataShift);
    if (!stuck) {
        if (write) {
            // An absent part is tested first, so its writes do not count towards a power cut. A
            // refused program leaves the old word in place, yet the access still ends as done.
            if (!absent && eepromProgram()) {
                eeprom_->setWord(word, data);
            }
        } else {
            // An absent part reads as all ones, like a line nobody drives.
            data = absent ? 0xFFFF : eeprom_->word(word);
        }
    }
    // The result is complete at once, done bit included; readEerd hides that bit for as long as
    // the access should look busy. The low half keeps the address without the start bit.
    reg = (value & 0xFFFFu & ~kEerdStart) | (uint32_t)data << kEerdDataShift | kEerdDone;
}

// ---- Control, status, reset -------------------------------------------------------------

void ParvoxModel::loadStationAddress() {
    // Entry 0 of the receive-address table gets the port's address from its LAN section.
    const uint32_t pointerWord =
        (function_.description().location.function & 1) != 0 ? kWordLan1Pointer : kWordLan0Pointer;
    const uint32_t pointer = eeprom_->word(pointerWord);
    uint8_t mac[6] = {0, 0, 0, 0, 0, 0};
    // Pointers 0 and 0xFFFF mean that the section is not there. The address fills the three words
    // after the pointer, so pointer + 3 must still be inside the EEPROM; a pointer at its end
    // takes the fallback below.
    if (pointer != 0 && pointer != 0xFFFF && pointer + 3 < eeprom_->words() && function_.fault("eeprom_absent") == 0) {
        for (uint32_t i = 0; i < 3; ++i) {
            const uint16_t w = eeprom_->word(pointer + 1 + i);
            // The low byte comes first: the words 0x1102, 0x3322 and 0x5544 give
            // 02:11:22:33:44:55.
            mac[2 * i] = (uint8_t)w;
            mac[2 * i + 1] = (uint8_t)(w >> 8);
        }
    } else {
        // The fallback is the address in the function's description. Parts that sscanf cannot read
        // stay 0.
        unsigned m[6] = {0, 0, 0, 0, 0, 0};
        sscanf(function_.description().macAddress.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &m[0], &m[1], &m[2], &m[3], &m[4],
               &m[5]);
        for (int i = 0; i < 6; ++i) {
            mac[i] = (uint8_t)m[i];
        }
    }
    registers_[kRegRar0Low] =
        (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24;
    // The valid bit goes in with the last two bytes, so the entry counts as in use from power-on
    // and after each device reset.
    registers_[kRegRar0High] = (uint32_t)mac[4] | (uint32_t)mac[5] << 8 | kRarValid;
}

void ParvoxModel::deviceReset() {
    // The MAC's tables and settings return to their reset values; the EEPROM's station
    // address is loaded again. The semaphores, which other agents share, and the PHY stay.
    registers_.clear();
    // Idle registers show done, so a driver that polls before its first access does not wait for
    // nothing.
    eerd_ = eewr_ = kEerdDone;
    eerdBusy_ = eewrBusy_ = 0;
    eerdStuck_ = eewrStuck_ = false;
    mdio_ = Mdio();
    if (fifo_) {
        fifo_->reset();
    }
    if (ipsec_) {
        ipsec_->reset();
    }
    if (dataPath_) {
        dataPath_->reset();
    }
    if (mailbox_) {
        mailbox_->physicalFunctionReset();
    }
    interrupts_.reset();
    // Must come after registers_.clear(), which wipes the address entry written here.
    loadStationAddress();
}

uint32_t ParvoxModel::control() {
    uint32_t v = ctrl_;
    if (resetBits_ != 0) {
        v |= resetBits_;
        // The bits went into v before the count, so the read that brings it to 0 still shows the
        // reset and the next one is the first without it. A stuck reset leaves the count alone and
        // stays on show.
        if (!resetStuck_ && resetReads_ > 0 && --resetReads_ == 0) {
            resetBits_ = 0;
        }
    }
    return v;
}

void ParvoxModel::writeControl(uint32_t value) {
    const uint32_t resets = value & (kCtrlLinkReset | kCtrlDeviceReset);
    // The reset bits are kept out of ctrl_ and live in resetBits_, or they would read back
    // forever.
    ctrl_ = value & ~(kCtrlLinkReset | kCtrlDeviceReset);
    if (resets == 0) {
        return;
    }
    // Only the device reset wipes state; a link reset just shows its bit for a while.
    if ((resets & kCtrlDeviceReset) != 0) {
        deviceReset();
        // Settings written together with the device reset are dropped, as the register itself
        // returns to 0.
        ctrl_ = 0;
    }
    resetBits_ = resets;
    resetReads_ = kResetBusyReads;
    // Asked only when a reset starts, so ordinary control writes do not use the knob up.
    resetStuck_ = take("reset_stuck");
}

void ParvoxModel::followPendingKnob() {
    // Level 2 of primary_pending also shows in the PCIe device status (bit 5, transactions
    // pending) at 0xAA, where the family reads it on every generation, and in the device
    // status of the generation's own PCIe capability: the configuration space follows the
    // knob when it changes.
    const int64_t level = function_.fault("primary_pending");
    const bool want = level >= 2;
    const bool shown = pendingApplied_ >= 2;
    pendingApplied_ = level;
    // Writes the configuration space only when the level crosses 2: from 0 to 1 nothing changes,
    // from 1 to 2 the bit is set, and from 3 to 1 it is cleared.
    if (want == shown) {
        return;
    }
    // 0x0A is the device status within a PCIe capability. An address that cannot be read is left
    // alone.
    for (uint32_t at : {kConfigDeviceStatus, (uint32_t)identity_.generation->pcieCapability + 0x0A}) {
        uint8_t status = 0;
        if (function_.readConfig(at, &status, 1)) {
            status = (uint8_t)(want ? status | kTransactionsPending : status & ~kTransactionsPending);
            function_.writeConfig(at, &status, 1);
        }
    }
}

uint32_t ParvoxModel::status() {
    // Has to run first, because it refreshes pendingApplied_, which the pending bit below depends
    // on.
    followPendingKnob();
    uint32_t v = (function_.description().location.function & 3) << kStatusFunctionShift;
    // Bit 19: requests may still be pending, so it stays set until the primary is disabled
    // and they are done.
    if ((ctrl_ & kCtrlPrimaryDisable) == 0 || pendingApplied_ >= 1) {
        v |= kStatusPrimaryPending;
    }
    return v;
}

uint32_t ParvoxModel::links() {
    const LinkState l = link();
    // Without a link the whole register is 0, the autonegotiation bit included.
    if (!l.up) {
        return 0;
    }
    const uint32_t type = identity_.macType;
    // Speeds the switch does not know, which the `link` knob can produce, are shown as code 3.
    uint32_t code = 3;
    uint32_t alternate = 0;
    switch (l.speed) {
    case kSpeed10G: code = 3; break;
    case kSpeed2500M:
        code = 3;
        // 2.5 Gb/s shares code 3 with 10 Gb/s, and the alternate bit alone tells them apart. Types
        // up to 5 do not get it and show both alike.
        alternate = type > 5 ? kLinksAlternateSpeed : 0;
        break;
    case kSpeed1G: code = 2; break;
    case kSpeed100M: code = 1; break;
    case kSpeed5G:
        code = 1;
        // In the same way 5 Gb/s shares code 1 with 100 Mb/s, with the alternate bit on types 6,
        // 12 and 14 only.
        alternate = type == 6 || type == 12 || type == 14 ? kLinksAlternateSpeed : 0;
        break;
    case kSpeed10M: code = 0; break;
    default: break;
    }
    if (type == 1) {
        // tqa has one speed bit: bit 29 for 10 Gb/s, clear for 1 Gb/s.
        code = l.speed == kSpeed10G ? 2 : 0;
    }
    return kLinksUp | kLinksAutonegDone | code << kLinksSpeedShift | alternate;
}

uint32_t ParvoxModel::pins() {
    // The module cage reports a plugged module on its pin.
    uint32_t v = stored(kRegSdp);
    if (module() != ModuleKind::None) {
        // Which pin reports the module depends on the MAC type: pin 2 on type 2, pin 0 on types 7
        // and 8. Other types show the stored pins unchanged.
        if (identity_.macType == 2) {
            v |= 1u << 2;
        } else if (identity_.macType == 7 || identity_.macType == 8) {
            v |= 1u << 0;
        }
    }
    return v;
}

// ---- MDIO and I2C ------------------------------------------------------------------------

MdioWire ParvoxModel::mdioWire() {
    // Collects, for one MDIO command, who answers on the bus and what the link looks like. With no
    // PHY id, or with the knob `phy_absent`, the PHY pointer is left as MdioWire sets it.
    MdioWire wire;
    const int64_t knobId = function_.fault("phy_id");
    const uint32_t id = knobId != 0 ? (uint32_t)knobId : defaultPhyId(identity_.deviceId);
    if (id != 0 && function_.fault("phy_absent") == 0) {
        // Made at first use and made again when the `phy_id` knob changes the id; the old PHY's
        // register contents go with it.
        if (!phy_ || phy_->id() != id) {
            phy_ = std::make_unique<Phy>(id);
        }
        wire.phy = phy_.get();
        if (hasFlashPhy(identity_.deviceId) && !identity_.virtualFunction) {
            // Made at the first need and then kept, until powerCycle drops it. addToShow does the
            // same, whichever comes first.
            if (!phyFlash_) {
                phyFlash_ = std::make_unique<PhyNvrFlash>(function_);
            }
            wire.nvr = phyFlash_.get();
        }
        if (PhyCableTest::servesPhy(id) || CopperPhyCableTest::servesPhy(id)) {
            if (!cableTest_) {
                cableTest_ = CopperPhyCableTest::servesPhy(id) ? std::make_unique<CopperPhyCableTest>()
                                                               : std::make_unique<PhyCableTest>();
            }
            wire.cable = cableTest_.get();
            wire.cableView = {wire::cableRecordOf(function_), nowNs(), function_.fault("tdr_stuck") != 0,
                              (uint32_t)function_.fault("tdr_untested")};
        }
    }
    // An MDIO port address has 5 bits, so a knob value of 33 acts as 1.
    wire.address = (uint32_t)function_.fault("phy_addr") & 0x1F;
    // Comes after the PHY is made, because link() asks phy_ whether a test signal runs.
    const LinkState l = link();
    wire.linkUp = l.up;
    wire.speed = l.speed;
    return wire;
}

I2cKnobs ParvoxModel::i2cKnobs() {
    I2cKnobs k;
    k.module = module();
    k.thermalSensor = identity_.generation->generation == Generation::Tqb;
    const int64_t held = function_.fault("i2c_clock_held");
    // Negative values count as 0 and large ones stop at the 32-bit maximum, where a plain cast
    // would wrap.
    k.clockHeldReads = held > 0 ? (uint32_t)std::min<int64_t>(held, 0xFFFFFFFF) : 0;
    // Passed as a function so that the knob is used up only when the bus asks, not each time this
    // structure is built.
    k.takeNoAcknowledge = [this] { return take("i2c_no_ack"); };
    return k;
}

// ---- Dispatch ----------------------------------------------------------------------------

bool ParvoxModel::readRegister(uint32_t offset, uint32_t* value) {
    // While the function sets no knob, none of those asked below can be set (one test for all).
    const bool knobsClear = function_.knobsClear();
    if (!knobsClear) {
        // The two knobs differ for the caller: `register_fail` makes the access itself fail, while
        // `bar_unmappable` lets it succeed with all ones.
        if (function_.fault("register_fail") != 0) {
            return false;
        }
        if (function_.fault("bar_unmappable") != 0) {
            *value = 0xFFFFFFFFu;  // nothing answers behind the BAR
            return true;
        }
    }
    if (!answerRead(offset, value, knobsClear)) {
        return false;
    }
    if (identity_.generation != nullptr) {
        *value = readBits(identity_.generation->generation, offset, map_[kMapFirmwareStatus], *value, function_);
    }
    return true;
}

// The way in from the configuration window. It does not pass through BAR0, so `bar_unmappable` has
// no effect, and the value comes without the readBits step of readRegister.
bool ParvoxModel::accessRegister(uint32_t offset, uint32_t* value) {
    if (function_.fault("register_fail") != 0) {
        return false;
    }
    return answerRead(offset, value, function_.knobsClear());
}

// In line in its two callers: the register read pays for one call of the model only.
[[gnu::always_inline]] inline bool ParvoxModel::answerRead(uint32_t offset, uint32_t* value, bool knobsClear) {
    // Held for the whole dispatch. What the blocks call back into the model, such as nowNs or
    // link, runs with the lock already taken.
    std::lock_guard<ModelLock> guard(mutex_);
    if (aci_ && aci_->read(offset, value, knobsClear)) {
        return true;
    }
    if (hostInterface_ && hostInterface_->read(offset, value)) {
        return true;
    }
    // The EEPROM/flash control register before the other blocks: none of them decodes its
    // offset, and a program of the flash through the window reads it around every byte.
    if (offset == map_[kMapEepromControl]) {
        *value = eepromControl(knobsClear);
        return true;
    }
    return answerOtherRead(offset, value);
}

// Asks the blocks in turn, and the first that claims the offset answers. Where two could decode
// the same offset their order here decides, so moving a block can change what a register reads.
bool ParvoxModel::answerOtherRead(uint32_t offset, uint32_t* value) {
    if (HicrRegisters* registers = hicr(); registers != nullptr && registers->read(function_, offset, value)) {
        // A firmware that found its NVM broken at power-on runs from its recovery image.
        if (flash_ && offset == map_[kMapFirmwareStatus] && (nvmBroken_ || function_.fault("fw_recovery") != 0)) {
            *value |= kTqeRecoveryMode;
        }
        return true;
    }
    if (directFlashReachable() && readDirectFlash(offset, value)) {
        return true;
    }
    // The interrupt block gets the offset within the window, not the BAR offset.
    if (inMsixWindow(offset)) {
        *value = interrupts_.readWindow(offset - msixWindowAt_);
        return true;
    }
    if (mailbox_ && mailbox_->read(offset, value)) {
        return true;
    }
    if (dataPath_ && dataPath_->read(offset, value)) {
        return true;
    }
    if (ipsec_ && ipsec_->read(offset, value)) {
        return true;
    }
    if (fifo_ && fifo_->read(offset, value)) {
        return true;
    }
    if (analog_ && analog_->read(offset, value)) {
        return true;
    }
    if (packetBuffer_ && packetBuffer_->read(offset, value)) {
        return true;
    }
    // Virtual functions skip these registers, so the offsets end up in plain storage for them.
    if (!identity_.virtualFunction && interrupts_.read(offset, value)) {
        return true;
    }
    // The registers the model answers itself. They are compared one by one because their offsets
    // come from map_, which differs by generation, and so cannot be case labels; the switch below
    // takes the fixed ones.
    if (offset == kRegEerd || offset == kRegEewr) {
        *value = readEerd(offset);
    } else if (offset == map_[kMapSoftwareSemaphore]) {
        *value = semaphores_.readSoftware(take("smbi_stuck"));
    } else if (offset == map_[kMapSwFwSync]) {
        // The MAC type is tested before the knob, so older parts do not use up `regsmp_stuck`.
        const uint32_t held = (uint32_t)function_.fault("swfw_fw_held");
        *value = semaphores_.readSwFw(held, identity_.macType >= 4 && take("regsmp_stuck"));
    } else if (offset == map_[kMapI2cControl]) {
        *value = i2c_.read(i2cKnobs());
    } else if (sideband_ && offset == kRegSidebandControl) {
        *value = sideband_->readControl();
    } else if (sideband_ && offset == kRegSidebandData) {
        *value = sideband_->readData();
    } else if (sideband_ && offset == kRegNwMngIfSel) {
        *value = networkInterfaceSelect(identity_.deviceId);
    } else if (offset == map_[kMapFirmwareStatus]) {
        *value = stored(offset) | kFirmwareValid;
    } else if (flash_ && offset == kRegFlashLayout) {
        *value = kTqeFlashLayoutValue;  // the firmware's flash, all of it readable
    } else if (flash_ && (offset == map_[kMapFlashAccess] || offset == kTqeDebugModeRegister)) {
        // The firmware keeps the flash to itself (bit 6) unless the part runs in debug mode.
        *value =
            function_.fault("debug_mode") != 0 ? stored(offset) & ~kTqeFlashSecure : stored(offset) | kTqeFlashSecure;
    } else {
        switch (offset) {
        case kRegCtrl: *value = control(); break;
        case kRegStatus: *value = status(); break;
        case kRegLinks: *value = links(); break;
        case kRegAnPartner: *value = stored(offset) | (link().up ? kAnPartnerStateRunning : 0); break;
        case kRegSdp: *value = bypass_ ? bypass_->pinsRead(pins()) : pins(); break;
        case kRegMdioCommand: *value = mdio_.readCommand(); break;
        case kRegMdioData: *value = mdio_.readData(); break;
        default:
            *value = stored(offset);
            // The value is taken before the entry is erased: the reader gets the count once and
            // the next read gives 0.
            if (statisticsRegisters().count(offset) != 0) {
                registers_.erase(offset);
            }
            break;
        }
    }
    return true;
}

bool ParvoxModel::writeRegister(uint32_t offset, uint32_t value) {
    const bool knobsClear = function_.knobsClear();
    if (!knobsClear) {
        if (function_.fault("register_fail") != 0) {
            return false;
        }
        if (function_.fault("bar_unmappable") != 0) {
            return true;  // lost behind the BAR
        }
    }
    // Runs before the dispatch, so the blocks see the value as already adjusted for the
    // generation.
    if (identity_.generation != nullptr) {
        value = writtenBits(identity_.generation->generation, offset, value, function_, knobsClear);
    }
    return answerWrite(offset, value, knobsClear);
}

// The write side of accessRegister: the value goes in without the writtenBits step, and
// `bar_unmappable` does not stop it.
bool ParvoxModel::storeRegister(uint32_t offset, uint32_t value) {
    if (function_.fault("register_fail") != 0) {
        return false;
    }
    return answerWrite(offset, value, function_.knobsClear());
}

[[gnu::always_inline]] inline bool ParvoxModel::answerWrite(uint32_t offset, uint32_t value, bool knobsClear) {
    std::lock_guard<ModelLock> guard(mutex_);
    if (aci_ && aci_->write(offset, value, knobsClear)) {
        return true;
    }
    if (hostInterface_) {
        // The control register also carries the firmware-restart bits.
        if (HicrRegisters* registers = offset == kHiControl ? hicr() : nullptr; registers != nullptr) {
            // The answer is not tested, so the host interface below gets the same write and can
            // act on its own bits.
            registers->write(function_, offset, value);
        }
        if (hostInterface_->write(offset, value)) {
            return true;
        }
    }
    if (offset == map_[kMapEepromControl]) {  // as in answerRead
        writeEepromControl(value, knobsClear);
        return true;
    }
    return answerOtherWrite(offset, value);
}

// The same rule as for reads: the first block that claims the offset ends the dispatch, and what
// none claims lands in registers_.
bool ParvoxModel::answerOtherWrite(uint32_t offset, uint32_t value) {
    if (HicrRegisters* registers = hicr(); registers != nullptr && registers->write(function_, offset, value)) {
        return true;
    }
    if (directFlashReachable() && writeDirectFlash(offset, value)) {
        return true;
    }
    if (inMsixWindow(offset)) {
        // Writes need the function as well, which reads of the window do not.
        interrupts_.writeWindow(function_, offset - msixWindowAt_, value);
        return true;
    }
    if (dataPath_ && dataPath_->write(offset, value)) {
        return true;
    }
    if (mailbox_ && mailbox_->write(offset, value)) {
        return true;
    }
    if (ipsec_ && ipsec_->write(offset, value)) {
        return true;
    }
    if (fifo_ && fifo_->write(offset, value)) {
        return true;
    }
    if (analog_ && analog_->write(offset, value)) {
        return true;
    }
    if (packetBuffer_ && packetBuffer_->write(offset, value)) {
        return true;
    }
    if (!identity_.virtualFunction && interrupts_.write(function_, offset, value)) {
        return true;
    }
    if (offset == kRegEerd || offset == kRegEewr) {
        writeEerd(offset, value);
    } else if (offset == map_[kMapSoftwareSemaphore]) {
        semaphores_.writeSoftware(value);
    } else if (offset == map_[kMapSwFwSync]) {
        semaphores_.writeSwFw(value);
    } else if (offset == map_[kMapI2cControl]) {
        i2c_.write(value, i2cKnobs());
    } else if (sideband_ && offset == kRegSidebandControl) {
        sideband_->writeControl(value);
    } else if (sideband_ && offset == kRegSidebandData) {
        // The knob's present state has to be in place before the data write that follows.
        sideband_->setRestartStuck(function_.fault("fabric_restart_stuck") != 0);
        sideband_->writeData(value);
    } else if (sideband_ && offset == kRegNwMngIfSel) {
        // the board's wiring: a write does not stick
    } else {
        switch (offset) {
        case kRegCtrl: writeControl(value); break;
        case kRegStatus:
        case kRegLinks: break;  // the device's own state: a write does not stick
        case kRegMdioCommand: {
            MdioWire wire = mdioWire();
            // Only a write that starts a command can use the knob up; the busy bit is tested
            // first.
            wire.stuck = (value & kMdioBusy) != 0 && take("mdio_stuck");
            mdio_.writeCommand(value, wire);
            break;
        }
        case kRegMdioData: mdio_.writeData(value); break;
        case kRegSdp:
            if (bypass_) {
                // Gets the old and the new pin values, so it must run before registers_ is
                // updated, or it would see no change.
                bypass_->pinsWritten(stored(offset), value, function_.fault("bypass_no_effect") != 0);
            }
            registers_[offset] = value;
            break;
        default: registers_[offset] = value; break;
        }
    }
    return true;
}

// ---- Configuration window ----------------------------------------------------------------

namespace {

// The window of the generations after tqb: Tqd to TQF_a at 0x98/0x9C, Tqk and Vqh at 0xF8/0xFC.
const ConfigWindow* windowOf(const FunctionDescription& d) {
    const auto identity = identifyDevice(d.deviceId);
    if (!identity) {
        // A device outside the family has no window, so its configuration reads return the stored
        // value.
        return nullptr;
    }
    switch (identity->generation->generation) {
    case Generation::Tqa:
    case Generation::Tqb: return nullptr;
    case Generation::Tqk:
    case Generation::Vqh: return &kConfigWindowTqk;
    default: return &kConfigWindowTqd;
    }
}

// Compares addresses, since windowOf returns one of two fixed objects; its null for parts without
// a window gives false here.
bool windowAtTqd(const FunctionDescription& d) { return windowOf(d) == &kConfigWindowTqd; }
bool windowAtTqk(const FunctionDescription& d) { return windowOf(d) == &kConfigWindowTqk; }

}  // namespace

uint32_t ParvoxModel::readConfigDword(uint32_t offset, uint32_t stored) {
    const ConfigWindow* window = windowOf(function_.description());
    if (window == nullptr) {
        return stored;
    }
    if (offset == window->address) {
        return windowAddress_;
    }
    uint32_t value = 0xFFFFFFFFu;
    // With the enable bit plus 0x4B04 in the address dword, the data dword reads register 0x4B04.
    // A clear enable bit, another offset or a failed access gives all ones.
    if (offset != window->data || (windowAddress_ & kConfigWindowEnable) == 0 ||
        !accessRegister(windowAddress_ & ~kConfigWindowEnable, &value)) {
        return 0xFFFFFFFFu;
    }
    return value;
}

void ParvoxModel::writeConfigDword(uint32_t offset, uint32_t value) {
    const ConfigWindow* window = windowOf(function_.description());
    if (window == nullptr) {
        return;
    }
    if (offset == window->address) {
        windowAddress_ = value;
    } else if (offset == window->data && (windowAddress_ & kConfigWindowEnable) != 0) {
        // The result is dropped, as this function has no way to report a failure. With the enable
        // bit clear the write is lost.
        storeRegister(windowAddress_ & ~kConfigWindowEnable, value);
    }
}

bool ParvoxModel::powerLost() {
    // Read without the model's lock: configuration reads come here from inside the model too.
    return powerLost_ || (aci_ && aci_->firmware().powerLost());
}

void ParvoxModel::powerCycle() {
    std::lock_guard<ModelLock> guard(mutex_);
    if (aci_) {
        aci_->powerCycle();
    }
    phyFlash_.reset();  // the PHY starts again from the image its flash holds
    // The power is back: the function answers again, and a cut counts from this power-on.
    powerLost_ = false;
    // Without this a `power_loss_after` that already struck could not strike again, since
    // eepromProgram tests for an exact match.
    eepromPrograms_ = 0;
    // The semaphore registers come up free: what software held when the power went is gone.
    semaphores_ = Semaphores(identity_.macType >= 4);
    if (direct_ && identity_.generation->generation == Generation::Tqd) {
        // The shadow RAM comes back from the flash's valid bank.
        (void)loadTqdShadowRam(*directStore_, *eeprom_);
    }
}

// ---- hostsim show ------------------------------------------------------------------------

void ParvoxModel::addToShow(nlohmann::json& state) {
    // Keeps registers from changing while the state is collected, so the parts of the report
    // belong together.
    std::lock_guard<ModelLock> guard(mutex_);
    char text[32];
    auto hex = [&](uint32_t v, int width) {
        // The width counts digits without the 0x: hex(0x8000, 5) gives 0x08000. Each call returns
        // its own string, so the shared buffer may be reused within one expression.
        snprintf(text, sizeof(text), "0x%0*x", width, v);
        return std::string(text);
    };
    const GenerationInfo& g = *identity_.generation;
    nlohmann::json j;
    j["generation"] = g.name;
    j["mac_type"] = g.macType;
    j["vf_mac_type"] = g.vfMacType;
    j["adapter_mac_type"] = hex(g.adapterMacType, 5);
    j["register_map"] = identity_.registerMap;
    j["register_window"] = hex(g.registerWindow, 5);
    j["msix_window"] = {{"bar", g.msixBar}, {"size", hex(kMsixWindow, 4)}};
    if (!identity_.virtualFunction) {
        j["interrupt_messages"] = {{"msi", interrupts_.messagesSent()}, {"msix", interrupts_.msixMessagesSent()}};
    }
    if (g.flashWindow != 0) {
        j["flash_window"] = {{"bar", 1}, {"size", hex(g.flashWindow, 5)}};
    }
    const int64_t knobId = function_.fault("phy_id");
    // Chooses the PHY as mdioWire does, so the report names the one that would answer; keep the
    // two in step.
    const uint32_t phyId = knobId != 0 ? (uint32_t)knobId : defaultPhyId(identity_.deviceId);
    if (phyId == 0 || function_.fault("phy_absent") != 0) {
        j["phy"] = "none";
    } else {
        j["phy"] = {{"id", hex(phyId, 8)}, {"address", function_.fault("phy_addr") & 0x1F}};
        if (hasFlashPhy(identity_.deviceId) && !identity_.virtualFunction) {
            if (!phyFlash_) {
                phyFlash_ = std::make_unique<PhyNvrFlash>(function_);
            }
            // The words 0x0305, 0x0021 and 0x0007 give 3.5.2.1.7: two bytes, two 4-bit digits,
            // then a low byte.
            auto text = [](const std::array<uint16_t, 3>& v) {
                return std::to_string(v[0] >> 8) + "." + std::to_string(v[0] & 0xFF) + "." +
                       std::to_string((v[1] >> 4) & 0xF) + "." + std::to_string(v[1] & 0xF) + "." +
                       std::to_string(v[2] & 0xFF);
            };
            j["phy"]["running_version"] = text(phyFlash_->runningVersion());
            j["phy"]["nvm_version"] = text(phyFlash_->flashVersion());
        }
    }
    j["module"] = moduleKindName(module());
    const bool absent = function_.fault("eeprom_absent") != 0;
    const uint32_t words = eeprom_->words();
    const uint16_t stored = eeprom_->word(kWordChecksum);
    // The family's common rule, used unless one of the two blocks below replaces it.
    uint16_t wanted = eepromChecksum([&](uint32_t i) { return eeprom_->word(i); }, words);
    if (direct_ && identity_.generation->generation == Generation::Tqd) {
        std::vector<uint16_t> all(words);
        for (uint32_t i = 0; i < words; i++) {
            all[i] = eeprom_->word(i);
        }
        // Tqd has its own rule over the shadow RAM; comparing with the common sum would report a
        // good image as invalid.
        wanted = tqdChecksum(all);
    }
    if (flash_) {
        // The firmware-owned shadow RAM has its own rule.
        std::vector<uint16_t> all(words);
        for (uint32_t i = 0; i < words; i++) {
            all[i] = eeprom_->word(i);
        }
        wanted = tqeChecksum(all);
    }
    const SpiGeometry geometry = spiGeometry();
    j["eeprom"] = {{"present", !absent},
                   {"words", words},
                   {"address_bits", geometry.addressBits},
                   {"page_words", geometry.pageBytes / 2},
                   {"checksum", stored == wanted ? "valid" : "invalid"},
                   {"checksum_word", hex(stored, 4)},
                   {"checksum_expected", hex(wanted, 4)}};
    // The manageability check is reported for tqa and tqb alone; other generations get no such
    // entry.
    if (g.generation == Generation::Tqa || g.generation == Generation::Tqb) {
        const bool crcs = manageabilityCrcsValid([&](uint32_t i) { return eeprom_->word(i); }, words);
        j["eeprom"]["manageability_crcs"] = crcs ? "valid" : "invalid";
    }
    j["semaphores"] = semaphores_.holders((uint32_t)function_.fault("swfw_fw_held"));
    if (bypass_) {
        j["bypass"] = bypass_->show();
    }
    if (aci_) {
        nlohmann::json firmware;
        aci_->addToShow(firmware);
        j["firmware"] = firmware;
    }
    if (mailbox_) {
        mailbox_->addToShow(j);
    }
    if (dataPath_) {
        dataPath_->addToShow(j);
    }
    j["test_mode"] = testModeReport([this](uint32_t r) { return this->stored(r); }, phy_.get());
    if (sideband_) {
        // An empty list means that no lane test signal runs.
        j["lane_test"] = laneTestReport([this](uint32_t t, uint32_t r) { return sideband_->phyRegister(t, r); });
    }
    // An address of 0 leaves the serial PHY out of the report.
    if (serialPhy_ && serialPhy_->address() != 0) {
        j["serial_phy"] = serialPhy_->report();
    }
    state["parvox"] = j;
}

void registerParvoxModel() {
    registerDeviceModel("10g", [](Function& f) -> std::unique_ptr<DeviceModel> {
        // This test also protects the constructor, which uses the identity without checking it.
        if (!identifyDevice(f.description().deviceId)) {
            return nullptr;  // not a part of the family: the plain model serves it
        }
        return std::make_unique<ParvoxModel>(f);
    });
    FamilyHooks hooks;
    hooks.completeDescription = completeDescription;
    hooks.adjustConfigSpace = adjustConfigSpace;
    // 10-gigabit functions carry the shared code's MAC type: tqb (2) and Tqd (4) have the
    // firmware-restart status and control registers, Tqe (6) also the counter.
    hooks.hicrLayout = [](const FunctionDescription& d) -> std::optional<HicrLayout> {
        if (d.macType == 2 || d.macType == 4) {
            return HicrLayout{0x10148, 0x15F00, 0};
        }
        if (d.macType == 6) {
            return HicrLayout{0x10148, 0x15F00, 0x15F40};
        }
        // Other types get no layout from this hook. The model does not depend on it, as its
        // constructor fills hicr_ by generation.
        return std::nullopt;
    };
    hooks.linkSpeedMbps = 10000;
    hooks.makeImage = makeImage;
    registerFamilyHooks("10g", std::move(hooks));
    registerFamilyVirtualFunctions("10g", virtualFunctionsOf);
    // Both pairs are registered for the whole family, and the predicate decides for each function
    // which pair it owns, so a Tqk function's dwords at 0x98 and 0x9C stay ordinary ones.
    registerConfigDwords("10g", {{kConfigWindowTqd.address, ConfigDwordKind::Owned, windowAtTqd},
                                 {kConfigWindowTqd.data, ConfigDwordKind::Owned, windowAtTqd},
                                 {kConfigWindowTqk.address, ConfigDwordKind::Owned, windowAtTqk},
                                 {kConfigWindowTqk.data, ConfigDwordKind::Owned, windowAtTqk}});
}

namespace {
// Linked in, the model serves every 10-gigabit function of the process.
const bool kRegistered = (registerParvoxModel(), true);
}  // namespace

}  // namespace hostsim::parvox
