// Byte-granular BAR0 access on top of the aligned dword accessors of a function.
#include "kernel/register_window.h"

#include "model/function.h"

namespace hostsim::kernel {

namespace {

// Turns byte-addressed reads and writes into calls on the function's dword accessors. An aligned
// dword goes straight through; other accesses are put together from the one or two dwords they
// touch, so a narrow write reads first and then writes back. The sized pair offers the access to
// the function with its width first and falls back to the plain pair when it is not served.
bool validWidth(uint32_t width) { return width == 1 || width == 2 || width == 4; }

// An aligned dword, nearly every access: one access of the function, nothing to assemble.
bool alignedDword(uint32_t offset, uint32_t width) { return width == 4 && (offset & 3) == 0 && offset <= UINT32_MAX - 8; }

// ReadBar0 and WriteBar0 of any other access: apart, so that the aligned dword's call saves
// and restores nothing.
[[gnu::noinline]] bool readAssembled(Function& function, uint32_t offset, uint32_t width, uint32_t* value) {
    // The upper bound on the offset keeps base + 4 below from wrapping around 32 bits.
    if (value == nullptr || !validWidth(width) || offset > UINT32_MAX - 8) {
        return false;
    }
    const uint32_t base = offset & ~3u;
    // Bits to skip inside the first dword: offset 0x1003 gives base 0x1000 and shift 24.
    const uint32_t shift = (offset - base) * 8;
    if (width == 4 && shift != 0) {
        bool served = false;
        const bool ok = function.readSpanningDword(offset, value, &served);
        // served, not the result, tells whether the function took the access, so a served failure
        // is returned and not tried again on dwords.
        if (served) {
            return ok;
        }
    }
    uint64_t both = 0;
    uint32_t low = 0;
    if (!function.readRegister(base, &low)) {
        return false;
    }
    both = low;
    // At shift 24 a width of 2 ends at bit 40 and needs the next dword; a width of 1 ends at bit
    // 32 and does not.
    if (shift + width * 8 > 32) {
        uint32_t high = 0;
        if (!function.readRegister(base + 4, &high)) {
            return false;
        }
        both |= (uint64_t)high << 32;
    }
    const uint64_t mask = width == 4 ? 0xFFFFFFFFull : ((1ull << (width * 8)) - 1);
    *value = (uint32_t)((both >> shift) & mask);
    return true;
}

[[gnu::noinline]] bool writeAssembled(Function& function, uint32_t offset, uint32_t width, uint32_t value) {
    if (!validWidth(width) || offset > UINT32_MAX - 8) {
        return false;
    }
    const uint32_t base = offset & ~3u;
    const uint32_t shift = (offset - base) * 8;
    // WriteBar0 has already taken the aligned dwords in range, so a width of 4 is unaligned here.
    if (width == 4) {
        bool served = false;
        const bool ok = function.writeSpanningDword(offset, value, &served);
        if (served) {
            return ok;
        }
    }
    const bool spans = shift + width * 8 > 32;
    uint32_t low = 0;
    uint32_t high = 0;
    // Both dwords are read before either is written, so a failed read returns with nothing
    // written.
    if (!function.readRegister(base, &low) || (spans && !function.readRegister(base + 4, &high))) {
        return false;
    }
    // Width 2 at shift 24 gives 0xFFFF000000: the top byte of the low dword and the bottom byte of
    // the high one are replaced.
    const uint64_t mask = (width == 4 ? 0xFFFFFFFFull : ((1ull << (width * 8)) - 1)) << shift;
    uint64_t both = ((uint64_t)high << 32) | low;
    both = (both & ~mask) | (((uint64_t)value << shift) & mask);
    if (!function.writeRegister(base, (uint32_t)both)) {
        return false;
    }
    return !spans || function.writeRegister(base + 4, (uint32_t)(both >> 32));
}

}  // namespace

bool ReadBar0(Function& function, uint32_t offset, uint32_t width, uint32_t* value) {
    // A null value goes on to readAssembled, which rejects it.
    if (alignedDword(offset, width) && value != nullptr) {
        return function.readRegister(offset, value);
    }
    return readAssembled(function, offset, width, value);
}

bool WriteBar0(Function& function, uint32_t offset, uint32_t width, uint32_t value) {
    if (alignedDword(offset, width)) {
        return function.writeRegister(offset, value);
    }
    return writeAssembled(function, offset, width, value);
}

bool ReadBar0Sized(Function& function, uint32_t offset, uint32_t width, uint32_t* value) {
    // Checked here because the function sees the width before ReadBar0 can check it.
    if (!validWidth(width)) {
        return false;
    }
    bool served = false;
    const bool ok = function.readRegisterSized(offset, width, value, &served);
    return served ? ok : ReadBar0(function, offset, width, value);
}

bool WriteBar0Sized(Function& function, uint32_t offset, uint32_t width, uint32_t value) {
    if (!validWidth(width)) {
        return false;
    }
    bool served = false;
    const bool ok = function.writeRegisterSized(offset, width, value, &served);
    return served ? ok : WriteBar0(function, offset, width, value);
}

}  // namespace hostsim::kernel
