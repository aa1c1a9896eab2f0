// The simulated 40-gigabit adapter's data path: the LAN host memory cache as the driver
// programs it (segment descriptors through 0xC0000-0xC0200, the function's object bases and
// counts at 0xC6200 + 4 PF + 0x200 (object - 1)), the transmit and receive queues whose
// contexts the model reads from that region in the host's DMA memory at every use (never from
// a copy), their descriptors and write-backs, the port statistics, the receive filters, and the
// loopback points, over the function's wire port (wire/wire_port.h).
//
// Host memory cache: SD data low bit 0 valid, bit 1 direct (else paged: the page holds 512 PD
// slots, each a page's bus address | 1); an SD covers 2 MB, a PD 4 KB. Object sizes read
// 1 << (0xC2004 & 0x3F) = 128 bytes (transmit), 1 << (0xC200C & 0x3F) = 32 bytes (receive);
// 0xC2008 the queue contexts a function may have (kHmcQueueMax, a placeholder).
//
// Queues (q within the PF): enable registers 0x100000 / 0x120000 + 4q, bit 0 the request, bit 2
// the status, which follows the request at once; transmit tail 0x108000 + 4q: a write makes the
// model take every descriptor from its head to the tail; transmit head 0xE4000 + 4q (a write
// puts the head there); receive tail 0x128000 + 4q: the device fills descriptors from its head
// up to, not including, the tail; the queue a frame goes to is the main VSI's steering
// (selk_rx_steering.h), queue 0 unless a MAC filter names another. Transmit descriptors: first word the buffer's bus address,
// second word bits 3:0 the type (0 data, 1 context), command bits 0x10 end of packet, 0x20
// report status (the model writes type 15 back), 0x40 insert the FCS, 0x80 insert the tag of
// bits 63:48; bits 47:34 the buffer size; a context descriptor describes the next frame's
// segmentation (selk_tx_offloads.h) or tunnel (selk_tunnels.h). Head write-back (context bit 160) writes the head to
// the context's address after each tail. Receive descriptors (16 or 32 bytes): first word the
// buffer's bus address; the write-back's first word bits 16-31 a tag the VSI stripped, its second
// word bit 0 done, bit 1 end of frame, bit 2 a stripped tag, bit 19 a
// frame with a bad FCS (kept only while 0x256BE0 bit 31 stores bad frames, else dropped and
// counted), bits 37:30 the packet type and bits 24:22 the
// checksum errors (selk_rx_checks.h), bits 51:38 the length (without the FCS when the context
// strips it).
//
// Loopback points: the firmware's loopback mode (0x0618: 1 MAC, 3 and 4 PHY, 5 PCS), the MAC
// loopback bits (0x1E2000 + 4 port bit 15, 0x1E3050 + 4 port bit 0), the Rask PHY's PMA (PHY)
// and PCS loopbacks, the 0x1589 PHY's line- and system-side loopbacks (at the PHY), and the internal switch (a VEB under the main VSI with its local-loopback
// flag: the frame turns at the MAC). Otherwise the frame goes out through the port.
//
// UDP tunnels (0x0B00 add: the port at 16, the filter index back at 18, kUdpTunnels filters, a full table
// answers kRcNoSpace; 0x0B01 deletes an index, kRcNoEntry for a free one); 0x0B02 / 0x0B03 keep
// the RSS key and lookup table they carry.
//
// Receive filters: the function's own MAC address (the firmware's default filter), the MAC
// filters added (0x0250, removed by 0x0251), broadcast (taken from power-up, kDefaultPromiscuous)
// and the promiscuous modes of 0x0254.
//
// VLAN filters and the port VLAN of the main VSI: selk_vlan_filter.h. The transmit
// backpressure a burst raises: selk_tx_backpressure.h.
//
// Cloud filters: 0x025C keeps the 64-byte elements it carries, 0x025D removes equal ones.
//
// Statistics (40-bit registers read as two dwords, per port p at + 8p): 0x300000 / 0x300680
// octets received / sent, 0x3005A0 / 0x3005C0 / 0x3005E0 unicast / multicast / broadcast
// received, 0x3009C0 / 0x3009E0 / 0x300A00 sent, 0x300080 CRC errors; per VSI at + 8 V (V the
// statistics index 0): 0x358000 / 0x328000 octets, 0x36C000 / 0x33C000 + 0xC00 i the frame kinds.
//
// Knob queue_disable_stuck (flag): a transmit queue's status stays set when its request is
// cleared. A management controller's frames among the received ones: selk_management_frames.h.
// The firmware's fw_fail_opcode fails any of the commands above.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/selk/selk_descriptor.h"
#include "model/selk/selk_rx_steering.h"
#include "model/selk/selk_tx_backpressure.h"
#include "model/selk/selk_vlan_filter.h"
#include "wire/wire_port.h"

namespace hostsim {
class Function;
}

namespace hostsim::selk {

class ExternalPhys;

constexpr uint32_t kRegHmcSdCommand = 0xC0000;
constexpr uint32_t kRegHmcSdDataLow = 0xC0100;
constexpr uint32_t kRegHmcSdDataHigh = 0xC0200;
constexpr uint32_t kRegHmcTxSize = 0xC2004;
constexpr uint32_t kRegHmcQueueMax = 0xC2008;
constexpr uint32_t kRegHmcRxSize = 0xC200C;
constexpr uint32_t kRegHmcFcoeSize = 0xC2010;
constexpr uint32_t kRegHmcFcoeMax = 0xC2014;
constexpr uint32_t kRegHmcFilterSize = 0xC2018;
constexpr uint32_t kRegHmcObjectBase = 0xC6200;
constexpr uint32_t kRegHmcObjectCount = 0xC6300;
constexpr uint32_t kHmcQueueMax = 1536;  // placeholder: the device's contexts a function may have
constexpr uint32_t kHmcTxSizeCode = 7;
constexpr uint32_t kHmcRxSizeCode = 5;
constexpr uint32_t kHmcFcoeSizeCode = 6;
constexpr uint32_t kRegTxQueueEnable = 0x100000;
constexpr uint32_t kRegRxQueueEnable = 0x120000;
constexpr uint32_t kRegTxTail = 0x108000;
constexpr uint32_t kRegTxHead = 0xE4000;
constexpr uint32_t kRegRxTail = 0x128000;
constexpr uint32_t kRegStoreBad = 0x256BE0;
constexpr uint32_t kRegMacLoopback = 0x1E2000;  // + 4 port: bit 15
constexpr uint32_t kRegPcsLoopback = 0x1E3050;  // + 4 port: bit 0
constexpr uint32_t kDataPathQueues = 64;        // the PF's queues (kQueuesPerPf)
constexpr uint32_t kStatCrcErrors = 0x300080;
constexpr uint32_t kStatRxOctets = 0x300000;
constexpr uint32_t kStatTxOctets = 0x300680;
constexpr uint32_t kStatRxUnicast = 0x3005A0;
constexpr uint32_t kStatTxUnicast = 0x3009C0;
constexpr uint32_t kStatVsiRxOctets = 0x358000;
constexpr uint32_t kStatVsiRxUnicast = 0x36C000;
constexpr uint32_t kStatVsiTxOctets = 0x328000;
constexpr uint32_t kStatVsiTxUnicast = 0x33C000;
constexpr uint32_t kStatKindStride = 0x20;
constexpr size_t kUdpTunnels = 16;  // placeholder: the firmware's UDP tunnel filters
// The main VSI takes broadcast frames until a command says otherwise (a choice of this model:
// the firmware's default VSI set-up is not given).
constexpr uint16_t kDefaultPromiscuous = 0x4;
constexpr uint32_t kStatVsiKindStride = 0xC00;

class DataPath {
public:
    DataPath(Function& function, ExternalPhys& phys, std::function<uint64_t()> nowNs);
    ~DataPath();

    // A register of the data path (false: not one of them).
    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);
    // The firmware's switch, filter and MAC commands this model carries (true when handled).
    bool command(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, uint16_t& rc);
    // The main VSI's properties as the last update left them (get VSI parameters).
    void fillVsiProperties(std::vector<uint8_t>& buffer) const;
    // A reset: queues, segment descriptors and filters are gone.
    void reset();
    wire::Loopback loopback();
    // What `hostsim show` reports as the function's "data_path".
    nlohmann::json report();
    // Segment descriptors valid now, and MAC filters added.
    size_t validSegments() const;
    size_t macFilters() const { return filters_.size(); }
    const VlanFilter& vlanFilter() const { return *vlan_; }
    uint16_t promiscuous() const { return promiscuous_; }
    uint16_t vebSeid() const { return vebSeid_; }
    // Where received frames a VF's filter takes go (selk_virtual_functions.h).
    void setSteering(std::function<std::optional<uint32_t>(const uint8_t*)> steer) { steer_ = std::move(steer); }
    // The UDP tunnel ports by filter index (0: free), and the RSS key and table of 0x0B02/0x0B03.
    const std::array<uint16_t, kUdpTunnels>& udpTunnels() const { return tunnels_; }
    const std::vector<uint8_t>& rssKey() const { return rssKey_; }
    const std::vector<uint8_t>& rssTable() const { return rssLut_; }
    // Where the last frame the MAC sent turned back (None: it went out through the port).
    wire::Loopback lastLoopback() const { return lastLoopback_; }
    // The cloud filters 0x025C added (64-byte elements as sent; 0x025D removes an equal one, an
    // element none equals answers kRcNoEntry and removes nothing).
    const std::multiset<std::vector<uint8_t>>& cloudFilters() const { return cloudFilters_; }

private:
    struct Segment {
        uint64_t address = 0;
        bool direct = false;
    };
    // The host address of a byte of the region (0 when no segment or page maps it).
    uint64_t regionAddress(uint64_t offset);
    bool readContext(uint32_t object, uint32_t queue, uint32_t size, uint8_t* bytes);
    void transmit(uint32_t queue);
    void emit(std::vector<uint8_t> data, uint64_t command, uint16_t tag);
    // A frame for the host; a management controller's (selk_management_frames.h) passes the
    // address filters by.
    void receive(const wire::Frame& frame, bool management = false);
    bool accepted(const uint8_t* data);
    void count(uint32_t base, uint64_t n);
    uint32_t port() const;

    Function& function_;
    ExternalPhys& phys_;
    std::function<uint64_t()> nowNs_;
    std::unique_ptr<wire::Port> port_;
    std::map<uint32_t, Segment> segments_;
    std::array<uint32_t, kDataPathQueues> txHead_ = {};
    std::array<uint32_t, kDataPathQueues> rxHead_ = {};
    std::vector<uint8_t> gathered_;
    std::map<uint32_t, uint64_t> counters_;  // statistics by register
    std::set<std::array<uint8_t, 6>> filters_;
    std::vector<uint8_t> vsiProperties_;
    uint16_t promiscuous_ = kDefaultPromiscuous;  // the VSI's promiscuous flags (0x0254)
    uint16_t vebSeid_ = 0;
    std::function<std::optional<uint32_t>(const uint8_t*)> steer_;
    bool defaultFilter_ = true;
    wire::Loopback lastLoopback_ = wire::Loopback::None;
    std::array<uint16_t, kUdpTunnels> tunnels_ = {};
    std::vector<uint8_t> rssKey_;
    std::vector<uint8_t> rssLut_;
    std::multiset<std::vector<uint8_t>> cloudFilters_;
    // The main VSI's VLAN filtering and port VLAN (selk_vlan_filter.h).
    std::unique_ptr<VlanFilter> vlan_;
    // The MAC's transmit backpressure (selk_tx_backpressure.h).
    std::unique_ptr<TxBackpressure> backpressure_;
    // The receive queue each address goes to (selk_rx_steering.h).
    std::unique_ptr<QueueSteering> steering_;
    // Frames the MAC sent since the reset (the management controller's knob counts them).
    uint64_t sent_ = 0;
};

}  // namespace hostsim::selk
