// Security revisions, fuses and key revocation of the simulated firmware.
#include "model/vexa/vexa_security.h"

#include <sys/stat.h>

#include <algorithm>

#include "host/host_files.h"
#include "model/function.h"
#include "model/vexa/vexa_nvm_engine.h"

namespace hostsim::vexa {

namespace {

std::string hex(const std::vector<uint8_t>& b) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t v : b) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

// Reverses hex(). An odd last digit is dropped, and a pair that stoi cannot read throws, which
// load() catches.
std::vector<uint8_t> unhex(const std::string& s) {
    std::vector<uint8_t> b;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        b.push_back((uint8_t)std::stoi(s.substr(i, 2), nullptr, 16));
    }
    return b;
}

// Bits 3-4 of the selector pick the module, and 0 means none was named. Selector 0x0B is module 1
// (NVM) with operation 3 in its low two bits.
uint16_t moduleOfSelector(uint8_t selector) {
    switch ((selector >> 3) & 3) {
    case 1: return kModuleNvm;
    case 2: return kModuleOrom;
    case 3: return kModuleNetlist;
    default: return 0;
    }
}

// Where a module's minimum lives in the PFA: TLV, validity bit, first value word.
struct MinSrevPlace {
    uint16_t tlv;
    uint16_t validBit;
    // Counted from the word after the TLV's length word, so index 0 is the word with the validity
    // bits. The value takes two words, low word first.
    uint32_t valueWord;  // data word index
};

MinSrevPlace placeOf(uint16_t module) {
    if (module == kModuleNetlist) {
        return {kTlvNetlistMinSrev, 0x1, 1};
    }
    // The NVM and the Option ROM share one TLV: bit 0x1 and words 1-2 for the NVM, bit 0x2 and
    // words 3-4 for the other. Any module that is neither NVM nor netlist gets the second place.
    return module == kModuleNvm ? MinSrevPlace{kTlvMinSrev, 0x1, 1} : MinSrevPlace{kTlvMinSrev, 0x2, 3};
}

}  // namespace

// An existing state file wins over the knob. Without one, the knob is read and the result saved at
// once, so later changes of the knob have no effect on this function.
SecurityState::SecurityState(Function& function, NvmEngine& nvm)
    : function_(function),
      nvm_(nvm),
      path_(function.folder() + "/security.json"),
      record_(kRevocationRecordSize, 0) {
    struct stat st {};
    if (stat(path_.c_str(), &st) == 0) {
        load();
    } else {
        srevInFuses_ = function.fault("srev_in_fuses") != 0;
        if (srevInFuses_) {
            // With fuses in use, each minimum starts at the module's current revision rather than
            // at 0.
            fuseMinSrev_[kModuleNvm] = nvm.moduleSrev(kModuleNvm, true);
            fuseMinSrev_[kModuleOrom] = nvm.moduleSrev(kModuleOrom, true);
        }
        save();
    }
}

void SecurityState::load() {
    // Another model of the same function (another process, or another host object in this
    // one) may have changed the state: it is read again before each use.
    fuses_.clear();
    // The loops below only insert or overwrite, so without clearing, entries no longer in the file
    // would survive a reload.
    fuseMinSrev_.clear();
    try {
        const nlohmann::json j = files::readJson(path_);
        eom_ = j.value("end_of_manufacturing", false);
        srevInFuses_ = j.value("srev_in_fuses", false);
        record_ = unhex(j.value("revocation_record", std::string()));
        // The revoke loop in command() indexes all 38 bytes, so a missing or short record is
        // padded with zeros here.
        record_.resize(kRevocationRecordSize, 0);
        // Not padded: an empty structure means none was stored, which operation 7 of 0x000F tests
        // by size.
        oemStructure_ = unhex(j.value("oem_revocation", std::string()));
        if (j.contains("fuses")) {
            for (auto& [k, v] : j.at("fuses").items()) {
                // Base 0 lets stoul take the 0x prefix that save() writes.
                fuses_[(uint32_t)std::stoul(k, nullptr, 0)] = unhex(v.get<std::string>());
            }
        }
        if (j.contains("fuse_min_srev")) {
            for (auto& [k, v] : j.at("fuse_min_srev").items()) {
                fuseMinSrev_[(uint16_t)std::stoul(k, nullptr, 0)] = v.get<uint32_t>();
            }
        }
    } catch (const std::exception&) {
        // an unreadable state is the factory state
    }
}

void SecurityState::save() const {
    nlohmann::json j;
    j["end_of_manufacturing"] = eom_;
    j["srev_in_fuses"] = srevInFuses_;
    j["revocation_record"] = hex(record_);
    j["oem_revocation"] = hex(oemStructure_);
    j["fuses"] = nlohmann::json::object();
    for (const auto& [address, bytes] : fuses_) {
        char key[16];
        snprintf(key, sizeof key, "0x%x", address);
        j["fuses"][key] = hex(bytes);
    }
    j["fuse_min_srev"] = nlohmann::json::object();
    for (const auto& [module, value] : fuseMinSrev_) {
        char key[16];
        snprintf(key, sizeof key, "0x%x", module);
        j["fuse_min_srev"][key] = value;
    }
    files::writeJson(path_, j);
}

bool SecurityState::handles(uint16_t opcode) const {
    return opcode == 0x0C93 || opcode == 0xDD00 || opcode == 0xDD01 || opcode == 0x000E || opcode == 0x000F;
}

// Reloads the state, then takes the minimum from the fuses or from the PFA. A fuse minimum never
// set, or a TLV that is absent, too short or not marked valid, gives a minimum of 0.
SrevInfo SecurityState::srev(uint16_t module) {
    load();
    SrevInfo info;
    info.current = nvm_.moduleSrev(module, true);
    // The netlist's minimum stays in the NVM even when the knob puts the others in fuses.
    const bool fuses = srevInFuses_ && module != kModuleNetlist;
    info.inNvm = !fuses;
    if (fuses) {
        auto it = fuseMinSrev_.find(module);
        info.minimum = it == fuseMinSrev_.end() ? 0 : it->second;
        return info;
    }
    const MinSrevPlace place = placeOf(module);
    std::vector<uint16_t> words(kShadowRamWords);
    for (uint32_t i = 0; i < kShadowRamWords; ++i) {
        words[i] = nvm_.viewWord(i);
    }
    uint32_t lengthWord = 0;
    uint16_t length = 0;
    // The value ends at data word valueWord + 1, so the TLV must hold valueWord + 2 words: 3 for
    // the NVM, 5 for the Option ROM.
    if (findPfaTlv(words.data(), kShadowRamWords, place.tlv, &lengthWord, &length) && length >= place.valueWord + 2 &&
        (words[lengthWord + 1] & place.validBit) != 0) {
        // Words 0x0002 and 0x0001 give 0x00010002.
        info.minimum = words[lengthWord + 1 + place.valueWord] | (uint32_t)words[lengthWord + 2 + place.valueWord]
                                                                     << 16;
    }
    return info;
}

// Operation 0 reads, 1 sets the minimum to the value at byte 20, 3 raises it to the current
// revision. All three answer with the resulting minimum and current revision.
uint16_t SecurityState::manageSrev(Descriptor& d) {
    const uint8_t selector = d.u8(16);
    const uint16_t module = moduleOfSelector(selector);
    const uint8_t operation = selector & 3;
    if (module == 0 || operation == 2) {
        return kRcInvalid;
    }
    SrevInfo info = srev(module);
    uint32_t wanted = info.minimum;
    if (operation == 1) {
        wanted = d.u32(20);
    } else if (operation == 3) {
        // The maximum keeps operation 3 from failing when the minimum is already above the current
        // revision: with minimum 5 and current 3 it stays 5.
        wanted = std::max(info.minimum, info.current);
    }
    if (wanted < info.minimum) {
        return kRcNotPermitted;  // a minimum only rises
    }
    // Reads, and writes of the value already held, skip storage altogether.
    if (wanted != info.minimum) {
        if (!info.inNvm) {
            fuseMinSrev_[module] = wanted;
            save();
        } else {
            const MinSrevPlace place = placeOf(module);
            std::vector<uint16_t> words(kShadowRamWords);
            for (uint32_t i = 0; i < kShadowRamWords; ++i) {
                words[i] = nvm_.viewWord(i);
            }
            uint32_t lengthWord = 0;
            uint16_t length = 0;
            // Checked before the first write, so a missing or short TLV leaves the shadow RAM
            // untouched. The validity bit need not be set yet, since it is set below.
            if (!findPfaTlv(words.data(), kShadowRamWords, place.tlv, &lengthWord, &length) ||
                length < place.valueWord + 2) {
                return kRcNoEntry;
            }
            // ORed in to keep the other module's bit in the shared TLV: flags 0x1 become 0x3 when
            // the Option ROM's minimum is first set.
            const uint16_t flags = (uint16_t)(words[lengthWord + 1] | place.validBit);
            const uint16_t value[2] = {(uint16_t)(wanted & 0xFFFF), (uint16_t)(wanted >> 16)};
            nvm_.writeViewWords(lengthWord + 1, &flags, 1);
            nvm_.writeViewWords(lengthWord + 1 + place.valueWord, value, 2);
            // The view is read again because words was copied before the two writes above. The
            // checksum must be written after them and before the commit.
            const uint16_t checksum = [&] {
                std::vector<uint16_t> w(kShadowRamWords);
                for (uint32_t i = 0; i < kShadowRamWords; ++i) {
                    w[i] = nvm_.viewWord(i);
                }
                return shadowRamChecksum(w.data(), kShadowRamWords);
            }();
            nvm_.writeViewWords(kSrChecksum, &checksum, 1);
            if (!nvm_.commit()) {
                return kRcIoError;
            }
        }
        info.minimum = wanted;
    }
    // Bit 2 of the answer tells where the minimum lives: selector 0x0B comes back as 0x0F from the
    // NVM and as 0x0B from fuses.
    d.set8(16, (uint8_t)((selector & ~0x04) | (info.inNvm ? 0x04 : 0)));
    d.set32(20, info.minimum);
    d.set32(24, info.current);
    return kRcOk;
}

// Every command starts from the state on disk, so each branch that changes a member must save()
// before it returns, or the next load() undoes the change.
uint16_t SecurityState::command(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, bool& event) {
    event = false;
    load();
    switch (d.opcode()) {
    case 0x0C93: {
        const uint16_t rc = manageSrev(d);
        event = rc == kRcOk;  // the values also come back in a completion event
        return rc;
    }
    case 0xDD00: {
        // The size rule holds for closing the fuses too, although the bytes are then ignored.
        if (buffer.empty() || buffer.size() > kMaxFuseBytes) {
            return kRcInvalid;
        }
        if (eom_) {
            return 10;  // permission denied: the fuses are closed
        }
        // Closing is one-way: once eom_ is saved, the test above refuses every further program
        // command.
        if (d.u8(20) == 1) {
            eom_ = true;
        } else {
            std::vector<uint8_t>& f = fuses_[d.u32(16)];
            // Grows the entry but never shrinks it, so a shorter write keeps the bytes beyond it.
            f.resize(std::max(f.size(), buffer.size()), 0);
            for (size_t i = 0; i < buffer.size(); ++i) {
                f[i] |= buffer[i];  // a blown fuse stays blown
            }
        }
        save();
        return kRcOk;
    }
    case 0xDD01: {
        if (buffer.empty() || buffer.size() > kMaxFuseBytes) {
            return kRcInvalid;
        }
        // Cleared first, so an address never programmed, or the part past a shorter entry, reads
        // as zeros.
        std::fill(buffer.begin(), buffer.end(), 0);
        const uint32_t address = d.u32(16);
        // Answered from eom_, whatever may have been programmed at this address.
        if (address == kFuseEomAddress) {
            // Entries are found by exact start address: bytes programmed at 0x10 do not show in a
            // read at 0x14.
            buffer[0] = eom_ ? 1 : 0;
        } else if (auto it = fuses_.find(address); it != fuses_.end()) {
            std::copy_n(it->second.begin(), std::min(it->second.size(), buffer.size()), buffer.begin());
        }
        d.set8(20, eom_ ? 1 : 0);
        // The first two bytes also return in the descriptor, low byte first; a one-byte read has 0
        // as the high byte.
        d.set16(22, (uint16_t)(buffer[0] | (buffer.size() > 1 ? buffer[1] << 8 : 0)));
        dataBack = true;
        return kRcOk;
    }
    case 0x000E:
        if (buffer.size() != kOemRevocationSize) {
            return kRcInvalid;
        }
        // Replaces any structure stored before and leaves record_ alone.
        oemStructure_ = buffer;
        save();
        return kRcOk;
    case 0x000F: {
        // Required for a read as well, so the caller must pass a 38-byte buffer even for operation
        // 2.
        if (buffer.size() != kRevocationRecordSize) {
            return kRcInvalid;
        }
        const uint8_t operation = d.u8(16);
        if (operation == 2) {
            buffer = record_;
            dataBack = true;
            return kRcOk;
        }
        if (operation == 7 && oemStructure_.size() != kOemRevocationSize) {
            return kRcNotPermitted;  // no OEM structure to apply
        }
        if (operation != 6 && operation != 7) {
            return kRcInvalid;
        }
        // Both sides are 38 bytes here: the buffer by the check above, record_ by the resize in
        // load().
        for (size_t i = 0; i < kRevocationRecordSize; ++i) {
            record_[i] |= buffer[i];  // a revoked key stays revoked
        }
        save();
        return kRcOk;
    }
    default: return kRcBadOpcode;
    }
}

}  // namespace hostsim::vexa
