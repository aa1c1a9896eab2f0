// Registers, resets and the CSR mailbox of the simulated 100-gigabit adapter.
#include "model/vexa/vexa_model.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "host/active_host.h"
#include "model/function.h"
#include "model/model_clock.h"
#include "model/vexa/vexa_ddp_package.h"
#include "model/vexa/vexa_image_maker.h"

namespace hostsim::vexa {

namespace {

// The adapter MAC type whose parts put the device serial number in another place.
constexpr uint32_t kVexaMacTypeVqf = 0x70003;

uint32_t roundUp4(uint32_t n) { return (n + 3) & ~3u; }

}  // namespace

VexaModel::VexaModel(Function& function) : DeviceModel(function) {
    ownClock_ = openModelClock(function);
    // The firmware opens the flash chip (made with the factory image when it is new).
    firmware_ = std::make_unique<Firmware>(function, [this] { return nowNs(); });
    spi_ = std::make_unique<SpiController>(
        firmware_->nvm().flash(), [this] { return function_.fault("blank_flash") != 2; },
        [this](const char* knob) {
            const PciLocation location = function_.description().location;
            return function_.fault(knob) > 0 && function_.host().consumeFault(knob, &location);
        });
    bitBang_ = std::make_unique<BitBangPins>(spi_->nor(), firmware_->nvm().flash().size());
    rda_ = std::make_unique<RdaAccess>(*bitBang_, [this](const char* knob) {
        const PciLocation location = function_.description().location;
        return function_.fault(knob) > 0 && function_.host().consumeFault(knob, &location);
    });
    dpll_ = std::make_unique<DpllUpgrade>(function);
    dataPath_ = std::make_unique<DataPath>(function, *firmware_, [this] { return nowNs(); });
    interrupts_ = std::make_unique<Interrupts>(function);
    statusRegisters_ = std::make_unique<StatusRegisters>(function);
    store(kRegCsrOwnerStamp, 0);
    store(kRegCsrDescriptor, 0xFFFFFFFFu);  // the tools queue starts free
}

VexaModel::~VexaModel() = default;

void VexaModel::takeEmpResetIfDue() {
    if (empResetDueNs_ && nowNs() >= *empResetDueNs_) {
        resetDevice(false, true);
    }
}

uint64_t VexaModel::nowNs() const { return modelNowNs(function_, ownClock_.get()); }

uint32_t VexaModel::nowSeconds() const { return (uint32_t)(nowNs() / 1000000000ull); }

void VexaModel::claimToolsQueueForOtherAgent(uint32_t stamp) {
    store(kRegCsrDescriptor, kForeignOwnerMarker);
    store(kRegCsrOwnerStamp, stamp);
    const RingRegisters& send = kQueueRegisters[kToolsQueue].send;
    store(send.baseLow, (uint32_t)kForeignRingAddress);
    store(send.baseHigh, (uint32_t)(kForeignRingAddress >> 32));
    store(send.length, kRingEnable | 32);
}

void VexaModel::applyForeignOwner() {
    if (function_.fault("tools_owner") == 0) {
        foreignOwnerApplied_ = false;
        return;
    }
    if (!foreignOwnerApplied_) {
        foreignOwnerApplied_ = true;
        claimToolsQueueForOtherAgent(nowSeconds());
    }
}

uint32_t VexaModel::readinessValue() {
    if (firmware_->poweredOff()) {
        return 0;  // nothing runs until the power comes back
    }
    if (function_.fault("fw_not_ready") != 0) {
        return 0x0FF;  // some units still loading
    }
    return firmware_->identity().switchMode ? kFwReadySwitchValue : kFwReadyValue;
}

__attribute__((always_inline)) inline bool VexaModel::readRegisterHere(uint32_t offset, uint32_t* value) {
    if (function_.fault("register_fail") != 0) {
        return false;
    }
    if (firmware_->poweredOff()) {
        *value = 0xFFFFFFFFu;  // a function without power reads all ones
        return true;
    }
    takeDueEmpReset();
    if (offset - kRegCsrData < kCsrDataSize) {
        // The mailbox's data registers hold what was stored in them; no block below owns a
        // register there. They come first: an answer is read back a dword a request, 1024 of
        // them for a 4 KB page of the NVM.
        *value = stored(offset);
        return true;
    }
    return readBlockRegister(offset, value);
}

bool VexaModel::readRegister(uint32_t offset, uint32_t* value) { return readRegisterHere(offset, value); }

bool VexaModel::readBlockRegister(uint32_t offset, uint32_t* value) {
    if (dataPath_->read(offset, value)) {
        return true;
    }
    if (interrupts_->read(offset, value)) {
        return true;
    }
    if (statusRegisters_->read(offset, value)) {
        return true;
    }
    const FunctionDescription& d = function_.description();
    const uint32_t pf = d.location.function & 7;
    const RingRegisters& tools = kQueueRegisters[kToolsQueue].send;
    switch (offset) {
    case kRegFwReady: *value = readinessValue(); return true;
    case kRegFwMode: {
        const int64_t mode = function_.fault("fw_recovery");
        *value = mode == 0 ? 0 : (uint32_t)((mode == 1 ? 0x0B : mode) & 0xFF) << 16;
        return true;
    }
    case kRegPfId: *value = pf; return true;
    case kRegPlatform: *value = 1; return true;  // silicon
    case kRegSwitchRevision: *value = d.revision; return true;
    case kRegAssignedDeviceId: *value = d.deviceId; return true;
    case kRegNvmStatus: *value = nvmStatusValue(); return true;
    case kRegFlashAccess: *value = flashAccessValue(); return true;
    case kRegResetState: {
        // Resets finish at once, unless the knob reset_running_reads makes the next N reads
        // see one still running (started by another agent).
        const PciLocation location = function_.description().location;
        *value = function_.fault("reset_running_reads") > 0 &&
                         function_.host().consumeFault("reset_running_reads", &location)
                     ? 1
                     : 0;
        return true;
    }
    case kRegPfReset: *value = 0; return true;
    case kRegCsrEnable: *value = function_.fault("csr_disabled") != 0 ? 0 : 1; return true;
    case kRegFwStatus2: *value = dpll_->status(stored(offset), nowNs()); return true;
    case kRegLink: *value = d.link == "Up" ? (1u << 30 | 7u << 26) : 0; return true;
    case kRegLinkMacType3: *value = d.link == "Up" ? (1u << 12 | 7u << 8) : 0; return true;
    default: break;
    }
    if (offset >= kRegPfPort && offset < kRegPfPort + 32) {
        *value = (offset - kRegPfPort) / 4 & 3;
        return true;
    }
    if (SpiController::owns(offset)) {
        *value = spi_->read(offset);
        return true;
    }
    if (offset == kRegBitBangPins && d.macType == 0x70003) {
        *value = bitBang_->read();
        return true;
    }
    if (RdaAccess::owns(offset) && d.macType != 0x70003) {
        *value = rda_->read(offset);
        return true;
    }
    if (offset == kRegCsrDescriptor || offset == kRegCsrOwnerStamp || offset == tools.baseLow ||
        offset == tools.baseHigh || offset == tools.length) {
        applyForeignOwner();
    }
    *value = stored(offset);
    return true;
}

bool VexaModel::writeRegister(uint32_t offset, uint32_t value) {
    if (function_.fault("register_fail") != 0) {
        return false;
    }
    if (firmware_->poweredOff()) {
        return true;  // lost
    }
    takeDueEmpReset();
    if (dataPath_->write(offset, value)) {
        return true;
    }
    if (interrupts_->write(offset, value) || statusRegisters_->write(offset, value)) {
        return true;
    }
    switch (offset) {
    case kRegCsrControl:
        store(offset, value);
        if ((value & kCsrPending) != 0) {
            runCsrCommand();
        }
        return true;
    case kRegCsrEnable:
    case kRegFwReady:
    case kRegResetState: return true;  // status the firmware owns; host writes do not stick
    case kRegResetTrigger:
        if ((value & 0x7) != 0) {
            resetDevice(false, (value & 0x4) != 0);
        }
        store(offset, 0);
        return true;
    case kRegPfReset:
        if ((value & 1) != 0) {
            resetDevice(true);
        }
        store(offset, 0);
        return true;
    case kRegSideband: store(offset, function_.fault("sideband_locked") != 0 ? value & ~0xFFu : value); return true;
    default: break;
    }
    if (SpiController::owns(offset)) {
        spi_->write(offset, value);
        return true;
    }
    if (offset == kRegBitBangPins && function_.description().macType == 0x70003) {
        bitBang_->write(value);
        return true;
    }
    if (RdaAccess::owns(offset) && function_.description().macType != 0x70003) {
        rda_->write(offset, value);
        return true;
    }
    store(offset, value);
    for (size_t q = 0; q < kQueueRegisters.size(); ++q) {
        if (offset == kQueueRegisters[q].send.tail) {
            processSend(q);
        } else if (offset == kQueueRegisters[q].receive.tail) {
            deliverEvents(q);
        }
    }
    return true;
}

void VexaModel::resetDevice(bool pfOnly, bool emp) {
    // A PF reset takes this function's admin queues down; core, global and EMP resets also
    // drop every firmware-held resource and the PF context.
    clearQueueRegisters(kAdminQueue);
    clearQueueRegisters(kToolsQueue);
    dataPath_->reset();  // every receive queue stops
    interrupts_->reset();
    firmware_->lanQueues().clear();
    firmware_->scheduler().reset();  // the function's default tree again
    if (!pfOnly) {
        for (size_t q = 2; q < kQueueRegisters.size(); ++q) {
            clearQueueRegisters(q);
        }
        const uint64_t at = empResetDueNs_ ? *empResetDueNs_ : nowNs();
        empResetDueNs_.reset();  // this reset takes the place of one still to come
        if (emp) {
            firmware_->empReset();  // no NVM ownership remains; pending activations load
            dpll_->onEmpReset(at);
        } else {
            firmware_->reset();
        }
        store(kRegCsrControl, 0);
    }
    firmware_->events().clear();
}

void VexaModel::runCsrCommand() {
    if (function_.fault("fw_no_answer") != 0 || function_.fault("fw_critical") != 0 || firmware_->poweredOff() ||
        empResetDueNs_) {
        return;  // taken, never answered: the pending bit stays (a restarting firmware takes nothing)
    }
    Descriptor d;
    for (uint32_t i = 0; i < 8; ++i) {
        d.set32(i * 4, stored(kRegCsrDescriptor + 4 * i));
    }
    const uint16_t opcode = d.opcode();
    const bool withBuffer = (d.flags() & kFlagBuffer) != 0;
    const uint32_t size = withBuffer ? d.dataLength() : 0;
    std::vector<uint8_t> buffer;
    if (size > kCsrDataSize) {
        d.set16(6, kRcInvalid);  // more than the mailbox holds
    } else {
        buffer.resize(roundUp4(size));
        for (uint32_t i = 0; i < buffer.size(); i += 4) {
            const uint32_t v = stored(kRegCsrData + i);
            memcpy(&buffer[i], &v, 4);
        }
        buffer.resize(size);
        firmware_->execute(d, buffer, false);
        firmware_->events().clear();  // no receive events over the mailbox
        if (firmware_->poweredOff()) {
            return;  // the power went during the command: no answer
        }
    }
    // The answer goes back over the descriptor, except dword 3, the owner's stamp.
    for (uint32_t i = 0; i < 8; ++i) {
        if (i != 3) {
            store(kRegCsrDescriptor + 4 * i, d.u32(i * 4));
        }
    }
    if (withBuffer && d.retval() == kRcOk && size <= kCsrDataSize) {
        std::vector<uint8_t> out(roundUp4(std::max<uint32_t>(size, (uint32_t)buffer.size())), 0xFF);
        std::copy(buffer.begin(), buffer.end(), out.begin());
        for (uint32_t i = 0; i < out.size() && i < kCsrDataSize; i += 4) {
            uint32_t v;
            memcpy(&v, &out[i], 4);
            store(kRegCsrData + i, v);
        }
    }
    uint32_t control = stored(kRegCsrControl) & ~(kCsrPending | kCsrStatusValid | kCsrEventValid);
    if (opcode == kOpcodeEmpReset) {
        // The EMP reset restarts the firmware before it can post a status.
        store(kRegCsrControl, control);
        resetDevice(false, true);
        return;
    }
    control |= kCsrStatusValid;
    store(kRegCsrControl, control);
}

__attribute__((always_inline)) inline int VexaModel::accessRegisterOverNvm(uint32_t command, uint32_t requestOffset,
                                                                           uint8_t* data, uint32_t length) {
    // The base driver's register channel: a stand-alone transfer of module 0 whose offset
    // is a BAR0 register offset and whose length is 1, 2 or 4 bytes. The driver reaches
    // the register as a whole dword; narrower accesses take or replace its low bytes.
    const uint32_t offset = requestOffset & ~3u;
    const uint32_t shift = (requestOffset & 3u) * 8;
    if (length > 1 && (requestOffset & 3u) + length > 4) {
        return -EINVAL;
    }
    uint32_t current = 0;
    if (command == 11) {
        if (!readRegisterHere(offset, &current)) {
            return -EIO;
        }
        current >>= shift;
        // The register's low bytes, as many as asked for (fixed sizes, copied in line).
        if (length == 4) {
            memcpy(data, &current, 4);
        } else if (length == 2) {
            memcpy(data, &current, 2);
        } else {
            memcpy(data, &current, 1);
        }
        return 0;
    }
    uint32_t value = 0;
    if (length == 4) {
        memcpy(&value, data, 4);
    } else if (length == 2) {
        memcpy(&value, data, 2);
    } else {
        memcpy(&value, data, 1);
    }
    if (length != 4) {
        if (!readRegisterHere(offset, &current)) {
            return -EIO;
        }
        const uint32_t mask = (length == 1 ? 0xFFu : 0xFFFFu) << shift;
        value = (current & ~mask) | ((value << shift) & mask);
    }
    return writeRegister(offset, value) ? 0 : -EIO;
}

int VexaModel::registerTransfer(uint32_t command, uint32_t config, uint32_t offset, uint8_t* data, uint32_t length) {
    if (!isRegisterTransfer(command, config, offset, length)) {
        return kNotRegisterTransfer;
    }
    takeDueEmpReset();
    return accessRegisterOverNvm(command, offset, data, length);
}

int VexaModel::nvmAccess(NvmRequest& request) {
    takeDueEmpReset();
    const auto length = (uint32_t)request.data.size();
    if (isRegisterTransfer(request.command, request.config, request.offset, length)) {
        return accessRegisterOverNvm(request.command, request.offset, request.data.data(), length);
    }
    // The base driver's admin-command pass-through reaches the same firmware: a write of
    // the 32-byte descriptor (followed by its buffer) runs it, a read returns the answer.
    if (request.module() == 0 && request.transaction() == kNvmAqExecute && request.command == 12 &&
        request.data.size() >= sizeof(Descriptor)) {
        if (firmware_->poweredOff()) {
            return -EIO;
        }
        Descriptor d;
        memcpy(d.bytes.data(), request.data.data(), sizeof d.bytes);
        std::vector<uint8_t> buffer(request.data.begin() + sizeof d.bytes, request.data.end());
        firmware_->execute(d, buffer, false);
        firmware_->events().clear();
        lastAqResult_.assign(d.bytes.begin(), d.bytes.end());
        lastAqResult_.insert(lastAqResult_.end(), buffer.begin(), buffer.end());
        if (d.opcode() == kOpcodeEmpReset && d.retval() == kRcOk) {
            resetDevice(false, true);  // as over the mailbox and the rings
        }
        return 0;
    }
    return DeviceModel::nvmAccess(request);
}

void VexaModel::powerCycle() {
    resetDevice(false, false);
    dpll_->powerOff();
    firmware_->nvm().powerCycle();
    firmware_->powerOnTopologyDevices();
    firmware_->startWithConfiguredPortOption();
}

uint32_t VexaModel::nvmStatusValue() {
    uint32_t bank = 0;
    const bool valid = firmware_->nvm().validBank(&bank);
    uint32_t v = kNvmPresent | (kNvmSizeCode << 5);
    if (valid && bank == kShadowRamBank1) {
        v |= kNvmStatusBank1Valid;
    }
    if (valid && function_.fault("blank_flash") == 0) {
        v |= kNvmShadowRamReady;
    }
    return v;
}

uint32_t VexaModel::flashAccessValue() {
    // Bit 6 clear: blank flash (no valid shadow-RAM bank, or the knob); bit 7 clear: the
    // flash is globally blank (the knob's 2).
    const int64_t knob = function_.fault("blank_flash");
    uint32_t bank = 0;
    const bool blank = knob != 0 || !firmware_->nvm().validBank(&bank);
    return (blank ? 0u : kFlashNotBlank) | (knob == 2 ? 0u : kFlashNotGloballyBlank);
}

void registerVexaModel() {
    registerDeviceModel("100g", [](Function& f) { return std::make_unique<VexaModel>(f); });
    // The device serial number sits at 0x150, at 0x148 on the adapter MAC type 0x70003's parts.
    FamilyHooks hooks;
    hooks.serialNumberOffset = [](const FunctionDescription& d) -> uint32_t {
        return d.macType == kVexaMacTypeVqf ? 0x148 : 0x150;
    };
    hooks.linkSpeedMbps = 100000;
    hooks.makeImage = makeImage;
    hooks.makePackage = makeDdpPackageFile;
    registerFamilyHooks("100g", std::move(hooks));
}

namespace {
// Linked in, the model serves every 100-gigabit function of the process.
const bool kRegistered = (registerVexaModel(), true);
}  // namespace

}  // namespace hostsim::vexa
