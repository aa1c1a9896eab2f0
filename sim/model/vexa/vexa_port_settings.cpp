// Transmit balancing, cage power, board power limit, module cages and feature-configuration
// records of the simulated 100-gigabit adapter.
#include "model/vexa/vexa_port_settings.h"

#include <cstring>
#include <map>

#include "model/function.h"
#include "model/vexa/vexa_firmware.h"
#include "model/vexa/vexa_nvm_engine.h"

namespace hostsim::vexa {

namespace {

// Serves the board's settings from two sources: feature records kept in the NVM, and function
// knobs that are looked up again on each call. Feature commands go through a map, loaded from the
// record area, changed and written back whole, so nothing is cached between commands. Cage queries
// and the report share one lookup and therefore agree. The factory pieces built here supply the
// TLVs and board area that the report later reads back.
constexpr uint16_t kModuleCageHandleBase = 0x0160;
constexpr uint8_t kQsfpCagePart = 19;
constexpr uint8_t kSfpCagePart = 17;
constexpr uint32_t kBoardAreaWords = 16;
constexpr uint32_t kFeatureRecordBytes = 6;
// The feature-configuration records live in a small record of the NVM: a marker, a count,
// then {id, value} pairs.
constexpr uint32_t kFeatureRecordArea = 0xF1000;
constexpr uint8_t kFeatureRecordMarker = 0x46;
constexpr uint32_t kMaxFeatureRecords = 64;

// Gives 0 for an index without a cage. A knob replaces the whole board layout, one byte per index:
// 0x1113 means part 19 at index 0, part 17 at index 1 and none above. A knob of 0 counts as unset.
uint8_t cagePart(Function& function, uint8_t index) {
    if (index >= kMaxModuleCages) {
        return 0;
    }
    const int64_t knob = function.fault("module_cages");
    if (knob != 0) {
        return (uint8_t)((uint64_t)knob >> (8 * index));
    }
    switch (connectorOf(function.description().deviceId)) {
    case Connector::Qsfp: return index < 2 ? kQsfpCagePart : 0;
    case Connector::Sfp: return index < 4 ? kSfpCagePart : 0;
    default: return 0;
    }
}

// A failed read or a missing marker yields the factory defaults. Once the marker is there the
// stored list stands alone, so a marker with count 0 gives an empty map and the defaults do not
// return.
std::map<uint16_t, uint16_t> loadFeatures(Function& function) {
    uint8_t head[2] = {};
    std::map<uint16_t, uint16_t> features;
    if (!function.readMemory("nvm", kFeatureRecordArea, head, sizeof head) || head[0] != kFeatureRecordMarker) {
        // As the board leaves the factory: S-IOV enabled.
        features[kFeatureSiovFirst] = 1;
        features[kFeatureSiovSecond] = 1;
        return features;
    }
    const uint32_t count = head[1] < kMaxFeatureRecords ? head[1] : kMaxFeatureRecords;
    std::vector<uint16_t> pairs(2 * count);
    if (count != 0 && function.readMemory("nvm", kFeatureRecordArea + 2, pairs.data(), count * 4)) {
        for (uint32_t i = 0; i < count; ++i) {
            features[pairs[2 * i]] = pairs[2 * i + 1];
        }
    }
    return features;
}

// Rewrites the whole list in ascending id order, as the map iterates. The area takes 2 + 4n bytes,
// 10 for two records and at most 258, and its count byte bounds what loadFeatures reads.
void storeFeatures(Function& function, const std::map<uint16_t, uint16_t>& features) {
    std::vector<uint8_t> area(2, 0);
    area[0] = kFeatureRecordMarker;
    for (const auto& [id, value] : features) {
        if (area[1] == kMaxFeatureRecords) {
            break;
        }
        const uint16_t pair[2] = {id, value};
        area.insert(area.end(), reinterpret_cast<const uint8_t*>(pair), reinterpret_cast<const uint8_t*>(pair) + 4);
        area[1]++;
    }
    function.writeMemory("nvm", kFeatureRecordArea, area.data(), (uint32_t)area.size());
}

std::string hex(uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "0x%04X", v);
    return b;
}

// Null means the TLV is absent, while a TLV of length 0 gives an empty array. The data words start
// right after the length word.
nlohmann::json tlvWords(const std::vector<uint16_t>& view, uint16_t type) {
    uint32_t lengthWord = 0;
    uint16_t length = 0;
    if (!findPfaTlv(view.data(), (uint32_t)view.size(), type, &lengthWord, &length)) {
        return nullptr;
    }
    nlohmann::json words = nlohmann::json::array();
    for (uint32_t i = 0; i < length; ++i) {
        words.push_back(hex(view[lengthWord + 1 + i]));
    }
    return words;
}

}  // namespace

std::vector<FactoryTlv> portSettingTlvs() {
    return {{kTlvTxBalancing, {kFactoryTxBalancingWord}},
            {kTlvCagePowerOverride, std::vector<uint16_t>(kMaxModuleCages, kFactoryCagePowerWord)}};
}

ImagePiece boardAreaPiece() {
    std::vector<uint16_t> words(kBoardAreaWords, 0);
    // The limit sits in the high byte: 30 half watts become 0x1E00, which the report shifts back
    // down to 30.
    words[kBoardPowerLimitWord] = (uint16_t)(kFactoryBoardPowerLimit << 8);
    std::vector<uint8_t> bytes(words.size() * 2);
    memcpy(bytes.data(), words.data(), bytes.size());
    return {pointerBytes(kFactoryBoardPointer), std::move(bytes)};
}

// The descriptor is written only when a cage exists. Handles follow the index, so index 3 answers
// 0x0163.
uint16_t answerModuleCageNode(Function& function, uint8_t index, Descriptor& d) {
    const uint8_t part = cagePart(function, index);
    if (part == 0) {
        return kRcNoEntry;  // the board has no cage there
    }
    d.set16(20, (uint16_t)(kModuleCageHandleBase + index));
    d.set8(22, part);
    return kRcOk;
}

bool reportsTxSchedCompatMode(Function& function) { return function.fault("tx_sched_compat_absent") == 0; }

// An unknown id is a success with a count of 0, decided before the buffer size is checked, so it
// needs no buffer. In that case neither the buffer nor dataBack is touched.
uint16_t readFeatureConfig(Function& function, Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    const uint16_t id = d.u16(20);
    const auto features = loadFeatures(function);
    auto it = features.find(id);
    if (it == features.end()) {
        d.set16(18, 0);  // no such record
        return kRcOk;
    }
    if (buffer.size() < kFeatureRecordBytes) {
        return kRcInvalid;
    }
    // Same three-word layout the write path takes: id, a middle word that is zero here and ignored
    // there, then the value.
    const uint16_t record[3] = {id, 0, it->second};
    buffer.assign(kFeatureRecordBytes, 0);
    memcpy(buffer.data(), record, kFeatureRecordBytes);
    dataBack = true;
    d.set16(18, 1);
    return kRcOk;
}

uint16_t writeFeatureConfig(Function& function, Descriptor& d, const std::vector<uint8_t>& buffer) {
    const uint16_t count = d.u16(18);
    if ((d.u8(16) & 0x2) != 0) {
        return kRcOk;  // immediate fields: accepted, not kept
    }
    // Three records need 18 bytes. A larger buffer is accepted and its tail ignored.
    if ((uint64_t)count * kFeatureRecordBytes > buffer.size()) {
        return kRcInvalid;
    }
    auto features = loadFeatures(function);
    const int64_t refused = function.fault("nvm_config_write_fail_id");
    // The first pass only looks for the refused id, so a refusal anywhere in the list leaves the
    // stored records as they were, including those listed before it.
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t record[3];
        memcpy(record, &buffer[i * kFeatureRecordBytes], kFeatureRecordBytes);
        if (refused != 0 && record[0] == refused) {
            return kRcIoError;
        }
    }
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t record[3];
        memcpy(record, &buffer[i * kFeatureRecordBytes], kFeatureRecordBytes);
        // If an id occurs twice in one command, the later record wins. Ids not named in the
        // command keep their stored values.
        features[record[0]] = record[2];
    }
    storeFeatures(function, features);
    return kRcOk;
}

nlohmann::json portSettingsReport(Function& function, NvmEngine& nvm) {
    std::vector<uint16_t> view(kShadowRamWords);
    for (uint32_t i = 0; i < kShadowRamWords; ++i) {
        view[i] = nvm.viewWord(i);
    }
    nlohmann::json j;
    j["shadow_ram_checksum_valid"] = shadowRamChecksum(view.data(), kShadowRamWords) == view[kSrChecksum];
    j["tx_balancing_tlv"] = tlvWords(view, kTlvTxBalancing);
    j["cage_power_tlv"] = tlvWords(view, kTlvCagePowerOverride);
    // The board area as the active NVM bank holds it.
    uint16_t limit = 0xFFFF;
    // The board pointer is relative to the first bank, so the distance from that bank to the
    // active one is added to it. The distance is 0 while the first bank is active.
    const uint32_t bankOffset = nvm.activeBank(kModuleNvm) - pointerBytes(view[kModuleNvm]);
    nvm.flash().read(bankOffset + pointerBytes(view[kSrBoardPointer]) + 2 * kBoardPowerLimitWord, &limit, 2);
    j["board_power_limit"] = limit >> 8;
    nlohmann::json features = nlohmann::json::object();
    for (const auto& [id, value] : loadFeatures(function)) {
        features[std::to_string(id)] = value;
    }
    j["feature_records"] = features;
    nlohmann::json cages = nlohmann::json::array();
    for (uint8_t i = 0; i < kMaxModuleCages; ++i) {
        cages.push_back(cagePart(function, i));
    }
    j["module_cage_parts"] = cages;
    return j;
}

}  // namespace hostsim::vexa
