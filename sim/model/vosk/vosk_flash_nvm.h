// The NVM of the simulated gqab and gqag parts: a shadow RAM in front of a serial NOR flash
// that also holds the manageability firmware, its free area and an option ROM, and the
// integrated OTP (iNVM, vosk_invm.h) that the flash-less parts (gqab 0x157B, gqac) have alone.
//
// Shadow RAM: the device's EEPROM store (memory/eeprom.bin), read through EERD as on the other
// generations and written through SRWR 0x12018 (bits 2-15 word, 16-31 data, bit 0 start,
// bit 1 done). The flash (memory/nor_flash.bin, 2 MB) keeps two 4 KB banks of the 2048 shadow
// words at 0 and 0x1000; a bank is valid when its word 0x12 has bits 15..14 = 01. At power-on
// (`hostsim power-cycle`) and on a device reset the shadow RAM loads from the valid bank
// (bank 0 when both are).
//
// EECD: bit 19 flash present, bit 25 the valid bank is the one at 0x1000, bit 26 the commit
// is done (clear while one runs). Setting bit 23 starts a commit (gqab always; gqag only while
// its firmware is valid): the bank not valid is erased and filled with the shadow RAM word by
// word over kCommitNs of the host's clock, then its signature is written as 01 and the old
// bank's cleared to 00, and bit 25 flips. A cut (power cycle) during a commit leaves the words
// written so far without a signature, so the old bank stays in force.
//
// The flash as the serial NOR chip (model/serial_nor_chip.h): its JEDEC bytes in 0x12068 (low
// byte the maker), 0x5BFC the set-up word (size exponent in bits 10..8, bit 13 full size),
// FLA 0x1201C with the flash size in bits 19..17 (0x10000 << field), bit 6
// direct access, the bit-bang pins (clock 0, select 1, data out 2, data in 3, request 4,
// grant 5), the FLSW block at 0x12048/0x1204C/0x12050 (model/flsw_registers.h), and the
// hardware sequencer's device erase (FLSW command 0x3000000, only while the firmware is
// valid; 0x12044 bit 19 is kept as written). The flash security register 0x12114: bit 0 the
// OTP is protected, bit 2 software flash writes are blocked (FLSW commands are refused).
//
// Firmware (FWSM bit 15 while valid): runs the module that word 0x10 points to (bit 15 of a
// pointer: in 4 KB units, else in bytes) with its version word at byte 0x290 of the module;
// word 0x40 points to the free area and 0x41 gives its size. Writing 0x12108 with bit 31
// starts the hand-over of the image in the free area: after kAuthenticateNs the image is
// checked (the marker and byte sum that `firmwareImage` builds); a good one becomes the
// running module (words 0x10 and 0x40 swap in both the shadow RAM and the valid bank) and
// bit 29 is set, a bad one sets bits 29 and 30.
//
// Option ROM: gqab's lies at 8 KB and runs up to the lower of the modules words 0x10 and 0x40
// point at; the factory's is a PXE and a UEFI image with the CIVD record of
// kFactoryOromComboVersion (gqag's is in the area knob orom_area gives it).
//
// Knobs: flash_commit_never (flag: a commit never ends), flash_commit_slow (flag: it takes
// 5 s, far longer than the software waits), fw_invalid (flag: FWSM bit 15 clear),
// fw_auth_bad (flag: the image is refused), fw_auth_late (flag: the check takes 6 s),
// flsw_reject (flag), flsw_never_ready (flag), flash_sw_writes_blocked (flag: 0x12114 bit 2),
// otp_protected (flag: 0x12114 bit 0; the iNVM takes no programming), orom_corrupt (flag, when
// the flash is first made: one byte of the factory option ROM's PXE image is changed, so that
// its checksum no longer holds). power_loss_after counts
// the write steps above among the device's NVM write steps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/flash_store.h"
#include "model/flsw_registers.h"
#include "model/serial_nor_chip.h"
#include "model/vexa/vexa_option_rom.h"
#include "model/vosk/vosk_fla_flash.h"
#include "model/vosk/vosk_invm.h"
#include "model/vosk/vosk_serial_eeprom.h"

namespace hostsim::vosk {

constexpr uint32_t kRegSrwr = 0x12018;
constexpr uint32_t kRegFla = 0x1201C;
constexpr uint32_t kRegFlswControl = 0x12048;
constexpr uint32_t kRegFlswData = 0x1204C;
constexpr uint32_t kRegFlswCount = 0x12050;
constexpr uint32_t kRegFlashSequencer = 0x12044;
constexpr uint32_t kRegFlashJedec = 0x12068;
constexpr uint32_t kRegFlashSetup = 0x5BFC;
constexpr uint32_t kRegFirmwareUpdate = 0x12108;
constexpr uint32_t kRegFlashSecurity = 0x12114;

constexpr uint32_t kEecdFlashDetected = 1u << 19;
constexpr uint32_t kEecdStartCommit = 1u << 23;
constexpr uint32_t kEecdBankOneValid = 1u << 25;
constexpr uint32_t kEecdCommitDone = 1u << 26;
constexpr uint32_t kFwsmFirmwareValidBit = 1u << 15;
constexpr uint32_t kFirmwareUpdateStart = 1u << 31;
constexpr uint32_t kFirmwareUpdateBad = 1u << 30;
constexpr uint32_t kFirmwareUpdateDone = 1u << 29;
constexpr uint32_t kFlashSecurityOtp = 1u << 0;
constexpr uint32_t kFlashSecurityBlocked = 1u << 2;
constexpr uint32_t kFlsDeviceErase = 0x3000000;

constexpr uint32_t kNorFlashBytes = 2u << 20;
constexpr uint32_t kBankBytes = 0x1000;
constexpr uint32_t kBankWords = kBankBytes / 2;
constexpr uint32_t kWordSignature = 0x12;
constexpr uint16_t kSignatureMask = 0xC000;
constexpr uint16_t kSignatureValid = 0x4000;
constexpr uint32_t kWordEmpModule = 0x10;  // the firmware (EMP image) module the part runs
constexpr uint32_t kWordFreeArea = 0x40;
constexpr uint32_t kWordFreeAreaSize = 0x41;
constexpr uint32_t kWordOptionRomModule = 0x4A;
constexpr uint16_t kPointer4K = 0x8000;
constexpr uint32_t kFirmwareVersionWord = 0x290 / 2;  // byte 0x290 of the module
// Factory layout: the firmware module at 64 KB, the free area at 512 KB (512 KB long), the
// option ROM at 8 KB; the running firmware's version.
constexpr uint32_t kFirmwareModuleAt = 0x10000;
constexpr uint32_t kFreeAreaAt = 0x80000;
constexpr uint32_t kFreeAreaBytes = 0x80000;
constexpr uint32_t kOptionRomAt = 0x2000;             // gqab: up to the lower of words 0x10 and 0x40
constexpr uint32_t kWordSecuredModuleNoOrom = 0x7F0;  // gqag without an option ROM
// gqag with knob orom_area: its option-ROM area (word 0x4A), the last 512 KB of the flash, past
// the firmware region that an option-ROM layout gives (0xFB000 bytes from the firmware module),
// holding the factory option ROM.
constexpr uint32_t kGqagOptionRomAreaAt = 0x180000;
constexpr uint32_t kGqagOptionRomMax = 0x80000;
constexpr uint16_t kFactoryFirmwareVersion = 0x0312;  // 3.18 (placeholder)
constexpr uint32_t kFirmwareMarker = 0x5746494D;      // the image builder's marker (placeholder)

constexpr uint64_t kCommitNs = 20'000'000;           // well inside the software's 0.1 s
constexpr uint64_t kSlowCommitNs = 5'000'000'000;    // knob flash_commit_slow
constexpr uint64_t kAuthenticateNs = 1'000'000'000;  // inside the software's 25 x 200 ms
constexpr uint64_t kLateAuthenticateNs = 6'000'000'000;
constexpr uint64_t kSrwrNs = 2'000;

// What a device id's board carries.
struct FlashNvmBoard {
    uint16_t deviceId;
    bool flash;            // the NOR flash behind the shadow RAM
    bool firmware;         // manageability firmware in that flash
    bool optionRom;        // an option ROM in it
    bool firmwareCommits;  // EECD bit 23 is served by the firmware (only while it is valid)
};
const FlashNvmBoard* flashNvmBoardOf(uint16_t deviceId);

// A firmware module as the image builder makes it: the marker, the byte count, the byte sum
// of what follows, then the module's words with `version` at kFirmwareVersionWord.
std::vector<uint8_t> firmwareImage(uint16_t version, uint32_t bytes);
bool firmwareImageValid(const FlashStore& flash, uint32_t at, uint32_t limit);
// The option ROM a combo image carries at kOptionRomAt (gqab): the combo version of its CIVD
// record and its PXE and UEFI versions; the factory's unless given.
struct ComboOptionRom {
    uint32_t comboVersion = kFactoryOromComboVersion;
    vexa::OptionRomVersions parts;
};
// The maker's combo NVM image of a board with flash, in the factory layout: the shadow-RAM words
// given (the layout words, the bank signature and the checksum put in) as bank 0, the option ROM
// where the board has one (PXE, UEFI and the CIVD record, as the factory's), the firmware module
// of `firmwareVersion` at its place and the rest of its area erased. `badFirmware` spoils the
// module's sum so that the firmware refuses it.
std::vector<uint8_t> buildComboImage(const FlashNvmBoard& board, std::vector<uint16_t> shadowWords,
                                     uint16_t firmwareVersion, bool badFirmware, const ComboOptionRom& optionRom = {});

struct FlashNvmHooks {
    std::function<uint64_t()> now;
    std::function<int64_t(const char*)> knob;
    // The supply at one NVM write step (a shadow-RAM word, a commit, a firmware hand-over, an
    // FLSW command): a step not On does not happen; a Failed FLSW command ends its cycle with
    // the block's error bit.
    std::function<PowerAtStep()> writeStep;
};

class FlashNvm {
public:
    // `shadow` is the device's EEPROM store (the shadow RAM); `folder` the device's folder;
    // `factoryInvm` the iNVM's factory records when it is first made.
    FlashNvm(const FlashNvmBoard& board, EepromStore& shadow, const std::string& folder, FlashNvmHooks hooks,
             const std::function<std::vector<uint32_t>()>& factoryInvm);
    ~FlashNvm();

    bool owns(uint32_t offset) const;
    PowerAtStep writeStep();
    // 0x10000 << exponent covers the flash.
    uint32_t flashExponent() const;
    uint32_t read(uint32_t offset);
    void write(uint32_t offset, uint32_t value);
    // The EECD bits this block drives, and a write of EECD (bit 23 starts a commit).
    uint32_t eecdBits();
    void writeEecd(uint32_t value);
    // FWSM bit 15 as the firmware shows it.
    bool firmwareValid();
    // gqag with knob orom_area: an option-ROM area behind word 0x4A.
    bool hasOptionRomArea();
    // The combo version of the option ROM's CIVD record (0 without one), and whether the
    // board keeps one.
    uint32_t optionRomVersion();
    bool hasOptionRom();
    // Power-on and device reset: a running commit is cut, the shadow RAM loads from the valid bank.
    void powerOn();
    void addToShow(nlohmann::json& state);

    bool hasFlash() const { return board_.flash; }
    FlashStore* flash() { return flash_.get(); }
    SerialNorChip* chip() { return chip_.get(); }
    Invm& invm() { return *invm_; }
    // The bank that is valid now (-1: none).
    int validBank();
    uint16_t bankWord(uint32_t bank, uint32_t word);

private:
    void finishWork();
    void copyWords(uint32_t upTo);
    uint32_t pointerBytes(uint16_t pointer) const;
    void writeBankWord(uint32_t bank, uint32_t word, uint16_t value);

    FlashNvmBoard board_;
    EepromStore& shadow_;
    FlashNvmHooks hooks_;
    std::unique_ptr<FlashStore> flash_;
    std::unique_ptr<SerialNorChip> chip_;
    std::unique_ptr<SerialNorPins> pins_;
    std::unique_ptr<FlswRegisters> flsw_;
    std::unique_ptr<Invm> invm_;
    uint32_t srwr_ = 0;
    uint64_t srwrDoneAt_ = 0;
    // The running commit.
    bool committing_ = false;
    bool commitNever_ = false;
    uint64_t commitStart_ = 0;
    uint64_t commitNs_ = 0;
    uint32_t commitTarget_ = 0;
    uint32_t wordsCopied_ = 0;
    int bank_ = 0;
    // The firmware hand-over.
    uint32_t firmwareUpdate_ = kFirmwareUpdateDone;
    uint64_t authenticateAt_ = 0;
    uint32_t sequencer_ = 0;
};

}  // namespace hostsim::vosk
