// The simulated gigabit MAC's data path: the transmit and receive descriptor rings in the
// host's DMA memory (read and written through the host's physical memory, never a copy), the
// receive and transmit units, receive filtering, checksum and VLAN offloads, the statistics
// registers, the interrupt causes, and the loopback points, over the function's wire port
// (wire/wire_port.h).
//
// Queue q's registers sit at 0x2800 + 256 q (receive) and 0x3800 + 256 q (transmit) for q
// below 4, and at 0xC000 + 64 q and 0xE000 + 64 q for every q (the lower four alias the first
// block; the oldest layout also has queue 0's at 0x0110 and 0x0420): +0 base low, +4 base high, +8 length in bytes, +0x0C split and receive control
// (SRRCTL), +0x10 head, +0x18 tail, +0x28 descriptor control (bit 25 enables the queue on the
// MAC types from 63; queue 0 is enabled at power-on), transmit +0x38/+0x3C the head
// write-back address (bit 0 enables it).
//
// Frames move only while the units are on: TCTL bit 1 for transmit (a tail written while it
// is off leaves the descriptors to a later tail write), RCTL bit 1 for receive (a frame for
// a stopped unit is dropped and counted in the missed-packets register, as is one that finds
// no free descriptor, which also counts in the receive-no-buffers register).
//
// Descriptor kinds: legacy (no DEXT, dword 2 bit 29); with DEXT, on the MAC types from 63 the
// advanced kinds (type in dword 2 bits 23..20: 2 context, 3 data) and below them the
// extended ones (0 context, 1 data). Receive rings are legacy below 63 unless RFCTL (0x5008)
// bit 15 asks for extended ones; from 63 SRRCTL bits 27..25 give the kind (0 legacy, else
// advanced). Written-back receive descriptors: legacy length in bytes 8-9, status byte 12
// (DD 0, EOP 1, IXSM 2, VP 3, TCPCS 5, IPCS 6), errors byte 13 (CE 0, TCPE 5, IPE 6), VLAN tag
// bytes 14-15; extended and advanced status in dword 2 bits 19..0 (DD 0, EOP 1, VP 3, UDPCS 4,
// L4I 5, IPCS 6) with the same error bits as the legacy byte in bits 31..24, length in dword 3
// bits 15..0 and the VLAN tag in its bits 31..16. (The error field's place in the extended and
// advanced layouts is a choice of this model where the hardware's own table is not given.)
//
// Loopback points: RCTL bits 7..6 = 01 MAC, 11 transceiver (SerDes); the SerDes control
// register SCTL (0x0024, address in bits 15..8, data in 7..0) register 4 bit 4, also the
// transceiver; PHY register 0 bit 14 the PHY; on the MAC types with the MAC-PHY interface
// (0x0034) its register 3 bits 13..12: 01 MAC, 10 PHY; on gqaj (whose 0x0024 is the mPHY's
// address register) mPHY register 4 bit 4 the PCS/PMA (a choice of this model: the bit the
// mPHY loopback set-up leaves set). Otherwise the frame goes out through the port.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/vosk/vosk_descriptors.h"
#include "model/vosk/vosk_security.h"
#include "model/vosk/vosk_transmit_scheduler.h"
#include "wire/wire_port.h"

namespace hostsim::vosk {

class VoskModel;

constexpr uint32_t kRegRctl = 0x00100;
constexpr uint32_t kRegTctl = 0x00400;
constexpr uint32_t kRegRxcsum = 0x05000;
constexpr uint32_t kRegRfctl = 0x05008;
constexpr uint32_t kRegSctl = 0x00024;
constexpr uint32_t kSctlAddressShift = 8;
constexpr uint32_t kSerdesLoopbackRegister = 4;
constexpr uint32_t kSerdesLoopbackBit = 0x10;
constexpr uint32_t kRctlEnable = 1u << 1;
constexpr uint32_t kRctlStoreBad = 1u << 2;
constexpr uint32_t kRctlUnicastPromiscuous = 1u << 3;
constexpr uint32_t kRctlMulticastPromiscuous = 1u << 4;
constexpr uint32_t kRctlLongPackets = 1u << 5;
constexpr uint32_t kRctlLoopbackShift = 6;
constexpr uint32_t kRctlBroadcastAccept = 1u << 15;
constexpr uint32_t kRctlVlanFilter = 1u << 18;
constexpr uint32_t kRctlBufferExtension = 1u << 25;
constexpr uint32_t kRctlStripCrc = 1u << 26;
constexpr uint32_t kTctlEnable = 1u << 1;
constexpr uint32_t kTctlPadShort = 1u << 3;
constexpr uint32_t kRxcsumIp = 1u << 8;
constexpr uint32_t kRxcsumL4 = 1u << 9;
constexpr uint32_t kRfctlExtended = 1u << 15;
constexpr uint32_t kCtrlVlanMode = 1u << 30;
constexpr uint32_t kQueueEnable = 1u << 25;
// Interrupt causes (ICR).
constexpr uint32_t kIcrTransmitWritten = 1u << 0;
constexpr uint32_t kIcrLinkChange = 1u << 2;
constexpr uint32_t kIcrReceiveOverrun = 1u << 6;
constexpr uint32_t kIcrReceiveTimer = 1u << 7;
// Statistics (cleared when read).
constexpr uint32_t kStatCrcErrors = 0x04000;
constexpr uint32_t kStatMissed = 0x04010;
constexpr uint32_t kStatReceived64 = 0x0405C;  // six size buckets: 64, 65-127, ..., 1024-max
constexpr uint32_t kStatGoodReceived = 0x04074;
constexpr uint32_t kStatBroadcastReceived = 0x04078;
constexpr uint32_t kStatMulticastReceived = 0x0407C;
constexpr uint32_t kStatGoodTransmitted = 0x04080;
constexpr uint32_t kStatGoodOctetsReceived = 0x04088;  // low, high at +4
constexpr uint32_t kStatGoodOctetsTransmitted = 0x04090;
constexpr uint32_t kStatNoBuffers = 0x040A0;
constexpr uint32_t kStatOversize = 0x040AC;
constexpr uint32_t kStatTotalOctetsReceived = 0x040C0;
constexpr uint32_t kStatTotalOctetsTransmitted = 0x040C8;
constexpr uint32_t kStatTotalReceived = 0x040D0;
constexpr uint32_t kStatTotalTransmitted = 0x040D4;
constexpr uint32_t kStatTransmitted64 = 0x040D8;
constexpr uint32_t kStatMulticastTransmitted = 0x040F0;
constexpr uint32_t kStatBroadcastTransmitted = 0x040F4;

constexpr uint32_t kDataPathQueues = 8;

class DataPath {
public:
    explicit DataPath(VoskModel& model);
    ~DataPath();

    // A register of the data path (false: not one of them). Callers hold the model's lock.
    bool read(uint32_t offset, uint32_t* value);
    bool write(uint32_t offset, uint32_t value);
    // A device reset: frames half gathered are dropped.
    void reset();
    wire::Loopback loopback();
    // A frame the PHY itself hands to the receive path (the pulse-capture TDR's samples).
    void receiveFromPhy(const wire::Frame& frame) { receive(frame); }
    // The pool switch (vosk_vf_data_path.h): whether pool `pool` may send now, and a frame it
    // sends (its bytes without the FCS). A frame for another pool's address whose receive
    // is enabled is switched to that pool; any other goes out through the port (and its
    // loopback), which brings a frame for the pool's own address back through the switch.
    bool poolMayTransmit(uint32_t pool);
    void fromPool(uint32_t pool, std::vector<uint8_t> data);
    void addToShow(nlohmann::json& state);

private:
    struct Queue {
        std::vector<uint8_t> gathered;  // data of the frame being gathered from descriptors
        uint32_t contextWords[4] = {};  // the last context descriptor
    };
    void transmit(uint32_t queue);
    // Moves up to `frames` frames of a queue from its ring to the wire; how many went.
    uint32_t transmitFrames(uint32_t queue, uint32_t frames);
    // The next whole frame on a queue's ring (the QAV scheduler's view).
    bool peekFrame(uint32_t queue, uint32_t* bytes, bool* hasLaunch, uint32_t* launch, uint32_t* index);
    void sendFrame(std::vector<uint8_t> data, uint32_t command, uint32_t options, bool extended, Queue& q);
    // TCP segmentation of a gathered frame by the last context (TSE); an IPsec frame's segments
    // are each protected on their own (`options`: the data descriptor's dword 3).
    void segment(std::vector<uint8_t> data, uint32_t command, uint32_t options, const Queue& q, bool advanced,
                 size_t tag);
    // Pads, adds the FCS, counts and sends one frame.
    void emit(std::vector<uint8_t> data, uint32_t command);
    void receive(const wire::Frame& frame);
    bool accepted(const uint8_t* data, size_t length);
    // Whether pool mode is on and pool `pool` is a virtual function the SR-IOV capability
    // enables.
    bool poolExists(uint32_t pool);
    // Hands a received frame (with its FCS) to the receive-enabled pools of its destination,
    // the sending pool `from` excepted (-1: none); false when no pool takes it. Under the
    // knob `vf_rx_dropped` a pool's frame is counted as missed and lost.
    bool toPools(const std::vector<uint8_t>& frame, int32_t from);
    void count(uint32_t offset, uint64_t n = 1);
    void countOctets(uint32_t offset, uint64_t n);
    bool queueEnabled(bool receive, uint32_t queue);
    uint32_t receiveBufferBytes();
    uint32_t reg(uint32_t offset);
    void setReg(uint32_t offset, uint32_t value);

    VoskModel& model_;
    std::unique_ptr<wire::Port> port_;
    Queue queues_[kDataPathQueues];
    bool serdesLoopback_ = false;  // SCTL's SerDes register 4 bit 4 as last written
    // LinkSec on the wire and the IPsec tables.
    std::unique_ptr<SecurityEngine> security_;
    // The QAV scheduler and DMA coalescing of the generations that have them (else null).
    std::unique_ptr<TransmitScheduler> scheduler_;
};

}  // namespace hostsim::vosk
