// The base driver's NVM-access path of the simulated 40-gigabit adapter: admin commands
// forwarded to the firmware (transaction 0xF00 written: the descriptor and its data; read:
// the last command's write-back), the last event of an opcode (0xE00 read), the driver's
// status byte (module 15) and feature bytes (module 14), and NVM reads by module pointer.
#include <cerrno>
#include <cstring>

#include "model/function.h"
#include "model/selk/selk_model.h"
#include "model/selk/selk_nvm_engine.h"

namespace hostsim::selk {

namespace {

constexpr uint64_t kNsPerMs = 1000000ull;
constexpr uint32_t kDescriptorSize = 32;
// The driver's chunk of one transfer: a longer command or answer comes in pieces whose
// offsets follow on.
constexpr uint32_t kDriverChunk = 4096;
constexpr uint32_t kMaxEventChunks = 16;
// Driver features: byte 0 bit 0 admin commands are forwarded, bit 1 the status byte is
// kept (placeholder values).
constexpr uint8_t kDriverFeatures[kDriverFeatureBytes] = {0x03};

void copyOut(const std::vector<uint8_t>& from, uint32_t offset, std::vector<uint8_t>& to) {
    std::fill(to.begin(), to.end(), 0);
    if (offset < from.size()) {
        std::copy_n(from.begin() + offset, std::min<size_t>(to.size(), from.size() - offset), to.begin());
    }
}

bool isNvmWrite(uint16_t opcode) { return opcode == 0x0702 || opcode == 0x0703; }

}  // namespace

uint8_t SelkModel::driverStatus() {
    const FirmwareRamState& s = ram_->state();
    if (resetRunning() || !loadDone()) {
        return kDriverBusy;  // the driver reconfigures after the reset
    }
    if (nowNs() < driverCommitUntilNs_) {
        return kDriverBusy;  // a module's last piece is being committed
    }
    if (nowNs() < s.driverWriteUntilNs) {
        return kDriverWriting;
    }
    return s.driverWriteFailed != 0 ? kDriverError : kDriverReady;
}

int SelkModel::executeForwarded(std::vector<uint8_t> piece, NvmRequest& request) {
    if (!pending_.empty() && request.offset == pendingOffset_ + pending_.size()) {
        pending_.insert(pending_.end(), piece.begin(), piece.end());  // the next piece
    } else {
        pending_ = std::move(piece);
        pendingOffset_ = request.offset;
    }
    if (pending_.size() < kDescriptorSize) {
        pending_.clear();
        return -EINVAL;
    }
    Descriptor d;
    memcpy(d.bytes.data(), pending_.data(), kDescriptorSize);
    const uint32_t dataLength = (d.flags() & kFlagBuffer) != 0 ? d.dataLength() : 0;
    if (dataLength > kMaxCommandBuffer) {
        pending_.clear();
        return -EINVAL;  // more than the driver's admin buffer holds
    }
    if (pending_.size() < kDescriptorSize + dataLength) {
        return 0;  // the rest follows
    }
    std::vector<uint8_t> buffer(pending_.begin() + kDescriptorSize, pending_.begin() + kDescriptorSize + dataLength);
    pending_.clear();
    if (function_.fault("fw_no_answer") != 0) {
        return -ETIMEDOUT;  // the driver's own wait for the firmware ran out
    }
    firmware_->execute(d, buffer, EventRoute::BaseDriver);
    if (firmware_->nvm().powerLost()) {
        return -ETIMEDOUT;  // power was cut in the middle of the command
    }
    FirmwareRamState& s = ram_->state();
    if (isNvmWrite(d.opcode())) {
        s.driverWriteUntilNs = nowNs() + kForwardedNvmWriteMs * kNsPerMs;
        s.driverWriteFailed = d.retval() != kRcOk ? 1 : 0;
    } else {
        s.driverWriteFailed = 0;
    }
    lastAnswer_.assign(d.bytes.begin(), d.bytes.end());
    buffer.resize(std::min<size_t>(buffer.size(), d.dataLength()));
    lastAnswer_.insert(lastAnswer_.end(), buffer.begin(), buffer.end());
    takeDriverEvents();
    return 0;
}

void SelkModel::takeDriverEvents() {
    // The driver takes the firmware's events for what it forwarded or wrote.
    auto& events = firmware_->events();
    for (auto it = events.begin(); it != events.end();) {
        if (it->route == EventRoute::BaseDriver) {
            Descriptor head = it->descriptor;
            head.set16(4, (uint16_t)it->data.size());
            std::vector<uint8_t> e(head.bytes.begin(), head.bytes.end());
            e.insert(e.end(), it->data.begin(), it->data.end());
            driverEvents_[it->descriptor.opcode()] = std::move(e);
            it = events.erase(it);
        } else {
            ++it;
        }
    }
}

int SelkModel::driverWrite(NvmRequest& request) {
    NvmEngine& nvm = firmware_->nvm();
    FirmwareRamState& s = ram_->state();
    const uint32_t code = request.transaction();
    const auto pointer = (uint8_t)request.module();
    const auto length = (uint32_t)request.data.size();
    uint16_t rc = kRcOk;
    firmware_->setCommandRoute(EventRoute::BaseDriver);
    if (code == kNvmErase) {
        // The data length names the 4 KB pages to erase.
        rc = nvm.eraseArea(pointer, length * kFlashSector);
    } else if (code == kNvmLastChecksum) {
        rc = nvm.checksumCommit();  // the driver recomputes the checksum and commits
    } else if (code == kNvmOpen || code == kNvmContinue || code == kNvmClose || code == kNvmSingle) {
        const bool closing = code == kNvmClose || code == kNvmSingle;
        if (code == kNvmClose && length == 1 && request.offset == 0 && driverWriteNext_ != 0) {
            // One byte at offset 0 closing an open module write: the writer stopped it.
            nvm.cancelStaging();
            driverWriteNext_ = 0;
            return 0;
        }
        if (length == 0) {
            return -EINVAL;
        }
        // The preservation bits travel in byte 16 of the update (MAC type 0x50003 only).
        const uint32_t preservation = (request.config >> 12) & 3;
        uint8_t flags = 0;
        if (firmware_->identity().macType == 0x50003) {
            flags = preservation == 1 ? kPreservePartial : preservation == 2 ? kPreserveFull : 0;
        }
        // Shadow-RAM writes change the view; the checksum commit writes it to the flash.
        if (closing && pointer != 0) {
            flags |= kNvmLastCommand;
        }
        rc = nvm.update(pointer, request.offset, request.data.data(), length, flags);
        // A failed piece leaves the transaction open: the writer stops it (one byte, kind 2).
        driverWriteNext_ = closing ? 0 : request.offset + length;
    } else {
        return -EINVAL;
    }
    if (firmware_->nvm().powerLost()) {
        return -ETIMEDOUT;  // power was cut in the middle of the write
    }
    takeDriverEvents();
    if (rc != kRcOk) {
        s.driverWriteFailed = 1;
        return rc == kRcNotPermitted ? -EPERM : rc == kRcBusy ? -EBUSY : -EIO;
    }
    const int64_t busy = function_.fault("bd_write_busy_ms");
    s.driverWriteUntilNs = nowNs() + (uint64_t)(busy > 0 ? busy : 0) * kNsPerMs;
    if (code == kNvmClose || code == kNvmSingle) {
        // The last piece of a module write: the driver commits the module and reads busy
        // meanwhile.
        const int64_t commit = pointer != 0 ? function_.fault("bd_commit_busy_ms") : 0;
        driverCommitUntilNs_ = nowNs() + (uint64_t)(commit > 0 ? commit : 0) * kNsPerMs;
    }
    s.driverWriteFailed = 0;
    return 0;
}

int SelkModel::passThrough(NvmRequest& request) {
    const uint32_t module = request.module();
    const uint32_t code = request.transaction();
    if (code == kNvmAqExecute && request.command == 12 && module == kDriverModuleAq) {
        return executeForwarded(request.data, request);  // the request keeps its bytes
    }
    if (request.command != 11) {
        return -EINVAL;
    }
    if (code == kNvmAqExecute && module == kDriverModuleStatus) {
        std::fill(request.data.begin(), request.data.end(), 0);
        request.data[0] = driverStatus();
        return 0;
    }
    if (code == kNvmAqExecute && module == kDriverModuleFeatures) {
        copyOut(std::vector<uint8_t>(kDriverFeatures, kDriverFeatures + kDriverFeatureBytes), 0, request.data);
        return 0;
    }
    if (code == kNvmAqExecute && module == kDriverModuleAq) {
        if (lastAnswer_.empty()) {
            return -ENOENT;
        }
        copyOut(lastAnswer_, request.offset, request.data);
        return 0;
    }
    if (code == kNvmAqEvent && module == kDriverModuleAq) {
        if (nowNs() < ram_->state().driverWriteUntilNs) {
            return -EBUSY;  // the write runs; its completion comes at its end
        }
        // The offset names the opcode; a later piece of a long event follows on by chunks.
        for (uint32_t chunk = 0; chunk <= kMaxEventChunks && chunk * kDriverChunk <= request.offset; ++chunk) {
            const uint32_t opcode = request.offset - chunk * kDriverChunk;
            auto it = opcode <= 0xFFFF ? driverEvents_.find((uint16_t)opcode) : driverEvents_.end();
            if (it != driverEvents_.end() && (chunk == 0 || it->second.size() > chunk * kDriverChunk)) {
                copyOut(it->second, chunk * kDriverChunk, request.data);
                return 0;
            }
        }
        return -ENOENT;
    }
    return -EINVAL;
}

int SelkModel::nvmAccess(NvmRequest& request) {
    if (request.command != 11 && request.command != 12) {
        return -EINVAL;
    }
    // The frame's knobs of every driver's NVM path: reconfiguration answers and errors.
    if (consume("nvm_busy")) {
        return kNvmBusy;
    }
    if (const int64_t e = function_.fault("nvm_errno"); e > 0) {
        return -(int)e;
    }
    if (firmware_->nvm().powerLost()) {
        return -ETIMEDOUT;  // an adapter without power answers nothing
    }
    followDeviceResets();
    finishResetIfDone();
    if (consume("bd_busy") || resetRunning() || !loadDone() || ram_->state().empRestartAtNs != 0) {
        return -EBUSY;  // the driver is busy (or reconfigures after a device reset)
    }
    const uint32_t code = request.transaction();
    if (code == kNvmAqExecute || code == kNvmAqEvent) {
        return passThrough(request);
    }
    if (request.command == 12) {
        return driverWrite(request);
    }
    // A read of NVM bytes by module pointer (module 0: the shadow RAM, then the flash).
    const auto length = (uint32_t)request.data.size();
    const uint16_t rc = firmware_->readNvmBytes((uint8_t)request.module(), request.offset, request.data.data(), length);
    return rc == kRcOk ? 0 : rc == kRcBusy ? -EBUSY : -EINVAL;
}

}  // namespace hostsim::selk
