// The SPI NOR flash chip of a simulated adapter, kept in a file of the function's folder
// (memory/flash.bin for the 100- and 40-gigabit models). The file holds every byte inverted,
// so an erased byte (0xFF) is a zero and the erased parts of the chip are holes of a sparse
// file: a host with many such functions stays small and a new chip costs no write at all.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace hostsim {

constexpr uint32_t kFlashSector = 4096;
constexpr uint32_t kFlashPage = 256;
constexpr uint32_t kFlashSize16M = 16u << 20;
constexpr uint32_t kFlashSize8M = 8u << 20;

class FlashStore {
public:
    // Opens the flash kept in PATH; a missing file is made fully erased with `sizeIfNew`
    // bytes (a present one keeps its own size). Throws HostError when it cannot.
    FlashStore(const std::string& path, uint32_t sizeIfNew);
    ~FlashStore();
    FlashStore(const FlashStore&) = delete;
    FlashStore& operator=(const FlashStore&) = delete;

    uint32_t size() const { return size_; }
    // Reads go through a shared mapping of the file from now on, not a system call each (other
    // processes still see every change at once): for chips read a byte at a time over their
    // pins. Erases go through the file; a program goes into the mapping once the disk has
    // backed its pages (allocated for the file first, so that one the disk cannot back fails
    // instead of raising a signal), else through the file. Left as it is when the file cannot
    // be mapped, or lies on tmpfs.
    void mapShared();
    // True when this object made the file (the chip left the factory erased).
    bool madeNow() const { return madeNow_; }

    // false when [offset, offset+length) leaves the chip.
    bool read(uint32_t offset, void* out, uint32_t length) const;
    // One byte of the chip, 0xFF past its end: for a register that shows a byte's state.
    uint8_t byteAt(uint32_t offset) const;
    // The four bytes from `offset` as a little-endian dword, those past the chip's end 0xFF: a
    // window's read.
    uint32_t dwordAt(uint32_t offset) const;
    // Programming only clears bits (a byte becomes old & new), as on the chip.
    bool program(uint32_t offset, const void* data, uint32_t length);
    // Erases to 0xFF; offset and length need not be sector aligned (the firmware's own
    // read-modify-write of a sector is folded in).
    bool erase(uint32_t offset, uint32_t length);
    // Erase and program in one: the bytes become exactly `data`.
    bool replace(uint32_t offset, const void* data, uint32_t length);
    bool erased(uint32_t offset, uint32_t length) const;

private:
    bool inside(uint32_t offset, uint32_t length) const { return offset <= size_ && length <= size_ - offset; }

    bool load(uint32_t offset, uint8_t* inverted, uint32_t length) const;
    bool store(uint32_t offset, const uint8_t* inverted, uint32_t length);
    // Every page of [offset, offset+length) allocated on the disk (made so now where it was
    // not): false when the disk cannot, or the file system cannot say.
    bool backed(uint32_t offset, uint32_t length);
    void forgetBacking(uint32_t offset, uint32_t length);
    // Called by every access through the mapping: see flash_store.cpp.
    void noteMappedAccess(uint32_t length) const;
    // noteMappedAccess() when another store was the last: this one becomes it.
    [[gnu::noinline]] void takeOverMapping(uint32_t length) const;

    int fd_ = -1;                // the file holds inverted bytes
    uint8_t* mapped_ = nullptr;  // the file mapped shared (null: read and written through fd_)
    uint32_t size_ = 0;
    bool madeNow_ = false;
    // One flag a page of the mapping: allocated on the disk. Shared by the stores of one file
    // in this process, so that one's erase (which frees pages) is seen by the others.
    std::shared_ptr<std::atomic<uint8_t>[]> backedPages_;
};

}  // namespace hostsim
