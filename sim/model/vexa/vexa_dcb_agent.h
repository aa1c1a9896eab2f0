// The LLDP agent and DCB settings of the simulated 100-gigabit firmware, kept per function.
//
// The agent holds a local MIB (the TLVs this port sends, no Ethernet header) and a remote MIB
// (the TLVs the link partner sent; none until a test hands one in). Commands and their fields
// (descriptor bytes, little-endian):
//   0x0A00 read MIB: byte 16 bits 1:0 the MIB (0 local, 1 remote), bits 3:2 the bridge (only
//          0, the nearest bridge, has MIBs: another answers 2); the buffer gets a 14-byte
//          Ethernet header and then the TLVs; bytes 18-19 the local MIB's length, 20-21 the
//          remote's (each with the header). No remote MIB: 2. A buffer shorter than the MIB: 16
//          with bytes 18-21 filled.
//   0x0A01 MIB change events: byte 16 bit 1 on, bit 0 off
//   0x0A02 / 0x0A04 add / delete a TLV: the buffer holds the TLV (bytes 18-19 its length);
//          delete takes out the first TLV of the same type (and OUI and subtype for type 127),
//          2 when there is none; bytes 4-5 answer the new MIB length
//   0x0A03 replace a TLV: the buffer holds the old TLV (bytes 18-19 its length) followed by the
//          new one (bytes 22-23 its length); bytes 20-21 the bytes used; 2 when the old TLV is
//          not in the MIB
//   0x0A05 stop the agent (byte 16 bit 0 shut down, bit 1 keep that over a reset)
//   0x0A06 start the agent (byte 16 bit 0; bit 1 keep that over a reset)
//   0x0A07 CEE configuration: a 32-byte answer while the DCB mode is 1 (CEE), else 2
//   0x0A08 set the local MIB: byte 16 the MIB type (0 or 2), the buffer the TLVs
//   0x0A09 DCBX agent: byte 16 1 starts it, 0 stops it; byte 16 answers 1 while it runs
//   0x0301 TC bitmap: byte 17 bit 7 takes byte 16; byte 16 answers the bitmap
//   0x0302 / 0x0303 query / set the DCB mode (byte 16): modes 1 (CEE) and 2 (IEEE) are taken,
//          another leaves the mode as it is and the answer names the mode kept
//   0x0306 DCB parameters: byte 16 bit 0 DCB on, byte 17 bit 0 the byte is valid
// A set or added MIB whose TLVs do not lie whole inside it, or that grows past 1,500 bytes,
// answers 14 and changes nothing. While the agent is stopped, MIB reads and changes answer 1.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/vexa/vexa_descriptor.h"

namespace hostsim::vexa {

constexpr size_t kLldpduMax = 1500;
constexpr size_t kLldpEthernetHeader = 14;
constexpr size_t kCeeAnswerSize = 32;
constexpr uint8_t kDcbModeCee = 1;
constexpr uint8_t kDcbModeIeee = 2;

class DcbAgent {
public:
    DcbAgent();
    static bool handles(uint16_t opcode) {
        return (opcode >= 0x0A00 && opcode <= 0x0A09) || opcode == 0x0301 || opcode == 0x0302 || opcode == 0x0303 ||
               opcode == 0x0306;
    }
    uint16_t execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);

    // What a link partner sends (TLVs without the Ethernet header); empty: no partner MIB.
    void setRemoteMib(std::vector<uint8_t> tlvs) { remote_ = std::move(tlvs); }
    void setCeeAnswer(const std::array<uint8_t, kCeeAnswerSize>& answer) { cee_ = answer; }
    const std::vector<uint8_t>& localMib() const { return local_; }
    uint8_t localMibType() const { return localType_; }
    bool running() const { return running_; }
    bool persistent() const { return persist_; }
    bool dcbxRunning() const { return dcbxRunning_; }
    bool mibEvents() const { return mibEvents_; }
    uint8_t dcbMode() const { return mode_; }
    uint8_t tcBitmap() const { return tcBitmap_; }
    bool dcbEnabled() const { return dcbEnabled_; }

private:
    uint16_t readMib(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);
    uint16_t changeTlv(Descriptor& d, const std::vector<uint8_t>& buffer);

    std::vector<uint8_t> local_;
    std::vector<uint8_t> remote_;
    std::array<uint8_t, kCeeAnswerSize> cee_{};
    uint8_t localType_ = 0;
    bool running_ = true;
    bool persist_ = false;
    bool dcbxRunning_ = true;
    bool mibEvents_ = false;
    uint8_t mode_ = kDcbModeIeee;
    uint8_t tcBitmap_ = 1;
    bool dcbEnabled_ = false;
};

}  // namespace hostsim::vexa
