// The queue registers and descriptor bits that the simulated gigabit physical function's data
// path (vosk_data_path.h) and a virtual function's (vosk_vf_data_path.h) share.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host.h"

namespace hostsim::vosk {

// The first receive and transmit queue blocks (256 bytes a queue) and a queue's fields.
constexpr uint32_t kReceiveBlock = 0x2800;
constexpr uint32_t kTransmitBlock = 0x3800;
constexpr uint32_t kBaseLow = 0x00;
constexpr uint32_t kBaseHigh = 0x04;
constexpr uint32_t kLength = 0x08;
constexpr uint32_t kSplitControl = 0x0C;
constexpr uint32_t kHead = 0x10;
constexpr uint32_t kTail = 0x18;
constexpr uint32_t kDescriptorControl = 0x28;
constexpr uint32_t kHeadWriteBackLow = 0x38;
constexpr uint32_t kHeadWriteBackHigh = 0x3C;
constexpr uint32_t kDescriptorBytes = 16;

// Transmit descriptor command bits (dword 2 bits 31..24) and the done bit written back.
constexpr uint32_t kCmdEndOfPacket = 1u << 24;
constexpr uint32_t kCmdInsertFcs = 1u << 25;
constexpr uint32_t kCmdReportStatus = 1u << 27;
constexpr uint32_t kCmdExtended = 1u << 29;
constexpr uint32_t kDoneBit = 1u << 0;
// Receive status bits.
constexpr uint32_t kRxDone = 1u << 0;
constexpr uint32_t kRxEndOfPacket = 1u << 1;

// The longest frame a transmit unit gathers from descriptors (bytes before the FCS).
constexpr uint32_t kMaxTransmitFrame = 16384;

// Appends a transmit descriptor's buffer (`length` bytes at `buffer` in the host's memory) to
// the frame being gathered; a buffer past the longest frame, or outside host memory, adds
// nothing.
inline void gatherBuffer(PhysicalMemory& memory, uint64_t buffer, uint32_t length, std::vector<uint8_t>& gathered) {
    if (gathered.size() + length > kMaxTransmitFrame) {
        return;
    }
    const size_t old = gathered.size();
    gathered.resize(old + length);
    if (!memory.read(buffer, gathered.data() + old, length)) {
        gathered.resize(old);
    }
}

}  // namespace hostsim::vosk
