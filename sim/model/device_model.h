// Device models: what stands behind a function's registers and NVM. A family model derives
// from DeviceModel, overrides what its family needs and registers a factory under the
// family's name; functions of families without a model get the plain model (a register
// file and the "nvm" memory as flat bytes).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "model/hicr_registers.h"
#include "model/image_options.h"

namespace hostsim {

class Function;

// One NVM transfer as the base drivers' NVM callback (and the legacy NVM ioctl) deliver it.
struct NvmRequest {
    uint32_t command = 0;       // 11 read, 12 write
    uint32_t config = 0;        // device id << 16 | preservation << 12 | transaction | module
    uint32_t offset = 0;        // byte offset, or the admin-queue opcode of an event read
    std::vector<uint8_t> data;  // write: bytes in; read: sized by the caller, filled here

    uint32_t module() const { return config & 0xFF; }
    uint32_t transaction() const { return config & 0xF00; }
};

// Transaction codes of the configuration word.
constexpr uint32_t kNvmContinue = 0x000;
constexpr uint32_t kNvmOpen = 0x100;
constexpr uint32_t kNvmClose = 0x200;
constexpr uint32_t kNvmSingle = 0x300;
constexpr uint32_t kNvmErase = 0x400;
constexpr uint32_t kNvmLastChecksum = 0xA00;
constexpr uint32_t kNvmAqEvent = 0xE00;
constexpr uint32_t kNvmAqExecute = 0xF00;
// NVM answer meaning "busy, try again" (the driver's post-reset reconfiguration).
constexpr int kNvmBusy = 4096;
// DeviceModel::registerTransfer's answer for a transfer that is no register access (no NVM
// answer takes this value).
constexpr int kNotRegisterTransfer = INT32_MIN;

class DeviceModel {
public:
    explicit DeviceModel(Function& function) : function_(function) {}
    virtual ~DeviceModel() = default;

    // BAR0 access at a 4-byte aligned offset inside BAR0. Default: the register file, and
    // the firmware-restart registers of the generations that have them (hicr_registers.h).
    // Return false to make the access fail (the driver answers an error).
    virtual bool readRegister(uint32_t offset, uint32_t* value);
    virtual bool writeRegister(uint32_t offset, uint32_t value);
    // Accesses of 1, 2 or 4 bytes at a byte offset, as the tool driver's register requests
    // carry them (the base driver's requests are whole dwords). A model that needs the width at
    // an offset (reads with side effects, byte-wide command cycles) answers true from
    // takesWidth and serves the sized calls there; everywhere else it sees dwords. The offset
    // and its width lie inside BAR0 and the model's window behind it.
    virtual bool takesWidth(uint32_t /*offset*/) const { return false; }
    virtual bool readSized(uint32_t /*offset*/, uint32_t /*width*/, uint32_t* /*value*/) { return false; }
    virtual bool writeSized(uint32_t /*offset*/, uint32_t /*width*/, uint32_t /*value*/) { return false; }
    // A dword access at an offset that is not a multiple of 4 (the four bytes from there, both
    // dwords they touch inside BAR0 and its window). By default it is two dword cycles; a model
    // whose hardware decodes every byte address there (a memory window onto a flash part) may
    // answer it in one and sets *served; with *served left false the access is split.
    virtual bool readSpanningDword(uint32_t /*offset*/, uint32_t* /*value*/, bool* served) {
        *served = false;
        return false;
    }
    virtual bool writeSpanningDword(uint32_t /*offset*/, uint32_t /*value*/, bool* served) {
        *served = false;
        return false;
    }

    // One NVM transfer. Answers 0, kNvmBusy, or a negated error number (-EBUSY, -EPERM...).
    // Default (plain model): fault knobs "nvm_busy" (count of busy answers) and
    // "nvm_errno" (every transfer answers -value while set); module 0 with an admin-queue
    // code keeps the last command as its result and answers event reads from a queue;
    // anything else reads, writes or erases (0xFF) the "nvm" memory at the byte offset.
    virtual int nvmAccess(NvmRequest& request);
    // A transfer of 1 to 4 bytes that the model serves as a register access over its NVM
    // channel (the base driver's register channel), with its bytes in the caller's buffer:
    // the answer nvmAccess would give (on 0, a read's `length` bytes are in `data`; otherwise
    // `data` is left as it was), or kNotRegisterTransfer when the transfer is no such access
    // and nothing was done (the caller then hands it to nvmAccess). Default: none is.
    virtual int registerTransfer(uint32_t /*command*/, uint32_t /*config*/, uint32_t /*offset*/, uint8_t* /*data*/,
                                 uint32_t /*length*/) {
        return kNotRegisterTransfer;
    }

    // PCI configuration dwords the family serves itself (see registerConfigDwords): a read
    // gives their value (`stored`: what the file holds), a write of an owned one takes it.
    virtual uint32_t readConfigDword(uint32_t /*offset*/, uint32_t stored) { return stored; }
    virtual void writeConfigDword(uint32_t /*offset*/, uint32_t /*value*/) {}

    // Events that an admin-queue event read (0xE00) returns, oldest first.
    void queueEvent(std::vector<uint8_t> event) { events_.push_back(std::move(event)); }

    // What `hostsim show` prints of the device beside the function's description: a model
    // adds its own objects to `state` (default: nothing).
    virtual void addToShow(nlohmann::json& state) { (void)state; }

    // Power off and on again (`hostsim power-cycle`): a model brings back its power-on state
    // from what its NVM keeps (default: nothing to do).
    virtual void powerCycle() {}

    // True while the device's power is cut (a power loss it was asked for) until a power
    // cycle: the function is gone from the bus, so its configuration space and registers read
    // all ones and writes to them are lost (default: never).
    virtual bool powerLost() { return false; }

    // Bytes of a register window behind BAR0 (a second BAR the simulated host places right
    // after it, or a window the device maps further up), reached at offsets bar0 size + x
    // (default: none).
    virtual uint32_t windowBeyondBar0() const { return 0; }

protected:
    // The firmware-restart registers of this function's generation, or none.
    HicrRegisters* hicr();

    Function& function_;
    std::optional<HicrRegisters> hicr_;
    bool hicrKnown_ = false;
    std::vector<uint8_t> lastAqResult_;
    std::deque<std::vector<uint8_t>> events_;
};

using DeviceModelFactory = std::function<std::unique_ptr<DeviceModel>(Function&)>;

// Registers the model of a family ("gigabit", "10g", "40g", "100g"); a later registration
// replaces an earlier one. Functions already served keep their model.
void registerDeviceModel(const std::string& family, DeviceModelFactory factory);
// Configuration dwords a family's model serves itself (byte offsets, 4-byte aligned). An
// owned dword (a register window) lives in the model alone: whole-dword reads and writes go
// to it. A filtered one is kept in the configuration space file and the model only changes
// what a read gives (a BAR it hides or sizes, say).
enum class ConfigDwordKind { None, Filtered, Owned };
struct ConfigDword {
    uint32_t offset;
    ConfigDwordKind kind;
    // Functions of the family the dword belongs to (none: every one); a window that sits at
    // other offsets in other generations names its own here.
    bool (*applies)(const FunctionDescription&) = nullptr;
};
void registerConfigDwords(const std::string& family, std::vector<ConfigDword> dwords);
// The dwords a family's model serves (none for most families).
std::vector<ConfigDword> modelConfigDwords(const std::string& family);
// The model for a function: the family's registered one, else the plain model.
std::unique_ptr<DeviceModel> makeDeviceModel(Function& function);

// What a family adds to the making of a host besides its model.
struct FamilyHooks {
    // Checks a function description as a host is made from it and fills what the family
    // derives from its identity; throws HostError for what the family's hardware cannot be.
    std::function<void(FunctionDescription&)> completeDescription;
    // Changes the configuration space the frame built where the family's parts differ.
    std::function<void(const FunctionDescription&, std::vector<uint8_t>&)> adjustConfigSpace;
    // Where the family's parts put the device serial number capability (unset: the frame's place).
    std::function<uint32_t(const FunctionDescription&)> serialNumberOffset = {};
    // The firmware-restart registers of the function's generation, if it has them
    // (hicr_registers.h); unset: none.
    std::function<std::optional<HicrLayout>(const FunctionDescription&)> hicrLayout = {};
    // The link speed the host's NIC list shows for the family's functions, in Mb/s (0: 1000).
    uint32_t linkSpeedMbps = 0;
    // The size of the "nvm" memory of a function that names none (0: 1 MB).
    uint32_t nvmMemorySize = 0;
    // What `hostsim image` writes for a function of the family (unset: the family makes no images).
    ImageMaker makeImage = {};
    // What `hostsim package` writes for a function of the family (unset: it takes none).
    ImageMaker makePackage = {};
};
void registerFamilyHooks(const std::string& family, FamilyHooks hooks);
// Run the hooks of the description's family (nothing for a family without them).
void completeFamilyDescription(FunctionDescription& description);
void adjustFamilyConfigSpace(const FunctionDescription& description, std::vector<uint8_t>& config);
// The family's place of the device serial number capability; none when its hooks give none.
std::optional<uint32_t> familySerialNumberOffset(const FunctionDescription& description);
// The family's firmware-restart register layout for the function; none when its hooks give none.
std::optional<HicrLayout> familyHicrLayout(const FunctionDescription& description);
// The family's link speed in Mb/s (1000 when its hooks give none).
uint32_t familyLinkSpeedMbps(const FunctionDescription& description);
// The size of the family's default "nvm" memory (1 MB when its hooks give none).
uint32_t familyNvmMemorySize(const FunctionDescription& description);
// The virtual functions a physical function with SR-IOV on brings, as its family lays them
// out (throws HostError for a count or a place its hardware cannot have, or a family without).
using VirtualFunctionMaker = std::function<std::vector<FunctionDescription>(const FunctionDescription&)>;
void registerFamilyVirtualFunctions(const std::string& family, VirtualFunctionMaker maker);
std::vector<FunctionDescription> familyVirtualFunctions(const FunctionDescription& description);
// The family's maker of `hostsim image` files for the function; unset when its hooks give none.
ImageMaker familyImageMaker(const FunctionDescription& description);
// The family's packet-processing package maker (empty when the family has none).
ImageMaker familyPackageMaker(const FunctionDescription& description);

}  // namespace hostsim
