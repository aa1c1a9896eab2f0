// The simulated 10-gigabit MAC's data path: the transmit and receive descriptor rings in the
// host's DMA memory (read and written through the host's physical memory, never a copy), the
// transmit and receive units, the statistics registers, the loopback points and the line
// loopback, over the function's wire port (wire/wire_port.h).
//
// Queue q: receive at 0x1000 + 0x40 q (receive queues 64 to 127 at 0xC000 + 0x40 q), transmit
// (128 queues, tqa 32) at 0x6000 + 0x40 q: +0 base low, +4 base high, +8 length
// in bytes, +0x10 head, +0x18 tail, +0x28 queue control (bit 25 enables the queue), transmit
// +0x38/+0x3C the head write-back address (bit 0 enables it). The split receive control of queue q (SRRCTL) is 0x2100 + 4 q
// for q up to 15 (the same register as the queue's +0x14): bits 5:0 the buffer size in KiB (0: 2 KiB), bits 27:25 the descriptor kind
// (0 legacy, else advanced with one buffer).
//
// Frames move only while the units are on: transmit DMA control 0x4A80 bit 0 (tqa has no such
// bit: its transmit unit is always on) and the queue's enable bit; a tail written while they
// are off leaves the descriptors to a later tail or unit write. Receive control 0x3000 bit 0
// takes frames, each to the receive queue the steering picks (parvox_steering.h), whose
// enable bit must be set; the split receive control of queues from 16 on is the queue's
// +0x14. A frame for a stopped unit or queue, or one that finds no free descriptor, counts as
// missed in packet buffer 0 (0x3FA0) and the latter also in its receive-no-buffer register
// (0x3FC0).
//
// Transmit descriptors: dword 2 AND 0x20F00000 = 0x20200000 an advanced context descriptor
// (skipped), 0x20300000 an advanced data descriptor (length in bits 15:0), anything else a
// legacy one (length in bits 15:0). Bit 24 ends the frame; the done bit (dword 3 bit 0) is
// written back into every data descriptor the unit took. The MAC always appends the FCS and
// pads short frames to 60 bytes, and the receive side always strips the FCS (the reset values
// of the MAC core control register this model does not keep).
// Written-back receive descriptors: legacy, the buffer address kept, length in bytes 8-9,
// status byte 12 (bit 0 done, bit 1 end of packet), errors byte 13 (bit 0 CRC); advanced,
// dword 0 bits 3:0 the RSS type and dword 1 the RSS hash (when the steering reports one),
// dword 2 status (bit 0 done, bit 1 end of packet) with the errors in bits 31:24 (bit 24 CRC)
// and the length in dword 3 bits 15:0. A frame with a bad FCS is counted (0x4000) and dropped.
//
// Statistics it counts (the model clears them on read): 0x4000 CRC errors, 0x3FA0 + 4 i missed, 0x3FC0 + 4 i receive no
// buffer, 0x405C + 4 i received by size (64, 65-127, 128-255, 256-511, 512-1023, 1024 and
// more bytes with the FCS), 0x4074 good received, 0x4078 broadcast received, 0x407C multicast
// received, 0x4080 good transmitted, 0x4088/0x408C good octets received, 0x4090/0x4094 good
// octets transmitted, 0x40C0/0x40C4 total octets received (low and high words; tqa keeps the
// whole count in the high word), 0x40D0 total received,
// 0x40D4 total transmitted, 0x40D8 + 4 i transmitted by size, 0x40F0 multicast transmitted,
// 0x40F4 broadcast transmitted, per queue n (up to 15) 0x1030/0x1034 + 0x40 n packets and bytes
// received, 0x6030 + 0x40 n packets transmitted and bytes transmitted at 0x8700 + 8 n (tqa:
// 0x6034 + 0x40 n).
//
// DMA coalescing (0x2400 bit 31) changes nothing in what moves; knob `dmac_stuck`: while it is
// on, the transmit DMA never takes a descriptor.
// VLAN tags are inserted, filtered and stripped as parvox_vlan.h says, FCoE frames get their FC
// CRC and are redirected as parvox_fcoe.h says, and NFS frames are marked as parvox_nfs.h says.
//
// Loopback points: the MAC core control 0x4240 bit 15, or 0x4330 bit 0, turns frames back at
// the MAC; the PHY's 3.0 bit 14 (PCS loopback), 30.0xC47A bits 0x803 (system loopback) or 1.0
// bit 0, or the firmware's PHY loopback command on Tqk and Vqh, turn them back at the PHY; on the embedded parts the internal PHY's carrier control
// (sideband 0x4010, the second port's 0x8010) bit 10 or 11, or its 0x4E08 bit 17, at the transceiver; 0x42B8 bit 11, or the PHY's 4.0 bit 14, is the line
// loopback: what arrives from the line goes back out and the host sees none of it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/parvox/parvox_coalescing.h"
#include "model/parvox/parvox_ipsec.h"
#include "model/parvox/parvox_linksec.h"
#include "model/parvox/parvox_offloads.h"
#include "model/parvox/parvox_pool_switch.h"
#include "model/parvox/parvox_steering.h"
#include "model/parvox/parvox_time_sync.h"
#include "wire/wire_port.h"

namespace hostsim::parvox {

class ParvoxModel;

// The receive queues at 0x1000, all receive queues, and the transmit queues (tqa: 32).
constexpr uint32_t kParvoxDataPathQueues = 64;
constexpr uint32_t kParvoxReceiveQueues = 128;
constexpr uint32_t kParvoxTransmitQueues = 128;
constexpr uint32_t kParvoxTransmitQueuesTqa = 32;

class DataPath {
public:
    explicit DataPath(ParvoxModel& model);
    ~DataPath();

    // A register write the data path acts on (false: not one of them, the model keeps it).
    // Callers hold the model's lock; the registers themselves are the model's (a device reset
    // clears them, and its statistics registers clear on read).
    bool write(uint32_t offset, uint32_t value);
    // A register read the data path answers (false: the model's stored value stands).
    bool read(uint32_t offset, uint32_t* value);
    // A device reset: the flow director's table is emptied and the clock starts again (the
    // registers are the model's).
    void reset() {
        steering_.reset();
        timeSync_.reset();
        coalescing_.reset();
    }
    wire::Loopback loopback();
    bool lineLoopback();
    void addToShow(nlohmann::json& state);

private:
    void transmit(uint32_t queue);
    void sendGathered(uint32_t queue);  // the queue's gathered frame, segmented and protected
    void emit(std::vector<uint8_t> data, uint32_t queue);
    void receive(const wire::Frame& frame);
    void receiveLocked(const wire::Frame& frame);
    // Coalescing (parvox_coalescing.h): a segment taken into a flow's coalescing (false: the
    // frame goes the usual way), and the write-back of the coalescings it closes.
    bool coalesce(uint32_t queue, const std::vector<uint8_t>& data, size_t room, uint64_t descriptor, uint64_t buffer,
                  const wire::Frame& frame);
    void writeBack(const OpenCoalescing& open);
    void countDelivered(uint32_t queue, const wire::Frame& frame);
    void latchWakeUp(const wire::Frame& frame);  // the wake-up causes (parvox_wake_up.h)
    void count(uint32_t offset, uint64_t n = 1);
    void countOctets(uint32_t low, uint64_t n);
    bool transmitUnitOn();
    uint32_t port();  // the sideband's offset of this function's internal PHY registers
    uint32_t reg(uint32_t offset);
    void setReg(uint32_t offset, uint32_t value);

    ParvoxModel& model_;
    std::unique_ptr<wire::Port> port_;
    std::vector<uint8_t> gathered_[kParvoxTransmitQueues];
    TransmitOffloads offloads_[kParvoxTransmitQueues];  // the checksum offloads (parvox_offloads.h)
    // LinkSec (parvox_linksec.h) and each queue's first data descriptor dword 2 of the frame
    // it gathers.
    LinkSec linkSec_;
    Steering steering_;  // the receive queue of each frame (parvox_steering.h)
    PoolSwitch pools_;   // the virtual functions' pools (parvox_pool_switch.h)
    TimeSync timeSync_;  // the IEEE 1588 clock of tqb and later (parvox_time_sync.h)
    ReceiveCoalescing coalescing_;
    bool clock_ = false;
    uint32_t frameCommand_[kParvoxTransmitQueues] = {};
    uint32_t frameOptions_[kParvoxTransmitQueues] = {};  // the first data descriptor's dword 3 (IPsec)
    uint32_t transmitQueues_ = kParvoxTransmitQueues;
    bool transmitting_ = false;  // inside a transmit: a frame that turns back finds the lock held
};

}  // namespace hostsim::parvox
