// The external PHY with an NVR interface and the SPI flash that holds its firmware (the
// 100-gigabit model's PHY of part 0x32 and the 40-gigabit boards' NVR-flash PHY). The flash is reached
// only through the PHY: registers of the PHY's MDIO device 0x1E form an "NVR" interface that
// sends one SPI command per operation to the flash behind it.
//
// NVR registers (device 0x1E):
//   0x0100  control: bits 7..0 SPI opcode, bit 8 busy, bit 10 continue (the flash stays
//           selected and the next operation sends only its data bytes), bit 13 tool holds the
//           interface, bit 14 write direction, bit 15 execute (reads 1 until the operation is
//           done, with bit 8 while the interface is busy)
//   0x0102 / 0x0103  flash address, high / low word; after an operation with address bytes it
//           holds the address just past the operation's data (the next one continues there)
//   0x0104 / 0x0105  data bytes 3..2 / 1..0, each word low byte first
//   0xC450  configuration: bits 1..0 address bytes (sent most significant first), 6..4 dummy
//           bytes, 10..8 data bytes (at most 4)
//   0x0000 bit 15 resets the PHY's processor side (it clears itself); 0x0020 the firmware
//   version word, 0xC885 and 0xC88F its revision and build words: at power-on and at each
//   reset taken from the image the flash holds (kNvrPhyImageTag at its start, the three words
//   after it, little endian), kNvrPhyFirmwareVersion and the words below when it holds none; 0xC001, 0xC006, 0xC451, 0xC452 plain registers
//   (provisioning 3 = 3 and control bit 13 while the tool holds the flash)
//
// The flash answers SPI commands as a serial NOR chip does: 0x9F JEDEC id (maker, memory type,
// capacity), 0x05 status (bit 0 write in progress, bit 1 write-enable latch, bit 5 erase
// error), 0x06 / 0x04 write enable / disable, 0x0B fast read (3 address bytes, 1 dummy), 0x02
// page program (needs the latch; the address wraps inside its 256-byte page; acts when the
// chip is deselected), 0xC7 chip erase (needs the latch). Programming only clears bits. The
// latch clears when a program or erase ends; while one runs the chip ignores everything but a
// status read. The part with JEDEC id 1F 24 00 (kNvrPhyPageBufferJedec) has the other scheme:
// status 0xD7 (bit 7 ready, bit 0 power-of-two page size), program 0x82 (the page is erased
// first) and 0x02 (without the erase), no latch, chip erase C7 94 80 9A, and the page-size
// command 3D 2A 80 A6, which takes effect at the next power-on (a new model of the function).
//
// The flash is kept in the function's folder as memory/phy_flash.bin (erased 0xFF), the
// page-buffer part's page-size setting as memory/phy_flash_config.bin. Knobs (function):
//   phy_flash_jedec       the flash's 24-bit JEDEC answer (unset: kNvrPhyDefaultJedec;
//                         0xFFFFFF: no flash answers)
//   phy_flash_odd_pages   flag, when the flash is first made: the page-buffer part starts with
//                         its non-power-of-two page size
//   phy_nvr_busy_reads    N: each operation keeps bits 15 and 8 set for its first N reads
//   phy_nvr_stuck         flag: operations never finish
//   phy_flash_busy_reads  N: status reads that report a program or erase still running
//                         (unset: 1 after a program, 3 after an erase)
//   phy_flash_erase_error flag: a chip erase fails, sets status bit 5 and keeps the contents
//   phy_flash_latch_stuck flag: the write-enable latch never sets
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hostsim {

class Function;
class FlashStore;

constexpr uint8_t kNvrPhyDevice = 0x1E;
constexpr uint32_t kNvrPhyDefaultJedec = 0xEF4013;     // 512 KB
constexpr uint32_t kNvrPhyPageBufferJedec = 0x1F2400;  // 512 KB, the other status scheme
constexpr uint32_t kNvrPhyNoFlash = 0xFFFFFF;
constexpr uint16_t kNvrPhyFirmwareVersion = 0x0305;
// The revision (bits 7..4 and 3..0) and build (bits 7..0) words of the extended version.
constexpr uint16_t kNvrPhyFirmwareRevision = 0x0012;
constexpr uint16_t kNvrPhyFirmwareBuild = 0x0007;
// A firmware image in the flash: this tag at offset 0, then the version, revision and build
// words; `hostsim image --phy-firmware` makes such images.
constexpr uint8_t kNvrPhyImageTag[4] = {'N', 'V', 'R', 'F'};
constexpr uint32_t kNvrPhyImageVersionOffset = 4;

class PhyNvrFlash {
public:
    // `fitted` false: the same PHY without a flash behind it (no JEDEC answer, no file).
    explicit PhyNvrFlash(Function& function, bool fitted = true);
    ~PhyNvrFlash();
    PhyNvrFlash(const PhyNvrFlash&) = delete;
    PhyNvrFlash& operator=(const PhyNvrFlash&) = delete;

    // True when the register belongs to the PHY (device 0x1E); `value` holds what it reads.
    bool read(uint8_t device, uint16_t reg, uint16_t& value);
    bool write(uint8_t device, uint16_t reg, uint16_t value);

    // The flash's size in bytes for a JEDEC answer (0: no chip or an unknown one).
    static uint32_t sizeOf(uint32_t jedec);
    uint32_t flashSize() const;
    std::vector<uint8_t> flash(uint32_t offset, uint32_t length) const;
    // Writes bytes directly (a flash programmed at the factory); false outside the flash.
    bool store(uint32_t offset, const std::vector<uint8_t>& bytes);
    // The tool holds the flash: provisioning 3 reads 3 and the control register has bit 13.
    bool toolHoldsFlash() const;
    // The page-buffer part's page size: what it runs with now, and what the next power-on takes.
    bool binaryPagesActive() const { return binaryPagesActive_; }
    bool binaryPagesConfigured() const;
    // Operations executed since the model was made, by SPI opcode, and the page programs the
    // chip carried out.
    uint32_t operations(uint8_t opcode) const;
    uint32_t pagePrograms() const;
    // The version words the PHY runs (version, revision, build) and those of the image the
    // flash holds now (the defaults when it holds none).
    std::array<uint16_t, 3> runningVersion() const;
    std::array<uint16_t, 3> flashVersion() const;

private:
    struct Chip;
    uint16_t reg(uint16_t r) const;
    void execute(uint16_t command);
    void loadVersion();

    Function& function_;
    std::map<uint16_t, uint16_t> registers_;
    std::unique_ptr<Chip> chip_;
    std::unique_ptr<FlashStore> config_;
    bool binaryPagesActive_ = true;
    bool continuing_ = false;  // the previous operation kept the flash selected
    int64_t busyReads_ = 0;    // reads of the control register still showing the operation
    std::map<uint8_t, uint32_t> operations_;
};

}  // namespace hostsim
