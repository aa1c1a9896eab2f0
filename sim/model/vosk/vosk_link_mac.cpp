// The MAC's side of the simulated gigabit function's wire: which medium the board has, the
// device status link bits, the serial link's registers and the link in `hostsim show`.
#include "model/function.h"
#include "model/vosk/vosk_model.h"

namespace hostsim::vosk {

Medium VoskModel::medium() {
    if (generation_.generation == Generation::Gqc) {
        return Medium::Fibre;  // a TBI fibre port
    }
    if (legacy_ != nullptr && legacy_->media != LegacyMedia::Copper) {
        return legacy_->media == LegacyMedia::Fiber ? Medium::Fibre : Medium::Serdes;  // by device id
    }
    if (generation_.i2cParams) {
        // The gqm class: the board's link mode, KX and SerDes through the PCS.
        const uint32_t mode = (stored(kRegCtrlExt) >> kCtrlExtLinkModeShift) & kCtrlExtLinkModeMask;
        if (mode == 1 || mode == 3) {
            return Medium::Serdes;
        }
    }
    return Medium::Copper;
}

LinkResult VoskModel::wireLink() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    const Medium m = medium();
    if (m != Medium::Copper) {
        return serial_.link(m == Medium::Serdes, partnerOf(function_, nowNs()), ctrl_, nowNs());
    }
    if (Phy* p = phy()) {
        return p->link();
    }
    // No PHY the model knows of: the link the host describes.
    if (function_.description().link == "Up") {
        return {true, 1000, true, true, false};
    }
    return {};
}

uint32_t VoskModel::linkStatusBits() {
    LinkResult l = wireLink();
    if (l.up && medium() == Medium::Copper) {
        // Forced speed and duplex in the MAC override what the PHY resolved.
        if ((ctrl_ & kCtrlForceSpeed) != 0) {
            const uint32_t code = (ctrl_ & kCtrlSpeedMask) >> 8;
            l.speed = code == 2 ? 1000 : code == 1 ? 100 : 10;
        }
        if ((ctrl_ & kCtrlForceDuplex) != 0) {
            l.fullDuplex = (ctrl_ & kCtrlFullDuplex) != 0;
        }
    }
    return statusBitsOf(l);
}

bool VoskModel::readLinkRegister(uint32_t offset, uint32_t* value) {
    if (offset != kRegTxcw && offset != kRegRxcw && (offset < kRegPcsLctl || offset > kRegPcsLpab)) {
        return false;
    }
    const Medium m = medium();
    return serial_.read(offset, m == Medium::Serdes, partnerOf(function_, nowNs()), ctrl_, nowNs(), value);
}

bool VoskModel::writeLinkRegister(uint32_t offset, uint32_t value) {
    if (offset != kRegTxcw && offset != kRegRxcw && (offset < kRegPcsLctl || offset > kRegPcsLpab)) {
        return false;
    }
    return serial_.write(offset, medium() == Medium::Serdes, value, nowNs());
}

void VoskModel::addLinkToShow(nlohmann::json& j) {
    const Medium m = medium();
    const LinkResult l = wireLink();
    nlohmann::json link = {{"medium", m == Medium::Copper  ? "copper"
                                      : m == Medium::Fibre ? "fibre"
                                                           : "serdes"},
                           {"up", l.up}};
    if (l.up) {
        link["speed"] = l.speed;
        link["duplex"] = l.fullDuplex ? "full" : "half";
    }
    link["flow_control"] = flowControlText(ctrl_);
    link["partner"] = partnerJson(partnerOf(function_, nowNs()));
    j["link"] = link;
}

}  // namespace hostsim::vosk
