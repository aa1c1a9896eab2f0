// The simulated protocol engine's connection objects and tables: the queue pairs it creates
// from the 248-byte host contexts the driver writes (read from host memory at the create and
// at each modify), the steering tags and memory windows it allocates and the memory
// registrations it records, and its ARP cache, accelerated port table (APBVT), connection hash
// table (QHASH), local MAC/IP address table and push pages. The CQP (selk_pe_engine) hands
// each WQE of these opcodes here; a malformed or unfitting command is refused (the CQP answers
// it with kPeMinorBadCommand).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>

namespace hostsim::selk {

// Table sizes of the engine. Placeholders: the real engine's sizes are not given; chosen to
// cover the indexes the commands can carry.
constexpr uint32_t kPeArpEntries = 4096;
constexpr uint32_t kPeLocalMacEntries = 64;
constexpr uint32_t kPeQpIdMax = 0x3FFFF;

struct PeQp {
    std::array<uint64_t, 31> context = {};  // as read at the create (or the last modify)
    uint64_t contextAddress = 0;
    uint32_t state = 0;  // the create's or last modify's state code
    uint8_t type = 0;
    bool sqFlushed = false;
    bool rqFlushed = false;
    bool suspended = false;
    // The data path's state of its queues (selk_pe_data.h): the shadow area the engine's SQ
    // position is written to, the next SQ slot and RQ WQE it takes and their valid bits.
    uint64_t shadowAddress = 0;
    uint32_t sqNext = 1;
    uint8_t sqPolarity = 1;
    uint32_t rqNext = 0;
    uint8_t rqPolarity = 1;
};

struct PeStag {
    bool window = false;      // a memory window (MW_ALLOC) rather than a region
    bool registered = false;  // memory registered to it (MR_REG_NS / MR_REG_SHARED)
    uint8_t key = 0;
    uint16_t pdId = 0;
    uint8_t access = 0;
    uint64_t length = 0;
    uint64_t address = 0;  // the registered address (or the first PBLE index in PBLE mode)
    uint32_t parent = 0;   // a shared registration's parent index (0: none)
    uint64_t va = 0;       // the address the registration starts at (word 0 of its command)
    bool pble = false;     // registered by page-buffer list (not placed by the data path)
};

struct PeArpEntry {
    uint64_t mac = 0;
    uint32_t value = 0;
    bool permanent = false;
};

struct PeQhashKey {
    uint64_t mac;
    uint64_t destination[2];
    uint16_t destPort;
    bool operator<(const PeQhashKey& o) const;
};

// What a test reads: the live objects and the commands of these kinds taken.
struct PeObjectCounts {
    size_t qps = 0;
    size_t stags = 0;    // regions and windows
    size_t windows = 0;  // of them memory windows
    size_t registrations = 0;
    size_t arpEntries = 0;
    size_t apbvtPorts = 0;
    size_t qhashEntries = 0;
    size_t localMacs = 0;
    size_t pushPages = 0;
    uint64_t flushes = 0;
    uint64_t uploads = 0;
    uint64_t queries = 0;
    size_t objects() const { return qps + stags + arpEntries + apbvtPorts + qhashEntries + localMacs + pushPages; }
};

class PeObjects {
public:
    using Words = std::array<uint64_t, 8>;
    using Reader = std::function<bool(uint64_t address, uint64_t* words, size_t count)>;
    using Writer = std::function<bool(uint64_t address, const uint64_t* words, size_t count)>;

    PeObjects(Reader read, Writer write);
    // Whether `opcode` is one of these commands.
    static bool handles(uint8_t opcode);
    // Executes it; false: refused. `value` receives the completion's return value.
    bool execute(uint8_t opcode, const Words& w, uint32_t* value);
    void reset();
    PeObjectCounts counts() const;

    const std::map<uint32_t, PeQp>& qps() const { return qps_; }
    // For the data path: a live QP or STag (null when there is none).
    PeQp* qp(uint32_t id);
    PeStag* stag(uint32_t index);
    const std::map<uint32_t, PeStag>& stags() const { return stags_; }
    const std::map<uint32_t, PeArpEntry>& arp() const { return arp_; }
    const std::set<uint16_t>& apbvt() const { return apbvt_; }
    const std::map<uint32_t, uint64_t>& localMacs() const { return localMacs_; }

private:
    bool qpCommand(uint8_t opcode, const Words& w);
    bool stagCommand(uint8_t opcode, const Words& w, uint32_t* value);
    bool tableCommand(uint8_t opcode, const Words& w, uint32_t* value);

    Reader read_;
    Writer write_;
    std::map<uint32_t, PeQp> qps_;
    std::map<uint32_t, PeStag> stags_;
    std::map<uint32_t, PeArpEntry> arp_;
    std::set<uint16_t> apbvt_;
    std::map<PeQhashKey, uint32_t> qhash_;  // key to QP number
    std::map<uint32_t, uint64_t> localMacs_;
    std::set<uint32_t> localMacAllocated_;
    std::map<uint32_t, uint16_t> pushPages_;
    uint64_t flushes_ = 0;
    uint64_t uploads_ = 0;
    uint64_t queries_ = 0;
};

}  // namespace hostsim::selk
