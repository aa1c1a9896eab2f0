// The simulated firmware's packet-processing package: downloads, uploads, updates, the
// package list, the Tx scheduler topology, the VLAN mode and the classification resources.
#include "model/vexa/vexa_ddp_firmware.h"

#include "model/vexa/vexa_frame_headers.h"

#include <algorithm>
#include <cstring>

#include "model/function.h"
#include "model/vexa/vexa_ddp_package.h"

namespace hostsim::vexa {

namespace {

constexpr uint16_t kOpDownload = 0x0C40;
constexpr uint16_t kOpUpload = 0x0C41;
constexpr uint16_t kOpUpdate = 0x0C42;
constexpr uint16_t kOpList = 0x0C43;
constexpr uint16_t kOpSetTopology = 0x0417;
constexpr uint16_t kOpGetTopology = 0x0418;
constexpr uint16_t kOpSetVlanMode = 0x020C;
constexpr uint16_t kOpGetVlanMode = 0x020D;
constexpr uint16_t kOpAllocResources = 0x0208;
constexpr uint16_t kOpFreeResources = 0x0209;
// The low 12 bits of a request's first word are the type; the upper four are ignored when the type
// is matched.
constexpr uint16_t kResourceTypeMask = 0x0FFF;
constexpr uint16_t kResourceTypes[] = {72, 73, 96, 97, 104, 105};
// Ids per resource type: the profile ids and TCAM entries of blocks 0, 3 and 4.
uint16_t resourceCount(uint16_t type) {
    // An allocation hands out ids from 0 to this number less one. Of the types in kResourceTypes
    // only 105 reaches the default, so it has 64 ids.
    switch (type) {
    case 72: return 256;
    case 96: return 128;
    case 104: return 32;
    case 73:
    case 97: return 512;
    default: return 64;
    }
}
constexpr uint16_t kRcNoSecurityManifest = 24;
constexpr uint16_t kRcBadSignature = 25;
constexpr uint16_t kRcSecurityVersion = 26;
constexpr uint16_t kRcBufferHash = 28;
constexpr uint8_t kTopologyRequested = 0x10;  // the NVM asks for the package's topology
constexpr uint8_t kTopologyOtherPf = 0x20;    // a change waits for its reset
// This value in byte 16 of a topology set means that the buffer names the layer count; with any
// other value the buffer is not read and kDefaultLayers is taken.
constexpr uint8_t kSetWithBuffer = 0x32;
constexpr uint32_t kDefaultLayers = 9;
// The NVM-held package the list reports (in NVM, not active): 1.3, compatible with segment
// format 1.0 .. 1.3.
constexpr uint8_t kNvmPackageVersion[4] = {1, 3, 0, 0};
constexpr char kNvmPackageName[] = "NVM QRW Package";

uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = (uint8_t)(v >> (8 * i));
    }
}

// One entry of a section table. The offset counts from the start of the whole buffer, not from the
// end of the table.
struct SectionRef {
    uint32_t type;
    uint16_t offset;
    uint16_t size;
};

// The section table of a buffer, or false when it is broken.
bool sectionsOf(const std::vector<uint8_t>& b, std::vector<SectionRef>* out) {
    if (b.size() < kDdpBufferSize) {
        return false;
    }
    const uint16_t count = le16(&b[0]);
    const uint16_t end = le16(&b[2]);
    // The table takes 4 bytes and 8 more per section, and the data end must lie behind it: two
    // sections need an end of at least 20. The limit of 511 sections gives 4092 bytes, the largest
    // table that fits a 4096-byte buffer.
    if (count == 0 || count > 511 || end < 12 || end > kDdpBufferSize || 4u + 8u * count > end) {
        return false;
    }
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* e = &b[4 + 8 * i];
        SectionRef s{le32(e), le16(e + 4), le16(e + 6)};
        // The sum is formed in 32 bits because two 16-bit values could wrap: offset 65,000 with
        // size 1,000 would otherwise come out as 464 and pass.
        if (s.size == 0 || s.offset < 12 || (uint32_t)s.offset + s.size > end) {
            return false;
        }
        out->push_back(s);
    }
    return true;
}

}  // namespace

// The two resource opcodes answer false here, since for them the type inside the buffer decides;
// handlesResources tests that.
bool DdpEngine::handles(uint16_t opcode) {
    switch (opcode) {
    case kOpDownload:
    case kOpUpload:
    case kOpUpdate:
    case kOpList:
    case kOpSetTopology:
    case kOpGetTopology:
    case kOpSetVlanMode:
    case kOpGetVlanMode: return true;
    default: return false;
    }
}

// Must answer true before executeResources is called: the check for 4 bytes here is what lets that
// method read the type and the count without a check of its own.
bool DdpEngine::handlesResources(uint16_t opcode, const std::vector<uint8_t>& buffer) {
    if ((opcode != kOpAllocResources && opcode != kOpFreeResources) || buffer.size() < 4) {
        return false;
    }
    const uint16_t type = (uint16_t)(le16(&buffer[0]) & kResourceTypeMask);
    for (uint16_t t : kResourceTypes) {
        if (t == type) {
            return true;
        }
    }
    return false;
}

uint16_t DdpEngine::executeResources(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    const uint16_t type = (uint16_t)(le16(&buffer[0]) & kResourceTypeMask);
    const uint16_t count = le16(&buffer[2]);
    // The request is a type word, a count word and one 16-bit id slot per count, so a count of 3
    // needs 10 bytes.
    if (buffer.size() < 4u + 2u * count) {
        return kRcInvalid;
    }
    std::set<uint16_t>& ids = allocated_[type];
    if (d.opcode() == kOpFreeResources) {
        // Every id is looked up before the first one is erased, so a free that names an id not
        // held changes nothing.
        for (uint16_t k = 0; k < count; ++k) {
            if (ids.count(le16(&buffer[4 + 2 * k])) == 0) {
                return kRcNoEntry;
            }
        }
        for (uint16_t k = 0; k < count; ++k) {
            ids.erase(le16(&buffer[4 + 2 * k]));
        }
        return kRcOk;
    }
    // Takes the lowest free ids: with 0 and 2 held, a request for two gets 1 and 3. They are
    // collected apart from the held set, so a request that cannot be met in full leaves no id
    // taken.
    std::vector<uint16_t> given;
    for (uint16_t id = 0; id < resourceCount(type) && given.size() < count; ++id) {
        if (ids.count(id) == 0) {
            given.push_back(id);
        }
    }
    if (given.size() < count) {
        return kRcNoSpace;
    }
    // The ids go into the request's own slots, low byte first; the type and count words stay as
    // the caller sent them.
    for (size_t k = 0; k < given.size(); ++k) {
        ids.insert(given[k]);
        buffer[4 + 2 * k] = (uint8_t)given[k];
        buffer[5 + 2 * k] = (uint8_t)(given[k] >> 8);
    }
    dataBack = true;
    return kRcOk;
}

uint16_t DdpEngine::execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    switch (d.opcode()) {
    case kOpDownload: {
        const uint16_t rc = download(d, buffer);
        dataBack = true;  // an error offset and information, or the buffer unchanged
        return rc;
    }
    case kOpUpload: return upload(buffer, dataBack);
    case kOpUpdate: {
        const uint16_t rc = update(d, buffer);
        dataBack = rc != kRcOk;  // an error offset and information
        return rc;
    }
    case kOpList: return listPackages(buffer, dataBack);
    case kOpGetTopology: {
        // The answer shows the layer count in force. A count still waiting for its reset appears
        // only as a flag, not as a number.
        uint8_t flags = function_.fault("tx_topology_5_layers") > 0 ? kTopologyRequested : 0;
        if (pendingLayers_ != 0) {
            flags |= kTopologyOtherPf;
        }
        d.set8(16, flags);
        std::fill(buffer.begin(), buffer.end(), 0);
        if (!buffer.empty()) {
            buffer[0] = (uint8_t)layers_;
        }
        dataBack = true;
        return kRcOk;
    }
    case kOpSetTopology: {
        if (d.u8(16) == kSetWithBuffer) {
            // Zero has to be refused: in pendingLayers_ it means that no change is waiting, so
            // reset() would ignore it.
            if (buffer.empty() || buffer[0] == 0 || buffer[0] > kDefaultLayers) {
                return kRcInvalid;
            }
            pendingLayers_ = buffer[0];
        } else {
            pendingLayers_ = kDefaultLayers;
        }
        return kRcOk;
    }
    case kOpGetVlanMode:
        std::fill(buffer.begin(), buffer.end(), 0);
        if (buffer.empty()) {
            return kRcInvalid;
        }
        buffer[0] = doubleVlan_ ? 1 : 0;
        dataBack = true;
        return kRcOk;
    case kOpSetVlanMode:
        if (buffer.size() < 100) {
            return kRcInvalid;
        }
        // Byte 1 = 4 asks for single VLAN mode; anything else keeps double VLAN mode.
        doubleVlan_ = buffer[1] != 4;
        return kRcOk;
    default: return kRcBadOpcode;
    }
}

// Ends the download in progress and returns the code, so callers can return its result directly.
// The active package lives in sections_ and buffers_, which are not touched.
uint16_t DdpEngine::refuse(std::vector<uint8_t>& buffer, uint16_t code) {
    if (buffer.size() >= 8) {
        // Has to be read before staged_ is cleared below. Only content buffers are counted, not
        // the manifest: when the third content buffer is refused, the offset is 2.
        put32(&buffer[0], (uint32_t)staged_.size());
        put32(&buffer[4], code);
    }
    staged_.clear();
    haveManifest_ = false;
    manifest_ = Manifest{};
    return code;
}

// Takes one buffer of a run. A manifest is checked and remembered; a content buffer is compared
// with the manifest's next hash, if there is a manifest, and staged. Nothing reaches the active
// package until commit().
uint16_t DdpEngine::download(Descriptor& d, std::vector<uint8_t>& buffer) {
    std::vector<SectionRef> sections;
    if (!sectionsOf(buffer, &sections)) {
        return refuse(buffer, kRcInvalid);
    }
    // Cut to the fixed buffer size, so that the hash and the staged copy cover the same bytes even
    // when the caller's buffer is longer.
    std::vector<uint8_t> content(buffer.begin(), buffer.begin() + kDdpBufferSize);
    if (sections[0].type == kManifestSection) {
        const SectionRef& s = sections[0];
        const uint8_t* m = &content[s.offset];
        // The manifest holds the security version, the hash count, the hashes and the signature,
        // 12 + 4 * count bytes in all. With two hashes that is 20 bytes, with the signature at 16.
        // The count comes from the buffer, so the size is worked out in 64 bits to keep a huge
        // count from wrapping.
        const uint32_t count = s.size >= 8 ? le32(m + 4) : 0;
        if (s.size < 12 || (uint64_t)12 + 4ull * count > s.size) {
            return refuse(buffer, kRcBadSignature);
        }
        // The signature is the hash of everything before it, XORed with kManifestKey;
        // buildDdpPackage forms it the same way, so the two must change together.
        if ((ddpBufferHash(m, 8 + 4 * count) ^ kManifestKey) != le32(m + 8 + 4 * count)) {
            return refuse(buffer, kRcBadSignature);
        }
        // A version equal to the highest one is accepted, so the same package can be downloaded
        // again after a reset.
        if (le32(m) < highestSecurityVersion_) {
            return refuse(buffer, kRcSecurityVersion);
        }
        haveManifest_ = true;
        manifest_ = Manifest{le32(m), {}, 0};
        for (uint32_t i = 0; i < count; ++i) {
            manifest_.hashes.push_back(le32(m + 8 + 4 * i));
        }
        // Returns before the last bit is looked at, so that bit on a manifest buffer does not
        // commit anything.
        return kRcOk;  // a signature buffer, never part of the package
    }
    if (haveManifest_) {
        // The index is tested first, so a content buffer beyond the manifest's list is refused and
        // not looked up. The hash covers all 4096 bytes, including those past the data end.
        if (manifest_.next >= manifest_.hashes.size() ||
            manifest_.hashes[manifest_.next] != ddpBufferHash(content.data(), content.size())) {
            return refuse(buffer, kRcBufferHash);
        }
        ++manifest_.next;
    } else if (function_.fault("ddp_require_signature") > 0) {
        return refuse(buffer, kRcNoSecurityManifest);
    }
    staged_.push_back(content);
    if ((d.u8(16) & 1) != 0) {
        commit();
    }
    return kRcOk;
}

// Rebuilds the section map from buffers_, which drops whatever update() added. The result of
// sectionsOf is not tested because download() stages only buffers that passed it. A multimap keeps
// equal keys in insertion order, so sections of one type stay in download order.
void DdpEngine::loadSections() {
    sections_.clear();
    tunnelPorts_.clear();  // the package's own boost entries open no port
    for (const auto& b : buffers_) {
        std::vector<SectionRef> refs;
        sectionsOf(b, &refs);
        for (const SectionRef& s : refs) {
            sections_.emplace(s.type, std::vector<uint8_t>(b.begin() + s.offset, b.begin() + s.offset + s.size));
        }
    }
}

void DdpEngine::commit() {
    // The buffers must be replaced before loadSections() runs, since it reads them.
    buffers_ = staged_;
    loadSections();
    // Cleared first, so that a package without a usable metadata section does not keep the
    // identity of the one before it.
    memset(version_, 0, sizeof(version_));
    memset(name_, 0, sizeof(name_));
    trackId_ = 0;
    auto meta = sections_.find(kDdpSectionMetadata);
    if (meta != sections_.end() && meta->second.size() >= 32) {
        memcpy(version_, meta->second.data(), 4);
        memcpy(name_, meta->second.data() + 4, 28);
        trackId_ = meta->second.size() >= 36 ? le32(meta->second.data() + 32) : 0;
    }
    // Raised only here, once the package is complete: a manifest whose download is later refused
    // does not shut out older packages.
    if (haveManifest_ && manifest_.securityVersion > highestSecurityVersion_) {
        highestSecurityVersion_ = manifest_.securityVersion;
    }
    staged_.clear();
    haveManifest_ = false;
    manifest_ = Manifest{};
    downloaded_ = true;
    ++downloads_;
}

uint16_t DdpEngine::upload(std::vector<uint8_t>& buffer, bool& dataBack) {
    std::vector<SectionRef> wanted;
    if (!sectionsOf(buffer, &wanted)) {
        return kRcInvalid;
    }
    if (sections_.empty()) {
        return kRcNoEntry;
    }
    // A buffer of the package asked back as a whole gets the data the firmware holds for it;
    // other requests get the sections by type, in the order the package holds them.
    for (const auto& held : buffers_) {
        // Compares the section count, the data end and all table entries. Equal tables mean equal
        // offsets, so each section can be copied to the place it was asked for.
        if (memcmp(held.data(), buffer.data(), 4 + 8 * wanted.size()) == 0) {
            for (const SectionRef& s : wanted) {
                memcpy(&buffer[s.offset], &held[s.offset], s.size);
            }
            dataBack = true;
            return kRcOk;
        }
    }
    // Counts the requests per type, so that repeated entries get successive sections: the second
    // entry of a type gets the second section held, and one entry more than there are sections
    // answers kRcNoEntry.
    std::map<uint32_t, size_t> used;
    for (const SectionRef& s : wanted) {
        auto range = sections_.equal_range(s.type);
        size_t skip = used[s.type]++;
        auto it = range.first;
        while (it != range.second && skip-- > 0) {
            ++it;
        }
        if (it == range.second) {
            return kRcNoEntry;
        }
        const std::vector<uint8_t>& data = it->second;
        memset(&buffer[s.offset], 0, s.size);
        // A query section names what it wants in its first bytes (count, offset); the entry
        // follows them.
        const size_t header = s.type == kDdpSectionVlanMap ? 4 : 0;
        // A held section longer than the request is cut, and a shorter one leaves zeros behind it.
        // For a 28-byte VLAN map asked for in full, 24 bytes are copied to offset 4; a request no
        // longer than the header copies nothing.
        const size_t n = data.size() < s.size ? data.size() : s.size;
        memcpy(&buffer[s.offset + header], data.data() + header, n > header ? n - header : 0);
    }
    dataBack = true;
    return kRcOk;
}

uint16_t DdpEngine::update(Descriptor&, std::vector<uint8_t>& buffer) {
    // The host sends the buffer up to its data end.
    std::vector<uint8_t> whole(kDdpBufferSize, 0);
    // sectionsOf wants a full 4096-byte buffer, so a shorter update is padded with zeros.
    std::copy(buffer.begin(), buffer.begin() + (buffer.size() < kDdpBufferSize ? buffer.size() : kDdpBufferSize),
              whole.begin());
    std::vector<SectionRef> sections;
    // The padding would satisfy the table check, so the last entry is also held against the bytes
    // that really arrived. sections.back() is valid here because sectionsOf fails on a count of 0.
    if (!sectionsOf(whole, &sections) || sections.back().offset + sections.back().size > buffer.size()) {
        if (buffer.size() >= 8) {
            put32(&buffer[0], 0);
            put32(&buffer[4], kRcInvalid);
        }
        return kRcInvalid;
    }
    if (sections_.empty()) {
        return kRcNoEntry;
    }
    // Run-time changes are kept as sections of their own, after the package's.
    for (const SectionRef& s : sections) {
        // Sections are added and not merged, so an update of a type the package already has leaves
        // the earlier section in place, and an upload by type meets the package's own first.
        sections_.emplace(s.type, std::vector<uint8_t>(whole.begin() + s.offset, whole.begin() + s.offset + s.size));
        if (s.type == kDdpSectionBoostTcam) {
            noteTunnelPorts(&whole[s.offset], s.size);
        }
    }
    ++updates_;
    return kRcOk;
}

uint16_t DdpEngine::listPackages(std::vector<uint8_t>& buffer, bool& dataBack) {
    // A 4-byte count and four 40-byte entries make 164 bytes; at most two entries are filled. An
    // entry holds the version at 0, the name at 4, the track id at 32 and the flags from 36.
    if (buffer.size() < 164) {
        return kRcInvalid;
    }
    std::fill(buffer.begin(), buffer.end(), 0);
    uint32_t count = 0;
    uint8_t* e = &buffer[4];
    memcpy(e, kNvmPackageVersion, 4);
    memcpy(e + 4, kNvmPackageName, sizeof(kNvmPackageName) - 1);
    e[36] = 1;                 // in NVM
    e[37] = active() ? 0 : 1;  // active until a package is downloaded
    e[38] = 1;                 // active at boot
    ++count;
    if (active()) {
        e = &buffer[4 + 40];
        memcpy(e, version_, 4);
        memcpy(e + 4, name_, 28);
        put32(e + 32, trackId_);
        e[37] = 1;
        ++count;
    }
    put32(&buffer[0], count);
    dataBack = true;
    return kRcOk;
}

// The buffers stay, so active() remains true while downloaded() turns false. The highest security
// version also survives, so a reset does not let an older package in.
void DdpEngine::reset() {
    if (pendingLayers_ != 0) {
        layers_ = pendingLayers_;
        pendingLayers_ = 0;
    }
    staged_.clear();
    haveManifest_ = false;
    manifest_ = Manifest{};
    downloaded_ = false;
    allocated_.clear();
    doubleVlan_ = true;  // the VLAN mode of power-on, until the download after the reset sets it
    // The package runs again as it was downloaded: the run-time updates (profiles, TCAM
    // entries, translations) and the tunnels they opened are gone until the driver replays them.
    loadSections();
}

// Each word that is not empty feeds three bytes into the hash: its protocol id and the two frame
// bytes. A header missing from the frame still feeds its protocol id and two zeros, while an empty
// word leaves the hash unchanged.
uint32_t DdpEngine::flowHash(const std::vector<uint8_t>& frame, const uint8_t* words, size_t count) {
    const std::map<uint8_t, size_t> starts = frameHeaderStarts(frame);
    uint32_t hash = 0x811C9DC5u;
    for (size_t w = 0; w < count; ++w) {
        const uint8_t protocol = words[4 * w];
        if (protocol == 0xFF) {
            continue;
        }
        uint8_t bytes[2] = {0, 0};
        auto start = starts.find(protocol);
        if (start != starts.end()) {
            const size_t from = start->second + le16(&words[4 * w + 1]);
            for (size_t i = 0; i < 2; ++i) {
                // Each byte is checked by itself: a word that starts on the last byte of the frame
                // takes that byte and a zero.
                bytes[i] = from + i < frame.size() ? frame[from + i] : 0;
            }
        }
        hash = (hash ^ protocol) * 0x01000193u;
        hash = (hash ^ bytes[0]) * 0x01000193u;
        hash = (hash ^ bytes[1]) * 0x01000193u;
    }
    return hash;
}

std::vector<uint8_t> DdpEngine::switchVector(uint16_t profile) const {
    for (auto it = sections_.find(kDdpSectionSwitchVectors); it != sections_.end() && it->first == kDdpSectionSwitchVectors; ++it) {
        const std::vector<uint8_t>& s = it->second;
        if (s.size() < 4) {
            continue;
        }
        const uint16_t count = le16(&s[0]);
        const uint16_t first = le16(&s[2]);
        // For a profile below the section's first this wraps, so it may be used only after the
        // range tests in the condition below. In a section of three vectors from profile 41,
        // profile 43 starts at 4 + 2 * 192 = 388 and ends at 580, exactly the section's size.
        const size_t at = 4 + (size_t)(profile - first) * kSwitchVectorBytes;
        if (profile >= first && profile - first < count && at + kSwitchVectorBytes <= s.size()) {
            return std::vector<uint8_t>(s.begin() + (long)at, s.begin() + (long)(at + kSwitchVectorBytes));
        }
    }
    return {};
}

// Keeps tunnelPorts_ in step with the entries an update writes. The map is keyed by TCAM address,
// so writing an address again replaces its port.
void DdpEngine::noteTunnelPorts(const uint8_t* section, size_t size) {
    // Boost TCAM entries: the address, then a 40-byte key at offset 4 whose inverted half holds
    // the port's bytes 15..16 as they are (low byte first); an entry without a port closes it.
    constexpr size_t kEntry = 88, kKeyAt = 4, kInvertedPort = 20 + 15;
    const size_t count = size >= 4 ? le16(section) : 0;
    // The count comes from the section, so the loop also stops at the last entry that lies whole
    // inside it: a 92-byte section has room for one, whatever its count says.
    for (size_t i = 0; i < count && 4 + (i + 1) * kEntry <= size; ++i) {
        const uint8_t* e = section + 4 + i * kEntry;
        const uint16_t port = le16(e + kKeyAt + kInvertedPort);
        if (port != 0) {
            tunnelPorts_[le16(e)] = port;
        } else {
            tunnelPorts_.erase(le16(e));
        }
    }
}

std::set<uint16_t> DdpEngine::tunnelPorts() const {
    // Two addresses with the same port give one element.
    std::set<uint16_t> ports;
    for (const auto& [address, port] : tunnelPorts_) {
        ports.insert(port);
    }
    return ports;
}

// A 28-character name fills name_ with no terminator, so the length must be bounded by the array.
std::string DdpEngine::activeName() const { return std::string(name_, strnlen(name_, sizeof(name_))); }

}  // namespace hostsim::vexa
