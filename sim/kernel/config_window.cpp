// The memory-mapped PCI Express configuration window of the simulated host.
#include "kernel/config_window.h"

#include <algorithm>
#include <cstring>

#include "model/function.h"

namespace hostsim::kernel {

namespace {

// Translates between physical addresses of the window and a function's location and byte offset,
// and carries reads and writes through it. Both transfers share one loop that checks the whole
// range first, cuts it at function boundaries and stops at the first refusal. Pieces already
// transferred by then are not undone.
constexpr uint32_t kLastDevice = 31;
constexpr uint32_t kLastFunction = 7;
constexpr uint8_t kUnclaimedByte = 0xFF;

// Runs `body` for every piece of [physical, physical + length) that lies in one function's
// 4 KB, with the piece's place, its length and its offset into the caller's bytes.
template <typename Body>
bool forEachPiece(uint64_t physical, size_t length, Body body) {
    // Checking the whole range here keeps every later address inside the window, so the optional
    // below can be dereferenced unchecked. A zero length inside the window succeeds without
    // running `body`.
    if (!InConfigWindow(physical, length)) {
        return false;
    }
    size_t done = 0;
    while (done < length) {
        const ConfigWindowPlace place = *ConfigWindowPlaceOf(physical + done);
        // Eight bytes at offset 0xFFC become two pieces of 4: the second starts at offset 0 of the
        // next function, with `done` at 4.
        const size_t piece = std::min<size_t>(length - done, kConfigWindowFunctionSize - place.offset);
        if (!body(place, piece, done)) {
            return false;
        }
        done += piece;
    }
    return true;
}

}  // namespace

std::optional<uint64_t> ConfigWindowAddress(const PciLocation& location, uint32_t offset) {
    if (location.segment != 0 || location.device > kLastDevice || location.function > kLastFunction ||
        offset >= kConfigWindowFunctionSize) {
        return std::nullopt;
    }
    // The checks above keep device, function and offset within their own bits, so OR acts as
    // addition: bus 1, device 2, function 3, offset 0x10 gives 0xE0113010.
    return kConfigWindowBase | (uint64_t)location.bus << kConfigWindowBusShift |
           (uint64_t)location.device << kConfigWindowDeviceShift |
           (uint64_t)location.function << kConfigWindowFunctionShift | offset;
}

std::optional<ConfigWindowPlace> ConfigWindowPlaceOf(uint64_t physical) {
    if (!InConfigWindow(physical, 0)) {
        return std::nullopt;
    }
    const uint64_t at = physical - kConfigWindowBase;
    ConfigWindowPlace place;
    // Needs no mask: the window spans 256 MB, so the shift leaves at most 255.
    place.location.bus = (uint8_t)(at >> kConfigWindowBusShift);
    place.location.device = (uint8_t)((at >> kConfigWindowDeviceShift) & kLastDevice);
    place.location.function = (uint8_t)((at >> kConfigWindowFunctionShift) & kLastFunction);
    place.offset = (uint32_t)(at & (kConfigWindowFunctionSize - 1));
    return place;
}

bool InConfigWindow(uint64_t physical, uint64_t length) {
    if (physical < kConfigWindowBase) {
        return false;
    }
    const uint64_t at = physical - kConfigWindowBase;
    // Subtracting from the size, once `length` is known to fit, avoids the overflow that `at +
    // length` could hit.
    return length == 0 ? at < kConfigWindowSize : length <= kConfigWindowSize && at <= kConfigWindowSize - length;
}

bool ReadConfigWindow(Host& host, uint64_t physical, void* data, size_t length) {
    if (data == nullptr) {
        return false;
    }
    auto* bytes = static_cast<uint8_t*>(data);
    return forEachPiece(physical, length, [&](const ConfigWindowPlace& place, size_t piece, size_t done) {
        Function* f = host.function(place.location);
        if (f == nullptr) {
            // Counts as success, so a range continues into the functions after the gap.
            memset(bytes + done, kUnclaimedByte, piece);
            return true;
        }
        return f->readConfig(place.offset, bytes + done, (uint32_t)piece);
    });
}

bool WriteConfigWindow(Host& host, uint64_t physical, const void* data, size_t length) {
    if (data == nullptr) {
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    return forEachPiece(physical, length, [&](const ConfigWindowPlace& place, size_t piece, size_t done) {
        Function* f = host.function(place.location);
        return f == nullptr || f->writeConfig(place.offset, bytes + done, (uint32_t)piece);
    });
}

}  // namespace hostsim::kernel
