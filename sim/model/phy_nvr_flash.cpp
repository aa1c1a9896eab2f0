// The NVR-interface PHY and the SPI flash behind it (see phy_nvr_flash.h).
#include "model/phy_nvr_flash.h"

#include <algorithm>

#include "model/function.h"
#include "model/flash_store.h"

namespace hostsim {

namespace {

constexpr uint16_t kRegStandardControl = 0x0000;
constexpr uint16_t kRegFirmwareVersion = 0x0020;
constexpr uint16_t kRegFirmwareRevision = 0xC885;
constexpr uint16_t kRegFirmwareBuild = 0xC88F;
constexpr uint16_t kRegControl = 0x0100;
constexpr uint16_t kRegOffsetHigh = 0x0102;
constexpr uint16_t kRegOffsetLow = 0x0103;
constexpr uint16_t kRegDataHigh = 0x0104;
constexpr uint16_t kRegDataLow = 0x0105;
constexpr uint16_t kRegConfig = 0xC450;
constexpr uint16_t kRegProvisioning3 = 0xC452;

constexpr uint16_t kExecute = 0x8000;
constexpr uint16_t kWrite = 0x4000;
constexpr uint16_t kToolHolds = 0x2000;
constexpr uint16_t kContinue = 0x0400;
constexpr uint16_t kBusy = 0x0100;

constexpr uint32_t kPage = 256;
constexpr uint32_t kUnknownPartSize = 0x80000;
constexpr int64_t kProgramBusyReads = 1;
constexpr int64_t kEraseBusyReads = 3;

}  // namespace

// The serial flash chip: bytes exchanged while it is selected, its commands acting when it is
// deselected, as on the chip.
struct PhyNvrFlash::Chip {
    Chip(Function& function, uint32_t jedecId, bool binaryPages)
        : function(function),
          jedec(jedecId),
          pageBuffer(jedecId == kNvrPhyPageBufferJedec),
          binary(binaryPages) {
        // A part of unknown size still answers; it gets a size of this model's choice.
        const uint32_t size = jedec == kNvrPhyNoFlash ? 0 : (sizeOf(jedec) != 0 ? sizeOf(jedec) : kUnknownPartSize);
        // Without a store the chip behaves as not fitted: each exchange returns 0xFF and
        // deselecting does nothing.
        if (size != 0) {
            store = std::make_unique<FlashStore>(function.folder() + "/memory/phy_flash.bin", size);
            // The chip is read a byte at a time over its serial lines.
            store->mapShared();
        }
    }

    void select() {
        selected = true;
        // Clearing here makes bytes[0] the opcode of the new transaction.
        bytes.clear();
    }

    uint8_t exchange(uint8_t in) {
        if (!selected || store == nullptr) {
            return 0xFF;  // nothing drives the data line
        }
        bytes.push_back(in);
        const size_t n = bytes.size() - 1;
        // The reply to the opcode byte carries nothing; answers start with the byte after it.
        if (n == 0) {
            return 0xFF;
        }
        const uint8_t opcode = bytes[0];
        // Status must be answered before the busy check, since polling it is what counts the busy
        // time down.
        if (opcode == (pageBuffer ? 0xD7 : 0x05)) {
            return status();
        }
        if (busy > 0) {
            return 0xFF;
        }
        if (opcode == 0x9F) {
            // The id goes out highest byte first: 0xEF4018 gives EF, 40, 18 for n = 1 to 3, then
            // zeros.
            return n <= 3 ? (uint8_t)(jedec >> (8 * (3 - n))) : 0;
        }
        // Opcode, three address bytes and one dummy byte come first, so n = 5 returns the byte at
        // the address itself. Reads past the end wrap to the start of the flash.
        if (opcode == 0x0B && n >= 5) {
            const uint32_t address = (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
            uint8_t value = 0xFF;
            store->read((uint32_t)((address + n - 5) % store->size()), &value, 1);
            return value;
        }
        return 0xFF;
    }

    void deselect() {
        selected = false;
        // A command sent while a program or erase is running is lost, except for the status read
        // answered in exchange.
        if (store == nullptr || bytes.empty() || busy > 0) {
            return;
        }
        const uint8_t opcode = bytes[0];
        const size_t length = bytes.size();
        // This part has its own command set and needs no write enable latch.
        if (pageBuffer) {
            deselectPageBuffer(opcode, length);
            return;
        }
        switch (opcode) {
        case 0x06:
            if (length == 1 && function.fault("phy_flash_latch_stuck") == 0) {
                latch = true;
            }
            break;
        case 0x04:
            if (length == 1) {
                latch = false;
            }
            break;
        case 0x02:
            // At least one data byte must follow the address. The latch isn't cleared here but
            // when the busy time ends in status().
            if (latch && length > 4) {
                program(false);
                startBusy(kProgramBusyReads);
            }
            break;
        case 0xC7:
            if (latch && length == 1) {
                // The failed erase leaves the contents alone yet still goes busy, so the tool sees
                // the error bit only in the status. The bit stays until an erase succeeds.
                if (function.fault("phy_flash_erase_error") != 0) {
                    eraseError = true;
                } else {
                    eraseError = false;
                    store->erase(0, store->size());
                }
                startBusy(kEraseBusyReads);
            }
            break;
        default: break;
        }
    }

    void deselectPageBuffer(uint8_t opcode, size_t length) {
        // Guarded commands act only when exactly these three bytes follow the opcode and nothing
        // else does.
        const auto sequence = [&](uint8_t a, uint8_t b, uint8_t c) {
            return length == 4 && bytes[1] == a && bytes[2] == b && bytes[3] == c;
        };
        if ((opcode == 0x82 || opcode == 0x02) && length > 4) {
            // 0x82 erases the page before programming it, while 0x02 programs over what is there.
            program(opcode == 0x82);
            startBusy(kProgramBusyReads);
        } else if (opcode == 0xC7 && sequence(0x94, 0x80, 0x9A)) {
            store->erase(0, store->size());
            startBusy(kEraseBusyReads);
        } else if (opcode == 0x3D && sequence(0x2A, 0x80, 0xA6)) {
            // This is only a request: PhyNvrFlash::execute stores it after deselecting. The page
            // size bit in this chip's status doesn't change.
            configureBinary = true;
            startBusy(kProgramBusyReads);
        }
    }

    // Page program: the bytes after the address go to the page of the address, wrapping at its
    // end; the page-buffer part erases the page first.
    void program(bool erasePage) {
        ++programs;
        const uint32_t address = ((uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3]) % store->size();
        const uint32_t page = address - address % kPage;
        if (erasePage) {
            store->erase(page, std::min(kPage, store->size() - page));
        }
        for (size_t i = 4; i < bytes.size(); ++i) {
            // With address 0x1FE the page is 0x100, and the data bytes land at 0x1FE, 0x1FF, then
            // 0x100, as on real page programs.
            const uint32_t at = page + (uint32_t)((address - page + (i - 4)) % kPage);
            if (at < store->size()) {
                store->program(at, &bytes[i], 1);
            }
        }
    }

    void startBusy(int64_t byDefault) {
        const int64_t knob = function.fault("phy_flash_busy_reads");
        busy = knob != 0 ? knob : byDefault;
        if (busy == 0) {
            latch = false;
        }
    }

    uint8_t status() {
        const bool running = busy > 0;
        // The read that brings the count to 0 still reports busy: with a count of 1, the first
        // status is busy and the second ready.
        if (running && --busy == 0) {
            latch = false;  // the latch clears when the program or erase ends
        }
        // The polarity differs: here bit 7 is set when ready, while on the other parts bit 0 is
        // set when busy.
        if (pageBuffer) {
            return (uint8_t)((running ? 0 : 0x80) | (binary ? 0x01 : 0));
        }
        return (uint8_t)((running ? 0x01 : 0) | (latch ? 0x02 : 0) | (eraseError ? 0x20 : 0));
    }

    Function& function;
    uint32_t jedec;
    bool pageBuffer;
    bool binary;
    std::unique_ptr<FlashStore> store;
    bool selected = false;
    std::vector<uint8_t> bytes;
    bool latch = false;
    bool eraseError = false;
    bool configureBinary = false;
    int64_t busy = 0;
    uint32_t programs = 0;
};

// Gives the size in bytes, or 0 for an id it doesn't know, for which the Chip constructor then
// uses kUnknownPartSize.
uint32_t PhyNvrFlash::sizeOf(uint32_t jedec) {
    const uint8_t maker = (uint8_t)(jedec >> 16);
    const uint8_t type = (uint8_t)(jedec >> 8);
    const uint8_t capacity = (uint8_t)jedec;
    if (maker == 0x1F) {
        // The density is in the low five bits of the middle byte: 3 gives 0x40000 and 6 gives
        // 0x200000.
        const uint8_t density = type & 0x1F;
        return density >= 3 && density <= 6 ? 0x8000u << density : 0;
    }
    if (maker != 0x20 && maker != 0xEF && maker != 0xC2) {
        return 0;
    }
    // Here the capacity byte is the power of two: 0x13 is 512 KB and 0x19 is 32 MB. The codes
    // above it don't follow this rule and are mapped below.
    if (capacity >= 0x13 && capacity <= 0x19) {
        return 1u << capacity;
    }
    if (capacity == 0xFF) {
        return 0x200000;
    }
    if (maker == 0xC2) {
        // The codes restart the doubling from a new base: 0x1A is 64 MB and 0x1C is 256 MB, while
        // 0x39 starts at 32 MB.
        if (capacity >= 0x1A && capacity <= 0x1C) {
            return 0x4000000u << (capacity - 0x1A);
        }
        if (capacity >= 0x39 && capacity <= 0x3B) {
            return 0x2000000u << (capacity - 0x39);
        }
        return 0;
    }
    return capacity >= 0x20 && capacity <= 0x22 ? 0x4000000u << (capacity - 0x20) : 0;
}

PhyNvrFlash::PhyNvrFlash(Function& function, bool fitted) : function_(function) {
    const int64_t knob = function.fault("phy_flash_jedec");
    // An unfitted flash wins over the knob; a knob of 0 means the default part.
    const uint32_t jedec = !fitted ? kNvrPhyNoFlash : knob != 0 ? (uint32_t)knob : kNvrPhyDefaultJedec;
    if (jedec == kNvrPhyPageBufferJedec) {
        config_ = std::make_unique<FlashStore>(function.folder() + "/memory/phy_flash_config.bin", 1);
        // The knob only seeds a newly made configuration byte, so a part already switched to
        // binary pages isn't set back.
        if (config_->madeNow() && function.fault("phy_flash_odd_pages") != 0) {
            const uint8_t odd = 0;
            config_->replace(0, &odd, 1);
        }
        // Sampled once, here: a later switch shows in binaryPagesConfigured() at once, but the
        // chip's status follows only when the model is built again.
        binaryPagesActive_ = binaryPagesConfigured();
    }
    chip_ = std::make_unique<Chip>(function, jedec, binaryPagesActive_);
    // This must follow the chip's creation, because the version is read out of its flash.
    loadVersion();
}

// Defined here, where Chip is a complete type, as the owning pointer needs for its deletion.
PhyNvrFlash::~PhyNvrFlash() = default;

uint16_t PhyNvrFlash::reg(uint16_t r) const {
    auto it = registers_.find(r);
    return it == registers_.end() ? 0 : it->second;
}

bool PhyNvrFlash::read(uint8_t device, uint16_t r, uint16_t& value) {
    if (device != kNvrPhyDevice) {
        return false;
    }
    value = reg(r);
    // The busy bits are added to the reply only, not to the stored register. With
    // phy_nvr_busy_reads at 2, two reads after an operation show busy and the third doesn't.
    if (r == kRegControl && (function_.fault("phy_nvr_stuck") != 0 || busyReads_ > 0)) {
        --busyReads_;
        value |= kExecute | kBusy;
    }
    return true;
}

bool PhyNvrFlash::write(uint8_t device, uint16_t r, uint16_t value) {
    if (device != kNvrPhyDevice) {
        return false;
    }
    // The write is acknowledged but dropped; only loadVersion changes these registers.
    if (r == kRegFirmwareVersion || r == kRegFirmwareRevision || r == kRegFirmwareBuild) {
        return true;  // read-only
    }
    if (r == kRegStandardControl) {
        registers_[r] = value & 0x7FFF;  // the processor reset ends at once
        // A new image in the flash shows in the running version only after this reset, as on a
        // device that boots from it.
        if ((value & 0x8000) != 0) {
            loadVersion();
        }
        return true;
    }
    // The operation runs to completion inside this write. Without the execute bit the value is
    // just stored, which is how the tool takes or releases its hold.
    if (r == kRegControl && (value & kExecute) != 0) {
        execute(value);
        return true;
    }
    registers_[r] = value;
    return true;
}

// One NVR operation: the opcode, the address bytes, the dummy bytes and the data bytes, or only
// the data bytes when the previous operation kept the flash selected.
void PhyNvrFlash::execute(uint16_t command) {
    ++operations_[(uint8_t)command];
    const uint16_t config = reg(kRegConfig);
    // The configuration gives the byte counts: 0x0413 means 3 address bytes, 1 dummy byte and 4
    // data bytes. The data count is capped at 4, the size of the two data registers.
    const uint32_t addressBytes = config & 0x3;
    const uint32_t dummyBytes = (config >> 4) & 0x7;
    const uint32_t dataBytes = std::min<uint32_t>((config >> 8) & 0x7, 4);
    uint32_t address = (uint32_t)reg(kRegOffsetHigh) << 16 | reg(kRegOffsetLow);
    // While the flash is still selected the chip would take a new opcode as data, so a continued
    // operation sends none.
    if (!continuing_) {
        chip_->select();
        chip_->exchange((uint8_t)command);
        // The address goes out highest byte first: 0x012345 with three address bytes is sent as
        // 01, 23, 45.
        for (uint32_t i = addressBytes; i > 0; --i) {
            chip_->exchange((uint8_t)(address >> (8 * (i - 1))));
        }
        for (uint32_t i = 0; i < dummyBytes; ++i) {
            chip_->exchange(0);
        }
    }
    // The low register's low byte goes first: low 0x2211 and high 0x4433 are sent as 11, 22, 33,
    // 44. Preloading also means a short read keeps the old values of the bytes it doesn't reach.
    uint8_t data[4] = {(uint8_t)reg(kRegDataLow), (uint8_t)(reg(kRegDataLow) >> 8), (uint8_t)reg(kRegDataHigh),
                       (uint8_t)(reg(kRegDataHigh) >> 8)};
    const bool write = (command & kWrite) != 0;
    for (uint32_t i = 0; i < dataBytes; ++i) {
        const uint8_t out = chip_->exchange(write ? data[i] : 0xFF);
        if (!write) {
            data[i] = out;
        }
    }
    if (!write) {
        registers_[kRegDataLow] = (uint16_t)(data[0] | data[1] << 8);
        registers_[kRegDataHigh] = (uint16_t)(data[2] | data[3] << 8);
    }
    // The offset moves past the data, so the tool can run successive operations without rewriting
    // it.
    if (addressBytes != 0) {
        address += dataBytes;
        registers_[kRegOffsetHigh] = (uint16_t)(address >> 16);
        registers_[kRegOffsetLow] = (uint16_t)address;
    }
    // With the continue bit the chip stays selected, so a page program can collect more than four
    // bytes. Programs and erases act only at the deselect of the last operation.
    continuing_ = (command & kContinue) != 0;
    if (!continuing_) {
        chip_->deselect();
        // The chip only notes the request; saving it in the configuration store makes it outlive
        // this object.
        if (chip_->configureBinary && config_) {
            const uint8_t binary = 0xFF;
            config_->replace(0, &binary, 1);
            chip_->configureBinary = false;
        }
    }
    // The hold bit comes from the old register value, so an operation can't drop it: a held 0x2000
    // with command 0xC002 leaves 0x6002. Releasing it takes a write without the execute bit.
    registers_[kRegControl] = (uint16_t)((command & ~(kExecute | kBusy)) | (reg(kRegControl) & kToolHolds));
    busyReads_ = function_.fault("phy_nvr_busy_reads");
}

uint32_t PhyNvrFlash::flashSize() const { return chip_->store ? chip_->store->size() : 0; }

std::vector<uint8_t> PhyNvrFlash::flash(uint32_t offset, uint32_t length) const {
    // The fill makes a missing flash read as erased.
    std::vector<uint8_t> bytes(length, 0xFF);
    if (chip_->store) {
        chip_->store->read(offset, bytes.data(), length);
    }
    return bytes;
}

bool PhyNvrFlash::store(uint32_t offset, const std::vector<uint8_t>& bytes) {
    return chip_->store && chip_->store->replace(offset, bytes.data(), (uint32_t)bytes.size());
}

// Both are needed: the provisioning register at 3 and the hold bit in the control register.
bool PhyNvrFlash::toolHoldsFlash() const { return reg(kRegProvisioning3) == 3 && (reg(kRegControl) & kToolHolds) != 0; }

bool PhyNvrFlash::binaryPagesConfigured() const {
    uint8_t value = 0xFF;
    // Parts without a configuration store count as binary. With one, a zero byte or a failed read
    // means they are not.
    return !config_ || (config_->read(0, &value, 1) && value != 0);
}

uint32_t PhyNvrFlash::pagePrograms() const { return chip_->programs; }

uint32_t PhyNvrFlash::operations(uint8_t opcode) const {
    auto it = operations_.find(opcode);
    return it == operations_.end() ? 0 : it->second;
}

std::array<uint16_t, 3> PhyNvrFlash::runningVersion() const {
    return {reg(kRegFirmwareVersion), reg(kRegFirmwareRevision), reg(kRegFirmwareBuild)};
}

std::array<uint16_t, 3> PhyNvrFlash::flashVersion() const {
    const std::vector<uint8_t> head = flash(0, kNvrPhyImageVersionOffset + 6);
    // An absent flash or one without the image tag gives the built-in version, so the PHY still
    // reports one when its flash is blank.
    if (flashSize() == 0 || !std::equal(std::begin(kNvrPhyImageTag), std::end(kNvrPhyImageTag), head.begin())) {
        return {kNvrPhyFirmwareVersion, kNvrPhyFirmwareRevision, kNvrPhyFirmwareBuild};
    }
    std::array<uint16_t, 3> words = {};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t at = kNvrPhyImageVersionOffset + 2 * i;
        // The image stores each version word low byte first.
        words[i] = (uint16_t)(head[at] | head[at + 1] << 8);
    }
    return words;
}

// The processor reads its version out of the image it boots from.
void PhyNvrFlash::loadVersion() {
    const std::array<uint16_t, 3> v = flashVersion();
    registers_[kRegFirmwareVersion] = v[0];
    registers_[kRegFirmwareRevision] = v[1];
    registers_[kRegFirmwareBuild] = v[2];
}

}  // namespace hostsim
