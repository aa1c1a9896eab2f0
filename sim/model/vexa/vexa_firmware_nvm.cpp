// The firmware's NVM and security commands: the resource check in front of the NVM engine
// and the completion events that erase, update, activation and security-revision commands
// post on the receive ring.
#include "model/function.h"
#include "model/vexa/vexa_firmware.h"

namespace hostsim::vexa {

bool Firmware::nvmHeldByOtherAgent() {
    applyForeignNvmLock();
    auto it = resources_.find(kResourceNvm);
    if (it == resources_.end() || !it->second.held || !it->second.foreign) {
        return false;
    }
    if (it->second.expiresNs <= clock_()) {
        resources_.erase(it);  // the other agent's time ran out
        return false;
    }
    return true;
}

void Firmware::postCompletion(const Descriptor& d) {
    Event e;
    e.descriptor = d;
    e.descriptor.set16(0, kFlagDone | kFlagComplete);
    e.descriptor.set16(4, 0);
    e.descriptor.set16(6, 0);
    events_.push_back(std::move(e));
}

uint16_t Firmware::nvmCommand(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, bool ring) {
    const uint8_t commandFlags = d.u8(19);
    if (d.opcode() == 0x070A || d.opcode() == 0x070B) {
        return packageCommand(d, buffer);
    }
    bool event = false;
    const uint16_t rc = nvm_->command(d, buffer, dataBack, nvmHeldByOtherAgent(), event);
    if (rc == kRcOk && d.opcode() == 0x0707 && function_.fault("activation_no_empr") != 0) {
        d.set8(19, 0);
    }
    const bool lastNvmPage = d.opcode() == 0x0703 && d.u16(20) == kModuleNvm && (commandFlags & 0x01) != 0;
    if (rc == kRcOk && lastNvmPage) {
        // The answer (and the completion) tell the reset the new NVM needs.
        d.set8(19, (uint8_t)((commandFlags & ~0x03) | updateResetBits()));
    }
    const bool dropped = d.opcode() == 0x0703 && function_.fault("update_no_completion") != 0;
    if (ring && event && !dropped) {
        postCompletion(d);
    }
    return rc;
}

uint16_t Firmware::securityCommand(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, bool ring) {
    bool event = false;
    const uint16_t rc = security_->command(d, buffer, dataBack, event);
    const bool dropped = d.opcode() == 0x0703 && function_.fault("update_no_completion") != 0;
    if (ring && event && !dropped) {
        postCompletion(d);
    }
    return rc;
}

}  // namespace hostsim::vexa
