// The simulated 100-gigabit firmware's transmit scheduler tree (vexa_scheduler.h).
#include "model/vexa/vexa_scheduler.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "model/function.h"
#include "model/vexa/vexa_ddp_firmware.h"
#include "model/vexa/vexa_identity.h"

namespace hostsim::vexa {

namespace {

// Eight branches of 224 bytes take 1792 bytes of the topology buffer. After its 8-byte header a
// branch has 216 bytes left, which is nine elements of 24.
constexpr size_t kTopologyBuffer = 4096;
constexpr size_t kBranchBytes = 224;
constexpr size_t kBranchHeader = 8;
constexpr size_t kBranchCountAt = 4;
constexpr size_t kMaxBranches = 8;
constexpr size_t kResourcesBytes = 320;
constexpr size_t kLayerEntriesAt = 32;
constexpr size_t kLayerEntryBytes = 32;
constexpr size_t kLayerMaxChildrenAt = 10;  // of the layer above
constexpr size_t kLayerProfilesAt = 12;     // CIR, EIR, shared counts
constexpr size_t kGroupHeader = 8;          // parent TEID, count, reserved
// The default element data: generic, CIR and EIR sections valid, profile 0 weight 4.
constexpr uint8_t kDefaultValid = 0x07;
constexpr uint16_t kDefaultWeight = 4;

uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return (uint32_t)le16(p) | (uint32_t)le16(p + 2) << 16; }
// Writes the low byte first whatever the host's byte order, and needs no alignment of p.
void put16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, (uint16_t)v);
    put16(p + 2, (uint16_t)(v >> 16));
}

// Parameter words of the element commands: the count in bytes 0-1, the done count in 2-3.
uint16_t countOf(const Descriptor& d) { return d.u16(16); }
void setDone(Descriptor& d, uint16_t done) { d.set16(18, done); }

}  // namespace

Scheduler::Scheduler(Function& function, const DdpEngine& ddp) : function_(function), ddp_(ddp) { reset(); }

// Must list the same opcodes as the switch in execute(); one accepted here without a case there
// would be answered with kRcBadOpcode.
bool Scheduler::handles(uint16_t opcode) {
    switch (opcode) {
    case kOpGetDefaultTopology:
    case kOpAddSchedElements:
    case kOpConfigureSchedElements:
    case kOpGetSchedElements:
    case kOpSuspendSchedElements:
    case kOpResumeSchedElements:
    case kOpDeleteSchedElements:
    case kOpAddRateLimitProfiles:
    case kOpQuerySchedResources:
    case kOpConfigureNodeCgd:
    case kOpQueryPortEts:
    case kOpMoveSchedElements:
    case kOpRemoveRateLimitProfiles: return true;
    default: return false;
    }
}

// A knob of zero or less means the built-in limit.
uint16_t Scheduler::maxChildren() const {
    const int64_t knob = function_.fault("sched_max_children");
    return knob > 0 ? (uint16_t)knob : kSchedMaxChildren;
}

// Creates a node with the next TEID and default data, and links it both ways: its own parent field
// and the parent's child list. Parent 0 marks a root and is not linked. Any other parent must
// already exist, because indexing nodes_ with an unknown TEID would create an empty node. The
// returned reference is to the stored node, so callers can still change it.
SchedNode& Scheduler::make(uint32_t parent, uint8_t layer, uint8_t type) {
    SchedNode node;
    node.teid = nextTeid_++;
    node.parent = parent;
    node.layer = layer;
    node.data[0] = type;
    node.data[1] = kDefaultValid;
    // Data byte k is byte k + 8 of an element in a command buffer. These two weights therefore
    // belong to the CIR section (element bytes 12-15) and the EIR section (16-19).
    put16(&node.data[6], kDefaultWeight);
    put16(&node.data[10], kDefaultWeight);
    put16(&node.data[kSchedSharedIdAt], kSchedNoSharedProfile);
    if (parent != 0) {
        nodes_[parent].children.push_back(node.teid);
    }
    return nodes_[node.teid] = node;
}

// Removes one node and its entry in the parent's child list. Children are not followed, so the
// caller must make sure there are none. An unknown TEID is ignored, which lets remove() meet the
// same TEID twice in one list.
void Scheduler::erase(uint32_t teid) {
    auto it = nodes_.find(teid);
    if (it == nodes_.end()) {
        return;
    }
    if (it->second.parent != 0) {
        std::vector<uint32_t>& siblings = nodes_[it->second.parent].children;
        // A TEID left behind here would still count against the child limit.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), teid), siblings.end());
    }
    nodes_.erase(it);
}

// Drops all nodes and profiles and builds the default tree again: for each logical port one chain
// of single children from root to leaf. The numbering restarts too, so the same ports and layer
// count give the same TEIDs.
void Scheduler::reset() {
    nodes_.clear();
    profiles_.clear();
    nextTeid_ = kFirstSchedTeid;
    nextProfile_ = 1;
    // A package that gives fewer than three layers is not used for the depth; nine is taken
    // instead.
    layers_ = ddp_.schedulerLayers() >= 3 ? ddp_.schedulerLayers() : 9;
    roots_.clear();
    for (uint8_t lport : logicalPorts(identifyDevice(function_.description().deviceId))) {
        const uint32_t root = make(0, 0, kSchedTypeRoot).teid;
        roots_[lport] = root;
        uint32_t parent = make(root, 1, kSchedTypeTrafficClass).teid;
        // Fills the layers between traffic class and leaf. With nine layers the last one made here
        // is layer 7 and the leaf below becomes layer 8.
        for (uint8_t layer = kSchedEntryLayer; layer + 1u < layers_; ++layer) {
            parent = make(parent, layer, layer == kSchedEntryLayer ? kSchedTypeEntryPoint : kSchedTypeGeneric).teid;
        }
        make(parent, (uint8_t)(layers_ - 1), kSchedTypeLeaf);
    }
    // at() throws when there is no logical port 0, so the device's port list has to contain it.
    // portEts() answers for this root alone.
    root_ = roots_.at(0);
}

// 0 stands for no such port, as parent 0 stands for no parent.
uint32_t Scheduler::rootTeid(uint8_t lport) const {
    auto it = roots_.find(lport);
    return it == roots_.end() ? 0 : it->second;
}

const SchedNode* Scheduler::find(uint32_t teid) const {
    auto it = nodes_.find(teid);
    return it == nodes_.end() ? nullptr : &it->second;
}

// Checks without changing anything. addLeaf() repeats none of these tests, so this has to be asked
// first, with the full number of leaves wanted. In a tree of nine layers the parent must be at
// layer 7.
uint16_t Scheduler::canAddLeaves(uint32_t parent, size_t count) const {
    const SchedNode* p = find(parent);
    if (p == nullptr) {
        return kRcNoEntry;
    }
    if (p->layer + 2u != layers_) {
        return kRcInvalid;  // leaves hang under the queue-group layer only
    }
    return p->children.size() + count > maxChildren() ? kRcNoSpace : kRcOk;
}

uint32_t Scheduler::addLeaf(uint32_t parent) {
    // The queue mark is what removeLeaf() asks for and what makes remove() answer busy, so a
    // queue's leaf goes away only through removeLeaf().
    SchedNode& leaf = make(parent, (uint8_t)(layers_ - 1), kSchedTypeLeaf);
    leaf.queue = true;
    return leaf.teid;
}

bool Scheduler::removeLeaf(uint32_t parent, uint32_t teid) {
    const SchedNode* leaf = find(teid);
    // The parent has to match as well, so a leaf cannot be removed by naming another group.
    if (leaf == nullptr || !leaf->queue || leaf->parent != parent) {
        return false;
    }
    erase(teid);
    return true;
}

// Dispatches one command and returns its result code. The handlers below that change the tree or
// the profiles check the whole list before the first change, so a refused command leaves both as
// they were and the done count unset. Those given dataBack set it only on success, once the buffer
// holds the answer.
uint16_t Scheduler::execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    switch (d.opcode()) {
    case kOpGetDefaultTopology: return defaultTopology(d, buffer, dataBack);
    case kOpAddSchedElements: return add(d, buffer, dataBack);
    case kOpConfigureSchedElements: return configure(d, buffer);
    case kOpGetSchedElements: return get(d, buffer, dataBack);
    case kOpSuspendSchedElements: return suspend(d, buffer, true);
    case kOpResumeSchedElements: return suspend(d, buffer, false);
    case kOpDeleteSchedElements: return remove(d, buffer);
    case kOpAddRateLimitProfiles: return addProfiles(d, buffer, dataBack);
    case kOpRemoveRateLimitProfiles: return removeProfiles(d, buffer);
    case kOpQuerySchedResources: return resources(buffer, dataBack);
    case kOpConfigureNodeCgd: return cgds(d, buffer);
    case kOpQueryPortEts: return portEts(d, buffer, dataBack);
    case kOpMoveSchedElements: return move(d, buffer);
    default: return kRcBadOpcode;
    }
}

uint16_t Scheduler::defaultTopology(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    if (buffer.size() < kTopologyBuffer) {
        return kRcInvalid;
    }
    const uint32_t rootOfPort = rootTeid(d.u8(16));
    if (rootOfPort == 0) {
        return kRcNoEntry;
    }
    std::fill(buffer.begin(), buffer.end(), 0);
    const SchedNode& root = nodes_.at(rootOfPort);
    // One branch per child of the root (the root alone when it has none), each following
    // first children down.
    size_t branches = std::max<size_t>(1, std::min(root.children.size(), kMaxBranches));
    for (size_t b = 0; b < branches; ++b) {
        uint8_t* branch = &buffer[b * kBranchBytes];
        std::vector<const SchedNode*> path{&root};
        // A root without children still yields one branch, holding just the root.
        if (b < root.children.size()) {
            // Stops at nine elements, the root included, which is what a branch has room for.
            // After reset() a port has one branch: its whole chain down to the leaf.
            for (const SchedNode* n = find(root.children[b]); n != nullptr && path.size() < 9;) {
                path.push_back(n);
                n = n->children.empty() ? nullptr : find(n->children.front());
            }
        }
        put16(branch + kBranchCountAt, (uint16_t)path.size());
        for (size_t j = 0; j < path.size(); ++j) {
            uint8_t* e = branch + kBranchHeader + j * kSchedElementBytes;
            // An element is the parent TEID, the node's TEID and then its data, the same layout
            // that add(), configure() and get() use.
            put32(e, path[j]->parent);
            put32(e + 4, path[j]->teid);
            memcpy(e + 8, path[j]->data.data(), kSchedElementData);
        }
    }
    d.set8(17, (uint8_t)branches);
    dataBack = true;
    return kRcOk;
}

// Adds n nodes under one parent. The count stands both in the descriptor and in the group header,
// and the two must agree.
uint16_t Scheduler::add(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    const uint16_t n = countOf(d);
    if (n == 0 || buffer.size() < kGroupHeader + kSchedElementBytes * n || le16(&buffer[4]) != n) {
        return kRcInvalid;
    }
    const uint32_t parentTeid = le32(&buffer[0]);
    const SchedNode* parent = find(parentTeid);
    if (parent == nullptr) {
        return kRcNoEntry;
    }
    // The new nodes would land on the last layer: with nine layers a parent at layer 7 is refused,
    // one at layer 6 is accepted.
    if (parent->layer + 2u >= layers_) {
        return kRcInvalid;  // leaves come with the LAN queues
    }
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* e = &buffer[kGroupHeader + kSchedElementBytes * i];
        // Every element must repeat the parent of the group header.
        if (le32(e) != parentTeid || (e[8] != kSchedTypeGeneric && e[8] != kSchedTypeTrafficClass)) {
            return kRcInvalid;
        }
    }
    // The group is taken whole or not at all: with a limit of 8 and 6 children present, 3 more are
    // refused.
    if (parent->children.size() + n > maxChildren()) {
        return kRcNoSpace;
    }
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t* e = &buffer[kGroupHeader + kSchedElementBytes * i];
        SchedNode& node = make(parentTeid, (uint8_t)(parent->layer + 1), e[8]);
        // The requested data replaces the defaults from make() completely. The TEID given to the
        // node is then written into the element, which is how the host learns it.
        memcpy(node.data.data(), e + 8, kSchedElementData);
        put32(e + 4, node.teid);
    }
    setDone(d, n);
    dataBack = true;
    return kRcOk;
}

uint16_t Scheduler::remove(Descriptor& d, const std::vector<uint8_t>& buffer) {
    const uint16_t n = countOf(d);
    // Here the group header is followed by bare TEIDs, not elements: three nodes need 8 + 12 = 20
    // bytes.
    if (n == 0 || buffer.size() < kGroupHeader + 4u * n || le16(&buffer[4]) != n) {
        return kRcInvalid;
    }
    const uint32_t parent = le32(&buffer[0]);
    for (uint16_t i = 0; i < n; ++i) {
        const SchedNode* node = find(le32(&buffer[kGroupHeader + 4 * i]));
        // The last test protects the roots, whose parent is 0 and would otherwise match a group
        // header naming parent 0.
        if (node == nullptr || node->parent != parent || node->parent == 0) {
            return kRcNoEntry;
        }
        // A node goes only when it is empty; the host has to delete from the bottom up, in
        // separate commands, as one list covers children of a single parent.
        if (!node->children.empty() || node->queue) {
            return kRcBusy;
        }
    }
    for (uint16_t i = 0; i < n; ++i) {
        erase(le32(&buffer[kGroupHeader + 4 * i]));
    }
    setDone(d, n);
    return kRcOk;
}

bool Scheduler::profileHeld(uint8_t layer, uint8_t type, uint16_t id) const {
    auto it = profiles_.find(id);
    // Profiles count layers from 1 and nodes from 0, so a node at layer 5 needs a profile added
    // for layer 6. Types are 0 for CIR, 1 for EIR and 2 for shared.
    return it != profiles_.end() && it->second.layer == layer + 1 && it->second.type == type;
}

// Changes the settings of existing nodes, found by the TEID in each element; the parent field is
// not looked at.
uint16_t Scheduler::configure(Descriptor& d, const std::vector<uint8_t>& buffer) {
    const uint16_t n = countOf(d);
    if (n == 0 || buffer.size() < kSchedElementBytes * n) {
        return kRcInvalid;
    }
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* e = &buffer[kSchedElementBytes * i];
        const SchedNode* node = find(le32(e + 4));
        if (node == nullptr) {
            return kRcNoEntry;
        }
        const uint8_t valid = e[9];
        const uint16_t cir = le16(e + 12), eir = le16(e + 16), shared = le16(e + 20);
        // A profile id matters only when its section is marked valid. CIR and EIR id 0 is the
        // default profile and the shared marker means none, so neither has to be in profiles_. Any
        // other id must exist with the right layer and type.
        if (((valid & kSchedValidCir) != 0 && cir != 0 && !profileHeld(node->layer, 0, cir)) ||
            ((valid & kSchedValidEir) != 0 && eir != 0 && !profileHeld(node->layer, 1, eir)) ||
            ((valid & kSchedValidShared) != 0 && shared != kSchedNoSharedProfile && !profileHeld(node->layer, 2, shared))) {
            return kRcNoEntry;
        }
    }
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* e = &buffer[kSchedElementBytes * i];
        SchedNode& node = nodes_[le32(e + 4)];
        // The type stays; the sections marked valid take the new values.
        const uint8_t valid = e[9];
        // Valid bits accumulate: a section left out of this command stays valid with its old
        // values.
        node.data[1] |= valid;
        if ((valid & 0x01) != 0) {
            node.data[2] = e[10];
            node.data[3] = e[11];
        }
        if ((valid & kSchedValidCir) != 0) {
            // Four bytes carry the profile id and the weight behind it; the shared section below
            // is an id of two bytes only.
            memcpy(&node.data[kSchedCirIdAt], e + 12, 4);
        }
        if ((valid & kSchedValidEir) != 0) {
            memcpy(&node.data[kSchedEirIdAt], e + 16, 4);
        }
        if ((valid & kSchedValidShared) != 0) {
            memcpy(&node.data[kSchedSharedIdAt], e + 20, 2);
        }
    }
    setDone(d, n);
    return kRcOk;
}

// The host fills in only the TEID of each element (bytes 4-7); it stays in place while parent and
// data are written around it.
uint16_t Scheduler::get(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    const uint16_t n = countOf(d);
    if (n == 0 || buffer.size() < kSchedElementBytes * n) {
        return kRcInvalid;
    }
    // All TEIDs are looked up first, so the loop after it can dereference find() without a test.
    for (uint16_t i = 0; i < n; ++i) {
        if (find(le32(&buffer[kSchedElementBytes * i + 4])) == nullptr) {
            return kRcNoEntry;
        }
    }
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t* e = &buffer[kSchedElementBytes * i];
        const SchedNode& node = *find(le32(e + 4));
        put32(e, node.parent);
        memcpy(e + 8, node.data.data(), kSchedElementData);
    }
    setDone(d, n);
    dataBack = true;
    return kRcOk;
}

// Serves both suspend and resume. The list is bare TEIDs without a group header, and only the
// named nodes change, not their children.
uint16_t Scheduler::suspend(Descriptor& d, const std::vector<uint8_t>& buffer, bool suspended) {
    const uint16_t n = countOf(d);
    if (n == 0 || buffer.size() < 4u * n) {
        return kRcInvalid;
    }
    for (uint16_t i = 0; i < n; ++i) {
        if (find(le32(&buffer[4 * i])) == nullptr) {
            return kRcNoEntry;
        }
    }
    for (uint16_t i = 0; i < n; ++i) {
        nodes_[le32(&buffer[4 * i])].suspended = suspended;
    }
    setDone(d, n);
    return kRcOk;
}

uint16_t Scheduler::resources(std::vector<uint8_t>& buffer, bool& dataBack) {
    if (buffer.size() < kResourcesBytes) {
        return kRcInvalid;
    }
    std::fill(buffer.begin(), buffer.end(), 0);
    buffer[2] = (uint8_t)layers_;
    for (uint32_t layer = 0; layer < layers_; ++layer) {
        uint8_t* entry = &buffer[kLayerEntriesAt + kLayerEntryBytes * layer];
        entry[0] = (uint8_t)layer;
        // The field describes the layer above, which layer 0 does not have, hence 0 there.
        put16(entry + kLayerMaxChildrenAt, layer == 0 ? 0 : maxChildren());
        for (int kind = 0; kind < 3; ++kind) {
            put16(entry + kLayerProfilesAt + 2 * kind, kSchedProfilesPerKind);
        }
    }
    dataBack = true;
    return kRcOk;
}

uint16_t Scheduler::cgds(Descriptor& d, const std::vector<uint8_t>& buffer) {
    const uint16_t n = countOf(d);
    constexpr size_t kEntry = 8;
    // Each entry is 8 bytes, the TEID in 0-3 and the value to store in byte 4.
    if (n == 0 || buffer.size() < kEntry * n) {
        return kRcInvalid;
    }
    for (uint16_t i = 0; i < n; ++i) {
        if (find(le32(&buffer[kEntry * i])) == nullptr) {
            return kRcNoEntry;
        }
    }
    for (uint16_t i = 0; i < n; ++i) {
        nodes_[le32(&buffer[kEntry * i])].cgd = buffer[kEntry * i + 4];
    }
    setDone(d, n);
    return kRcOk;
}

uint16_t Scheduler::portEts(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    constexpr size_t kTcTeidsAt = 32;
    constexpr size_t kClasses = 8;
    if (buffer.size() < kTcTeidsAt + 4 * kClasses) {
        return kRcInvalid;
    }
    // The port is named by its root TEID in the descriptor, and only the root of logical port 0 is
    // accepted.
    if (d.u32(16) != root_) {
        return kRcNoEntry;
    }
    std::fill(buffer.begin(), buffer.end(), 0);
    const std::vector<uint32_t>& classes = nodes_.at(root_).children;
    for (size_t tc = 0; tc < kClasses; ++tc) {
        // Classes without a node read as all ones, so the host can tell them from a TEID. After
        // reset() only the first of the eight is filled.
        put32(&buffer[kTcTeidsAt + 4 * tc], tc < classes.size() ? classes[tc] : 0xFFFFFFFF);
    }
    dataBack = true;
    return kRcOk;
}

uint16_t Scheduler::addProfiles(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    const uint16_t n = countOf(d);
    if (n == 0 || buffer.size() < kRateLimitProfileBytes * n) {
        return kRcInvalid;
    }
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* p = &buffer[kRateLimitProfileBytes * i];
        // Layers run from 1 to layers_ here, and of the four values the type bits can hold, 3 is
        // refused.
        if (p[0] == 0 || p[0] > layers_ || (p[1] & 3) > 2) {
            return kRcInvalid;
        }
    }
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t* p = &buffer[kRateLimitProfileBytes * i];
        RateLimitProfile profile;
        profile.layer = p[0];
        profile.type = p[1] & 3;
        profile.id = nextProfile_++;
        // The id goes into the buffer before the copy below, so the stored bytes and the answer to
        // the host both carry it.
        put16(p + 2, profile.id);
        memcpy(profile.bytes.data(), p, kRateLimitProfileBytes);
        profiles_[profile.id] = profile;
    }
    setDone(d, n);
    dataBack = true;
    return kRcOk;
}

uint16_t Scheduler::removeProfiles(Descriptor& d, const std::vector<uint8_t>& buffer) {
    const uint16_t n = countOf(d);
    if (n == 0 || buffer.size() < kRateLimitProfileBytes * n) {
        return kRcInvalid;
    }
    // A set, so an id listed twice is erased once, while the done count still reports all n
    // entries.
    std::set<uint16_t> ids;
    for (uint16_t i = 0; i < n; ++i) {
        const uint16_t id = le16(&buffer[kRateLimitProfileBytes * i + 2]);
        if (profiles_.count(id) == 0) {
            return kRcNoEntry;
        }
        ids.insert(id);
    }
    // Nodes that still name a removed profile are no longer limited by it.
    for (uint16_t id : ids) {
        // Nodes keep the old id in their data, but profileHeld() no longer finds it, so
        // configure() refuses to assign it again.
        profiles_.erase(id);
    }
    setDone(d, n);
    return kRcOk;
}

}  // namespace hostsim::vexa
