// The simulated protocol engine's connection objects and tables (selk_pe_objects.h).
#include "model/selk/selk_pe_objects.h"

#include <tuple>

namespace hostsim::selk {

namespace {

constexpr uint8_t kOpQpCreate = 0x00;
constexpr uint8_t kOpQpModify = 0x01;
constexpr uint8_t kOpQpDestroy = 0x02;
constexpr uint8_t kOpAllocStag = 0x09;  // bit 43 clear: a memory window
constexpr uint8_t kOpMrRegNs = 0x0A;
constexpr uint8_t kOpQueryStag = 0x0B;
constexpr uint8_t kOpMrRegShared = 0x0C;
constexpr uint8_t kOpDeallocStag = 0x0D;
constexpr uint8_t kOpLocalMac = 0x0E;
constexpr uint8_t kOpArpCache = 0x0F;
constexpr uint8_t kOpPushPages = 0x11;
constexpr uint8_t kOpQpUpload = 0x13;
constexpr uint8_t kOpAllocLocalMac = 0x14;
constexpr uint8_t kOpQpFlush = 0x22;
constexpr uint8_t kOpApbvt = 0x23;
constexpr uint8_t kOpQhash = 0x25;
constexpr uint8_t kOpSuspendQp = 0x29;
constexpr uint8_t kOpResumeQp = 0x2A;

// In 64-bit words. It is the count handed to the reader and writer along with PeQp's context
// array, so it must not exceed that array's 31 elements.
constexpr uint32_t kQpContextWords = 31;
constexpr uint64_t kMacMask = 0xFFFFFFFFFFFFull;

// Takes bits hi down to lo, both included, moved to bit 0: hi 62 and lo 60 shift by 60 and mask
// with 7. A full 64-bit field gets its mask separately because shifting by 64 is undefined.
uint64_t field(uint64_t w, uint32_t hi, uint32_t lo) {
    return (w >> lo) & ((hi - lo >= 63) ? ~0ull : ((1ull << (hi - lo + 1)) - 1));
}
bool bit(uint64_t w, uint32_t b) { return ((w >> b) & 1) != 0; }

}  // namespace

// Compares all four fields, so two connections share a table entry only when every field matches.
// A field added to the key must be added here too, or keys differing only in it would collide.
bool PeQhashKey::operator<(const PeQhashKey& o) const {
    return std::tie(mac, destination[0], destination[1], destPort) <
           std::tie(o.mac, o.destination[0], o.destination[1], o.destPort);
}

PeObjects::PeObjects(Reader read, Writer write) : read_(std::move(read)), write_(std::move(write)) {}

bool PeObjects::handles(uint8_t opcode) {
    switch (opcode) {
    case kOpQpCreate:
    case kOpQpModify:
    case kOpQpDestroy:
    case kOpAllocStag:
    case kOpMrRegNs:
    case kOpQueryStag:
    case kOpMrRegShared:
    case kOpDeallocStag:
    case kOpLocalMac:
    case kOpArpCache:
    case kOpPushPages:
    case kOpQpUpload:
    case kOpAllocLocalMac:
    case kOpQpFlush:
    case kOpApbvt:
    case kOpQhash:
    case kOpSuspendQp:
    case kOpResumeQp: return true;
    default: return false;
    }
}

bool PeObjects::execute(uint8_t opcode, const Words& w, uint32_t* value) {
    *value = 0;
    switch (opcode) {
    case kOpQpCreate:
    case kOpQpModify:
    case kOpQpDestroy:
    case kOpQpFlush:
    case kOpSuspendQp:
    case kOpResumeQp: return qpCommand(opcode, w);
    // Writes back the context as last read at the create or modify, to the address in word 2. Only
    // an upload whose write succeeded is counted.
    case kOpQpUpload: {
        const auto it = qps_.find((uint32_t)field(w[3], 17, 0));
        if (it == qps_.end() || !write_(w[2], it->second.context.data(), kQpContextWords)) {
            return false;
        }
        ++uploads_;
        return true;
    }
    case kOpAllocStag:
    case kOpMrRegNs:
    case kOpQueryStag:
    case kOpMrRegShared:
    case kOpDeallocStag: return stagCommand(opcode, w, value);
    // Also the end for an opcode that is none of these: tableCommand refuses what it doesn't know.
    default: return tableCommand(opcode, w, value);
    }
}

// The pointer stays good while other QPs come and go, since map nodes don't move, but it dangles
// once this QP is destroyed or the objects are reset.
PeQp* PeObjects::qp(uint32_t id) {
    const auto it = qps_.find(id);
    return it == qps_.end() ? nullptr : &it->second;
}

PeStag* PeObjects::stag(uint32_t index) {
    const auto it = stags_.find(index);
    return it == stags_.end() ? nullptr : &it->second;
}

bool PeObjects::qpCommand(uint8_t opcode, const Words& w) {
    const uint32_t id = (uint32_t)field(w[3], 31, 0);
    if (opcode == kOpSuspendQp || opcode == kOpResumeQp) {
        // The id limit is all ones (18 bits), so it serves as a mask here. The commands further
        // down refuse an id with higher bits set instead of trimming it.
        const auto it = qps_.find(id & kPeQpIdMax);
        const bool suspend = opcode == kOpSuspendQp;
        // Suspending a suspended QP, or resuming a running one, is refused rather than ignored.
        if (it == qps_.end() || it->second.suspended == suspend) {
            return false;
        }
        it->second.suspended = suspend;
        return true;
    }
    if (id < 1 || id > kPeQpIdMax) {
        return false;
    }
    const auto it = qps_.find(id);
    if (opcode == kOpQpCreate) {
        PeQp qp;
        qp.contextAddress = w[2];
        // The context is read into a local object, so a refused create leaves no entry behind. An
        // id already in use is refused before host memory is touched.
        if (it != qps_.end() || !read_(w[2], qp.context.data(), kQpContextWords)) {
            return false;
        }
        qp.state = (uint32_t)field(w[3], 62, 60);
        qp.type = (uint8_t)field(w[3], 49, 48);
        // The engine's SQ position starts past slot 0 (kept for the connection WQEs).
        qp.shadowAddress = w[5];
        const uint64_t position = qp.sqNext;
        write_(w[5], &position, 1);
        qps_[id] = qp;
        return true;
    }
    if (it == qps_.end()) {
        return false;
    }
    PeQp& qp = it->second;
    switch (opcode) {
    case kOpQpModify:
        // The engine takes the context anew: the driver may have changed it before the modify.
        if (w[2] != qp.contextAddress || !read_(w[2], qp.context.data(), kQpContextWords)) {
            return false;
        }
        // Only the context and the state change at a modify. The type, shadow address, queue
        // positions and flushed and suspended flags carry on from before.
        qp.state = (uint32_t)field(w[3], 62, 60);
        return true;
    case kOpQpDestroy: qps_.erase(it); return true;
    default: {  // flush
        const bool sq = bit(w[3], 61);
        const bool rq = bit(w[3], 62);
        // The command is taken whole or not at all. Once the SQ is flushed, a flush naming both
        // queues is refused and leaves the RQ unflushed; one naming the RQ alone is still
        // accepted.
        if ((!sq && !rq) || (sq && qp.sqFlushed) || (rq && qp.rqFlushed)) {
            return false;
        }
        qp.sqFlushed = qp.sqFlushed || sq;
        qp.rqFlushed = qp.rqFlushed || rq;
        ++flushes_;
        return true;
    }
    }
}

bool PeObjects::stagCommand(uint8_t opcode, const Words& w, uint32_t* value) {
    // An STag holds its index in bits 31:8 and its key in bits 7:0, so 0x12345 is index 0x123 with
    // key 0x45. The table is keyed by index alone.
    const uint32_t index = (uint32_t)field(w[2], 31, 8);
    const uint16_t pd = (uint16_t)field(w[1], 62, 48);
    auto it = stags_.find(index);
    switch (opcode) {
    case kOpAllocStag: {
        if (index == 0 || it != stags_.end()) {
            return false;
        }
        PeStag s;
        s.window = !bit(w[3], 43);
        s.pdId = pd;
        s.access = (uint8_t)field(w[3], 52, 48);
        s.length = s.window ? 0 : field(w[1], 45, 0);
        stags_[index] = s;
        return true;
    }
    case kOpMrRegNs: {
        // Registers memory to an allocated region, or allocates and registers at once.
        if (index == 0 || (it != stags_.end() && (it->second.window || it->second.registered))) {
            return false;
        }
        const bool pbleMode = field(w[3], 45, 44) != 0;
        // Built from scratch, then stored over any earlier allocation, so nothing of the allocated
        // record survives the registration.
        PeStag s;
        s.registered = true;
        s.key = (uint8_t)field(w[2], 7, 0);
        s.pdId = pd;
        s.access = (uint8_t)field(w[3], 52, 48);
        s.length = field(w[1], 45, 0);
        s.address = pbleMode ? field(w[6], 31, 0) : w[4];
        s.va = w[0];
        s.pble = pbleMode;
        // A zero address is refused only for a direct registration; in PBLE mode the field holds a
        // list index, and 0 is a valid one.
        if (s.length == 0 || (!pbleMode && s.address == 0)) {
            return false;
        }
        stags_[index] = s;
        return true;
    }
    case kOpMrRegShared: {
        const uint32_t parent = (uint32_t)field(w[2], 55, 32);
        const auto p = stags_.find(parent);
        // The new index must be free, and the parent must have memory registered and belong to the
        // same protection domain. A shared registration qualifies as a parent itself, as its copy
        // keeps the registered flag.
        if (index == 0 || it != stags_.end() || p == stags_.end() || !p->second.registered || p->second.pdId != pd) {
            return false;
        }
        PeStag s = p->second;
        s.key = (uint8_t)field(w[2], 7, 0);
        s.access = (uint8_t)field(w[3], 52, 48);
        // Replaces the parent copied along with the record. If B shares A and C shares B, C names
        // B, so C must go before B and B before A.
        s.parent = parent;
        stags_[index] = s;
        return true;
    }
    case kOpDeallocStag:
        // The protection domain must be the STag's own; a region others share stays.
        if (it == stags_.end() || it->second.pdId != pd) {
            return false;
        }
        for (const auto& [other, s] : stags_) {
            if (s.parent == index && other != index) {
                return false;
            }
        }
        stags_.erase(it);
        return true;
    default:  // query
        if (it == stags_.end()) {
            return false;
        }
        // The returned STag is put together again from the index and the stored key, so the caller
        // learns the current key even if it asked with another one.
        ++queries_;
        *value = index << 8 | it->second.key;
        return true;
    }
}

bool PeObjects::tableCommand(uint8_t opcode, const Words& w, uint32_t* value) {
    const uint64_t header = w[3];
    switch (opcode) {
    case kOpArpCache: {
        const uint32_t index = (uint32_t)field(header, 15, 0);
        if (index >= kPeArpEntries) {
            return false;
        }
        // The query bit wins over the set bit, and with neither set the command deletes the entry.
        // Querying or deleting an absent entry is refused.
        if (bit(header, 44)) {
            const auto it = arp_.find(index);
            if (it == arp_.end()) {
                return false;
            }
            *value = it->second.value;
            return true;
        }
        if (bit(header, 42)) {
            arp_[index] = {w[2] & kMacMask, (uint32_t)w[1], bit(header, 43)};
            return true;
        }
        return arp_.erase(index) != 0;
    }
    case kOpApbvt: {
        const uint16_t port = (uint16_t)field(w[2], 15, 0);
        if (bit(header, 62)) {
            // Ports are a set without use counts: adding a port twice is refused, and one delete
            // removes it.
            return apbvt_.insert(port).second;
        }
        return apbvt_.erase(port) != 0;
    }
    case kOpQhash: {
        const uint32_t manage = (uint32_t)field(header, 44, 42);
        const PeQhashKey key = {w[0] & kMacMask, {w[6], w[7]}, (uint16_t)field(w[1], 15, 0)};
        // Zero deletes; any other value adds the entry or points an existing key at another QP.
        if (manage == 0) {
            return qhash_.erase(key) != 0;
        }
        const uint32_t qp = (uint32_t)field(w[1], 49, 32);
        if (qp > kPeQpIdMax) {
            return false;
        }
        qhash_[key] = qp;
        return true;
    }
    case kOpAllocLocalMac:
        // Hands out the lowest free index. With 0, 1 and 2 taken and 1 then freed, the next
        // allocation answers 1.
        for (uint32_t i = 0; i < kPeLocalMacEntries; ++i) {
            if (localMacAllocated_.insert(i).second) {
                *value = i;
                return true;
            }
        }
        return false;
    case kOpLocalMac: {
        const uint32_t index = (uint32_t)field(header, 5, 0);
        // An address can be written or freed only at an index allocated before.
        if (localMacAllocated_.count(index) == 0) {
            return false;
        }
        // Freeing drops the address as well, so the next owner of the index doesn't inherit it.
        if (bit(header, 62)) {
            localMacAllocated_.erase(index);
            localMacs_.erase(index);
            return true;
        }
        localMacs_[index] = w[4] & kMacMask;
        return true;
    }
    case kOpPushPages: {
        const uint32_t index = (uint32_t)field(header, 9, 0);
        if (bit(header, 62)) {
            return pushPages_.erase(index) != 0;
        }
        // An index in use keeps its page and the command is refused, because emplace never
        // overwrites.
        return pushPages_.emplace(index, (uint16_t)w[2]).second;
    }
    default: return false;
    }
}

// Drops the live objects but keeps the flush, upload and query totals, which count commands taken.
void PeObjects::reset() {
    qps_.clear();
    stags_.clear();
    arp_.clear();
    apbvt_.clear();
    qhash_.clear();
    localMacs_.clear();
    localMacAllocated_.clear();
    pushPages_.clear();
}

PeObjectCounts PeObjects::counts() const {
    PeObjectCounts c;
    c.qps = qps_.size();
    c.stags = stags_.size();
    // These two are tallied from the records at each call. A region allocated but not yet
    // registered counts in neither, only in the STag total.
    for (const auto& [index, s] : stags_) {
        c.windows += s.window ? 1 : 0;
        c.registrations += s.registered ? 1 : 0;
    }
    c.arpEntries = arp_.size();
    c.apbvtPorts = apbvt_.size();
    c.qhashEntries = qhash_.size();
    // Counts allocated indexes, including those whose address hasn't been written yet.
    c.localMacs = localMacAllocated_.size();
    c.pushPages = pushPages_.size();
    c.flushes = flushes_;
    c.uploads = uploads_;
    c.queries = queries_;
    return c;
}

}  // namespace hostsim::selk
