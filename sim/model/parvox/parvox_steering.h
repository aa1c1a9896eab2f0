// The simulated 10-gigabit MAC's receive steering (parvox_data_path.h): the receive queue a
// frame goes to, and the RSS hash and type its advanced write-back reports. A frame is tried
// against the 5-tuple filters, then the flow director's perfect filters, then RSS; one that
// none of them steers goes to queue 0. IPv4 frames (an optional 802.1Q tag after the
// addresses) are steered, and by the flow director IPv6 frames too (without extension
// headers); anything else goes to queue 0.
//
// 5-tuple filters (128, filter i): source address 0xE000 + 4 i, destination 0xE200 + 4 i (the
// address bytes as they are on the wire, first byte lowest), ports 0xE400 + 4 i (source in bits
// 15:0, destination in 31:16, each with its first wire byte lowest), control 0xE600 + 4 i (bits
// 1:0 the protocol: 0 TCP, 1 UDP, 2 SCTP, 3 any other; bits 4:2 the priority; bit 30 the
// filter is on) and 0xE800 + 4 i bits 27:21 the queue. A filter matches when the addresses,
// ports and protocol all equal the frame's; among matching filters the highest priority wins,
// and the lowest index among equal priorities.
//
// Flow director (0xEE00 to 0xEE78): the control register's bit 3 (initialisation done) reads
// set; bit 4 selects perfect filters. The command register 0xEE2C runs a table command when
// written: bits 1:0 1 add (the filter registers 0xEE18 source address, 0xEE1C destination,
// 0xEE20 ports in host order, 0xEE24 VLAN and flexible bytes, and the hash register 0xEE28:
// bucket hash in bits 12:0, software id in 31:16; the command's bits 7:5 flow type, bit 9
// drop, bits 22:16 queue), 2 remove and 3 query (bit 2 of the command register then tells
// whether the filter is there) the filter of the hash register's bucket and software id;
// bit 8 clears the whole table; the command bits read 0 once done. On receive the frame's
// fields are masked as the mask registers say (field mask 0xEE70, source and destination
// address masks 0xEE40 and 0xEE3C and the TCP, UDP and SCTP port masks 0xEE44, 0xEE48 and
// 0xEE78, all holding the complement of the mask, the port masks bit-reversed; an IPv6
// frame's addresses under 0xEE74 instead, one bit per address byte, source bytes in bits 15:0
// and destination bytes in 31:16, the first wire byte lowest, a set bit leaving the byte out),
// hashed with the bucket key 0xEE68 into a bucket (all 14 words of the filter input, so
// every word of an IPv6 address), and compared with the filters of that bucket (the first
// word of each address, the ports, the VLAN and the flow type, bit 2 IPv6); a match
// steers the frame to the filter's queue, or under the drop bit to the drop queue (control
// bits 14:8), where it is lost unless that queue is on. With bit 4 clear the table holds
// signature filters, kept by the hash register's 15-bit bucket and 15-bit signature (bits 30:16):
// a received frame's flow type (word 0, pool and VLAN left out) and addresses (all four words
// of an IPv6 address) and ports are
// hashed under the bucket key 0xEE68 and the signature key 0xEE6C, and a filter of that bucket,
// signature and flow type steers it to its queue. In cloud mode (field mask bit 6) perfect
// filters take tunnelled frames only, VXLAN (outer UDP to the port of 0x507C, tunnel type 0) or
// NVGRE (GRE with a key carrying Ethernet, tunnel type 1): the outer addresses and ports are
// left out, and the inner destination MAC address (0xEE0C, 0xEE10 bits 15:0), the tunnel type
// (0xEE10 bit 31: non-zero) and the tunnel identity (0xEE14, the VXLAN header's bytes 4..7 or
// the GRE key, first wire byte lowest) are hashed and compared as 0xEE74 leaves them (bits 9:4
// inner MAC bytes 0..5, bit 11 the tunnel type, bits 15:12 identity bytes 3..0, set when left
// out), with the inner frame's flow type and the filter's tunnel bit (command bit 23).
//
// RSS (0x5818 bit 0 on): bit 17 hashes IPv4 frames over their addresses, bit 16 TCP over IPv4
// over addresses and ports (RSS types 2 and 1); the key is 0x5C80 to 0x5CA4 (first key byte
// lowest), the redirection table 128 entries of one byte at 0x5C00 + 4 i (512 from Tqe on, the
// entries from 128 on at 0xEE00 + 4 i), indexed by the hash's low bits, the queue in the
// entry's low four bits. The receive checksum control 0x5000 bit 13 puts the hash in the
// advanced write-back's dword 1 (the type in dword 0 bits 3:0).
//
// Pools (VMDq): with the pool bit (0x5818 bit 3; tqa: 0x581C bit 0) a frame the filters leave
// goes to the pool of the valid receive address (0x5400/0xA200 + 8 i) its destination equals:
// the lowest pool of the address's pool map (0xA600 + 8 i, 64 bits) times the pool's queues (4
// under 0x5818 mode 0xA, else 2), RSS choosing within the pool (mode 0xA or bit 0); tqa takes
// the pool in the address's bits 21:18, one queue each.
//
// Traffic classes: with the multiple-receive-queue control's class bit (0x5818 bit 1, the pool
// bit 3 clear) a frame
// that none of the filters steers goes to its traffic class's queues, 16 per class: the class
// is the receive user-priority map's (0x3020, three bits per priority) entry for the priority
// of its 802.1Q tag (untagged frames: priority 0), and RSS, when on, picks the queue inside
// the class. tqa keeps the class switch in 0x50A0 bit 31, takes the priority as the class and
// gives each class 8 queues; with its pools on too, a frame goes to the queue of its pool (0 to
// 7) inside its class.
//
// Knobs: "tuple_filter_ignored" and "fdir_ignored" make the receive side pass over the 5-tuple
// filters or the flow director; "bad_rss_hash" flips the hash's low bit (so the queue and the
// hash the host reads are wrong); "fdir_command_stuck" leaves every table command running (its
// command bits never clear, nothing is done); "pool_steering_ignored" passes over the pools;
// "traffic_class_ignored" passes over the traffic
// classes (a frame goes where it would without them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

namespace hostsim::parvox {

constexpr const char* kKnobTupleFilterIgnored = "tuple_filter_ignored";
constexpr const char* kKnobFdirIgnored = "fdir_ignored";
constexpr const char* kKnobBadRssHash = "bad_rss_hash";
constexpr const char* kKnobFdirCommandStuck = "fdir_command_stuck";
constexpr const char* kKnobTrafficClassIgnored = "traffic_class_ignored";
constexpr const char* kKnobPoolSteeringIgnored = "pool_steering_ignored";

class Steering {
public:
    using Read = std::function<uint32_t(uint32_t)>;
    using Write = std::function<void(uint32_t, uint32_t)>;
    using Fault = std::function<bool(const char*)>;

    Steering(Read read, Write write, Fault fault, bool largeRedirectionTable, bool tqa)
        : reg_(std::move(read)),
          setReg_(std::move(write)),
          fault_(std::move(fault)),
          largeTable_(largeRedirectionTable),
          tqa_(tqa) {}

    // The flow director's registers with a side effect (false: not one of them).
    bool write(uint32_t offset, uint32_t value);
    bool read(uint32_t offset, uint32_t* value);

    struct Result {
        uint32_t queue = 0;
        uint32_t rssType = 0;  // 0: not hashed
        uint32_t rssHash = 0;
        bool hashInDescriptor = false;
    };
    // Where a frame's `length` data bytes (without FCS) go.
    Result select(const uint8_t* data, size_t length);
    void addToShow(nlohmann::json& state);
    void reset() { table_.clear(); }
    // The pool of a frame's destination address (false: the pools are off or no receive
    // address holds it), and the queues each pool has (tqb on).
    bool destinationPool(const uint8_t* data, size_t length, uint32_t* pool);
    uint32_t queuesPerPool();

private:
    struct Filter {
        uint32_t source = 0, destination = 0, ports = 0, vlan = 0;
        uint32_t flowType = 0, queue = 0;
        bool drop = false;
        // Cloud mode: the inner MAC address, the tunnel identity, and a tunnelled flow type.
        uint32_t innerMacLow = 0, innerMacHigh = 0, tunnelId = 0;
        bool tunnelled = false;
    };
    void command(uint32_t value);
    bool tuple(const uint8_t* data, size_t length, uint32_t* queue);
    bool flowDirector(const uint8_t* data, size_t length, Result* r);
    // A signature filter for a frame of `flowType` whose addresses and ports XOR to `common`.
    bool signature(uint32_t flowType, uint32_t common, Result* r);
    // A perfect filter in cloud mode for a tunnelled frame (its outer tag `vlan`).
    bool cloud(const uint8_t* data, size_t length, uint16_t vlan, Result* r);
    void rss(const uint8_t* data, size_t length, Result* r);
    // The first queue of the pool of the frame's destination and the pool's queue count, or
    // false when the pools are off or no receive address holds the destination.
    bool pool(const uint8_t* data, size_t length, uint32_t* first, uint32_t* perPool);
    // The first queue of the frame's traffic class, or false when the classes are off.
    bool trafficClass(const uint8_t* data, size_t length, uint32_t* first);

    Read reg_;
    Write setReg_;
    Fault fault_;
    bool largeTable_;
    bool tqa_;
    // The flow director's table by (bucket hash, software id).
    std::map<std::pair<uint32_t, uint32_t>, Filter> table_;
};

}  // namespace hostsim::parvox
