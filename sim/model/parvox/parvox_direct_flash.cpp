// The serial NOR part behind the older 10-gigabit MACs: its SPI lines, erases and window.
#include "model/parvox/parvox_direct_flash.h"

#include <cstring>

#include "model/parvox/parvox_aci_registers.h"
#include "model/parvox/parvox_tqe_nvm.h"

namespace hostsim::parvox {

namespace {

constexpr uint32_t kRegisterWindowOlder = 0x20000;  // tqa, tqb and Tqd registers
constexpr uint32_t kRegisterWindowTqe = 0x40000;
// Size register of tqb and Tqd: BAR0 is 0x10000 << bits 10:8; bit 13 clear leaves the first
// 0x20000 bytes to the registers.
constexpr uint32_t kSizeCodeShift = 8;
constexpr uint32_t kSizeUnit = 0x10000;
constexpr uint32_t kTqbSizeCode = 4;  // a 1-MB BAR0
constexpr uint32_t kTqdSizeCode = 5;  // a 2-MB BAR0
constexpr uint32_t kTqaChip = 0x20000;
constexpr uint32_t kTqbChip = 0x80000;
constexpr uint32_t kTqdChip = 0x100000;

DirectFlashGeometry inBar0(uint32_t chip, uint32_t code) {
    DirectFlashGeometry g;
    g.chipBytes = chip;
    g.windowStart = kRegisterWindowOlder;
    g.bar0Bytes = kSizeUnit << code;
    g.windowBytes = g.bar0Bytes - kRegisterWindowOlder;
    g.sizeRegister = kRegFlashSizeOlder;
    g.sizeValue = code << kSizeCodeShift;
    return g;
}

}  // namespace

std::optional<DirectFlashGeometry> directFlashGeometry(Generation generation) {
    switch (generation) {
    case Generation::Tqa: {
        DirectFlashGeometry g;
        g.chipBytes = kTqaChip;
        g.windowStart = kRegisterWindowOlder;  // memory BAR 1, right after BAR0
        g.windowBytes = generationInfo(Generation::Tqa).flashWindow;
        return g;
    }
    case Generation::Tqb: return inBar0(kTqbChip, kTqbSizeCode);
    case Generation::Tqd: return inBar0(kTqdChip, kTqdSizeCode);
    case Generation::Tqe: {
        // The firmware's flash, reached directly in the modes that allow it.
        DirectFlashGeometry g;
        g.chipBytes = kTqeFlashBytes;
        g.windowStart = kRegisterWindowTqe;
        g.windowBytes = kTqeFlashBytes;
        g.sizeRegister = kRegFlashLayout;
        g.sizeValue = kTqeFlashLayoutValue;
        return g;
    }
    default: return std::nullopt;
    }
}

DirectFlash::DirectFlash(FlashStore& store, const DirectFlashGeometry& geometry, std::function<uint64_t()> nowNs,
                         std::function<bool()> step)
    : store_(store),
      geometry_(geometry),
      nowNs_(std::move(nowNs)),
      step_(std::move(step)),
      chip_(store),  // the part's own programs and erases end with the next status read
      pins_(chip_) {
    // The pins move the chip a bit at a time: every byte they shift is a store access.
    store_.mapShared();
}

bool DirectFlash::busy() const {
    if (busyUntilNs_ == 0) {
        return false;
    }
    if (nowNs_ && nowNs_() < busyUntilNs_) {
        return true;
    }
    // The erase is over: the pins' next accesses need not ask the clock again.
    busyUntilNs_ = 0;
    return false;
}

uint32_t DirectFlash::readAccess() {
    // The SPI lines and the grant as the pins show them; the sector field as written.
    uint32_t v = (access_ & ~(kFlaSectorErase | kFlaDeviceErase | kFlaBusy | 0x3F)) | (pins_.read() & 0x3F);
    if (busy()) {
        v |= kFlaBusy;
    }
    return v;
}

void DirectFlash::writeAccess(uint32_t value) {
    access_ = value & ~(kFlaBusy | kFlaGrant);
    pins_.write(value & 0x3F);
    if (busy()) {
        return;  // the part takes no new erase while one runs
    }
    if ((value & kFlaDeviceErase) != 0) {
        erase(0, store_.size(), kDeviceEraseNs);
    } else if ((value & kFlaSectorErase) != 0) {
        const uint32_t sector = (value >> kFlaSectorShift) & kFlaSectorMask;
        if ((uint64_t)(sector + 1) * kFlashSector <= store_.size()) {
            erase(sector * kFlashSector, kFlashSector, kSectorEraseNs);
        }
    }
}

void DirectFlash::erase(uint32_t offset, uint32_t length, uint64_t ns) {
    busyUntilNs_ = (nowNs_ ? nowNs_() : 0) + ns;
    if (step_ && !step_()) {
        return;  // the erase is lost
    }
    store_.erase(offset, length);
}

uint32_t DirectFlash::windowRead(uint32_t offset) const {
    // The bytes inside the part in one read; any past its end read erased.
    return store_.dwordAt(offset);
}

void DirectFlash::windowWrite(uint32_t offset, uint32_t value, uint32_t control) {
    if ((control & kEecWriteEnableMask) != kEecWriteEnable || busy() || offset >= store_.size()) {
        return;
    }
    const uint32_t current = windowRead(offset);
    if ((current & value) == current) {
        return;  // nothing to clear: the bytes stay as they are
    }
    if (step_ && !step_()) {
        return;
    }
    uint8_t bytes[4];
    memcpy(bytes, &value, 4);
    const uint32_t length = store_.size() - offset < 4 ? store_.size() - offset : 4;
    (void)store_.program(offset, bytes, length);
}

}  // namespace hostsim::parvox
