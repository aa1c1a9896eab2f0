// The transmit scheduler tree that the simulated 100-gigabit firmware keeps for its function:
// a root, traffic-class nodes, generic nodes, the software entry point and leaves, each known
// by a TEID, in as many layers as the Tx topology gives (9, or 5 after a 5-layer topology).
//
// Commands: 0x0400 (the tree as branches: one branch per child of the root, each following
// first children down), 0x0401 add elements, 0x0403 configure, 0x0404 get, 0x0409/0x040A
// suspend/resume, 0x040F delete, 0x0410/0x0415 add/remove rate-limit profiles, 0x0412 the
// scheduler's resources (layer count and 32-byte layer entries), 0x0414 CGD numbers, 0x040E
// the port's ETS answer (the traffic-class nodes' TEIDs from byte 32, in the order of the
// root's children, all ones for a class without a node; a root TEID other than the root's, 2),
// 0x0408 move elements with their subtrees to a new parent of the same layer as the old one
// (vexa_scheduler_move.cpp: an unknown parent or element, or one not under the old parent, 2;
// a new parent of another layer, 14; a new parent without room, 16).
// Leaves come from the LAN queues (vexa_lan_queues.h) through addLeaf/removeLeaf.
//
// Answers: a malformed buffer or an element for the leaf layer through 0x0401, 14; an
// unknown parent or TEID, 2; a parent without room (its layer's maximum child count), 16
// (nothing of the command is taken); deleting a node that has children or the leaf of a LAN
// queue, 12; a configuration naming a profile the layer does not hold, 2; removing a profile
// it does not hold, 2.
//
// The start (and every reset of the function): per logical port (port 0, or every port of a
// switch-mode device, vexa_identity.h) a root, traffic-class node 0, the entry point at layer
// 2, generic nodes down to the queue-group layer and one default leaf; 0x0400 answers the tree
// of the logical port in parameter byte 0 (2 for a port without one). The ETS answer and the
// DCB shares are port 0's.
//
// Knob (function): sched_max_children  the maximum child count of every layer (placeholder
//                                      default kSchedMaxChildren)
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "model/vexa/vexa_descriptor.h"

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

class DdpEngine;

constexpr uint16_t kOpGetDefaultTopology = 0x0400;
constexpr uint16_t kOpAddSchedElements = 0x0401;
constexpr uint16_t kOpConfigureSchedElements = 0x0403;
constexpr uint16_t kOpGetSchedElements = 0x0404;
constexpr uint16_t kOpSuspendSchedElements = 0x0409;
constexpr uint16_t kOpResumeSchedElements = 0x040A;
constexpr uint16_t kOpDeleteSchedElements = 0x040F;
constexpr uint16_t kOpAddRateLimitProfiles = 0x0410;
constexpr uint16_t kOpQuerySchedResources = 0x0412;
constexpr uint16_t kOpConfigureNodeCgd = 0x0414;
constexpr uint16_t kOpRemoveRateLimitProfiles = 0x0415;
constexpr uint16_t kOpQueryPortEts = 0x040E;
constexpr uint16_t kOpMoveSchedElements = 0x0408;

constexpr size_t kSchedElementBytes = 24;
constexpr size_t kSchedElementData = 16;  // bytes 8-23 of an element
constexpr size_t kRateLimitProfileBytes = 12;
constexpr uint8_t kSchedTypeRoot = 1;
constexpr uint8_t kSchedTypeTrafficClass = 2;
constexpr uint8_t kSchedTypeGeneric = 3;
constexpr uint8_t kSchedTypeEntryPoint = 4;
constexpr uint8_t kSchedTypeLeaf = 5;
// An element's data: the valid-section bits (byte 1) of the CIR, EIR and shared sections, and
// where the profile ids stand (the shared one 0xFFFF for none).
constexpr uint8_t kSchedValidCir = 0x02;
constexpr uint8_t kSchedValidEir = 0x04;
constexpr uint8_t kSchedValidShared = 0x08;
constexpr size_t kSchedCirIdAt = 4;
constexpr size_t kSchedEirIdAt = 8;
constexpr size_t kSchedSharedIdAt = 12;
constexpr uint16_t kSchedNoSharedProfile = 0xFFFF;
// The layer of the software entry point in the default tree.
constexpr uint8_t kSchedEntryLayer = 2;
// How many children a node of any layer may have. The device's limits are its own; this
// placeholder is what the model announces for every layer.
constexpr uint16_t kSchedMaxChildren = 8;
// Rate-limit profiles a layer holds of each kind (a placeholder count).
constexpr uint16_t kSchedProfilesPerKind = 128;
// The first TEID the firmware hands out (a placeholder numbering: the device's are its own).
constexpr uint32_t kFirstSchedTeid = 0x100;

struct SchedNode {
    uint32_t teid = 0;
    uint32_t parent = 0;  // 0 for the root
    uint8_t layer = 0;
    std::array<uint8_t, kSchedElementData> data{};  // type, valid sections, generic, ...
    std::vector<uint32_t> children;
    bool suspended = false;
    bool queue = false;  // the leaf of a LAN queue
    uint8_t cgd = 0;
    uint8_t type() const { return data[0]; }
};

// The ETS configuration of a DCB MIB as the scheduler takes it: the classes the priority table
// uses (the highest class named + 1) and the bandwidth share of each class in percent.
struct EtsShares {
    uint8_t classes = 0;
    std::array<uint8_t, 8> shares{};
};
// The ETS configuration TLV (IEEE OUI, subtype 9) of a MIB's TLVs; false when it has none.
bool etsConfigurationOf(const std::vector<uint8_t>& mib, EtsShares& out);

struct RateLimitProfile {
    uint8_t layer = 0;  // as sent: layer + 1
    uint8_t type = 0;   // 0 CIR, 1 EIR, 2 shared
    uint16_t id = 0;
    std::array<uint8_t, kRateLimitProfileBytes> bytes{};
};

class Scheduler {
public:
    Scheduler(Function& function, const DdpEngine& ddp);

    static bool handles(uint16_t opcode);
    uint16_t execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);

    // A reset of the function: the default tree again, no profiles.
    void reset();
    // ETS shares of the local DCB configuration (vexa_scheduler_ets.cpp): a traffic-class node
    // for each class the configuration uses (as the root has room), each class node's CIR and
    // EIR weight its share in percent (at least 1).
    void applyEts(const EtsShares& ets);

    // A LAN queue's leaf under `parent`, which must be a node of the queue-group layer with
    // room: 0 and the new TEID, or the answer that refuses it (2, 14, 16).
    uint16_t canAddLeaves(uint32_t parent, size_t count) const;
    uint32_t addLeaf(uint32_t parent);
    // Takes a LAN queue's leaf away (false: no such leaf under that parent).
    bool removeLeaf(uint32_t parent, uint32_t teid);

    const SchedNode* find(uint32_t teid) const;
    size_t count() const { return nodes_.size(); }
    uint32_t layers() const { return layers_; }
    uint32_t rootTeid() const { return root_; }
    // The root of a logical port's tree; 0 for a port without one.
    uint32_t rootTeid(uint8_t lport) const;
    uint16_t maxChildren() const;
    // The rate-limit profiles the firmware holds, by id.
    const std::map<uint16_t, RateLimitProfile>& profiles() const { return profiles_; }

private:
    SchedNode& make(uint32_t parent, uint8_t layer, uint8_t type);
    void erase(uint32_t teid);
    uint16_t add(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);
    uint16_t remove(Descriptor& d, const std::vector<uint8_t>& buffer);
    uint16_t configure(Descriptor& d, const std::vector<uint8_t>& buffer);
    uint16_t get(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);
    uint16_t suspend(Descriptor& d, const std::vector<uint8_t>& buffer, bool suspend);
    uint16_t defaultTopology(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);
    uint16_t resources(std::vector<uint8_t>& buffer, bool& dataBack);
    uint16_t cgds(Descriptor& d, const std::vector<uint8_t>& buffer);
    uint16_t portEts(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);
    uint16_t addProfiles(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);
    uint16_t removeProfiles(Descriptor& d, const std::vector<uint8_t>& buffer);
    uint16_t move(Descriptor& d, const std::vector<uint8_t>& buffer);
    bool profileHeld(uint8_t layer, uint8_t type, uint16_t id) const;

    Function& function_;
    const DdpEngine& ddp_;
    uint32_t layers_ = 9;
    uint32_t root_ = 0;                  // port 0's
    std::map<uint8_t, uint32_t> roots_;  // by logical port
    uint32_t nextTeid_ = kFirstSchedTeid;
    std::map<uint32_t, SchedNode> nodes_;
    std::map<uint16_t, RateLimitProfile> profiles_;
    uint16_t nextProfile_ = 1;
};

}  // namespace hostsim::vexa
