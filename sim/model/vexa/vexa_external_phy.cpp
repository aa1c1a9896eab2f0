// The Rask PHY behind a simulated 100-gigabit adapter (see vexa_external_phy.h).
#include "model/vexa/vexa_external_phy.h"

#include <algorithm>

#include "model/function.h"
#include "model/vexa/vexa_firmware.h"
#include "model/flash_store.h"
#include "model/vexa/vexa_model.h"
#include "model/vexa/vexa_phy_images.h"
#include "model/vexa/vexa_topology_device.h"
#include "model/vexa/vexa_topology_image.h"

namespace hostsim::vexa {

std::array<uint8_t, 8> unprogrammedPhyFirmwareVersion(Function& function) {
    if (function.fault("netlist_phy_part") != kPartRask) {
        return kFactoryPhyFirmwareVersion;
    }
    return raskKnobVersions(function);
}

// The firmware's MDIO commands reach the external PHY that the function's netlist names.
bool Firmware::externalPhyRead(uint8_t device, uint16_t reg, uint16_t& value) {
    if (Phy2F* phy = phy2F()) {
        return phy->read(device, reg, value);
    }
    if (PhyNvrFlash* phy = phyNvrFlash()) {
        return phy->read(device, reg, value);
    }
    if (function_.fault("netlist_phy_part") != kPartRask) {
        return false;
    }
    if (!raskPhy_) {
        raskPhy_ = std::make_unique<RaskPhy>(function_, [this] { return topologyDevice().firmwareVersion(); });
    }
    return raskPhy_->read(device, reg, value);
}

bool Firmware::externalPhyWrite(uint8_t device, uint16_t reg, uint16_t value) {
    if (Phy2F* phy = phy2F()) {
        return phy->write(device, reg, value);
    }
    if (PhyNvrFlash* phy = phyNvrFlash()) {
        return phy->write(device, reg, value);
    }
    if (function_.fault("netlist_phy_part") != kPartRask) {
        return false;
    }
    if (!raskPhy_) {
        raskPhy_ = std::make_unique<RaskPhy>(function_, [this] { return topologyDevice().firmwareVersion(); });
    }
    return raskPhy_->write(device, reg, value);
}

}  // namespace hostsim::vexa

namespace hostsim::vexa {

namespace {

constexpr uint8_t kVendorDevice = 31;
constexpr uint8_t kPmaDevice = 1;
constexpr uint8_t kRamDevice = 3;
constexpr uint16_t kDownloadMode = 0xF008;
constexpr uint16_t kReset = 0xF001;
constexpr uint16_t kBoot = 0xC050;
constexpr uint16_t kBootReady = 0xC001;
constexpr uint16_t kVersionHigh = 0xC011;
constexpr uint16_t kVersionLow = 0xC012;
constexpr uint16_t kRamLow = 0xD0F0;
constexpr uint16_t kRamHigh = 0xD0F1;
constexpr uint16_t kRamData = 0xD0F2;
constexpr uint16_t kRamChecksum = 0xD0F3;
constexpr uint16_t kCommand = 0xC02A;
constexpr uint16_t kMaxBuffer = 0xC028;
constexpr uint16_t kBufferSize = 0xC029;
constexpr uint16_t kAddressLow = 0xC02C;
constexpr uint16_t kAddressHigh = 0xC02D;
constexpr uint16_t kWordsWritten = 0xC02B;
constexpr uint16_t kBufferChecksum = 0xC02F;
constexpr uint16_t kSections = 0xC032;
constexpr uint16_t kDone = 0x0100;
constexpr uint16_t kFailed = 0x0200;
constexpr uint16_t kVerifyFailed = 0x0400;
constexpr uint32_t kMaxChain = 64;
constexpr uint32_t kFactoryImageSize = 4096;
constexpr uint32_t kModeSize = 4;  // state, download register low and high byte, spare
constexpr uint32_t kEndOfChain = 0xFFFFFFFFu;

uint32_t le32(const FlashStore& flash, uint32_t at) {
    uint8_t b[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    flash.read(at, b, sizeof b);
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

}  // namespace

Phy2F::Phy2F(Function& function) : function_(function) {
    const std::string memory = function_.folder() + "/memory/";
    flash_ = std::make_unique<FlashStore>(memory + "phy2f_flash.bin", kPhy2FFlashSize);
    if (flash_->madeNow()) {
        // The PHY leaves the factory with its firmware in the flash.
        const std::vector<uint8_t> factory =
            buildPhy2FFirmwareImage(kFactoryImageSize, {(uint8_t)(kPhy2FVersionHigh >> 8), (uint8_t)kPhy2FVersionHigh,
                                                        (uint8_t)(kPhy2FVersionLow >> 8), (uint8_t)kPhy2FVersionLow});
        flash_->replace(0, factory.data(), (uint32_t)factory.size());
    }
    mode_ = std::make_unique<FlashStore>(memory + "phy2f_mode.bin", kModeSize);
    uint8_t mode[kModeSize] = {};
    if (!mode_->madeNow() && mode_->read(0, mode, kModeSize) && mode[0] <= (uint8_t)State::Helper) {
        state_ = (State)mode[0];
        reg(kVendorDevice, kDownloadMode) = (uint16_t)(mode[1] | mode[2] << 8);
    }
    startFromFlash();
}

Phy2F::~Phy2F() = default;

bool Phy2F::downloadBit() const {
    auto it = registers_.find((uint32_t)kVendorDevice << 16 | kDownloadMode);
    return it != registers_.end() && (it->second & 0x20) != 0;
}

bool Phy2F::failing(uint16_t command) const { return function_.fault("phy2f_fail_command") == command; }

std::vector<uint8_t> Phy2F::flash() const {
    std::vector<uint8_t> bytes(flash_->size());
    flash_->read(0, bytes.data(), (uint32_t)bytes.size());
    return bytes;
}

std::optional<std::array<uint8_t, 4>> Phy2F::flashVersion() const {
    uint32_t block = 0;
    for (uint32_t i = 0; i < kMaxChain; ++i) {
        const uint32_t next = le32(*flash_, block + 12);
        if (next == 0 || next == kEndOfChain) {
            std::array<uint8_t, 4> v{};
            if (!flash_->read(block + kPhy2FVersionOffset, v.data(), 4) ||
                (v[0] == 0xFF && v[1] == 0xFF && v[2] == 0xFF && v[3] == 0xFF)) {
                return std::nullopt;
            }
            return v;
        }
        if (next <= block || next >= flash_->size()) {
            return std::nullopt;  // a chain that does not move forward, or leaves the flash
        }
        block = next;
    }
    return std::nullopt;
}

std::array<uint8_t, 8> Phy2F::capabilityVersion() {
    const uint32_t running = (uint32_t)reg(kPmaDevice, kVersionHigh) << 16 | reg(kPmaDevice, kVersionLow);
    return {(uint8_t)running, (uint8_t)(running >> 8), (uint8_t)(running >> 16), (uint8_t)(running >> 24), 0, 0, 0, 0};
}

void Phy2F::saveMode() {
    const uint16_t download = reg(kVendorDevice, kDownloadMode);
    const uint8_t mode[kModeSize] = {(uint8_t)state_, (uint8_t)download, (uint8_t)(download >> 8), 0};
    mode_->replace(0, mode, kModeSize);
}

// Running from its flash: the version words of the image there, none without one.
void Phy2F::startFromFlash() {
    if (state_ != State::Normal) {
        return;
    }
    const auto v = flashVersion();
    reg(kPmaDevice, kVersionHigh) = v ? (uint16_t)((*v)[0] << 8 | (*v)[1]) : 0;
    reg(kPmaDevice, kVersionLow) = v ? (uint16_t)((*v)[2] << 8 | (*v)[3]) : 0;
}

void Phy2F::reset() {
    ramChecksum_ = 0;
    ramWords_ = 0;
    state_ = downloadBit() ? State::Download : State::Normal;
    startFromFlash();
    saveMode();
}

bool Phy2F::read(uint8_t device, uint16_t r, uint16_t& value) {
    if (device == kPmaDevice && r == kBoot) {
        value = state_ == State::Normal ? 0 : (uint16_t)(0x0002 | (state_ == State::Helper ? 0x0010 : 0));
    } else if (device == kPmaDevice && r == kBootReady) {
        value = state_ == State::Helper ? 0x0BFF : 0;
    } else if (device == kPmaDevice && r == kMaxBuffer) {
        const int64_t words = function_.fault("phy2f_max_buffer");
        value = state_ == State::Helper ? (uint16_t)(words > 0 ? words : kPhy2FMaxBuffer) : 0;
    } else if (device == kRamDevice && r == kRamData) {
        value = ram_[ramAddress_];
        ramAddress_ += 2;
    } else if (device == kRamDevice && r == kRamChecksum) {
        value = ramChecksum_;
    } else {
        value = reg(device, r);
    }
    return true;
}

bool Phy2F::write(uint8_t device, uint16_t r, uint16_t value) {
    if (device == kVendorDevice && r == kReset) {
        reg(device, r) = (uint16_t)(value & ~0x1000);
        if ((value & 0x1000) != 0) {
            reset();
        }
    } else if (device == kVendorDevice && r == kDownloadMode) {
        reg(device, r) = value;
        saveMode();
    } else if (device == kRamDevice && r == kRamLow) {
        ramAddress_ = (ramAddress_ & 0xFFFF0000u) | value;
    } else if (device == kRamDevice && r == kRamHigh) {
        ramAddress_ = (ramAddress_ & 0xFFFFu) | (uint32_t)value << 16;
    } else if (device == kRamDevice && r == kRamData) {
        ram_[ramAddress_] = value;
        ramAddress_ += 2;
        ramChecksum_ = (uint16_t)(ramChecksum_ + (value & 0xFF) + (value >> 8));
        ++ramWords_;
    } else if (device == kPmaDevice && r == kBoot) {
        if ((value & 0x40) != 0 && state_ == State::Download && ramWords_ != 0 &&
            function_.fault("phy2f_no_start") == 0) {
            state_ = State::Helper;
            saveMode();
        }
    } else if (device == kPmaDevice && r == kCommand) {
        reg(device, r) = value;  // unanswered while no helper runs
        if (state_ == State::Helper) {
            helperCommand(value);
        }
    } else if (device == kPmaDevice && (r == kVersionHigh || r == kVersionLow)) {
        // read-only
    } else {
        reg(device, r) = value;
    }
    return true;
}

void Phy2F::helperCommand(uint16_t command) {
    uint16_t reply = kDone;
    switch (command) {
    case 10:
        flash_->erase(0, flash_->size());
        flashWritten_ = 0;
        break;
    case 2:
        reg(kPmaDevice, kAddressLow) = (uint16_t)kPhy2FHelperBuffer;
        reg(kPmaDevice, kAddressHigh) = (uint16_t)(kPhy2FHelperBuffer >> 16);
        break;
    case 6: {
        const uint32_t target = (uint32_t)reg(kPmaDevice, kAddressHigh) << 16 | reg(kPmaDevice, kAddressLow);
        const uint16_t words = reg(kPmaDevice, kBufferSize);
        uint16_t sum = 0;
        uint16_t written = 0;
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < words && (uint64_t)target + 2 * i + 1 < flash_->size(); ++i) {
            const uint16_t word = ram_[kPhy2FHelperBuffer + 2 * i];
            bytes.push_back((uint8_t)word);
            bytes.push_back((uint8_t)(word >> 8));
            sum = (uint16_t)(sum + word);
            ++written;
        }
        if (!bytes.empty()) {
            flash_->program(target, bytes.data(), (uint32_t)bytes.size());  // programming only clears bits
        }
        flashWritten_ = std::max(flashWritten_, target + 2u * written);
        reg(kPmaDevice, kWordsWritten) = written;
        reg(kPmaDevice, kBufferChecksum) = sum;
        break;
    }
    case 7: {
        uint32_t offset = 0;
        uint32_t index = 0;
        reply = kVerifyFailed;
        for (; index < kMaxChain && offset + 16 <= flashWritten_; ++index) {
            const uint32_t next = le32(*flash_, offset + 12);
            if (next == 0 || next == kEndOfChain) {
                reply = kDone;
                break;
            }
            if (next <= offset) {
                break;
            }
            offset = next;
        }
        reg(kPmaDevice, kSections) = (uint16_t)index;
        break;
    }
    default: reply = kFailed; break;
    }
    if (failing(command)) {
        reply = command == 7 ? kVerifyFailed : kFailed;
    }
    reg(kPmaDevice, kCommand) = reply;
}

std::vector<PendingCapability> Firmware::topologyImageCapabilities() {
    const auto image = announcedTopologyImage(function_, *nvm_);
    if (!image) {
        return {};
    }
    return {{129, image->versionHigh, image->versionLow, (uint32_t)image->part << 8 | image->flags}};
}

nlohmann::json phy2FReport(Function& function) {
    auto* model = dynamic_cast<VexaModel*>(&function.model());
    Phy2F* phy = model != nullptr ? model->firmware().phy2F() : nullptr;
    if (phy == nullptr) {
        return nullptr;
    }
    auto text = [](const std::array<uint8_t, 4>& v) {
        return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
               std::to_string(v[3]);
    };
    const std::array<uint8_t, 8> caps = phy->capabilityVersion();
    const bool runs = caps[0] != 0 || caps[1] != 0 || caps[2] != 0 || caps[3] != 0;
    const auto held = phy->flashVersion();
    nlohmann::json j;
    j["part"] = "0x2F";
    j["firmware_version"] = runs ? nlohmann::json(text({caps[3], caps[2], caps[1], caps[0]})) : nlohmann::json("none");
    j["flash_version"] = held ? nlohmann::json(text(*held)) : nlohmann::json("none");
    const char* modes[] = {"normal", "download", "helper"};
    j["mode"] = modes[(int)phy->state()];
    return j;
}

Phy2F* Firmware::phy2F() {
    if (function_.fault("netlist_phy_part") != kPartPhy2F) {
        return nullptr;
    }
    if (!phy2F_) {
        phy2F_ = std::make_unique<Phy2F>(function_);
    }
    return phy2F_.get();
}

// The firmware's MDIO commands reach the PHY of part 0x32 when the function's netlist has one.
PhyNvrFlash* Firmware::phyNvrFlash() {
    if (function_.fault("netlist_phy_part") != kPartNvrPhy) {
        return nullptr;
    }
    if (!phyNvrFlash_) {
        phyNvrFlash_ = std::make_unique<PhyNvrFlash>(function_);
    }
    return phyNvrFlash_.get();
}

}  // namespace hostsim::vexa
