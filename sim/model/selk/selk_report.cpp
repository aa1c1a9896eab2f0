// What `hostsim show` reports of a 40-gigabit function's firmware: versions, mode, the tools
// queue, the NVM resource and a device reset under way.
#include <cstdio>
#include <cstring>

#include "model/flash_store.h"
#include "model/function.h"
#include "model/selk/selk_model.h"
#include "model/selk/selk_nvm_engine.h"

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

std::string hexText(uint32_t v) {
    char text[16];
    snprintf(text, sizeof(text), "0x%X", v);
    return text;
}

// A part-number byte that the report shows (printable ASCII: the report is JSON text).
bool isTextByte(char c) { return c >= 0x20 && c < 0x7F; }

std::string macText(const uint16_t* w) {
    char text[18];
    snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", w[0] & 0xFF, w[0] >> 8, w[1] & 0xFF, w[1] >> 8,
             w[2] & 0xFF, w[2] >> 8);
    return text;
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
    const int64_t knob = function_.fault("fw_recovery");
    const int64_t mode = knob != 0 ? knob : ram_->state().bootMode;
    j["mode"] = mode == 0 ? "normal" : "recovery";
    j["mode_code"] = mode;
    // The firmware that runs: the recovery firmware when the boot check failed.
    j["firmware_mode"] = firmware_->nvm().recoveryFirmware() ? "recovery firmware" : "normal";
    // The QSFP link mode it took at boot (a new record takes effect at the next power cycle).
    const uint32_t qsfp = ram_->state().runningQsfpMode;
    if ((qsfp & kQsfpModeTaken) != 0) {
        j["qsfp_mode"] = {{"value", hexText(qsfp & 0xFFFF)}, {"name", qsfpModeName((uint16_t)qsfp)}};
    }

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

nlohmann::json SelkModel::flashReport() {
    NvmEngine& nvm = firmware_->nvm();
    const uint16_t* w = ram_->state().shadowRam;
    auto word = [&](uint32_t i) -> uint16_t { return i < kShadowRamWords ? w[i] : 0xFFFF; };
    nlohmann::json j;
    j["size"] = hexText(flash_->size());
    j["layout"] = nvm.flat() ? "flat" : "structured";
    uint32_t bank = 0;
    j["valid_bank"] = nvm.validBank(&bank) ? nlohmann::json(hexText(bank)) : nlohmann::json("none");
    char text[32];
    snprintf(text, sizeof(text), "%X.%02X", word(kWordNvmVersion) >> 12, word(kWordNvmVersion) & 0xFF);
    j["nvm_version"] = text;
    snprintf(text, sizeof(text), "%X.%02X", word(kWordMapVersion) >> 12, word(kWordMapVersion) & 0xFF);
    j["map_version"] = text;
    j["structure_version"] = hexText(word(kWordStructureVersion));
    j["etrack"] = hexText((uint32_t)word(kWordEtrackHigh) << 16 | word(kWordEtrackLow));
    j["checksum_valid"] = shadowRamChecksum(w, kShadowRamWords) == word(kWordChecksum);
    j["transition_firmware"] = nvm.transitionFirmwareRunning();

    j["modules"] = nlohmann::json::array();
    for (const ModuleSlot& s : nvm.slots()) {
        nlohmann::json m;
        m["id"] = s.id;
        m["pointer_word"] = hexText(s.pointerWord);
        if (s.id == 39) {
            j["modules"].push_back(m);
            continue;
        }
        const uint16_t pointer = word(s.pointerWord);
        m["pointer"] = hexText(pointer);
        uint32_t offset = 0;
        const bool present = pointerToBytes(pointer, &offset);
        const uint32_t size = s.sizeWord != 0 ? (uint32_t)word(s.sizeWord) * kFlashSector : s.size;
        if (present) {
            m["offset"] = hexText(offset);
        }
        m["size"] = hexText(size);
        if (s.fpaWord != 0) {
            m["fpa_pointer_word"] = hexText(s.fpaWord);
        }
        if (s.isSigned && present && size >= kSignedHeaderSize) {
            uint8_t h[kSignedHeaderSize];
            if (flash_->read(offset + (s.id == 21 ? 0 : size - kSignedHeaderSize), h, kSignedHeaderSize)) {
                auto u32 = [&](uint32_t at) {
                    uint32_t v = 0;
                    memcpy(&v, h + at, 4);
                    return v;
                };
                uint16_t device = 0;
                memcpy(&device, h + kHeaderDeviceId, 2);
                m["header"] = {{"module_size", hexText(u32(kHeaderModuleSize))},
                               {"security_revision", u32(kHeaderSrev)},
                               {"lad_id", u32(kHeaderLadId)},
                               {"device_id", hexText(device)}};
            }
        }
        if (const uint16_t low = minimumRevisionWord(s.id); low != 0) {
            m["minimum_security_revision"] = (uint32_t)word(low) | (uint32_t)word(low + 1u) << 16;
        }
        j["modules"].push_back(m);
    }

    // MAC addresses by kind, found as the module's readers find them.
    nlohmann::json macs;
    const uint32_t area = word(kWordPfAllocationArea);
    auto table = [&](uint32_t base, uint32_t perEntry, uint32_t count) {
        nlohmann::json list = nlohmann::json::array();
        const uint32_t first = base + word(base) + 1;
        for (uint32_t i = 0; i < count && first + perEntry * i + 3 <= kShadowRamWords; ++i) {
            list.push_back(macText(w + first + perEntry * i));
        }
        return list;
    };
    if (area < kShadowRamWords) {
        macs["lan"] = table(area + kPfAreaLanBase, 4, kMacsPerKind);
        macs["manageability"] = table(area + kPfAreaBmcBase, 3, kMacsPerKind);
        j["oem_field"] = hexText(word(area + kPfAreaOem));
        const uint32_t block = area + kPfAreaAllocationDistance + word(area + kPfAreaAllocationDistance);
        nlohmann::json pf = nlohmann::json::array();
        for (uint32_t i = 0; i < word(block) && block + 1 + i < kShadowRamWords; ++i) {
            pf.push_back(hexText(word(block + 1 + i)));
        }
        j["pf_allocations"] = pf;
    }
    const uint32_t san = word(kWordSanMacPointer);
    if (san < kShadowRamWords) {
        nlohmann::json list = nlohmann::json::array();
        for (uint32_t i = 0; i < kMacsPerKind && san + 4 + 3 * i <= kShadowRamWords; ++i) {
            list.push_back(macText(w + san + 1 + 3 * i));
        }
        macs["san"] = list;
    }
    const uint32_t p = word(kWordAutoGenPointers);
    if (p + kAutoGenPfToPort + 2 < kShadowRamWords) {
        const uint32_t serial = (uint32_t)word(p + kAutoGenSerialMac) + word(p + kAutoGenSerialMac + 1);
        if (serial + 3 <= kShadowRamWords) {
            macs["pcie_serial"] = macText(w + serial);
        }
        const uint32_t a = (uint32_t)word(p + kAutoGenPortMacA) + word(p + kAutoGenPortMacA + 1);
        const uint32_t b = (uint32_t)word(p + kAutoGenPortMacB) + word(p + kAutoGenPortMacB + 1);
        nlohmann::json ports = nlohmann::json::array();
        for (uint32_t i = 0; i < kPortMacs && a + 2 * i + 2 <= kShadowRamWords && b + 2 * i < kShadowRamWords; ++i) {
            const uint16_t mac[3] = {w[a + 2 * i], w[a + 2 * i + 1], w[b + 2 * i]};
            ports.push_back(macText(mac));
        }
        macs["port"] = ports;
    }
    j["mac_addresses"] = macs;

    // Part number, feature records.
    const uint32_t pba = word(kWordPbaPointer);
    if (word(kWordPbaFlag) == kPbaPresent && pba < kShadowRamWords) {
        std::string number;
        for (uint32_t i = 1; i < word(pba) && pba + i < kShadowRamWords; ++i) {
            for (int shift : {8, 0}) {
                const char c = (char)(word(pba + i) >> shift);
                if (isTextByte(c)) {
                    number += c;  // a torn shadow RAM holds bytes that are no text
                }
            }
        }
        j["pba"] = number;
    }
    nlohmann::json features = nlohmann::json::array();
    const uint16_t fc = word(kWordFeatureConfig);
    if ((fc & 0x7FFF) != 0x7FFF) {
        const uint32_t at = (fc & kPointerSectors) != 0 ? (uint32_t)(fc & 0x7FFF) << 11 : fc;
        for (uint32_t i = 0; at < kShadowRamWords && i < word(at) / 2u && at + 2 + 2 * i < kShadowRamWords; ++i) {
            features.push_back({{"id", hexText(word(at + 1 + 2 * i))}, {"value", hexText(word(at + 2 + 2 * i))}});
        }
    }
    j["feature_records"] = features;
    j["power_lost"] = nvm.powerLost();
    j["flash_steps"] = nvm.flashSteps();
    j["erase_journal"] = nlohmann::json::array();
    for (const EraseMark& mark : nvm.eraseJournal()) {
        j["erase_journal"].push_back(
            {{"step", mark.step}, {"offset", hexText(mark.offset)}, {"length", hexText(mark.length)}});
    }
    return j;
}

nlohmann::json SelkModel::manufacturingReport() {
    nlohmann::json j;
    auto flashWords = [&](uint16_t pointerWord, uint32_t count) {
        std::vector<uint16_t> words(count, 0xFFFF);
        uint32_t at = 0;
        if (pointerToBytes(ram_->state().shadowRam[pointerWord], &at)) {
            flash_->read(at, words.data(), 2 * count);
        }
        return words;
    };
    const std::vector<uint16_t> secure = flashWords(kWordSecureSection, kSecureMngMacs + 3 * 4);
    const uint16_t header = secure[kSecureHeader];
    j["header"] = hexText(header);
    j["etrack"] = hexText((uint32_t)secure[kSecureEtrack + 1] << 16 | secure[kSecureEtrack]);
    std::string pba;
    for (uint32_t i = 0; i < kSecurePbaWords; ++i) {
        for (int shift : {8, 0}) {
            const char c = (char)(secure[kSecurePba + i] >> shift);
            if (isTextByte(c)) {
                pba += c;
            }
        }
    }
    j["pba"] = pba;
    const uint32_t ports = secure[kSecureCount] & 0xFF;
    const uint32_t mng = secure[kSecureCount] >> 8;
    nlohmann::json macs = nlohmann::json::array();
    for (uint32_t n = 0; n < ports && n < 4; ++n) {
        macs.push_back(macText(&secure[kSecureMacs + 3 * n]));
    }
    j["macs"] = macs;
    nlohmann::json mngMacs = nlohmann::json::array();
    for (uint32_t m = 0; m < mng && m < 4; ++m) {
        mngMacs.push_back(macText(&secure[kSecureMngMacs + 3 * m]));
    }
    j["management_macs"] = mngMacs;
    const std::vector<uint16_t> sub = flashWords(kWordSubIdArea, kSubIdAreaWords + 1);
    j["subsystem_vendor_id"] = hexText(sub[kSubIdVendorRecord + kSubIdRecordValue]);
    j["subsystem_id"] = hexText(sub[kSubIdDeviceRecord + kSubIdRecordValue]);
    return j;
}

void SelkModel::addToShow(nlohmann::json& state) {
    state["firmware"] = report();
    state["flash"] = flashReport();
    state["manufacturing"] = manufacturingReport();
    if (nlohmann::json phy = phys_->report(); !phy.is_null()) {
        state["phy"] = phy;
    }
    state["data_path"] = dataPath_->report();
    if (function_.description().sriovVfs != 0 || vfs_->vsis() != 0) {
        state["virtual_functions"] = vfs_->report();
    }
    state["test_mode"] = lanes_->report();
    state["interrupts"] = interrupts_->report();
    if (nlohmann::json sideband = phys_->sideband().report(); !sideband.empty()) {
        state["sideband"] = sideband;
    }
}

}  // namespace hostsim::selk
