// What `hostsim show` reports of a 40-gigabit function's firmware: versions, mode, the tools
// queue, the NVM resource and a device reset under way.
#include <cstdio>

#include "model/function.h"
#include "model/selk/selk_model.h"

namespace hostsim::selk {

namespace {

constexpr uint64_t kNsPerMs = 1000000ull;

std::string version(uint32_t major, uint32_t minor) {
    char text[32];
    snprintf(text, sizeof(text), "%u.%u", major, minor);
    return text;
}

const char* holderName(Holder h) {
    switch (h) {
    case Holder::ThisFunction: return "this function";
    case Holder::OtherAgent: return "another agent";
    default: return "none";
    }
}

const char* resetName(ResetKind k) {
    switch (k) {
    case ResetKind::Core: return "core";
    case ResetKind::Global: return "global";
    case ResetKind::Emp: return "emp";
    default: return "none";
    }
}

}  // namespace

nlohmann::json SelkModel::report() {
    finishResetIfDone();
    applyForeignToolsOwner();
    nlohmann::json j;
    const uint32_t api = firmware_->apiVersion();
    j["firmware_version"] = version(firmware_->firmwareMajor(), firmware_->firmwareMinor());
    j["api_version"] = version(api >> 16, (api >> 8) & 0xFF);
    const int64_t mode = function_.fault("fw_recovery");
    j["mode"] = mode == 0 ? "normal" : "recovery";
    j["mode_code"] = mode;

    // The tools queue has no lock: who programmed its registers owns it.
    const FirmwareRamState& s = ram_->state();
    const uint32_t length = ring(kToolsQueue.send.length);
    const uint64_t base = (uint64_t)ring(kToolsQueue.send.baseHigh) << 32 | ring(kToolsQueue.send.baseLow);
    nlohmann::json tools;
    if (length <= kRingConfigured) {
        tools["state"] = "free";
    } else if (base == kForeignRingAddress) {
        tools["state"] = "another agent";
    } else {
        tools["state"] = "this host's tool";
        tools["process"] = s.toolsProgrammedBy;
    }
    j["tools_queue"] = tools;

    uint32_t msLeft = 0;
    const Holder holder = firmware_->nvmHolder(&msLeft);
    j["nvm_resource"] = {{"holder", holderName(holder)}, {"ms_left", msLeft}};

    const uint64_t now = nowNs();
    nlohmann::json reset = {
        {"state", resetName(s.resetKind)}, {"running", resetRunning()}, {"firmware_ready", loadDone()}};
    if (s.resetKind != ResetKind::None) {
        reset["ms_left"] = now < s.loadDoneNs ? (s.loadDoneNs - now + kNsPerMs - 1) / kNsPerMs : 0;
    }
    j["reset"] = reset;
    return j;
}

void SelkModel::addReport(nlohmann::json& state) { state["firmware"] = report(); }

}  // namespace hostsim::selk
