// The external PHYs of the simulated 40-gigabit adapter and their buses (see selk_mdio.h).
#include "model/selk/selk_mdio.h"

#include <algorithm>

#include "model/flash_store.h"
#include "model/function.h"
#include "model/phy_i2c_eeprom_model.h"
#include "model/phy_nvr_flash.h"
#include "model/rask_phy.h"
#include "model/selk/selk_cable_test.h"
#include "model/selk/selk_phy_loopback.h"
#include "model/selk/selk_firmware.h"
#include "model/serial_phy_registers.h"

namespace hostsim::selk {

namespace {

// The Rask PHY's temperature sensor: the trigger register with its measure bit and the alarm
// bit, and the register of the temperature (low byte) and threshold (high byte).
constexpr uint8_t kRaskSensorDevice = 0x1F;
constexpr uint16_t kRaskSensorTrigger = 0xF705;
constexpr uint16_t kRaskSensorMeasure = 0x0020;
constexpr uint16_t kRaskAlarm = 0x0040;
constexpr uint16_t kRaskTemperatureRegister = 0xF707;

constexpr uint32_t kMdioBusy = 1u << 30;
constexpr uint32_t kMdioClause45 = 1u << 31;
constexpr uint32_t kMdioClause22Start = 1u << 28;
constexpr uint32_t kI2cRead = 1u << 27;
constexpr uint32_t kI2cReady = 1u << 29;
constexpr uint32_t kI2cError = 1u << 31;
constexpr uint32_t kSidebandBusy = 1u << 31;
constexpr uint32_t kSidebandError = 0xC0000;
constexpr uint8_t kSelectMdio = 1;
constexpr uint8_t kSelectI2c = 2;
constexpr uint8_t kSelectEepromPhy = 3;
constexpr uint8_t kFlagSetMdio = 0x02;  // with the MDIO number in bits 3:2
constexpr uint16_t kEepromPhyReload = 0x000D;
constexpr uint16_t kEepromPhyReloadKey = 0xDEAD;
constexpr uint16_t kEepromPhyVersion = 0x0024;
constexpr uint16_t kEepromPhyCommand = 0x5005;
constexpr uint16_t kEepromPhyCommandWrite = 2;
constexpr uint16_t kNoDevice = 0xFFFF;
constexpr uint32_t kNsPerMs = 1000000;
constexpr uint32_t kMacLinkUp = 1u << 30;
constexpr uint32_t kMacSpeedCode = 3u << 27;  // placeholder: the boards' link runs at their top speed
constexpr uint8_t kLinkInfoUp = 0x01;
constexpr uint8_t kLinkInfoMedia = 0x40;
constexpr uint8_t kAnInfoTxPause = 0x20;
constexpr uint8_t kAnInfoRxPause = 0x40;
constexpr uint8_t kAbilityPauseTx = 0x01;
constexpr uint8_t kAbilityPauseRx = 0x02;

// The factory PHY configuration (placeholders): PHY type mask, speed byte, abilities (both
// pauses, link enabled, automatic negotiation and link update), both FEC abilities; the Rask
// boards add the 25-gigabit speed and type.
std::array<uint8_t, kPhyConfigSize> factoryPhyConfig(PhyKind kind) {
    std::array<uint8_t, kPhyConfigSize> c = {};
    const uint32_t phyType = kind == PhyKind::Rask ? 0x1000000 : 0x10;
    // The type mask goes in low byte first: the Rask mask 0x1000000 becomes 00 00 00 01.
    for (int i = 0; i < 4; ++i) {
        c[i] = (uint8_t)(phyType >> (8 * i));
    }
    c[4] = kind == PhyKind::Rask ? 0x48 : 0x18;
    c[5] = 0x3B;
    c[13] = kind == PhyKind::Rask ? 0x01 : 0;
    c[14] = 0x03;
    return c;
}

// The link information's speed value of the configuration: its highest speed bit.
uint8_t linkSpeedValue(uint8_t speedByte) {
    // Scans from the top bit down, so of several allowed speeds the highest wins: 0x48 gives 0x40
    // and 0x18 gives 0x10. A speed byte of 0 gives 0.
    for (uint8_t bit = 0x80; bit != 0; bit >>= 1) {
        if ((speedByte & bit) != 0) {
            return bit;
        }
    }
    return 0;
}

// The image the EEPROM PHY's EEPROM holds when the board is made (placeholder version).
const std::vector<uint32_t> kFactoryEepromPhyVersion = {1, 2, 3};

}  // namespace

// The kind decides which model makePhys() builds and which branch phyRead(), phyWrite() and
// report() take. A device ID not listed here gets no PHY.
PhyKind phyKindOf(uint16_t deviceId) {
    switch (deviceId) {
    case 0x1586:
    case 0x1589:
    case 0x37D2: return PhyKind::NvrFlash;
    case 0x37D3: return PhyKind::Eeprom;
    case 0x158A:
    case 0x158B: return PhyKind::Rask;
    case 0x0DD2:
    case 0x101F:
    case 0x15FF: return PhyKind::Window;
    default: return PhyKind::None;
    }
}

// Builds an image that carries version v in the layout of the given kind. The result is empty when
// the kind has no image, the number of version parts is wrong or a part is too large for its
// field; without these range checks a part would spill into its neighbour when the parts are
// packed below.
std::vector<uint8_t> buildPhyFirmwareImage(PhyKind kind, const std::vector<uint32_t>& v) {
    std::vector<uint8_t> image;
    if (kind == PhyKind::NvrFlash && v.size() == 5 && v[0] <= 0xFF && v[1] <= 0xFF && v[2] <= 0xF && v[3] <= 0xF &&
        v[4] <= 0xFF) {
        image.resize(kPhyFlashImageSize);
        for (size_t i = 0; i < image.size(); ++i) {
            image[i] = (uint8_t)(i * 7 + 3);  // a body the read-back can tell from another image's
        }
        std::copy(std::begin(kNvrPhyImageTag), std::end(kNvrPhyImageTag), image.begin());
        // Version 1.2.3.4.5 packs into 0x0102, 0x0034 and 0x0005, each stored low byte first.
        // report() takes the words apart the same way.
        const uint16_t words[3] = {(uint16_t)(v[0] << 8 | v[1]), (uint16_t)(v[2] << 4 | v[3]), (uint16_t)v[4]};
        for (size_t i = 0; i < 3; ++i) {
            image[kNvrPhyImageVersionOffset + 2 * i] = (uint8_t)words[i];
            image[kNvrPhyImageVersionOffset + 2 * i + 1] = (uint8_t)(words[i] >> 8);
        }
        for (size_t i = 0; i < 3; ++i) {
            image[16 + i] = (uint8_t)v[i];  // the body differs between versions
        }
    } else if (kind == PhyKind::Eeprom && v.size() == 3 && v[0] <= 0xF && v[1] <= 0xF && v[2] <= 0xFF) {
        image.resize(kPhyEepromImageSize);
        for (size_t i = 0; i < image.size(); ++i) {
            image[i] = (uint8_t)(i * 5 + 1);
        }
        // Version 1.2.3 packs into 0x1203 and is stored as 03 12 in bytes 2 and 3, where
        // eepromImageVersion() looks for it.
        const uint16_t word = (uint16_t)(v[0] << 12 | v[1] << 8 | v[2]);
        // eepromImageVersion() takes a first byte of 0 or 0xFF as no image, so this byte must be
        // neither.
        image[0] = 0xA5;  // a valid image
        image[1] = 0;
        image[2] = (uint8_t)word;
        image[3] = (uint8_t)(word >> 8);
    } else if (kind == PhyKind::Rask && v.size() == 3 && v[0] <= 0xFF && v[1] <= 0xFF && v[2] <= 0xFFFF) {
        // Words 1-3 the offsets of the three modules (each counted from its own word); modules 1
        // (SBus master) and 2 (SerDes) a 3-word header and 32-bit items that pass the PHY's
        // check, module 3 (Qrln RAM) a 2-word header; the version in each module's first item.
        const uint32_t version = (v[0] << 8 | v[1]) << 16 | v[2];
        // Word 0 stays 0; words 1 to 3 are filled in as each module is appended, when its start is
        // known.
        std::vector<uint16_t> words(4, 0);
        for (uint32_t m = 1; m <= 3; ++m) {
            std::vector<uint16_t> data;
            if (m < 3) {
                std::vector<uint32_t> items = {version};
                // Stops one short of the item count, because the check word takes the last place.
                for (uint32_t i = 1; i < kRaskModuleItems - 1; ++i) {
                    items.push_back(i * 0x01010101u + m);
                }
                // The check word is computed over the items before it, so nothing may be added or
                // changed after this step.
                items.push_back(raskUploadCheckWord(items));
                for (uint32_t item : items) {
                    // In modules 1 and 2 each item goes in low half first.
                    data.push_back((uint16_t)item);
                    data.push_back((uint16_t)(item >> 16));
                }
            } else {
                // Module 3 holds the version high half first, unlike the items of the other two.
                data = {(uint16_t)(version >> 16), (uint16_t)version};
                for (uint16_t i = 0; i < kRaskModuleItems; ++i) {
                    data.push_back((uint16_t)(i * 0x0101 + 3));
                }
            }
            const uint16_t header = m < 3 ? 3 : 2;
            // Must be taken before the header is appended, while size() is still the module's
            // first word. Module 1 starts at word 4, so word 1 holds 4 - 1 = 3.
            words[m] = (uint16_t)(words.size() - m);
            // The first header word is the module's length in words with the header counted in;
            // the header's other words are 0.
            words.push_back((uint16_t)(data.size() + header));
            words.insert(words.end(), header - 1u, 0);
            words.insert(words.end(), data.begin(), data.end());
        }
        // Fills the rest with 0xFFFF up to the fixed image size. The modules have to fit in that
        // size, since resize() would cut off what goes beyond it.
        words.resize(kRaskFirmwareImageSize / 2, 0xFFFF);
        for (uint16_t w : words) {
            image.push_back((uint8_t)w);
            image.push_back((uint8_t)(w >> 8));
        }
    } else if (kind == PhyKind::Window && v.size() == 3 && v[0] <= 0xFF && v[1] <= 0xFF && v[2] <= 0xFFFF) {
        image.resize(kWindowPhyImageSize);
        for (size_t i = 0; i < image.size(); ++i) {
            image[i] = (uint8_t)(i * 3 + 5);
        }
        // The last version part comes first, low byte first: 1.2.3 is stored as 03 00 02 01.
        image[0] = (uint8_t)v[2];
        image[1] = (uint8_t)(v[2] >> 8);
        image[2] = (uint8_t)v[1];
        image[3] = (uint8_t)v[0];
    }
    return image;
}

ExternalPhys::ExternalPhys(Function& function, uint16_t deviceId, uint32_t macType, std::function<uint64_t()> nowNs)
    : function_(function),
      deviceId_(deviceId),
      macType_(macType),
      nowNs_(std::move(nowNs)),
      kind_(phyKindOf(deviceId)) {
    // Has to come before the configuration and the PHYs are made from the kind. The knob is looked
    // at just here, so changing it later does not bring the PHY back or remove it, not even at a
    // power cycle.
    if (kind_ == PhyKind::Eeprom && function.fault("eeprom_phy_absent") != 0) {
        kind_ = PhyKind::None;
    }
    factoryConfig_ = factoryPhyConfig(kind_);
    config_ = factoryConfig_;
    makePhys();
    // The cable test and the copper loopback go by device ID and are made once, outside
    // makePhys(), so a power cycle keeps both objects.
    if (CopperCableTest::servesDevice(deviceId)) {
        cableTest_ = std::make_unique<CopperCableTest>(function_, nowNs_);
    }
    if (CopperPhyLoopback::servesDevice(deviceId)) {
        copperLoopback_ = std::make_unique<CopperPhyLoopback>(function_);
    }
}

// The order sets the priority. A test signal, the knob or a running retrain takes the link down
// whatever else holds; after that a loopback in either kind of PHY brings it up without a cable,
// and the described link state decides last.
bool ExternalPhys::macLinkUp() {
    if (testSignal_ && testSignal_()) {
        return false;
    }
    if (function_.fault("mac_link_down") != 0 || nowNs_() < retrainUntilNs_) {
        return false;
    }
    return (rask_ && rask_->loopbackBits() != 0) || copperLoopback() || function_.description().link == "Up";
}

ExternalPhys::~ExternalPhys() = default;

// Drops the PHY models and builds those of the kind anew, at construction and at each power cycle.
// State held in the models is lost, while what lies in a FlashStore is read back.
void ExternalPhys::makePhys() {
    for (auto& p : nvr_) {
        p.reset();
    }
    eeprom_.reset();
    // The write-failure knob counts byte writes from power-up, so the count starts again here.
    eepromByteWrites_ = 0;
    bus_.reset();
    rask_.reset();
    window_.reset();
    serialPhy_.reset();
    // The serial PHY does not depend on the kind: it can stand beside another PHY or be the only
    // one.
    if (function_.fault("serial_phy") != 0) {
        serialPhy_ = std::make_unique<SerialPhyRegisters>();
    }
    if (kind_ == PhyKind::Rask) {
        rask_ = std::make_unique<RaskPhy>(
            function_, [this] { return raskKnobVersions(function_); }, true);
    } else if (kind_ == PhyKind::Window) {
        window_ = std::make_unique<WindowPhy>(function_);
    } else if (kind_ == PhyKind::NvrFlash) {
        // The modulo keeps the index within the array for a large knob value; report() repeats it
        // to find the same port.
        const uint32_t flashPort = (uint32_t)function_.fault("phy_flash_port") % kMdioPorts;
        for (uint32_t k = 0; k < kMdioPorts; ++k) {
            nvr_[k] = std::make_unique<PhyNvrFlash>(function_, k == flashPort);
        }
    } else if (kind_ == PhyKind::Eeprom) {
        eepromStore_ =
            std::make_unique<FlashStore>(function_.folder() + "/memory/phy_eeprom.bin", kEepromPhyEepromSize);
        // The factory image goes in just when the store was newly made, so an image written later
        // outlives power cycles.
        if (eepromStore_->madeNow()) {
            const std::vector<uint8_t> factory = buildPhyFirmwareImage(PhyKind::Eeprom, kFactoryEepromPhyVersion);
            eepromStore_->replace(0, factory.data(), (uint32_t)factory.size());
        }
        eeprom_ = std::make_unique<PhyI2cEepromModel>(nowNs_);
        // The model gets the stored bytes first and the running version is then taken from them.
        // From here on the running version is a copy: byte writes change the image but not the
        // copy until a reload or a power cycle.
        eepromStore_->read(0, eeprom_->eeprom().data(), kEepromPhyEepromSize);
        eepromVersion_ = eepromImageVersion();
    }
    // Comes last, since the bus takes on whichever of the EEPROM PHY and the serial PHY exist by
    // now.
    makeBus();
}

// Puts the I2C devices on one bit-banged bus. With neither device there is no bus, and the
// parameters register then reads back what was written. The callbacks hold this, so the object
// must stay at its address while the bus exists.
void ExternalPhys::makeBus() {
    bus_.reset();
    const PciLocation location = function_.description().location;
    // The location is captured by value because the callback outlives this function. The knob is
    // tested first, so that consumeFault() is called just for one that is set.
    const auto consume = [this, location](const char* knob) {
        return function_.fault(knob) > 0 && function_.host().consumeFault(knob, &location);
    };
    const auto nack = [this] { return function_.fault("i2c_nack") != 0; };
    std::vector<I2cBitBangBus::Device> devices;
    if (eeprom_) {
        // Goes through eepromPhyRead() and eepromPhyWrite() rather than to the model directly, so
        // that the running version, the write fault and the store also work for transfers over the
        // bus.
        devices.push_back({[this](uint16_t reg) { return eepromPhyRead(reg); },
                           [this](uint16_t reg, uint16_t value) { eepromPhyWrite(reg, value); },
                           consume,
                           nack,
                           {}});
    }
    if (serialPhy_) {
        devices.push_back({[this](uint16_t reg) { return serialPhy_->read(reg); },
                           [this](uint16_t reg, uint16_t value) { serialPhy_->write(reg, value); }, consume, nack,
                           [this] { return serialPhyAddress(function_.fault("serial_phy")); }});
    }
    // The first device creates the bus and the next one joins it. Each is moved out of the list,
    // which must not be used afterwards.
    for (I2cBitBangBus::Device& device : devices) {
        if (!bus_) {
            bus_ = std::make_unique<I2cBitBangBus>(std::move(device));
        } else {
            bus_->attach(std::move(device));
        }
    }
}

// Brings back the factory configuration, ends loopback and retraining, and rebuilds the PHYs. An
// EEPROM image written before this point becomes the running one here.
void ExternalPhys::powerCycle() {
    config_ = factoryConfig_;
    loopbackMode_ = 0;
    retrainUntilNs_ = 0;
    if (copperLoopback_) {
        copperLoopback_->reset();
    }
    makePhys();
}

bool ExternalPhys::copperLoopback() const { return copperLoopback_ && copperLoopback_->turnsFrames(); }

// Null for a port out of range and for a board without flash PHYs, so callers test the pointer
// instead of the kind.
PhyNvrFlash* ExternalPhys::nvrPhy(uint32_t phyPort) { return phyPort < kMdioPorts ? nvr_[phyPort].get() : nullptr; }

PhyI2cEepromModel* ExternalPhys::eepromPhy() { return eeprom_.get(); }

// The version in the EEPROM as it is now, or 0 without a valid image; bytes 03 12 at offset 2 give
// 0x1203. Needs eeprom_ to exist.
uint16_t ExternalPhys::eepromImageVersion() const {
    const std::vector<uint8_t>& e = eeprom_->eeprom();
    return e[0] == 0 || e[0] == 0xFF ? 0 : (uint16_t)(e[2] | e[3] << 8);
}

// The version register answers with the copy taken at power-up or reload, not with what the EEPROM
// holds now.
uint16_t ExternalPhys::eepromPhyRead(uint16_t reg) {
    return reg == kEepromPhyVersion ? eepromVersion_ : eeprom_->read(reg);
}

void ExternalPhys::eepromPhyWrite(uint16_t reg, uint16_t value) {
    if (reg == kEepromPhyCommand && value == kEepromPhyCommandWrite) {
        // The N-th byte write since power-up never ends, nor does any command after it.
        const int64_t failAt = function_.fault("phy_eeprom_write_fail_at");
        // The count moves just while the knob is set. With 3, two byte writes pass and the third
        // makes the PHY busy; busy is not lifted here, so it lasts until makePhys() builds a new
        // model.
        if (failAt > 0 && ++eepromByteWrites_ >= (uint64_t)failAt) {
            eeprom_->faults().busy = true;
        }
    }
    // Remembers the length of the model's write log, so that the entries this command adds can be
    // told from older ones.
    const size_t before = eeprom_->writes().size();
    eeprom_->write(reg, value);
    if (reg == kEepromPhyCommand) {
        // Copies each byte the command really wrote into the store, so that it survives a power
        // cycle. A command the model did not carry out adds no entry and leaves the store as it
        // was.
        for (size_t i = before; i < eeprom_->writes().size(); ++i) {
            const auto& [address, byte] = eeprom_->writes()[i];
            eepromStore_->replace(address, &byte, 1);
        }
    }
    // A reload makes the image now in the EEPROM the running version. Any other value in this
    // register changes nothing here.
    if (reg == kEepromPhyReload && value == kEepromPhyReloadKey) {
        // The bus this write came through stays: replacing it here freed it under the transfer.
        eepromVersion_ = eepromImageVersion();
    }
}

// Reads a register from whichever PHY the board has. False means that no PHY answers, which
// mdioCycle()'s caller turns into 0xFFFF and command() into an I/O error. The Rask and window PHYs
// do not look at phyPort.
bool ExternalPhys::phyRead(uint32_t phyPort, uint8_t device, uint16_t reg, uint16_t& value) {
    if (rask_) {
        // A register the model does not know reads 0 and still counts as answered.
        if (!rask_->read(device, reg, value)) {
            value = 0;
        }
        if (device == kRaskSensorDevice && reg == kRaskSensorTrigger) {
            // The alarm bit comes from the latch kept here, in place of the model's own bit.
            value = (uint16_t)((value & ~kRaskAlarm) | (raskAlarm_ ? kRaskAlarm : 0));
            // With the knob set an alarm already latched stays, but the knob does not raise one by
            // itself.
            raskAlarm_ = raskAlarm_ && function_.fault("phy_alarm_stuck") != 0;  // cleared on read
        }
        return true;
    }
    if (window_) {
        value = window_->read(device, reg);
        return true;
    }
    // The cable test is asked first, then the loopback, and the flash PHY gets what both decline.
    // The port check keeps both from answering for a port without a PHY.
    if (cableTest_ && nvrPhy(phyPort) != nullptr && cableTest_->read(device, reg, value)) {
        return true;
    }
    if (copperLoopback_ && nvrPhy(phyPort) != nullptr && copperLoopback_->read(device, reg, value)) {
        return true;
    }
    if (PhyNvrFlash* phy = nvrPhy(phyPort)) {
        if (!phy->read(device, reg, value)) {
            value = 0;  // another MDIO device of the PHY: plain registers reading 0
        }
        return true;
    }
    return false;
}

bool ExternalPhys::phyWrite(uint32_t phyPort, uint8_t device, uint16_t reg, uint16_t value) {
    if (rask_) {
        if (device == kRaskSensorDevice && reg == kRaskSensorTrigger) {
            uint16_t now = 0;
            // The temperature must be above the threshold, not equal to it: 0x6464 (100 against
            // 100) raises no alarm, 0x6465 (101 against 100) does. The alarm then stays latched
            // until the trigger register is read.
            if ((value & kRaskSensorMeasure) != 0 && rask_->read(kRaskSensorDevice, kRaskTemperatureRegister, now) &&
                (now & 0xFF) > (now >> 8) && function_.fault("phy_alarm_none") == 0) {
                raskAlarm_ = true;  // the measurement is above the threshold
            }
            value = (uint16_t)(value & ~kRaskAlarm);  // the alarm bit is the PHY's own
        }
        // The loopback bits are compared across the write, so just a real change starts a retrain,
        // during which macLinkUp() reports down. Writing the same bits again leaves the link
        // alone.
        const uint32_t before = rask_->loopbackBits();
        rask_->write(device, reg, value);
        if (rask_->loopbackBits() != before) {
            retrainUntilNs_ = nowNs_() + kLoopbackRetrainMs * kNsPerMs;
        }
        return true;
    }
    if (window_) {
        window_->write(device, reg, value);
        return true;
    }
    // The same order as in phyRead(), so a register is written to the part that also answers its
    // read.
    if (cableTest_ && nvrPhy(phyPort) != nullptr && cableTest_->write(device, reg, value)) {
        return true;
    }
    if (copperLoopback_ && nvrPhy(phyPort) != nullptr && copperLoopback_->write(device, reg, value)) {
        return true;
    }
    if (PhyNvrFlash* phy = nvrPhy(phyPort)) {
        phy->write(device, reg, value);
        return true;
    }
    return false;
}

// One MDIO cycle on the PHY whose address the command names; false when none answers.
bool ExternalPhys::mdioCycle(uint32_t port, uint32_t command) {
    // The PHY address is in bits 25:21 and must be one of the four from kPhyAddressBase on; base +
    // 2 selects PHY port 2. Just the first MDIO port has PHYs on it.
    const uint32_t address = (command >> 21) & 0x1F;
    if (port != 0 || address < kPhyAddressBase || address >= kPhyAddressBase + kMdioPorts) {
        return false;
    }
    const uint32_t phyPort = address - kPhyAddressBase;
    const uint8_t device = (uint8_t)((command >> 16) & 0x1F);
    const uint32_t opcode = (command >> 26) & 3;
    uint16_t value = 0;
    if ((command & kMdioClause45) != 0) {
        // A Clause 45 access takes two commands: this cycle names the register, the next one moves
        // the data. The register is kept per MDIO port and not per PHY, so an address cycle for
        // another PHY in between replaces it.
        if (opcode == 0) {
            mdioAddress_[port] = (uint16_t)command;  // the address cycle: the PHY keeps the register
            return true;
        }
        const uint16_t reg = mdioAddress_[port];
        if (opcode == 1) {
            return phyWrite(phyPort, device, reg, (uint16_t)mdioData_[port]);
        }
        // Opcodes 2 and 3 both read, and the kept register stays the same afterwards.
        if (!phyRead(phyPort, device, reg, value)) {
            return false;
        }
    } else if ((command & kMdioClause22Start) != 0) {
        // Clause 22 has no device field: the same five bits hold the register number, and the
        // access goes to device 1.
        if (opcode == 1) {
            return phyWrite(phyPort, 1, device, (uint16_t)mdioData_[port]);
        }
        if (!phyRead(phyPort, 1, device, value)) {
            return false;
        }
    }
    // The value read goes into the upper half of the data register; the lower half keeps the data
    // meant for writes.
    mdioData_[port] = (mdioData_[port] & 0xFFFF) | (uint32_t)value << 16;
    return true;
}

// Reads the two bytes from reg on, the first in the low half of the word. False means that no
// device has this address on this port, and word is then left as it was.
bool ExternalPhys::i2cRead(uint32_t port, uint8_t address, uint8_t reg, uint16_t& word) {
    if (address == kModuleEepromAddress) {
        const int64_t knob = function_.fault("module_identifier");
        // Byte 0 is set again from the knob at each access, so a value written to it does not last
        // past the next read.
        moduleEeprom_[0] = knob != 0 ? (uint8_t)knob : kDefaultModuleIdentifier;
        // The last byte has none after it, so at 0xFF the upper half is 0 instead of a read past
        // the end.
        word = (uint16_t)(moduleEeprom_[reg] | (reg < 0xFF ? moduleEeprom_[reg + 1] << 8 : 0));
        return true;
    }
    if (address == kPhyIdNvmAddress && macType_ == 0x50003) {
        const int64_t knob = function_.fault("phy_id_nvm_port");  // unset: port 1; not 1 or 3: none
        if (port != (knob == 0 ? 1u : (uint32_t)knob)) {
            return false;
        }
        // The store is opened at the first access; i2cWrite() relies on this having happened.
        if (!idNvm_) {
            idNvm_ = std::make_unique<FlashStore>(function_.folder() + "/memory/phy_id_nvm.bin", kPhyIdNvmSize);
        }
        uint8_t bytes[2] = {0xFF, 0xFF};
        // At the last byte just one is read, and the other stays 0xFF.
        idNvm_->read(reg, bytes, reg + 1u < kPhyIdNvmSize ? 2 : 1);
        word = (uint16_t)(bytes[0] | bytes[1] << 8);
        return true;
    }
    return false;
}

bool ExternalPhys::i2cWrite(uint32_t port, uint8_t address, uint8_t reg, uint16_t word) {
    uint16_t old = 0;
    // The read is a probe: it tells whether a device answers, and it opens idNvm_, which is
    // dereferenced below.
    if (!i2cRead(port, address, reg, old)) {
        return false;
    }
    if (address == kModuleEepromAddress) {
        moduleEeprom_[reg] = (uint8_t)word;
        if (reg < 0xFF) {
            moduleEeprom_[reg + 1] = (uint8_t)(word >> 8);
        }
        return true;
    }
    const uint8_t bytes[2] = {(uint8_t)word, (uint8_t)(word >> 8)};
    idNvm_->replace(reg, bytes, reg + 1u < kPhyIdNvmSize ? 2 : 1);
    return true;
}

void ExternalPhys::i2cCommand(uint32_t port, uint32_t value) {
    // Ready and error are taken out of the written value first, so that what is read back comes
    // from this command alone.
    uint32_t result = value & ~(kI2cReady | kI2cError);
    // The command is kept without the ready bit and not carried out, so a caller that polls for
    // ready sees none.
    if (function_.fault("i2c_not_ready") != 0) {
        i2cCommand_[port] = result;
        return;
    }
    // Bits 26:24 select one of eight even addresses: 0 gives 0xA0, 1 gives 0xA2 and 7 gives 0xAE.
    const uint8_t address = (uint8_t)(((value >> 24) & 7) << 1 | 0xA0);
    const uint8_t reg = (uint8_t)(value >> 16);
    bool ok = function_.fault("i2c_error") == 0;
    if (ok && (value & kI2cRead) != 0) {
        uint16_t word = 0;
        ok = i2cRead(port, address, reg, word);
        // After a failed read the data bits are 0, since word keeps its starting value.
        result = (result & ~0xFFFFu) | word;
    } else if (ok) {
        ok = i2cWrite(port, address, reg, (uint16_t)value);
    }
    // Ready is set on failure as well, so a caller has to look at the error bit too.
    i2cCommand_[port] = result | kI2cReady | (ok ? 0 : kI2cError);
}

// Each register group has one dword per port, so the loop tries each port's offset in turn. False
// means that the offset belongs to none of the groups.
bool ExternalPhys::readRegister(uint32_t offset, uint32_t* value) {
    for (uint32_t p = 0; p < kMdioPorts; ++p) {
        if (offset == kRegMdioCommand + 4 * p) {
            *value = mdioCommand_[p];
            return true;
        }
        if (offset == kRegMdioData + 4 * p) {
            *value = mdioData_[p];
            return true;
        }
        if (offset == kRegI2cCommand + 4 * p) {
            *value = i2cCommand_[p];
            return true;
        }
        if (offset == kRegI2cParameters + 4 * p) {
            *value = p == 0 && bus_ ? bus_->read(i2cParameters_[p]) : i2cParameters_[p];
            return true;
        }
        if (offset == kRegMdioSelect + 4 * p) {
            uint32_t v = 0;
            if (p == 0 && kind_ == PhyKind::NvrFlash) {
                // PHY port k is bit k + 1, so four ports make 0x1E, while bit 0 marks the I2C
                // kind.
                v |= 0x1E;  // all four PHY ports present
            }
            if (p == 0 && kind_ == PhyKind::Eeprom) {
                v |= 1;  // the EEPROM PHY's I2C
            }
            if (p == 0 && (kind_ == PhyKind::Rask || kind_ == PhyKind::Window)) {
                v |= 0x02;  // PHY port 0
            }
            for (uint32_t k = 0; k < kMdioPorts; ++k) {
                // Each PHY address takes five bits, port 0 from bit 5 and port 3 from bit 20,
                // matching the five address bits mdioCycle() takes from a command.
                v |= (kPhyAddressBase + k) << (5 * k + 5);
            }
            *value = v;
            return true;
        }
    }
    if (offset == kRegSidebandCommand) {
        *value = sideband_;
        return true;
    }
    if (offset == kRegSidebandData) {
        *value = fabric_.data();
        return true;
    }
    // Each of the four dwords gives the same link state; an unaligned offset is refused.
    if (offset >= kRegMacLinkStatus && offset < kRegMacLinkStatus + 4 * kMdioPorts && (offset & 3) == 0) {
        *value = macLinkUp() ? kMacLinkUp | kMacSpeedCode : 0;
        return true;
    }
    return false;
}

bool ExternalPhys::writeRegister(uint32_t offset, uint32_t value) {
    for (uint32_t p = 0; p < kMdioPorts; ++p) {
        if (offset == kRegMdioCommand + 4 * p) {
            // The busy bit starts a cycle, which is finished before this write returns, so the
            // command reads back with busy already clear. With the knob set no cycle runs and busy
            // stays.
            const bool done = (value & kMdioBusy) != 0 && function_.fault("mdio_stuck") == 0;
            if (done && !mdioCycle(p, value)) {
                mdioData_[p] = (mdioData_[p] & 0xFFFF) | (uint32_t)kNoDevice << 16;  // nobody drives the bus
            }
            mdioCommand_[p] = done ? value & ~kMdioBusy : value;
            return true;
        }
        if (offset == kRegMdioData + 4 * p) {
            // A write changes just the lower half; the upper half keeps the value last read from a
            // PHY.
            mdioData_[p] = (mdioData_[p] & 0xFFFF0000u) | (value & 0xFFFF);
            return true;
        }
        if (offset == kRegI2cCommand + 4 * p) {
            i2cCommand(p, value);
            return true;
        }
        if (offset == kRegI2cParameters + 4 * p) {
            // The value is kept before the bus sees it, because readRegister() hands it to the bus
            // to work out the line levels.
            i2cParameters_[p] = value;
            if (p == 0 && bus_) {
                bus_->drive(value);
            }
            return true;
        }
    }
    if (offset == kRegSidebandCommand) {
        // Busy is dropped at once, as the access completes within this write. The caller's own
        // error bits are dropped too, so an error read back stems from the knob.
        sideband_ =
            (value & ~(kSidebandBusy | kSidebandError)) | (function_.fault("sideband_error") != 0 ? kSidebandError : 0);
        // The fabric gets the value as written, busy bit included, and is told separately whether
        // the access failed.
        fabric_.command(value, (sideband_ & kSidebandError) != 0);
        return true;
    }
    if (offset == kRegSidebandData) {
        fabric_.writeData(value);
        return true;
    }
    return false;
}

// Answers the PHY commands of the admin queue. False leaves an opcode to others, with descriptor
// and rc unchanged; true means rc is set, possibly to an error. dataBack is set just when the
// buffer holds an answer.
bool ExternalPhys::command(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, uint16_t& rc) {
    switch (d.opcode()) {
    case 0x0622:
        debugMode_ = d.u8(16) != 0;
        rc = kRcOk;
        return true;  // any flags: the tool drives the PHY
    case 0x0607: {
        const int64_t knob = function_.fault("phy_type_code");
        d.set8(18, knob != 0 ? (uint8_t)knob : kDefaultPhyTypeCode);
        // Speed and pause come from the configuration last set, not from a negotiation: the
        // factory byte 5, 0x3B, has both pause bits and so reports 0x60.
        d.set8(19, linkSpeedValue(config_[4]));
        d.set8(20, (uint8_t)((macLinkUp() ? kLinkInfoUp : 0) | kLinkInfoMedia));
        d.set8(21, (uint8_t)(((config_[5] & kAbilityPauseTx) != 0 ? kAnInfoTxPause : 0) |
                             ((config_[5] & kAbilityPauseRx) != 0 ? kAnInfoRxPause : 0)));
        d.set8(23, loopbackMode_);
        rc = kRcOk;
        return true;
    }
    case 0x0600: {
        // Bit 1 of the parameter asks for the factory configuration instead of the current one.
        const std::array<uint8_t, kPhyConfigSize>& c = (d.u32(16) & 2) != 0 ? factoryConfig_ : config_;
        buffer.assign(kPhyAbilitiesSize, 0);
        // The first 15 bytes of the configuration lead the answer and the rest of it stays 0.
        std::copy(c.begin(), c.begin() + 15, buffer.begin());
        dataBack = true;
        rc = kRcOk;
        return true;
    }
    case 0x0601:
        // Takes over the whole configuration unchecked; 0x0607 and 0x0600 report from it until a
        // power cycle restores the factory one.
        for (uint32_t i = 0; i < kPhyConfigSize; ++i) {
            config_[i] = d.u8(16 + i);
        }
        rc = kRcOk;
        return true;
    case 0x0618:
        loopbackMode_ = d.u8(16);
        rc = kRcOk;
        return true;
    // Write (0x0628) and read (0x0629) share the code after the switch.
    case 0x0628:
    case 0x0629: break;
    default: return false;
    }
    const bool read = d.opcode() == 0x0629;
    const uint8_t select = d.u8(16);
    const uint8_t device = d.u8(17);
    const uint8_t flags = d.u8(18);
    const uint16_t reg = (uint16_t)d.u32(20);
    const uint16_t value = (uint16_t)d.u32(24);
    uint16_t answer = 0;
    bool ok = false;
    if (select == kSelectMdio) {
        // With the flag set, bits 3:2 name the PHY port: flags 0x0A means port 2. Without it the
        // function's own port is used, wrapped to the four there are.
        const uint32_t phyPort = (flags & kFlagSetMdio) != 0 ? (flags >> 2) & 3 : portOf(function_) % kMdioPorts;
        ok = read ? phyRead(phyPort, device, reg, answer) : phyWrite(phyPort, device, reg, value);
    } else if (select == kSelectEepromPhy && eeprom_) {
        ok = true;
        if (read) {
            answer = eepromPhyRead(reg);
        } else {
            eepromPhyWrite(reg, value);
        }
    } else if (select == kSelectI2c) {
        const uint32_t port = 0;
        uint16_t word = 0;
        ok = read ? i2cRead(port, device, (uint8_t)reg, word) : i2cWrite(port, device, (uint8_t)reg, value);
        // An I2C read through this command gives back a single byte, although i2cRead() fetches
        // two.
        answer = (uint16_t)(word & 0xFF);
    }
    // The value goes into the descriptor just for a read that worked; otherwise the caller's dword
    // stays.
    if (ok && read) {
        d.set32(24, answer);
    }
    // An unknown selector also ends up here with ok false, as does the EEPROM selector on a board
    // without that PHY.
    rc = ok ? kRcOk : kRcIoError;
    return true;
}

nlohmann::json ExternalPhys::report() {
    nlohmann::json phy;
    phy["link_management"] = debugMode_ ? "off" : "on";
    phy["mac_link"] = macLinkUp() ? "up" : "down";
    if (kind_ == PhyKind::NvrFlash) {
        const uint32_t flashPort = (uint32_t)function_.fault("phy_flash_port") % kMdioPorts;
        // Undoes the packing of buildPhyFirmwareImage(): 0x0102, 0x0034 and 0x0005 print as
        // 1.2.3.4.5.
        auto dotted = [&](const std::array<uint16_t, 3>& v) {
            return std::to_string(v[0] >> 8) + "." + std::to_string(v[0] & 0xFF) + "." +
                   std::to_string((v[1] >> 4) & 0xF) + "." + std::to_string(v[1] & 0xF) + "." +
                   std::to_string(v[2] & 0xFF);
        };
        phy["kind"] = "nvr_flash";
        phy["port"] = flashPort;
        phy["running_version"] = dotted(nvr_[flashPort]->runningVersion());
        phy["nvm_version"] = dotted(nvr_[flashPort]->flashVersion());
    } else if (kind_ == PhyKind::Eeprom) {
        // 0x1203 prints as 1.2.3. After an image was written the two versions below can differ
        // until a reload or a power cycle.
        auto dotted = [](uint16_t v) {
            return std::to_string(v >> 12) + "." + std::to_string((v >> 8) & 0xF) + "." + std::to_string(v & 0xFF);
        };
        phy["kind"] = "eeprom";
        phy["port"] = 0;
        phy["running_version"] = dotted(eepromVersion_);
        phy["nvm_version"] = dotted(eepromImageVersion());
        phy["nvm_valid"] = eeprom_->eeprom()[0] != 0 && eeprom_->eeprom()[0] != 0xFF;
    } else if (kind_ == PhyKind::Rask) {
        phy["kind"] = "rask";
        phy["port"] = 0;
        phy["temperature"] = rask_->temperature();
        phy["pcs_loopback"] = rask_->pcsLoopback();
        phy["pma_loopback"] = rask_->pmaLoopback();
    } else if (kind_ == PhyKind::Window) {
        phy["kind"] = "register_window";
        phy["port"] = 0;
        phy["running"] = window_->running();
        phy["image_words"] = window_->image().size();
    } else if (!serialPhy_) {
        // With no PHY at all the report is null, and the link fields set above are dropped.
        return nullptr;
    }
    if (serialPhy_) {
        phy["serial_phy"] = serialPhy_->report(serialPhyAddress(function_.fault("serial_phy")));
    }
    return phy;
}

}  // namespace hostsim::selk
