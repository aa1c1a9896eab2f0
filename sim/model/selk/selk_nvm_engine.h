// The firmware's NVM engine of a simulated 40-gigabit adapter: the NVM admin commands
// 0x0701-0x0707 and 0x0720 on the flash chip and the firmware's RAM view of the shadow RAM,
// the same for the PF and tools rings and the base driver.
//
// 0x0701 with pointer 0 reads the view below byte 0x10000 and the flash above it; another
// pointer reads its module (at most 4096 bytes, never across a 4 KB boundary). 0x0703 on
// pointer 0 changes the view; with the last-command flag the view is committed into the
// other basic bank (erase, program, mark valid, retire the old one: four flash steps).
// 0x0702 on a free area's pointer (FPA) erases it. 0x0703 on a module pointer programs the
// chunk into the module's FPA and posts event 0x0703 {reset, FPA pointer, length, offset};
// after the last chunk the firmware checks a signed module's staged header (size, device
// id), swaps the module's and the FPA's pointers and commits; module 21 then restarts the
// EMP. On the flat layout modules 14 and 7 are their own FPAs and are written in place;
// the selector of that write (0x0703 byte 16 bits 2:1: 01 full, 11 partial) keeps the
// running PFA whole (full), only its MAC and immediate-field TLVs (partial) or nothing.
// Rearrangement (0x0703 byte 16 0x20 to flat, 0x40 to structured) and the 0x0706 progress
// query answer only while a transition firmware runs; 0x0706 byte 16 = 1 opens an update
// (refused with 10 under lockdown); 0x0704/0x0705 read and write the feature records (word
// 0x49, or the PFA's TLV 0 on the flat layout) and immediate fields (word 0x4E, or TLV 1);
// 0x0707 raises the minimal security revisions to the running modules'; 0x0720 runs the
// OEM post-update flow.
//
// Records of 0x0704/0x0705: a feature record is 4 bytes (id, value: 16 bits each), an
// immediate field 6 bytes (id: 32 bits, value: 16 bits), all little-endian.
//
// Function knobs it honours (read at each command):
//   nvm_ro_word           a shadow-RAM word the firmware refuses to change (answer 1)
//   nvm_erase_fail_at     N: the N-th erase from when the knob was set fails (5) after
//                         clearing half of the area
//   nvm_write_fail_at     N: the N-th update from when the knob was set fails (5) after
//                         programming half of the chunk
//   completion_mismatch   counted: the next completion event names another offset
//   update_no_completion  counted: the next update posts no completion event
//   update_reset_level    the reset a module-14 write asks for: 1 power-on, 2 PCIe (else none)
//   tfw_running           a new non-zero value starts a transition firmware (0 stops it)
//   oem_post_update       1: 0x0720 succeeds; 2 or more: fails with that code (unset: 3)
//   fw_lockdown           2: an update start is refused (10)
//   emp_image_damaged     a new non-zero value spoils the running EMP image's integrity word;
//                         2 spoils its header's module size as well
//   feature_write_fail    counted: the next feature-record writes (0x0705) fail (5), nothing
//                         written
//   checksum_commit_fail  counted: the next checksum updates (a last-command 0x0703 over word
//                         0x3F, the driver's checksum commit) fail (5), nothing changed
//   power_loss_after      N: power is cut at the N-th flash step of the firmware (a sector
//                         erase, a page program, each step of a shadow-RAM commit) from when
//                         the knob took its value: an erase clears the first half of its
//                         range, a program writes the first half of its bytes, nothing after
//                         it happens; the registers read all ones until `hostsim power-cycle`,
//                         which settles a cut commit (both banks valid: the new one holds)
//                         and boots through the boot check
//   flash_write_fail_after N: the N-th flash step (counted as power_loss_after counts) from
//                         when the knob took its value fails once: an erase clears the first
//                         half of its range, a program writes the first half of its bytes, the
//                         command answers 5 (a commit stops there, its old bank still valid)
//                         and the firmware goes on. A flash file the host cannot write (a
//                         full disk) fails a step the same way.
#pragma once

#include <cstdint>
#include <vector>

#include "model/selk/selk_descriptor.h"
#include "model/selk/selk_firmware_ram.h"
#include "model/selk/selk_flash_layout.h"

namespace hostsim {
class FlashStore;
class Function;
}  // namespace hostsim

namespace hostsim::selk {

class Firmware;

// Reset indicators of a completion event.
constexpr uint8_t kResetIndicatorPowerOn = 0;
constexpr uint8_t kResetIndicatorPcie = 1;
constexpr uint8_t kResetIndicatorNone = 2;
// Flags of 0x0703 byte 16.
constexpr uint8_t kNvmLastCommand = 0x01;
constexpr uint8_t kPreserveMask = 0x06;
constexpr uint8_t kPreserveFull = 0x02;
constexpr uint8_t kPreservePartial = 0x06;
constexpr uint8_t kRearrangeToFlat = 0x20;
constexpr uint8_t kRearrangeToStructured = 0x40;
// An EMP restart begins this long after the last chunk of module 21, so that its completion
// reaches the host first; the reset state reads EMP from the last chunk on (the host's wait
// for the reset sees it at once).
constexpr uint64_t kEmpRestartDelayMs = 50;

// The recovery firmware's mode codes (0x83048 bits 23:16) the boot check chooses.
constexpr uint32_t kBootNormal = 0;
constexpr uint32_t kBootEmpNotWhole = 11;
constexpr uint32_t kBootNoShadowRam = 12;
constexpr uint32_t kQsfpModeTaken = 0x10000;  // FirmwareRamState::runningQsfpMode: a record was there

class NvmEngine {
public:
    NvmEngine(Function& function, Firmware& firmware, FirmwareRam& ram, FlashStore& flash);

    // One NVM command (0x0701-0x0707, 0x0720); data comes back when `dataBack` is set.
    uint16_t command(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);

    // NVM bytes by module pointer (0: the view below 0x10000, the flash above it).
    uint16_t readBytes(uint8_t pointer, uint32_t offset, uint8_t* out, uint32_t length);
    // An update chunk (0x0703) and an FPA erase (0x0702 / the driver's erase).
    uint16_t update(uint8_t pointer, uint32_t offset, const uint8_t* data, uint32_t length, uint8_t flags);
    uint16_t eraseArea(uint8_t pointer, uint32_t length);
    // The checksum word recomputed, the view committed (false when a flash step failed).
    bool commitWithChecksum();
    // The base driver's checksum commit (`checksum_commit_fail` fails it: nothing changes).
    uint16_t checksumCommit();
    // Cancels a module write whose chunks stopped coming (nothing is swapped).
    void cancelStaging();
    // After an EMP reset: the view is reloaded, a staging in flight is dropped, the boot
    // check runs again.
    void empReset();
    // Power off and on: a cut commit is settled, the view reloaded, the boot check run.
    void powerCycle();
    // The boot check: normal when a basic bank is valid with a right checksum and the EMP
    // image in force (structured: behind word 0x0B; flat: module 14) is whole (its header's
    // size and device id fit and its integrity word matches); else the recovery firmware's
    // mode code. A blank chip (no bank ever written) is no recovery: it has no firmware.
    uint32_t bootCheck() const;
    // Runs the boot check, takes the PCI subsystem ids and the QSFP link mode from the shadow
    // RAM and, with the normal firmware, the firmware and API versions from the EMP image it
    // runs (module 21 at 0x3C8 and 0x3CC/0x3CE).
    void boot();
    // The PCI subsystem ids the view gives this PF (id << 16 | vendor; 0 when it gives none):
    // the vendor id block and the PF's pair in the subsystem id block of the auto-generated area.
    uint32_t subsystemIdsOfView() const;
    // The recovery firmware runs (the boot check's verdict).
    bool recoveryFirmware() const { return ram_.state().bootMode != kBootNormal; }
    // Applies `emp_image_damaged`: a new non-zero value spoils the integrity word of the EMP
    // image in force, 2 its header's module size too (a flash fault; seen at the next boot check).
    void applyFlashFaults();

    // Valid basic bank (0 or 0x10000); false when none or both are.
    bool validBank(uint32_t* offset) const;
    bool flat() const;
    bool transitionFirmwareRunning();
    std::vector<ModuleSlot> slots() const;  // of the device's current layout
    FactorySpec deviceSpec() const;
    uint16_t viewWord(uint32_t word) const;
    uint32_t flashSteps() const;
    // Power was cut in the middle of a flash step: the adapter answers nothing until it is
    // power cycled.
    bool powerLost() const;
    std::vector<EraseMark> eraseJournal() const;

private:
    uint16_t readCommand(Descriptor& d, std::vector<uint8_t>& buffer);
    uint16_t updateCommand(Descriptor& d, const std::vector<uint8_t>& buffer);
    uint16_t rearrange(uint8_t direction);
    uint16_t updateInProcess(Descriptor& d);
    uint16_t readConfig(Descriptor& d, std::vector<uint8_t>& buffer);
    uint16_t writeConfig(Descriptor& d, const std::vector<uint8_t>& buffer);
    uint16_t raiseMinimumRevisions();
    // Puts the minimal revisions of `running` (the words before a write) of this MAC type's
    // modules back into the view.
    void keepMinimumRevisions(const uint16_t* running);
    uint16_t oemPostUpdate();
    uint16_t finishModule(const ModuleSlot& slot, uint32_t area, uint8_t flags);
    void keepRunningPfa(const std::vector<uint16_t>& running, uint8_t selector);
    // The {id, value} store a config command reaches: its first pair's word and pair count.
    bool configArea(bool immediate, uint32_t* first, uint32_t* pairs) const;
    // Commits the view into the other bank; false when a flash step of it failed.
    bool commit();
    void postCompletion(uint8_t reset, uint8_t pointer, uint32_t length, uint32_t offset);
    bool failNow(const char* knob, int64_t& seen, uint32_t& count);
    bool consumeKnob(const char* knob);
    // One flash step of the firmware: false when power is cut at it (`power_loss_after`) or
    // was cut before.
    bool powerStep();
    // A step that fails (`flash_write_fail_after`).
    bool stepFails();
    void settleInterruptedCommit();
    bool stepErase(uint32_t offset, uint32_t length);
    bool stepProgram(uint32_t offset, const void* data, uint32_t length);
    // A chunk of the flat module: its basic-bank part goes to the firmware's RAM, the rest to
    // the flash (one step).
    bool programFlatModule(uint32_t offset, const uint8_t* data, uint32_t length);
    const ModuleSlot* slotFor(const std::vector<ModuleSlot>& slots, uint8_t pointer) const;
    bool areaOf(uint16_t pointerWord, uint16_t sizeWord, uint32_t* offset, uint32_t* size) const;
    uint32_t moduleSize(const ModuleSlot& slot) const;
    // The EMP image in force by the shadow-RAM words: its offset and size; false when none.
    bool empImage(const uint16_t* words, uint32_t* offset, uint32_t* size, bool* flatModule) const;

    Function& function_;
    Firmware& firmware_;
    FirmwareRam& ram_;
    FlashStore& flash_;
};

}  // namespace hostsim::selk
