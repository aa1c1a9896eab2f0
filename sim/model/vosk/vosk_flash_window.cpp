/*
 * Splits window accesses into calls on the part's callbacks, the lowest byte at the lowest offset.
 * False means the range does not fit, and nothing was touched; a dropped write still returns true.
 * Writes depend on the last writeEecd, so enabling must come first.
 */
#include "model/vosk/vosk_flash_window.h"

namespace hostsim::vosk {

bool FlashWindow::read(uint32_t offset, uint32_t* value) {
    // Testing offset first keeps the unsigned subtraction from wrapping. With size 0x1000, offset
    // 0xFFD leaves 3 bytes and is refused.
    if (offset >= part_.size || part_.size - offset < 4) {
        return false;
    }
    if (part_.readDword) {
        *value = part_.readDword(offset);
        return true;
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        v |= (uint32_t)part_.read(offset + i) << (8 * i);
    }
    *value = v;
    return true;
}

bool FlashWindow::write(uint32_t offset, uint32_t value) {
    if (offset >= part_.size || part_.size - offset < 4) {
        return false;
    }
    if (!writesEnabled() || (writesIgnored_ && writesIgnored_())) {
        return true;  // taken by the window, lost for the flash
    }
    for (uint32_t i = 0; i < 4; ++i) {
        const uint8_t byte = (uint8_t)(value >> (8 * i));
        // Writing 0x11AA3344 over 0x11223344 calls part_.write once, with 0xAA at offset + 2.
        if ((part_.peek ? part_.peek(offset + i) : part_.read(offset + i)) != byte) {
            part_.write(offset + i, byte);
        }
    }
    return true;
}

bool FlashWindow::readSized(uint32_t offset, uint32_t width, uint32_t* value) {
    if (width == 0 || width > 4 || offset >= part_.size || part_.size - offset < width) {
        return false;
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i) {
        v |= (uint32_t)part_.read(offset + i) << (8 * i);
    }
    *value = v;
    return true;
}

bool FlashWindow::writeSized(uint32_t offset, uint32_t width, uint32_t value) {
    if (width == 0 || width > 4 || offset >= part_.size || part_.size - offset < width) {
        return false;
    }
    if (!writesEnabled() || (writesIgnored_ && writesIgnored_())) {
        return true;
    }
    // Bytes go out uncompared, since a command cycle counts even when it equals the stored byte.
    for (uint32_t i = 0; i < width; ++i) {
        part_.write(offset + i, (uint8_t)(value >> (8 * i)));
    }
    return true;
}

}  // namespace hostsim::vosk
