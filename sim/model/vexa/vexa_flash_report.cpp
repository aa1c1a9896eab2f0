// The flash report of a 100-gigabit function, and what the model adds to `hostsim show`.
#include "model/vexa/vexa_flash_report.h"

#include <cstdio>

#include "model/function.h"
#include "model/vexa/vexa_external_phy.h"
#include "model/vexa/vexa_model.h"
#include "model/vexa/vexa_pfa_settings.h"
#include "model/vexa/vexa_port_settings.h"

namespace hostsim::vexa {

namespace {

std::string hexText(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "0x%X", v);
    return b;
}

std::string versionText(uint16_t v) {
    char b[16];
    snprintf(b, sizeof b, "%X.%02X", v >> 12, v & 0xFF);
    return b;
}

}  // namespace

nlohmann::json flashReport(Function& function) {
    auto* model = dynamic_cast<VexaModel*>(&function.model());
    if (model == nullptr) {
        return nullptr;
    }
    NvmEngine& nvm = model->firmware().nvm();
    SecurityState& security = model->firmware().security();
    nlohmann::json j;
    j["size"] = hexText(nvm.flash().size());
    uint32_t bank = 0;
    j["shadow_ram_bank"] = nvm.validBank(&bank) ? nlohmann::json(hexText(bank)) : nlohmann::json("none valid");
    j["etrack"] = hexText(nvm.viewWord(kSrEtrackLow) | (uint32_t)nvm.viewWord(kSrEtrackHigh) << 16);
    j["nvm_version"] = versionText(nvm.viewWord(kSrNvmVersion));
    j["map_version"] = versionText(nvm.viewWord(kSrMapVersion));
    {
        std::vector<uint16_t> view(kShadowRamWords);
        for (uint32_t i = 0; i < kShadowRamWords; ++i) {
            view[i] = nvm.viewWord(i);
        }
        j["package_version"] = readPackageVersion(view.data(), kShadowRamWords);
        j["option_rom_tlvs"] = optionRomTlvReport(view.data(), kShadowRamWords);
    }
    j["modules"] = nlohmann::json::array();
    const struct {
        const char* name;
        uint16_t pointerWord;
        uint32_t pending;
    } modules[] = {{"nvm", kModuleNvm, kActivateNvm},
                   {"option_rom", kModuleOrom, kActivateOrom},
                   {"netlist", kModuleNetlist, kActivateNetlist}};
    for (const auto& m : modules) {
        const uint32_t first = pointerBytes(nvm.viewWord(m.pointerWord));
        const SrevInfo srev = security.srev(m.pointerWord);
        nlohmann::json e;
        e["name"] = m.name;
        e["present"] = nvm.bankSize(m.pointerWord) != 0;
        e["first_bank"] = hexText(first);
        e["bank_size"] = hexText(nvm.bankSize(m.pointerWord));
        e["active_bank"] = nvm.activeBank(m.pointerWord) == first ? 1 : 2;
        e["security_revision"] = srev.current;
        e["minimum_security_revision"] = srev.minimum;
        e["minimum_kept_in"] = srev.inNvm ? "nvm" : "fuses";
        e["activation_pending"] = (nvm.pendingActivation() & m.pending) != 0;
        j["modules"].push_back(e);
    }
    j["end_of_manufacturing"] = security.eomDone();
    j["power_lost"] = nvm.powerLost();
    j["flash_steps"] = nvm.flashSteps();
    j["erase_journal"] = nlohmann::json::array();
    for (const NvmEngine::EraseMark& mark : nvm.eraseJournal()) {
        j["erase_journal"].push_back(
            {{"step", mark.step}, {"offset", hexText(mark.offset)}, {"length", hexText(mark.length)}});
    }
    j["port_settings"] = portSettingsReport(function, nvm);
    return j;
}

// A 100-gigabit function also shows its flash: banks, versions, security revisions, and the
// external PHY's when it has one.
void VexaModel::addToShow(nlohmann::json& state) {
    state["flash"] = flashReport(function_);
    if (nlohmann::json phy = phy2FReport(function_); !phy.is_null()) {
        state["phy2f"] = phy;
    }
    state["interrupts"] = interrupts_->report();
}

}  // namespace hostsim::vexa
