/*
 * Emulates a serial flash that the host reaches by two routes, the FLA pins and a memory-mapped
 * window, both ending in one file-backed store. Pin traffic goes through the chip model, while
 * window accesses use the store and a byte cache that a write to FLA drops. A chip erase changes
 * the store at once and then only a deadline on the host's clock keeps the part busy.
 */
#include "model/vosk/vosk_fla_flash.h"

#include <array>
#include <cstdio>

#include "model/vexa/vexa_option_rom.h"

namespace hostsim::vosk {

namespace {

// gqs: four ports sharing a 1 MB flash.
constexpr std::array<FlaFlashBoard, 1> kBoards = {{{0x150E, 0x100000}}};

// Finds the smallest exponent whose 64 KB << e covers the size: 1 MB gives 4. It stops at 7, the
// most a three-bit field holds.
uint32_t exponentOf(uint32_t bytes) {
    uint32_t e = 0;
    while ((0x10000u << e) < bytes && e < 7) {
        ++e;
    }
    return e;
}

}  // namespace

const FlaFlashBoard* flaFlashBoardOf(uint16_t deviceId) {
    for (const FlaFlashBoard& b : kBoards) {
        if (b.deviceId == deviceId) {
            return &b;
        }
    }
    return nullptr;
}

FlaFlash::FlaFlash(const FlaFlashBoard& board, const std::string& folder, FlaFlashHooks hooks)
    : board_(board),
      hooks_(std::move(hooks)) {
    store_ = std::make_unique<FlashStore>(folder + "/memory/fla_flash.bin", board_.bytes);
    // Only a newly made store gets the factory ROM, so contents survive later runs.
    if (store_->madeNow()) {
        const std::vector<uint8_t> rom = vexa::buildFactoryOptionRom(board_.deviceId, kFactoryOromComboVersion);
        (void)store_->program(0, rom.data(), (uint32_t)rom.size());
    }
    chip_ = std::make_unique<SerialNorChip>(*store_, std::nullopt, hooks_.now);
    pins_ = std::make_unique<SerialNorPins>(*chip_);
    chip_->setStatusBits(serialNorPowerOnStatus(hooks_.knob));
    FlashWindowPart part;
    part.size = store_->size();
    part.read = [this](uint32_t offset) { return erasing() ? (uint8_t)0xFF : cached()[offset]; };
    part.write = [this](uint32_t offset, uint8_t value) {
        if (!erasing() && store_->program(offset, &value, 1)) {
            // Programming can only clear bits, so the AND keeps the cache in step without
            // reloading the file.
            cached()[offset] &= value;
        }
    };
    window_ =
        std::make_unique<FlashWindow>(std::move(part), [this] { return hooks_.knob("window_writes_ignored") != 0; });
}

FlaFlash::~FlaFlash() = default;

std::vector<uint8_t>& FlaFlash::cached() {
    if (cache_.empty()) {
        cache_.assign(store_->size(), 0xFF);
        (void)store_->read(0, cache_.data(), store_->size());
    }
    return cache_;
}

// The deadline expires lazily, when somebody asks; 0 means no erase is running.
bool FlaFlash::erasing() {
    if (eraseDoneAt_ != 0 && hooks_.now() >= eraseDoneAt_) {
        eraseDoneAt_ = 0;
    }
    return eraseDoneAt_ != 0;
}

uint32_t FlaFlash::read(uint32_t offset) {
    if (offset == kRegFlashSetupGqs) {
        // Loaded from the NVM's flash-size word: the size exponent, and its bit 5 for the whole
        // part usable.
        const uint16_t word = hooks_.setupWord ? hooks_.setupWord() : 0xFFFF;
        // Word 0x0520 gives exponent 5 and the full-size bit, so the register reads 0x2500.
        return (uint32_t)((word >> kSetupSizeShift) & 0x7) << kSetupSizeShift |
               ((word & kSetupWordFullSize) != 0 ? kSetupFullSize : 0);
    }
    applySerialNorKnobs(*chip_, hooks_.knob);
    return (pins_->read() & kFlaPins) | exponentOf(store_->size()) << kFlaSizeExponentShift |
           (erasing() ? kFlaBusy : 0);
}

void FlaFlash::write(uint32_t offset, uint32_t value) {
    if (offset != kRegFlashAccess) {
        return;  // the set-up register is loaded from the NVM, not written
    }
    applySerialNorKnobs(*chip_, hooks_.knob);
    cache_.clear();  // the chip behind the pins may change the flash
    if ((value & kFlaChipErase) != 0 && !erasing()) {
        // With the knob set the contents stay, yet the busy time still runs.
        if (hooks_.knob("nor_erase_fail") == 0) {
            (void)store_->erase(0, store_->size());
        }
        eraseDoneAt_ = hooks_.now() + kFlaEraseNs;
        // A deadline that wraps to 0 would read as idle, so it becomes 1.
        if (eraseDoneAt_ == 0) {
            eraseDoneAt_ = 1;
        }
    }
    pins_->write(value & kFlaPins);
}

void FlaFlash::powerOn() {
    // The store was already erased when the erase began, so ending the busy time early restores
    // nothing.
    eraseDoneAt_ = 0;
    cache_.clear();
    chip_->setStatusBits(serialNorPowerOnStatus(hooks_.knob));
}

void FlaFlash::addToShow(nlohmann::json& state) {
    char text[32];
    snprintf(text, sizeof(text), "%02X%02X", kSerialNorDefaultMaker, kSerialNorDefaultType);
    nlohmann::json j = {{"id", text}};
    snprintf(text, sizeof(text), "0x%06X", store_->size());
    j["size"] = text;
    std::vector<uint8_t> head(4, 0xFF);
    (void)store_->read(0, head.data(), 4);
    j["option_rom"] = head[0] == 0x55 && head[1] == 0xAA ? "present" : "none";
    const uint32_t combo = vexa::findCivdVersion(
        [this](uint32_t at, void* out, uint32_t length) { (void)store_->read(at, out, length); }, store_->size());
    if (combo != 0) {
        // 0x01000200 prints as 1.2.0: the middle field is 16 bits wide.
        snprintf(text, sizeof(text), "%u.%u.%u", combo >> 24, (combo >> 8) & 0xFFFF, combo & 0xFF);
        j["option_rom_version"] = text;
    }
    state["fla_flash"] = j;
}

}  // namespace hostsim::vosk
