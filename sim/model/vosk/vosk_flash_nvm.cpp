// The simulated gqab/gqag NVM: shadow RAM, the two flash banks and their commit, the NOR chip
// behind FLA, FLSW and the hardware sequencer, the flash security bits and the firmware with
// its hand-over of a new image.
#include "model/vosk/vosk_flash_nvm.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "model/vexa/vexa_option_rom.h"
#include "model/vosk/vosk_fla_flash.h"

namespace hostsim::vosk {

namespace {

// clang-format off
const FlashNvmBoard kBoards[] = {
    // id     flash  fw     orom   fw commits
    {0x1533, true,  true,  true,  false},
    {0x157B, false, false, false, false},
    {0x1532, false, false, false, false},
    {0x15F2, true,  true,  false, true},
};
// clang-format on

constexpr uint32_t kFlaDirectAccess = 1u << 6;
constexpr uint32_t kFlaSizeShift = 17;
// The flash set-up word the device loaded (kSetupSizeShift, kSetupFullSize: vosk_fla_flash.h).
constexpr uint32_t kFlaPinBits = 0x3F;         // clock, select, data out, data in, request, grant
constexpr uint32_t kFirmwareHeaderBytes = 12;  // marker, byte count, byte sum
constexpr uint32_t kFirmwareModuleBytes = 0x2000;
constexpr uint32_t kComboFirmwareAreaBytes = 0x10000;  // a combo image's firmware area
constexpr uint32_t kSecuredModuleBytes = 0x7B000;      // gqag's secured module without an option ROM
constexpr uint32_t kSequencerEraseBit = 1u << 19;      // 0x12044
constexpr uint32_t kFlswCommandField = 0x0F000000;     // 0 reads; writes and erases are NVM write steps
constexpr uint32_t kCorruptedOptionRomByte = 0x100;    // knob orom_corrupt

SerialNorPart norPart() {
    SerialNorPart p;
    p.jedec = std::array<uint8_t, 3>{kSerialNorDefaultMaker, kSerialNorDefaultType, 0x15};  // 2 MB
    p.erases = {{0x20, kFlashSector}, {0xC7, 0}};
    p.pageProgramNs = 100'000;
    p.eraseNsPerKiB = 250'000;  // 1 ms a sector
    return p;
}

uint32_t get32(const FlashStore& f, uint32_t at) {
    uint8_t b[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    (void)f.read(at, b, 4);
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

void put32(std::vector<uint8_t>& v, uint32_t at, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i) {
        v[at + i] = (uint8_t)(value >> (8 * i));
    }
}

// The NOR chip's and the FLSW block's knobs; blocked software flash writes refuse FLSW commands too.
void applyChipKnobs(SerialNorChip& chip, FlswRegisters& flsw, const FlashNvmHooks& hooks) {
    applySerialNorKnobs(chip, hooks.knob);
    applyFlswKnobs(flsw, hooks.knob);
    flsw.faults().rejectCommands = flsw.faults().rejectCommands || hooks.knob("flash_sw_writes_blocked") != 0;
}

uint16_t areaSum(const EepromStore& s) {
    uint16_t sum = 0;
    for (uint32_t i = 0; i < 0x3F; ++i) {
        sum = (uint16_t)(sum + s.word(i));
    }
    return sum;
}

// The factory layout words: the firmware module, the free area, the option-ROM pointer of the
// newest layout (gqag: none, so its secured module's pointer is word 0x7F0) and the signature.
void placeLayoutWords(const FlashNvmBoard& board, const std::function<void(uint32_t, uint16_t)>& set,
                      const std::function<uint16_t(uint32_t)>& get) {
    const uint16_t firmware = (uint16_t)(kPointer4K | kFirmwareModuleAt / kBankBytes);
    set(kWordEmpModule, firmware);
    set(kWordFreeArea, (uint16_t)(kPointer4K | kFreeAreaAt / kBankBytes));
    set(kWordFreeAreaSize, (uint16_t)(kFreeAreaBytes / kBankBytes));
    set(kWordOptionRomModule, 0xFFFF);
    if (board.firmwareCommits) {
        set(kWordSecuredModuleNoOrom, firmware);
    }
    set(kWordSignature, (uint16_t)((get(kWordSignature) & ~kSignatureMask) | kSignatureValid));
}

}  // namespace

std::vector<uint8_t> buildComboImage(const FlashNvmBoard& board, std::vector<uint16_t> shadowWords,
                                     uint16_t firmwareVersion, bool badFirmware, const ComboOptionRom& optionRom) {
    shadowWords.resize(kBankWords, 0xFFFF);
    placeLayoutWords(
        board, [&](uint32_t word, uint16_t value) { shadowWords[word] = value; },
        [&](uint32_t word) { return shadowWords[word]; });
    // The image's firmware area (word 0x41) is as long as the update needs, not the device's;
    // gqag's secured module has a fixed size without an option ROM.
    const uint32_t area = board.firmwareCommits ? kSecuredModuleBytes : kComboFirmwareAreaBytes;
    shadowWords[kWordFreeAreaSize] = (uint16_t)(area / kBankBytes);
    uint16_t sum = 0;
    for (uint32_t i = 0; i < 0x3F; ++i) {
        sum = (uint16_t)(sum + shadowWords[i]);
    }
    shadowWords[0x3F] = (uint16_t)(0xBABA - sum);
    std::vector<uint8_t> image(kFirmwareModuleAt + area, 0xFF);
    for (uint32_t i = 0; i < kBankWords; ++i) {
        image[2 * i] = (uint8_t)shadowWords[i];
        image[2 * i + 1] = (uint8_t)(shadowWords[i] >> 8);
    }
    if (board.optionRom) {
        const std::vector<uint8_t> rom =
            vexa::buildFactoryOptionRom(board.deviceId, optionRom.comboVersion, optionRom.parts);
        std::copy(rom.begin(), rom.end(), image.begin() + kOptionRomAt);
    }
    std::vector<uint8_t> module = firmwareImage(firmwareVersion, kFirmwareModuleBytes);
    if (badFirmware) {
        module[8] ^= 0x5A;
    }
    std::copy(module.begin(), module.end(), image.begin() + kFirmwareModuleAt);
    return image;
}

const FlashNvmBoard* flashNvmBoardOf(uint16_t deviceId) {
    for (const FlashNvmBoard& b : kBoards) {
        if (b.deviceId == deviceId) {
            return &b;
        }
    }
    return nullptr;
}

std::vector<uint8_t> firmwareImage(uint16_t version, uint32_t bytes) {
    std::vector<uint8_t> image(bytes, 0);
    for (uint32_t i = kFirmwareHeaderBytes; i < bytes; ++i) {
        image[i] = (uint8_t)(i * 7 + version);
    }
    image[2 * kFirmwareVersionWord] = (uint8_t)version;
    image[2 * kFirmwareVersionWord + 1] = (uint8_t)(version >> 8);
    uint32_t sum = 0;
    for (uint32_t i = kFirmwareHeaderBytes; i < bytes; ++i) {
        sum += image[i];
    }
    put32(image, 0, kFirmwareMarker);
    put32(image, 4, bytes);
    put32(image, 8, sum);
    return image;
}

bool firmwareImageValid(const FlashStore& flash, uint32_t at, uint32_t limit) {
    if (get32(flash, at) != kFirmwareMarker) {
        return false;
    }
    const uint32_t bytes = get32(flash, at + 4);
    if (bytes < kFirmwareHeaderBytes || bytes > limit) {
        return false;
    }
    std::vector<uint8_t> body(bytes - kFirmwareHeaderBytes);
    if (!flash.read(at + kFirmwareHeaderBytes, body.data(), (uint32_t)body.size())) {
        return false;
    }
    uint32_t sum = 0;
    for (uint8_t b : body) {
        sum += b;
    }
    return sum == get32(flash, at + 8);
}

FlashNvm::FlashNvm(const FlashNvmBoard& board, EepromStore& shadow, const std::string& folder, FlashNvmHooks hooks,
                   const std::function<std::vector<uint32_t>()>& factoryInvm)
    : board_(board),
      shadow_(shadow),
      hooks_(std::move(hooks)) {
    invm_ = std::make_unique<Invm>(folder + "/memory/invm.bin", factoryInvm, hooks_.now,
                                   [this] { return hooks_.knob("otp_protected") != 0; });
    if (!board_.flash) {
        return;
    }
    flash_ = std::make_unique<FlashStore>(folder + "/memory/nor_flash.bin", kNorFlashBytes);
    // The sequencer and the pins read the chip a byte or a dword at a time.
    flash_->mapShared();
    chip_ = std::make_unique<SerialNorChip>(*flash_, norPart(), hooks_.now);
    pins_ = std::make_unique<SerialNorPins>(*chip_);
    flsw_ = std::make_unique<FlswRegisters>(*chip_, FlswOffsets{kRegFlswControl, kRegFlswData, kRegFlswCount});
    chip_->setStatusBits(serialNorPowerOnStatus(hooks_.knob));
    if (flash_->madeNow()) {
        // The factory: the layout words and a valid signature in the shadow RAM (the checksum
        // kept), the shadow RAM in bank 0, the firmware module, its free area and the option ROM.
        placeLayoutWords(
            board_, [this](uint32_t word, uint16_t value) { shadow_.setWord(word, value); },
            [this](uint32_t word) { return shadow_.word(word); });
        if (hasOptionRomArea()) {
            // gqag's option-ROM area, named by word 0x4A, holds the factory option ROM (below).
            shadow_.setWord(kWordOptionRomModule, (uint16_t)(kPointer4K | kGqagOptionRomAreaAt / kBankBytes));
        }
        shadow_.setWord(0x3F, (uint16_t)(0xBABA - areaSum(shadow_)));
        for (uint32_t i = 0; i < kBankWords; ++i) {
            writeBankWord(0, i, shadow_.word(i));
        }
        if (board_.firmware) {
            const std::vector<uint8_t> module = firmwareImage(kFactoryFirmwareVersion, kFirmwareModuleBytes);
            (void)flash_->program(kFirmwareModuleAt, module.data(), (uint32_t)module.size());
        }
        if (hasOptionRom()) {
            std::vector<uint8_t> rom = vexa::buildFactoryOptionRom(board_.deviceId, kFactoryOromComboVersion);
            if (hooks_.knob("orom_corrupt") != 0) {
                rom[kCorruptedOptionRomByte] ^= 0x5A;  // inside the PXE image, past its headers
            }
            const uint32_t at = board_.optionRom ? kOptionRomAt : kGqagOptionRomAreaAt;
            (void)flash_->program(at, rom.data(), (uint32_t)rom.size());
        }
    }
    const int valid = validBank();
    bank_ = valid < 0 ? 0 : valid;
}

FlashNvm::~FlashNvm() = default;

bool FlashNvm::hasOptionRomArea() {
    return board_.flash && board_.firmwareCommits && !board_.optionRom && hooks_.knob("orom_area") != 0;
}

bool FlashNvm::hasOptionRom() { return board_.flash && (board_.optionRom || hasOptionRomArea()); }

uint32_t FlashNvm::optionRomVersion() {
    if (!hasOptionRom()) {
        return 0;
    }
    // gqab's option ROM ends at the lower of the modules words 0x10 and 0x40 name.
    const uint32_t at = board_.optionRom ? kOptionRomAt : kGqagOptionRomAreaAt;
    uint32_t bytes = kGqagOptionRomMax;
    if (board_.optionRom) {
        const uint32_t end =
            std::min(pointerBytes(shadow_.word(kWordEmpModule)), pointerBytes(shadow_.word(kWordFreeArea)));
        bytes = end > at ? end - at : 0;
    }
    return vexa::findCivdVersion(
        [this, at](uint32_t offset, void* out, uint32_t length) { (void)flash_->read(at + offset, out, length); },
        bytes);
}

uint16_t FlashNvm::bankWord(uint32_t bank, uint32_t word) {
    uint8_t b[2] = {0xFF, 0xFF};
    (void)flash_->read(bank * kBankBytes + 2 * word, b, 2);
    return (uint16_t)(b[0] | b[1] << 8);
}

void FlashNvm::writeBankWord(uint32_t bank, uint32_t word, uint16_t value) {
    const uint8_t b[2] = {(uint8_t)value, (uint8_t)(value >> 8)};
    (void)flash_->program(bank * kBankBytes + 2 * word, b, 2);
}

int FlashNvm::validBank() {
    for (uint32_t bank = 0; bank < 2; ++bank) {
        if ((bankWord(bank, kWordSignature) & kSignatureMask) == kSignatureValid) {
            return (int)bank;
        }
    }
    return -1;
}

uint32_t FlashNvm::pointerBytes(uint16_t pointer) const {
    // Bit 15 counts 4 KB units; without it the value is the byte offset itself.
    return (pointer & kPointer4K) != 0 ? (uint32_t)(pointer & ~kPointer4K) * kBankBytes : (uint32_t)pointer;
}

bool FlashNvm::firmwareValid() { return board_.flash && board_.firmware && hooks_.knob("fw_invalid") == 0; }

void FlashNvm::copyWords(uint32_t upTo) {
    for (; wordsCopied_ < upTo && wordsCopied_ < kBankWords; ++wordsCopied_) {
        if (wordsCopied_ != kWordSignature) {
            writeBankWord(commitTarget_, wordsCopied_, shadow_.word(wordsCopied_));
        }
    }
}

void FlashNvm::finishWork() {
    if (!committing_ && authenticateAt_ == 0) {
        return;  // nothing runs on the clock: it is not read
    }
    const uint64_t now = hooks_.now();
    if (committing_ && !commitNever_) {
        const uint64_t elapsed = now - commitStart_;
        if (elapsed < commitNs_) {
            copyWords((uint32_t)(elapsed * kBankWords / commitNs_));
        } else {
            // The data, then the new bank's signature, then the old bank's cleared.
            copyWords(kBankWords);
            writeBankWord(commitTarget_, kWordSignature,
                          (uint16_t)((shadow_.word(kWordSignature) & ~kSignatureMask) | kSignatureValid));
            writeBankWord(1 - commitTarget_, kWordSignature, (uint16_t)~kSignatureMask);
            bank_ = (int)commitTarget_;
            committing_ = false;
        }
    }
    if (authenticateAt_ != 0 && now >= authenticateAt_) {
        authenticateAt_ = 0;
        const uint32_t freeAt = pointerBytes(shadow_.word(kWordFreeArea));
        const uint32_t freeBytes = (uint32_t)shadow_.word(kWordFreeAreaSize) * kBankBytes;
        if (hooks_.knob("fw_auth_bad") != 0 || !firmwareImageValid(*flash_, freeAt, freeBytes)) {
            firmwareUpdate_ = kFirmwareUpdateDone | kFirmwareUpdateBad;
            return;
        }
        // The new image runs; the old module's place becomes the free area.
        const uint16_t running = shadow_.word(kWordEmpModule);
        const uint16_t incoming = shadow_.word(kWordFreeArea);
        for (uint16_t word : {(uint16_t)kWordEmpModule, (uint16_t)kWordFreeArea}) {
            const uint16_t value = word == kWordEmpModule ? incoming : running;
            shadow_.setWord(word, value);
        }
        if (board_.firmwareCommits) {
            shadow_.setWord(kWordSecuredModuleNoOrom, incoming);  // gqag's secured module pointer
        }
        shadow_.setWord(0x3F, (uint16_t)(0xBABA - areaSum(shadow_)));
        const int valid = validBank();
        if (valid >= 0) {
            // The firmware rewrites its bank's words in place (its own erase and program).
            std::vector<uint8_t> bank(kBankBytes);
            for (uint32_t i = 0; i < kBankWords; ++i) {
                const uint16_t w = i == kWordSignature ? bankWord((uint32_t)valid, i) : shadow_.word(i);
                bank[2 * i] = (uint8_t)w;
                bank[2 * i + 1] = (uint8_t)(w >> 8);
            }
            (void)flash_->replace((uint32_t)valid * kBankBytes, bank.data(), kBankBytes);
        }
        firmwareUpdate_ = kFirmwareUpdateDone;
    }
}

uint32_t FlashNvm::eecdBits() {
    if (!board_.flash) {
        return 0;
    }
    finishWork();
    uint32_t v = kEecdFlashDetected;
    if (bank_ == 1) {
        v |= kEecdBankOneValid;
    }
    if (!committing_) {
        v |= kEecdCommitDone;
    }
    return v;
}

void FlashNvm::writeEecd(uint32_t value) {
    if (!board_.flash) {
        return;
    }
    finishWork();
    const bool byHardware = !board_.firmwareCommits || firmwareValid();
    if ((value & kEecdStartCommit) == 0 || committing_ || !byHardware || writeStep() != PowerAtStep::On) {
        return;
    }
    committing_ = true;
    commitNever_ = hooks_.knob("flash_commit_never") != 0;
    commitNs_ = hooks_.knob("flash_commit_slow") != 0 ? kSlowCommitNs : kCommitNs;
    commitStart_ = hooks_.now();
    commitTarget_ = bank_ == 0 ? 1 : 0;
    wordsCopied_ = 0;
    (void)flash_->erase(commitTarget_ * kBankBytes, kBankBytes);
}

void FlashNvm::powerOn() {
    if (invm_) {
        invm_->powerOn();
    }
    if (!board_.flash) {
        return;
    }
    finishWork();  // a commit whose time is up had ended before the cut
    chip_->setStatusBits(serialNorPowerOnStatus(hooks_.knob));
    // A commit still running leaves the words it wrote so far, without the signature.
    committing_ = false;
    authenticateAt_ = 0;
    firmwareUpdate_ = kFirmwareUpdateDone;
    const int valid = validBank();
    if (valid < 0) {
        return;  // no valid bank: the shadow RAM keeps what it has
    }
    bank_ = valid;
    for (uint32_t i = 0; i < kBankWords && i < shadow_.words(); ++i) {
        shadow_.setWord(i, bankWord((uint32_t)valid, i));
    }
}

uint32_t FlashNvm::flashExponent() const {
    uint32_t exponent = 0;
    while ((0x10000u << exponent) < flash_->size() && exponent < 7) {
        ++exponent;
    }
    return exponent;
}

bool FlashNvm::owns(uint32_t offset) const {
    if (offset == kRegSrwr || offset == kRegFlashSecurity || invm_->owns(offset)) {
        return true;
    }
    if (!board_.flash) {
        return false;
    }
    return offset == kRegFla || offset == kRegFlashJedec || offset == kRegFirmwareUpdate ||
           offset == kRegFlashSequencer || offset == kRegFlashSetup || flsw_->owns(offset);
}

uint32_t FlashNvm::read(uint32_t offset) {
    finishWork();
    if (invm_->owns(offset)) {
        return invm_->read(offset);
    }
    if (board_.flash) {
        applyChipKnobs(*chip_, *flsw_, hooks_);
    }
    switch (offset) {
    case kRegSrwr: return hooks_.now() >= srwrDoneAt_ ? srwr_ | 0x2 : srwr_ & ~0x2u;
    case kRegFlashSecurity:
        return (hooks_.knob("otp_protected") != 0 ? kFlashSecurityOtp : 0) |
               (hooks_.knob("flash_sw_writes_blocked") != 0 ? kFlashSecurityBlocked : 0);
    case kRegFla: return (pins_->read() & kFlaPinBits) | kFlaDirectAccess | flashExponent() << kFlaSizeShift;
    case kRegFlashSetup: return kSetupFullSize | flashExponent() << kSetupSizeShift;
    case kRegFlashJedec: {
        // The identification the controller read from the chip at power-on.
        const std::array<uint8_t, 3> id = *norPart().jedec;
        return (uint32_t)id[0] | (uint32_t)id[1] << 8 | (uint32_t)id[2] << 16;
    }
    case kRegFirmwareUpdate: return firmwareUpdate_;
    case kRegFlashSequencer: return sequencer_;
    default: break;
    }
    return flsw_->read(offset);
}

PowerAtStep FlashNvm::writeStep() { return hooks_.writeStep ? hooks_.writeStep() : PowerAtStep::On; }

void FlashNvm::write(uint32_t offset, uint32_t value) {
    finishWork();
    if (invm_->owns(offset)) {
        invm_->write(offset, value);
        return;
    }
    if (board_.flash) {
        applyChipKnobs(*chip_, *flsw_, hooks_);
    }
    // The write steps a power cut can fall on.
    const bool step = (offset == kRegSrwr && (value & 0x1) != 0) ||
                      (offset == kRegFirmwareUpdate && (value & kFirmwareUpdateStart) != 0) ||
                      (offset == kRegFlswControl && (value & kFlswCommandField) != 0 && board_.flash);
    if (step) {
        const PowerAtStep power = writeStep();
        if (power == PowerAtStep::Failed && offset == kRegFlswControl) {
            flsw_->failCommand(value);
            return;
        }
        if (power != PowerAtStep::On) {
            return;
        }
    }
    switch (offset) {
    case kRegSrwr: {
        if ((value & 0x1) == 0) {
            return;
        }
        const uint32_t word = (value >> 2) & 0x3FFF;
        if (word < shadow_.words()) {
            shadow_.setWord(word, (uint16_t)(value >> 16));
        }
        srwr_ = value & ~0x2u;
        srwrDoneAt_ = hooks_.now() + kSrwrNs;
        return;
    }
    case kRegFlashSecurity: return;  // set by the board's firmware, not by the host
    case kRegFla: pins_->write(value & kFlaPinBits); return;
    case kRegFlashJedec: return;
    case kRegFirmwareUpdate:
        if ((value & kFirmwareUpdateStart) != 0 && firmwareValid() && authenticateAt_ == 0) {
            firmwareUpdate_ = 0;
            authenticateAt_ = hooks_.now() + (hooks_.knob("fw_auth_late") != 0 ? kLateAuthenticateNs : kAuthenticateNs);
        }
        return;
    case kRegFlashSequencer: sequencer_ = value & kSequencerEraseBit; return;
    default: break;
    }
    if (offset == kRegFlswControl && (value & 0x0F000000) == kFlsDeviceErase) {
        // The hardware sequencer's device erase: only while the firmware is valid.
        if (firmwareValid() && !flsw_->faults().rejectCommands) {
            (void)chip_->command(0x06, 0, nullptr, 0);
            (void)chip_->command(0xC7, 0, nullptr, 0);
        }
        return;
    }
    flsw_->write(offset, value);
}

void FlashNvm::addToShow(nlohmann::json& state) {
    nlohmann::json j = nlohmann::json::object();
    invm_->addToShow(j);
    if (board_.flash) {
        finishWork();
        char text[16];
        const int valid = validBank();
        j["valid_bank"] = valid < 0 ? nlohmann::json(nullptr) : nlohmann::json(valid);
        j["commit_running"] = committing_;
        for (uint32_t word : {kWordEmpModule, kWordFreeArea, kWordFreeAreaSize}) {
            snprintf(text, sizeof(text), "0x%04X", shadow_.word(word));
            char key[16];
            snprintf(key, sizeof(key), "word_0x%02X", word);
            j[key] = text;
        }
        const bool valid_fw = firmwareValid();
        j["firmware"] = valid_fw ? "valid" : "not valid";
        if (hasOptionRom()) {
            const uint32_t combo = optionRomVersion();
            snprintf(text, sizeof(text), "%u.%u.%u", combo >> 24, (combo >> 8) & 0xFFFF, combo & 0xFF);
            j["option_rom_version"] = text;
        }
        if (board_.firmware) {
            const uint32_t module = pointerBytes(shadow_.word(kWordEmpModule));
            uint8_t b[2] = {0xFF, 0xFF};
            (void)flash_->read(module + 2 * kFirmwareVersionWord, b, 2);
            const uint16_t version = (uint16_t)(b[0] | b[1] << 8);
            snprintf(text, sizeof(text), "%u.%u", (unsigned)(version >> 8), (unsigned)(version & 0xFF));
            j["firmware_version"] = text;
        }
        j["firmware_update"] = authenticateAt_ != 0                          ? "authenticating"
                               : (firmwareUpdate_ & kFirmwareUpdateBad) != 0 ? "image bad"
                                                                             : "idle";
    }
    state["flash_nvm"] = j;
}

}  // namespace hostsim::vosk
