// The on-chip packet buffer of the simulated gqn, gqs, gqai, gqaj, gqab, gqac and gqag (adapter
// MAC types 64 and 66 to 72) behind its window: the receive and transmit size registers 0x2404
// and 0x3404 (on gqn also 0x3004, the third region's), the command and address register 0x3100
// (bits 17..4 the byte address of a 16-byte line, bits 3..0 ignored, bits 20..19 the region,
// bit 30 loads the line into the data registers, bit 31 stores them into the line) and the
// four data registers 0x3110-0x311C. The buffer's lines are kept by region and address; a line
// never written reads 0. A device reset puts the size registers back to their power-on values
// and clears the buffer.
//
// The power-on sizes are placeholders (the hardware's own are not given): on MAC types 66 to 69
// both size codes 0 (36 KB receive, 20 KB transmit); on 70 to 72 receive region 0 of 36 KB and
// one transmit field of 20 KB; on gqn 40 KB receive and 24 KB transmit in the first fields and
// an empty third region.
//
// Knob (function): packet_buffer_stuck_bits M: the bits of M read 0 in every data register.
#pragma once

#include <array>
#include <cstdint>
#include <map>

namespace hostsim::vosk {

constexpr uint32_t kRegPacketBufferRxSize = 0x2404;
constexpr uint32_t kRegPacketBufferTxSize = 0x3404;
constexpr uint32_t kRegPacketBufferCommand = 0x3100;
constexpr uint32_t kRegPacketBufferData = 0x3110;
constexpr uint32_t kPacketBufferServerRxPowerOn = 0;  // placeholder: code 0, 36 KB
constexpr uint32_t kPacketBufferServerTxPowerOn = 0;  // placeholder: code 0, 20 KB
constexpr uint32_t kPacketBufferLaterRxPowerOn = 36;  // placeholder: 36 KB in region 0
constexpr uint32_t kPacketBufferLaterTxPowerOn = 20;  // placeholder: 20 KB in the first field
constexpr uint32_t kRegPacketBufferThirdSize = 0x3004;  // gqn only
constexpr uint32_t kPacketBufferGqnRxPowerOn = 40;     // placeholder: 40 KB in the first field
constexpr uint32_t kPacketBufferGqnTxPowerOn = 24;     // placeholder: 24 KB in the first field
constexpr uint32_t kPacketBufferGqnMacType = 64;

// The packet buffer of the older generations (adapter MAC types below 66 but gqn's 64 and its
// virtual function's 65): a fixed amount of on-chip memory split between receive and transmit by
// the packet-buffer allocation register 0x1000. Software writes the receive share in KB to
// bits 15..0; bits 31..16 read the transmit share, which is the rest of the buffer (0 when the
// receive share takes it all) and takes no write. At power-on the transmit share is
// kPacketBufferPowerOnTxKb and the receive share the rest.
//
// The direct window shows the buffer's words at 0x10000 + 4 x index; on gqm (63) one 4 KB page of
// it at a time, the page chosen by register 0x3400 (byte offset >> 12). A word beyond the buffer
// reads 0 and takes no write. The newer generations keep registers of their own in that range,
// so only the older ones have the window. A device reset clears the buffer and restores the
// power-on split.
//
// The buffer's size by generation (placeholders, the hardware's own are not given): 64 KB on
// the oldest parts (adapter MAC types 1 to 11), 40 KB on gqh (13) and gql (31), 48 KB on gqi
// (20), gqu (40) and gqm (63), 32 KB on gqk (30) and the later hub parts (54 to 62), 24 KB on
// gqz (51).
constexpr uint32_t kRegPacketBufferAllocation = 0x01000;
constexpr uint32_t kPacketBufferPowerOnTxKb = 16;  // placeholder
constexpr uint32_t kRegDirectWindow = 0x10000;
constexpr uint32_t kDirectWindowEnd = 0x20000;
constexpr uint32_t kDirectWindowPageBytes = 0x1000;
constexpr uint32_t kRegDirectWindowPage = 0x3400;  // gqm
constexpr uint32_t kDirectWindowPagedMacType = 63;

class DirectPacketBuffer {
public:
    explicit DirectPacketBuffer(uint32_t adapterMacType);
    bool present() const { return present_; }
    // The allocation register and the window.
    bool owns(uint32_t offset) const;
    // `page` is register 0x3400; the bits of `stuckBits` read 0 in every word of the window.
    uint32_t read(uint32_t offset, uint32_t page, uint32_t stuckBits) const;
    void write(uint32_t offset, uint32_t value, uint32_t page);
    void powerOn();
    uint32_t sizeKb() const { return sizeKb_; }

private:
    uint32_t allocation() const;
    // The buffer's byte of a window offset, or false beyond the buffer.
    bool byteOf(uint32_t offset, uint32_t page, uint32_t* byte) const;

    bool present_;
    bool paged_;
    uint32_t sizeKb_;
    uint32_t receiveKb_ = 0;
    std::map<uint32_t, uint32_t> words_;  // by byte offset; a word never written reads 0
};

class PacketBuffer {
public:
    explicit PacketBuffer(uint32_t adapterMacType);
    bool owns(uint32_t offset) const;
    uint32_t read(uint32_t offset, uint32_t stuckBits) const;
    void write(uint32_t offset, uint32_t value);
    void powerOn();

private:
    uint32_t lineKey() const { return command_ & kAddressMask; }
    static constexpr uint32_t kAddressMask = 0x1BFFF0;  // bits 20..19 and 17..4
    static constexpr uint32_t kLoad = 1u << 30;
    static constexpr uint32_t kStore = 1u << 31;

    enum class Layout { Gqn, Server, Later };
    Layout layout_;
    uint32_t rxSize_ = 0;
    uint32_t txSize_ = 0;
    uint32_t thirdSize_ = 0;
    uint32_t command_ = 0;
    std::array<uint32_t, 4> data_{};
    std::map<uint32_t, std::array<uint32_t, 4>> lines_;
};

}  // namespace hostsim::vosk
