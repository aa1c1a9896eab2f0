// The simulated gigabit MAC's data path, driven as a driver drives it: rings and buffers in
// the simulated kernel's DMA memory, the queue registers, the units, loopback, the wire's
// knobs and a cable between two functions, and the wire commands of hostsim.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "host/virtual_clock.h"
#include "hostsim/cli.h"
#include "kernel/tool_memory.h"
#include "model/function.h"
#include "model/vosk/vosk_data_path.h"
#include "model/vosk/vosk_model.h"
#include "test_host_fixture.h"
#include "wire/wire_port.h"

namespace voskwiretest {

namespace vosk = hostsim::vosk;

// The comments tell which case each function stands for. Its MAC type decides the descriptor
// format: Rings takes types from 63 up as advanced, so 67 and 69 are advanced while 31, 40 and 1
// are legacy.
constexpr const char* kPortA = "0000:18:00.0";  // gqai: advanced descriptors
constexpr const char* kPortB = "0000:18:00.1";
constexpr const char* kLegacy = "0000:20:00.0";  // MAC type 31: legacy descriptors
constexpr const char* kGqaj = "0000:1d:00.0";    // the mPHY's PCS/PMA loopback
constexpr const char* kGqu = "0000:21:00.0";     // loopback through the MAC-PHY interface
constexpr const char* kGqc = "0000:19:00.0";     // the oldest register layout
// Descriptors per ring. Each takes 16 bytes, so the length registers get 16 * 16 = 256.
constexpr uint32_t kRing = 16;
// Bytes per frame buffer: slot i of a buffer block belongs to descriptor i. It must match the 2 KB
// buffer size the receiver is set to, or a received frame would run into the next slot.
constexpr uint32_t kSlot = 2048;
// The register number field stays zero, so or-ing in a 16-bit value writes that value to PHY
// register 0.
constexpr uint32_t kMdicWritePhy = (1u << 26) | (1u << 21);  // write, PHY address 1

// Describes a host on virtual time with six gigabit functions and no cable. Two ports share one
// device and differ only in their PCI function number, so that they can be cabled together.
nlohmann::json wireHost() {
    nlohmann::json d = hostsim::Host::preset("empty");
    d["settings"]["time_mode"] = "virtual";
    auto add = [&](const char* location, const char* deviceId, const char* macType) {
        d["functions"].push_back({{"location", location},
                                  {"family", "gigabit"},
                                  {"device_id", deviceId},
                                  {"mac_type", macType},
                                  {"driver", "voskn"}});
    };
    add(kPortA, "0x1521", "67");
    add(kPortB, "0x1521", "67");
    add(kLegacy, "0x10D3", "31");
    add(kGqaj, "0x1F45", "69");
    add(kGqu, "0x1096", "40");
    add(kGqc, "0x1000", "1");
    return d;
}

struct VoskWire : ::testing::Test {
    simtest::TempHost host{wireHost()};
    hostsim::kernel::ToolMemory dma;

    // Rings hands the device physical addresses inside this memory, so the host must know it
    // before a test moves a tail. Tests that build a fresh host of their own repeat this call for
    // it.
    void SetUp() override { host.host->setPhysicalMemory(&dma); }

    // Finds only the locations wireHost() lists; neither lookup is checked, so a new location has
    // to be added there first.
    hostsim::Function& fn(const char* location) { return *host.host->function(*hostsim::PciLocation::parse(location)); }
    uint32_t rd(hostsim::Function& f, uint32_t offset) { return simtest::readRegister(f, offset); }
    void wr(hostsim::Function& f, uint32_t offset, uint32_t value) { simtest::writeRegister(f, offset, value); }
    // Takes the bare knob name and adds the "wire." prefix. It changes the function's description
    // and not a register, so the model has to notice the change by itself.
    void knob(hostsim::Function& f, const std::string& name, int64_t value) {
        f.update([&](hostsim::FunctionDescription& d) { d.faults["wire." + name] = value; });
    }
    // The clock counts nanoseconds, hence the factor of 1000.
    void advanceUs(uint64_t us) { hostsim::VirtualClock(host.dir).advance(us * 1000ull); }
};

// A frame of `length` data bytes to `to` with a counting payload.
std::vector<uint8_t> frame(size_t length, uint8_t seed, const uint8_t* to = nullptr) {
    static const uint8_t broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> f(length);
    std::memcpy(f.data(), to != nullptr ? to : broadcast, 6);
    const uint8_t from[6] = {0x02, 0, 0, 0, 0, 0x01};
    std::memcpy(f.data() + 6, from, 6);
    f[12] = 0x88;
    f[13] = 0xB5;  // a local experimental type
    for (size_t i = 14; i < length; ++i) {
        // Wraps at 256. Different seeds give different payloads, so comparing bytes also proves
        // which frame arrived: with seed 1, byte 20 is 21.
        f[i] = (uint8_t)(seed + i);
    }
    return f;
}

// The driver's side of queue 0 of one function.
struct Rings {
    VoskWire& t;
    hostsim::Function& f;
    // Chooses the descriptor format. It has to be set before arm() runs, since arm() fills the
    // second address only for advanced descriptors.
    bool advanced;
    uint8_t* tx = nullptr;
    uint8_t* rx = nullptr;
    uint8_t* txBuffers = nullptr;
    uint8_t* rxBuffers = nullptr;
    uint64_t txPhysical = 0, rxPhysical = 0, txBuffersPhysical = 0, rxBuffersPhysical = 0;
    // The next free transmit slot, kept equal to the value last written to the tail. Tests that
    // place a descriptor by hand must advance it too.
    uint32_t next = 0;

    // Brings queue 0 up in the order the device needs: memory, filled receive descriptors, ring
    // addresses, the receive tail, and only then the two units. It writes the receive control
    // register outright, so loopback bits must come in through rctlExtra or be set afterwards.
    Rings(VoskWire& test, hostsim::Function& function, uint32_t rctlExtra = 0) : t(test), f(function) {
        advanced = f.description().macType >= 63;
        // allocate() returns the address the test uses and stores in its last argument the
        // physical one the device is given. Nothing here frees the four blocks; a test that checks
        // for leaks releases them itself.
        tx = (uint8_t*)t.dma.allocate(kRing * 16, 4096, 1, 0, &txPhysical);
        rx = (uint8_t*)t.dma.allocate(kRing * 16, 4096, 1, 0, &rxPhysical);
        txBuffers = (uint8_t*)t.dma.allocate(kRing * kSlot, 4096, 1, 0, &txBuffersPhysical);
        rxBuffers = (uint8_t*)t.dma.allocate(kRing * kSlot, 4096, 1, 0, &rxBuffersPhysical);
        for (uint32_t i = 0; i < kRing; ++i) {
            arm(i);
        }
        program(0x2800, rxPhysical);
        program(0x3800, txPhysical);
        if (advanced) {
            t.wr(f, 0x280C, (1u << 25) | 2);  // advanced one-buffer descriptors, 2 KB buffers
        }
        // Head equal to tail means no free descriptor, so with the head at 0 the tail can give
        // away 15 of the 16. The descriptors are not armed again after use, so one Rings can
        // receive at most 15 frames.
        t.wr(f, 0x2818, kRing - 1);
        // Receiver on, promiscuous, broadcasts, store bad frames, strip the CRC, 2 KB buffers.
        t.wr(f, vosk::kRegRctl, 0x0400801E | rctlExtra);
        t.wr(f, vosk::kRegTctl, 0x0003F0FA);
    }
    // The same offsets from the base serve both directions: for 0x2800 the length is at 0x2808,
    // the head at 0x2810 and the tail at 0x2818. Head and tail both start at 0, an empty ring.
    void program(uint32_t base, uint64_t ring) {
        t.wr(f, base, (uint32_t)ring);
        t.wr(f, base + 4, (uint32_t)(ring >> 32));
        t.wr(f, base + 8, kRing * 16);
        t.wr(f, base + 0x10, 0);
        t.wr(f, base + 0x18, 0);
    }
    // Zeroes the descriptor first, so that a done bit can come only from the device's write-back.
    void arm(uint32_t i) {
        uint8_t* d = rx + 16 * i;
        std::memset(d, 0, 16);
        const uint64_t b = rxBuffersPhysical + (uint64_t)i * kSlot;
        std::memcpy(d, &b, 8);
        if (advanced) {
            // The write-back puts status and length over this half. done() tests bit 0 of the same
            // dword, so the slot stays "not done" beforehand only because the buffer address is
            // even.
            std::memcpy(d + 8, &b, 8);  // the header buffer half, as the driver fills it
        }
    }
    // Places one frame on the transmit ring and moves the tail.
    void send(const std::vector<uint8_t>& data, uint32_t extraCommand = 0, uint32_t dword3 = 0) {
        // The copy is not limited to one slot. A longer frame runs on into the following slots,
        // which is fine only while they hold no waiting frame and the end of the block is not
        // passed.
        std::memcpy(txBuffers + next * kSlot, data.data(), data.size());
        uint8_t* d = tx + 16 * next;
        const uint64_t b = txBuffersPhysical + (uint64_t)next * kSlot;
        std::memcpy(d, &b, 8);
        // Both formats carry the length in the low bits of this dword. Advanced descriptors repeat
        // it from bit 14 of the next one: 100 bytes give 100 << 14 = 0x190000.
        uint32_t w2 = (uint32_t)data.size() | extraCommand | (advanced ? 0x2B300000u : 0x0B000000u);
        uint32_t w3 = dword3 | (advanced ? (uint32_t)data.size() << 14 : 0);
        std::memcpy(d + 8, &w2, 4);
        std::memcpy(d + 12, &w3, 4);
        // Slot 15 is followed by slot 0. Nothing checks for a full ring, so a test that stops the
        // transmitter must not queue 16 frames.
        next = (next + 1) % kRing;
        // The model does its work inside this register write, so with the units on and no delay a
        // test can look at the receive ring as soon as send() returns.
        t.wr(f, 0x3818, next);
    }
    // Reads dword w (0 to 3) of receive descriptor i.
    uint32_t word(uint32_t i, uint32_t w) {
        uint32_t v;
        std::memcpy(&v, rx + 16 * i + 4 * w, 4);
        return v;
    }
    // The written-back layouts differ. Advanced has status and errors in dword 2 and the length in
    // dword 3; legacy has the length in dword 2, the status in byte 12 and the errors in byte 13.
    // The accessors below hide this from the tests.
    bool done(uint32_t i) { return advanced ? (word(i, 2) & 1) != 0 : (rx[16 * i + 12] & 1) != 0; }
    bool endOfPacket(uint32_t i) { return advanced ? (word(i, 2) & 2) != 0 : (rx[16 * i + 12] & 2) != 0; }
    uint32_t length(uint32_t i) { return advanced ? word(i, 3) & 0xFFFF : word(i, 2) & 0xFFFF; }
    uint32_t errors(uint32_t i) { return advanced ? word(i, 2) >> 24 : rx[16 * i + 13]; }
    // Call it only once done(i) is true. Before that the length field of an advanced descriptor
    // still holds part of the buffer address.
    std::vector<uint8_t> bytes(uint32_t i) {
        return std::vector<uint8_t>(rxBuffers + i * kSlot, rxBuffers + i * kSlot + length(i));
    }
    // Both formats report completion in bit 0 of byte 12. send() writes that dword with the bit
    // clear, so an old completion cannot be taken for a new one.
    bool sentDone(uint32_t i) { return (tx[16 * i + 12] & 1) != 0; }
};

// Call it after Rings is built, whose constructor overwrites the register. Keeping the other bits
// turns 0x0400801E into 0x0400805E and leaves the receiver on.
void macLoopback(VoskWire& t, hostsim::Function& f) { t.wr(f, vosk::kRegRctl, t.rd(f, vosk::kRegRctl) | (1u << 6)); }

class VoskLoopbackKinds : public VoskWire, public ::testing::WithParamInterface<const char*> {};

TEST_P(VoskLoopbackKinds, MacLoopbackBringsEveryFrameBackByteForByteAndCounts) {
    hostsim::Function& f = fn(GetParam());
    // Taken before Rings allocates, so that the comparison at the end shows whether every block
    // was given back.
    const size_t before = dma.blockCount();
    {
        Rings r(*this, f);
        macLoopback(*this, f);
        rd(f, vosk::kRegIcr);  // clear the causes of the set-up
        const std::vector<size_t> sizes = {60, 200, 1514};
        uint64_t octets = 0;
        for (size_t i = 0; i < sizes.size(); ++i) {
            r.send(frame(sizes[i], (uint8_t)(17 * i)));
            // The octet counters include the 4 CRC bytes although the buffers do not: 64 + 204 +
            // 1518 = 1786 for the three frames.
            octets += sizes[i] + 4;
        }
        for (uint32_t i = 0; i < sizes.size(); ++i) {
            ASSERT_TRUE(r.done(i)) << i;
            EXPECT_TRUE(r.endOfPacket(i)) << i;
            EXPECT_EQ(r.errors(i), 0u) << i;
            EXPECT_EQ(r.bytes(i), frame(sizes[i], (uint8_t)(17 * i))) << i;  // the CRC stripped
            EXPECT_TRUE(r.sentDone(i)) << i;
        }
        EXPECT_FALSE(r.done(3));
        EXPECT_EQ(rd(f, 0x3810), 3u);  // transmit head at the tail
        EXPECT_EQ(rd(f, 0x2810), 3u);  // receive head past the three
        EXPECT_EQ(rd(f, 0xC010), 3u);  // the same register in the queue block's other layout
        // Reading a statistics register clears it, so each one checked against a total is read
        // once.
        EXPECT_EQ(rd(f, vosk::kStatGoodTransmitted), 3u);
        EXPECT_EQ(rd(f, vosk::kStatGoodReceived), 3u);
        EXPECT_EQ(rd(f, vosk::kStatGoodReceived), 0u);  // cleared by the read
        EXPECT_EQ(rd(f, vosk::kStatGoodOctetsReceived), octets);
        EXPECT_EQ(rd(f, vosk::kStatGoodOctetsTransmitted), octets);
        EXPECT_EQ(rd(f, vosk::kStatBroadcastReceived), 3u);
        EXPECT_EQ(rd(f, vosk::kStatCrcErrors), 0u);
        const uint32_t icr = rd(f, vosk::kRegIcr);
        EXPECT_EQ(icr & (vosk::kIcrTransmitWritten | vosk::kIcrReceiveTimer),
                  vosk::kIcrTransmitWritten | vosk::kIcrReceiveTimer);
        // The wire keeps its own counters apart from the MAC's registers; they count the CRC bytes
        // as well and are not cleared by those register reads.
        const hostsim::wire::PortCounters c = hostsim::wire::readPortCounters(f);
        EXPECT_EQ(c.sentFrames, 3u);
        EXPECT_EQ(c.receivedFrames, 3u);
        EXPECT_EQ(c.sentBytes, octets);
        EXPECT_EQ(c.receivedBytes, octets);
        EXPECT_EQ(c.dropped + c.corrupted, 0u);
        for (void* p : {(void*)r.tx, (void*)r.rx, (void*)r.txBuffers, (void*)r.rxBuffers}) {
            EXPECT_TRUE(dma.release((uint64_t)p, 0, 0, 0));
        }
    }
    EXPECT_EQ(dma.blockCount(), before);
}

// One function for each descriptor format, 67 advanced and 31 legacy.
INSTANTIATE_TEST_SUITE_P(Descriptors, VoskLoopbackKinds, ::testing::Values(kPortA, kLegacy));

TEST_F(VoskWire, EachKnobBreaksWhatItSays) {
    struct Case {
        const char* knob;
        int64_t value;
        std::vector<bool> arrives;  // of four frames sent
        int64_t corruptByte;        // -1: none inverted
        bool crcError;
        uint64_t dropped, corrupted;
    };
    // Every case sends four frames, and "every n" hits the nth, 2nth and so on. With drop_every 2
    // the frames at index 1 and 3 are lost, which gives two arrivals and a dropped count of 2.
    const Case cases[] = {
        {"drop_every", 2, {true, false, true, false}, -1, false, 2, 0},
        {"corrupt_every", 1, {true, true, true, true}, 20, false, 0, 4},
        {"bad_fcs_every", 2, {true, true, true, true}, -1, true, 0, 2},
        {"link_down", 1, {false, false, false, false}, -1, false, 4, 0},
        {"open_at_m", 12, {false, false, false, false}, -1, false, 4, 0},
    };
    for (const Case& c : cases) {
        // A new host for each case keeps one case's knobs, counters and ring positions out of the
        // next. The fixture's memory is shared by all of them.
        simtest::TempHost fresh{wireHost()};
        fresh.host->setPhysicalMemory(&dma);
        hostsim::Function& f = *fresh.host->function(*hostsim::PciLocation::parse(kPortA));
        // Set before the first frame, so that the "every n" count starts with frame 0. A
        // corruptByte of -1 leaves that knob out altogether.
        f.update([&](hostsim::FunctionDescription& d) {
            d.faults["wire." + std::string(c.knob)] = c.value;
            if (c.corruptByte >= 0) {
                d.faults["wire.corrupt_byte"] = c.corruptByte;
            }
        });
        Rings r(*this, f);
        macLoopback(*this, f);
        for (int i = 0; i < 4; ++i) {
            r.send(frame(100, (uint8_t)i));
        }
        // Lost frames use no descriptor, so the receive slot runs behind the frame index: under
        // drop_every 2, frame 2 lands in slot 1.
        uint32_t slot = 0;
        for (int i = 0; i < 4; ++i) {
            if (!c.arrives[i]) {
                continue;
            }
            ASSERT_TRUE(r.done(slot)) << c.knob << " frame " << i;
            std::vector<uint8_t> expected = frame(100, (uint8_t)i);
            if (c.corruptByte >= 0) {
                // Corruption inverts the byte but leaves the CRC matching. Byte 20 of frame 0 goes
                // from 0x14 to 0xEB, and the MAC still counts the frame as good, so only comparing
                // the data reveals it.
                expected[c.corruptByte] ^= 0xFF;
            }
            // The second and fourth frames have the bad CRC. They still take a slot because the
            // receiver stores bad frames; for them only the error bit is checked, not the bytes.
            const bool badFcs = c.crcError && i % 2 == 1;
            if (!badFcs) {
                EXPECT_EQ(r.bytes(slot), expected) << c.knob << " frame " << i;
            }
            EXPECT_EQ(r.errors(slot) & 1, badFcs ? 1u : 0u) << c.knob << " frame " << i;
            ++slot;
        }
        EXPECT_FALSE(r.done(slot)) << c.knob;
        const uint32_t good = rd(f, vosk::kStatGoodReceived);
        EXPECT_EQ(rd(f, vosk::kStatCrcErrors), c.crcError ? 2u : 0u) << c.knob;
        // Frames with a bad CRC are stored but not counted as good, so that case expects 2 with
        // four slots filled. In the others the count equals the slots used.
        EXPECT_EQ(good, c.crcError ? 2u : slot) << c.knob;
        const hostsim::wire::PortCounters counters = hostsim::wire::readPortCounters(f);
        EXPECT_EQ(counters.dropped, c.dropped) << c.knob;
        EXPECT_EQ(counters.corrupted, c.corrupted) << c.knob;
    }
}

TEST_F(VoskWire, TheLinkFollowsTheWireOnTheHostsClock) {
    hostsim::Function& f = fn(kPortA);
    constexpr uint32_t kStatusLink = 1u << 1;
    advanceUs(2'000'000);  // past the power-on negotiation
    EXPECT_NE(rd(f, 0x8) & kStatusLink, 0u);
    // No link change is pending here, so the next one seen must come from the knob.
    EXPECT_EQ(rd(f, vosk::kRegIcr) & vosk::kIcrLinkChange, 0u);
    knob(f, "link_down", 1);
    EXPECT_EQ(rd(f, 0x8) & kStatusLink, 0u);
    EXPECT_EQ(rd(f, vosk::kRegIcr) & vosk::kIcrLinkChange, vosk::kIcrLinkChange);  // the change raised it
    EXPECT_EQ(rd(f, vosk::kRegIcr) & vosk::kIcrLinkChange, 0u);                    // and the read cleared it
    knob(f, "link_down", 0);
    EXPECT_EQ(rd(f, vosk::kRegIcr) & vosk::kIcrLinkChange, vosk::kIcrLinkChange);  // up again, seen at the causes
    // A flap: 300 ms up, 300 ms down, on virtual time.
    knob(f, "link_flap_ms", 300);
    bool seenUp = false, seenDown = false;
    // Eight steps of 150 ms cover 1200 ms, two whole 600 ms periods. Two samples fall in each 300
    // ms half, so both states are seen wherever the flap starts.
    for (int i = 0; i < 8; ++i) {
        advanceUs(150'000);
        const bool up = (rd(f, 0x8) & kStatusLink) != 0;
        (up ? seenUp : seenDown) = true;
    }
    EXPECT_TRUE(seenUp);
    EXPECT_TRUE(seenDown);
}

TEST_F(VoskWire, StoppedUnitsMoveNothingAndTheReceiverCountsWhatItMisses) {
    hostsim::Function& f = fn(kPortA);
    Rings r(*this, f);
    macLoopback(*this, f);
    // Transmit unit off: the tail waits; on again, the frame goes.
    wr(f, vosk::kRegTctl, 0);
    r.send(frame(80, 1));
    EXPECT_EQ(rd(f, 0x3810), 0u);
    EXPECT_FALSE(r.sentDone(0));
    // Writing the enable is enough to send the waiting frame; the tail is not moved again.
    wr(f, vosk::kRegTctl, 0x0003F0FA);
    EXPECT_TRUE(r.sentDone(0));
    EXPECT_TRUE(r.done(0));
    // Receive unit off: the frame is missed and counted, the ring untouched.
    wr(f, vosk::kRegRctl, rd(f, vosk::kRegRctl) & ~vosk::kRctlEnable);
    // The frame leaves the transmitter and comes back through loopback, but finds the receiver
    // off. The receive head stays at 1, where the first frame left it.
    r.send(frame(80, 2));
    EXPECT_FALSE(r.done(1));
    EXPECT_EQ(rd(f, vosk::kStatMissed), 1u);
    EXPECT_EQ(rd(f, 0x2810), 1u);
    // On again but the driver gave back no descriptor: no buffers, missed.
    wr(f, vosk::kRegRctl, rd(f, vosk::kRegRctl) | vosk::kRctlEnable);
    // The head is at 1 after the one received frame, so a tail of 1 offers no descriptor.
    wr(f, 0x2818, 1);  // tail at the head: nothing free
    r.send(frame(80, 3));
    EXPECT_FALSE(r.done(1));
    EXPECT_EQ(rd(f, vosk::kStatNoBuffers), 1u);
    // Again 1 and not 2, because the earlier read cleared the count. A frame lost for want of
    // buffers counts both here and under no buffers.
    EXPECT_EQ(rd(f, vosk::kStatMissed), 1u);
}

TEST_F(VoskWire, PhyLoopbackAndAPlugBringFramesBackWithoutMacLoopback) {
    hostsim::Function& f = fn(kPortA);
    Rings r(*this, f);
    r.send(frame(64, 9));
    EXPECT_TRUE(r.sentDone(0));
    EXPECT_FALSE(r.done(0));              // out to the partner, where it ends
    wr(f, 0x20, kMdicWritePhy | 0x4140);  // PHY register 0: loopback, 1000 Mb/s full duplex
    r.send(frame(64, 10));
    // Slot 0 is still free, since the first frame ended at the partner.
    ASSERT_TRUE(r.done(0));
    EXPECT_EQ(r.bytes(0), frame(64, 10));
    wr(f, 0x20, kMdicWritePhy | 0x1140);  // loopback off
    knob(f, "loopback_plug", 1);
    r.send(frame(64, 11));
    ASSERT_TRUE(r.done(1));
    EXPECT_EQ(r.bytes(1), frame(64, 11));
}

TEST_F(VoskWire, EveryLoopbackPointTurnsTheFrameBackUntilItIsUndone) {
    struct Case {
        const char* location;
        std::vector<std::pair<uint32_t, uint32_t>> on, off;  // register writes
        const char* shown;
    };
    // The first RCTL pairs go back to the value the Rings constructor wrote, so undoing a loopback
    // leaves the receiver on. Where two registers are listed, the writes are made in the order
    // given.
    const Case cases[] = {
        {kPortA, {{vosk::kRegRctl, 0x0400805E}}, {{vosk::kRegRctl, 0x0400801E}}, "mac"},
        {kPortA, {{vosk::kRegRctl, 0x040080DE}}, {{vosk::kRegRctl, 0x0400801E}}, "transceiver"},
        {kPortA, {{vosk::kRegSctl, 0x0410}}, {{vosk::kRegSctl, 0x0400}}, "transceiver"},
        {kPortA, {{0x20, kMdicWritePhy | 0x4140}}, {{0x20, kMdicWritePhy | 0x1140}}, "phy"},
        {kGqaj, {{0x24, 4}, {0xE10, 0x00600770}}, {{0x24, 4}, {0xE10, 0}}, "pcs_pma"},
        {kGqu, {{0x34, 0x00031000}}, {{0x34, 0x00030000}}, "mac"},
        {kGqu, {{0x34, 0x00032000}}, {{0x34, 0x00030000}}, "phy"},
    };
    for (const Case& c : cases) {
        simtest::TempHost fresh{wireHost()};
        fresh.host->setPhysicalMemory(&dma);
        hostsim::Function& f = *fresh.host->function(*hostsim::PciLocation::parse(c.location));
        Rings r(*this, f);
        // Must follow the Rings constructor, which would overwrite an RCTL loopback setting.
        for (auto [offset, value] : c.on) {
            wr(f, offset, value);
        }
        nlohmann::json shown;
        f.model().addToShow(shown);
        // The show output names the point where the model turns frames round, which the returned
        // frame alone cannot tell.
        EXPECT_EQ(shown["vosk"]["data_path"]["loopback"], c.shown) << c.location << " " << c.shown;
        r.send(frame(70, 5));
        ASSERT_TRUE(r.done(0)) << c.location << " " << c.shown;
        EXPECT_EQ(r.bytes(0), frame(70, 5)) << c.location << " " << c.shown;
        for (auto [offset, value] : c.off) {
            wr(f, offset, value);
        }
        r.send(frame(70, 6));
        // Slot 1 staying empty proves the undoing: the second frame went out on the wire instead
        // of coming back.
        EXPECT_FALSE(r.done(1)) << c.location << " " << c.shown << " after it was undone";
    }
}

TEST_F(VoskWire, TheOldestLayoutReachesQueueZeroAtItsOwnOffsetsToo) {
    hostsim::Function& f = fn(kGqc);
    Rings r(*this, f);
    macLoopback(*this, f);
    // Rings programmed the queue at the later offsets; reading the values back at the old ones
    // shows that both reach the same registers.
    EXPECT_EQ(rd(f, 0x0420), rd(f, 0x3800));  // transmit base
    EXPECT_EQ(rd(f, 0x0118), kRing * 16);     // receive length
    EXPECT_EQ(rd(f, 0x0128), kRing - 1);      // receive tail
    // The descriptor is built by hand because send() would move the tail at 0x3818, and the old
    // tail offset is what is tested here.
    std::vector<uint8_t> data = frame(90, 4);
    std::memcpy(r.txBuffers, data.data(), data.size());
    const uint64_t b = r.txBuffersPhysical;
    const uint32_t w2 = (uint32_t)data.size() | 0x0B000000u;
    std::memcpy(r.tx, &b, 8);
    std::memcpy(r.tx + 8, &w2, 4);
    wr(f, 0x0438, 1);  // the tail at the layout's own offset
    EXPECT_EQ(rd(f, 0x0430), 1u);
    ASSERT_TRUE(r.done(0));
    EXPECT_EQ(r.bytes(0), data);
}

TEST_F(VoskWire, ThePhysLoopedLinkComesUpOnTheHostsClock) {
    hostsim::Function& f = fn(kPortA);
    wr(f, 0x20, kMdicWritePhy | 0x4140);
    // Loopback alone does not bring the link up at once; the host's clock first has to pass
    // kLoopbackLinkNs, converted here from nanoseconds to microseconds.
    EXPECT_EQ(rd(f, 0x8) & 2, 0u);
    advanceUs(vosk::kLoopbackLinkNs / 1000);
    EXPECT_NE(rd(f, 0x8) & 2, 0u);
}

TEST_F(VoskWire, ACableCarriesFramesBetweenTwoFunctionsAfterItsDelay) {
    hostsim::Function& a = fn(kPortA);
    hostsim::Function& b = fn(kPortB);
    Rings ra(*this, a);
    Rings rb(*this, b);
    ra.send(frame(120, 1));
    // The frame is gone, not kept for a later cable, so the next one lands in slot 0 of port B.
    EXPECT_FALSE(rb.done(0));  // no cable yet
    hostsim::wire::connectPorts(*host.host, a.description().location, b.description().location, 3);
    ra.send(frame(120, 2));
    ASSERT_TRUE(rb.done(0));
    EXPECT_EQ(rb.bytes(0), frame(120, 2));
    EXPECT_FALSE(ra.done(0));
    // The other way, after a delay on the host's clock, held so that only what is advanced
    // counts (a loaded machine's real time cannot deliver the frame early).
    hostsim::VirtualClock(host.dir).hold(true);
    // The delay is set on the sending port, 5 seconds in microseconds. The two advances below stop
    // 1 microsecond short of it and then reach it exactly.
    knob(b, "delay_us", 5'000'000);
    rb.send(frame(90, 3));
    EXPECT_FALSE(ra.done(0));
    advanceUs(4'999'999);
    EXPECT_FALSE(ra.done(0));
    advanceUs(1);
    ASSERT_TRUE(ra.done(0));
    EXPECT_EQ(ra.bytes(0), frame(90, 3));
    // A wire down at the far end takes the link of this end down too.
    knob(b, "link_down", 1);
    EXPECT_EQ(rd(a, 0x8) & 2, 0u);
    knob(b, "link_down", 0);
    // Naming one end takes the cable out at both. The other function reloads its description
    // before its peer is checked.
    hostsim::wire::disconnectPort(*host.host, b.description().location);
    a.reload();
    EXPECT_TRUE(a.description().cablePeer.empty());
    ra.send(frame(120, 4));
    EXPECT_FALSE(rb.done(1));
}

TEST_F(VoskWire, ReceiveOffloadsCheckChecksumsAndStripTheTag) {
    hostsim::Function& f = fn(kPortA);
    Rings r(*this, f);
    macLoopback(*this, f);
    wr(f, vosk::kRegRxcsum, vosk::kRxcsumIp | vosk::kRxcsumL4);
    wr(f, 0, rd(f, 0) | vosk::kCtrlVlanMode);
    // An IPv4/UDP frame with an 802.1Q tag; the MAC fills both checksums on the way out.
    std::vector<uint8_t> p(64, 0);
    // 46 header bytes: 14 Ethernet, 4 tag, 20 IPv4 and 8 UDP. The IP length of 46 and the UDP
    // length of 26 leave 18 data bytes, which fills the 64-byte frame. Both checksum fields are
    // zero.
    const uint8_t head[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2,    0,    0,    0,    0,  1,  0x81, 0x00, 0x20, 0x05,
                            0x08, 0x00, 0x45, 0,    0,    46,   0,    1,    0,    0,    64, 17, 0,    0,    10,   1,
                            1,    1,    10,   1,    1,    2,    0x30, 0x39, 0x00, 0x35, 0,  26, 0,    0};
    std::memcpy(p.data(), head, sizeof(head));
    for (size_t i = sizeof(head); i < p.size(); ++i) {
        p[i] = (uint8_t)i;
    }
    // Context: MAC header 18 bytes, IP header 20, VLAN tag none (the frame carries its own).
    uint8_t* ctx = r.tx + 16 * r.next;
    std::memset(ctx, 0, 16);
    // The MAC header length sits above bit 9 and the IP header length below it. The 18 includes
    // the 4 tag bytes; with 14 the MAC would look for the IP header in the wrong place.
    const uint32_t c0 = 18u << 9 | 20;
    const uint32_t c2 = 0x20200000u | 0x400;
    std::memcpy(ctx, &c0, 4);
    std::memcpy(ctx + 8, &c2, 4);
    // The context takes a transmit slot but sends no frame, so the data goes into transmit slot 1
    // while the result arrives in receive slot 0.
    r.next = (r.next + 1) % kRing;
    wr(f, 0x3818, r.next);
    r.send(p, 0, 0x300);  // insert the IP and L4 checksums
    ASSERT_TRUE(r.done(0));
    const uint32_t status = r.word(0, 2);
    EXPECT_EQ(status & 0x78, 0x78u);  // VLAN, UDP, L4 and IP checksums checked
    EXPECT_EQ(status >> 24, 0u);      // and good
    // The tag taken out of the frame is reported in the upper half of dword 3: 0x2005, as in the
    // header bytes 0x20, 0x05. The 64 bytes shrink to 60.
    EXPECT_EQ(r.word(0, 3) >> 16, 0x2005u);
    EXPECT_EQ(r.length(0), 60u);  // the tag taken out
    // The same frame with the checksums left as they are (zero IP checksum): an IP error.
    r.send(p, 0, 0);
    ASSERT_TRUE(r.done(1));
    EXPECT_EQ((r.word(1, 2) >> 24) & 0x40, 0x40u);
}

TEST_F(VoskWire, SegmentationCutsATcpFrameIntoSegmentsWithTheirOwnHeaders) {
    hostsim::Function& f = fn(kPortA);
    Rings r(*this, f);
    macLoopback(*this, f);
    wr(f, vosk::kRegRxcsum, vosk::kRxcsumIp | vosk::kRxcsumL4);
    // 2500 bytes at 1000 per segment give 1000, 1000 and 500, so the test covers a first, a middle
    // and a short last segment.
    constexpr size_t kPayload = 2500;
    constexpr uint32_t kMss = 1000;
    std::vector<uint8_t> p(54 + kPayload, 0);
    // The header describes the whole unsplit frame: IP length 0x09EC = 2540 = 40 + 2500,
    // identification 0x1234, sequence number 0x1000. Each segment's own header is derived from
    // these.
    const uint8_t head[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2,    0,    0,    0,  0, 1, 0x08, 0x00,
                            0x45, 0,    0x09, 0xEC, 0x12, 0x34, 0x40, 0,    64,   6,  0, 0, 10,   1,
                            1,    1,    10,   1,    1,    2,    0x30, 0x39, 0x00, 80, 0, 0, 0x10, 0x00,
                            0,    0,    0,    0,    0x50, 0x19, 0x20, 0,    0,    0,  0, 0};
    static_assert(sizeof(head) == 54);
    std::memcpy(p.data(), head, sizeof(head));
    for (size_t i = 54; i < p.size(); ++i) {
        p[i] = (uint8_t)(i * 7);
    }
    uint8_t* ctx = r.tx + 16 * r.next;
    // The last dword gives the segment size in its upper half and the TCP header length, 20, from
    // bit 8. Together with the 14 and 20 of the first dword the MAC knows the 54 bytes to repeat
    // before each segment.
    const uint32_t c[4] = {14u << 9 | 20, 0, 0x20200000u | 0x400 | 0x800, kMss << 16 | 20u << 8};
    std::memcpy(ctx, c, 16);
    r.next = (r.next + 1) % kRing;
    wr(f, 0x3818, r.next);
    // The frame has 54 + 2500 = 2554 bytes. It starts in buffer slot 1 and runs 506 bytes into
    // slot 2, which is unused here.
    r.send(p, 0x80000000u, 0x300);  // TSE
    const size_t sizes[] = {1000, 1000, 500};
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(r.done(i)) << i;
        EXPECT_EQ(r.word(i, 2) >> 24, 0u) << i;  // IP and TCP checksums good
        EXPECT_EQ(r.word(i, 2) & 0x60, 0x60u) << i;
        const std::vector<uint8_t> s = r.bytes(i);
        ASSERT_EQ(s.size(), 54 + sizes[i]) << i;
        EXPECT_EQ(s[16] << 8 | s[17], (int)(40 + sizes[i])) << i;  // IP total length
        EXPECT_EQ(s[18] << 8 | s[19], 0x1234 + (int)i) << i;       // identification
        // The sequence number moves on by the payload already sent: 0x1000, 0x13E8, 0x17D0.
        const uint32_t sequence = (uint32_t)s[38] << 24 | s[39] << 16 | s[40] << 8 | s[41];
        EXPECT_EQ(sequence, 0x1000u + kMss * i) << i;     // the first segment keeps the frame's
        // Byte 47 holds the TCP flags, 14 + 20 + 13 bytes in. The frame has 0x19 there; FIN and
        // PSH may only go out with the last data, or the receiver would take the stream as ended
        // too early.
        EXPECT_EQ(s[47] & 0x09, i == 2 ? 0x09 : 0) << i;  // FIN and PSH on the last only
        EXPECT_TRUE(std::equal(s.begin() + 54, s.end(), p.begin() + 54 + kMss * i)) << i;
    }
    EXPECT_FALSE(r.done(3));
}

// hostsim run as its own process, as a user runs it beside a program that has the adapters open.
TEST_F(VoskWire, ACableAndKnobsSetByAnotherProcessReachTheRunningModels) {
    hostsim::Function& a = fn(kPortA);
    hostsim::Function& b = fn(kPortB);
    // The rings are up before the first command runs, so the commands must reach models that are
    // already working.
    Rings ra(*this, a);
    Rings rb(*this, b);
    // The lambda hides the namespace's name for plain use, but a name before :: is never looked up
    // as a variable, so hostsim:: still works inside and below it.
    auto hostsim = [&](const std::string& args, std::string* out = nullptr) {
        const std::string command = "'" + hostsim::hostCommandProgram() + "' " + args + " 2>&1";
        FILE* p = popen(command.c_str(), "r");
        std::string text;
        char buffer[4096];
        // Reads until the program closes its output, before pclose() waits for it; otherwise a
        // long output could fill the pipe and block both. If popen() failed, the loop is skipped
        // and the status is -1, which fails the caller's check.
        for (size_t n; p != nullptr && (n = fread(buffer, 1, sizeof(buffer), p)) > 0;) {
            text.append(buffer, n);
        }
        const int status = p != nullptr ? pclose(p) : -1;
        if (out != nullptr) {
            *out = text;
        }
        return status;
    };
    // The trailing space separates the quoted folder from the argument appended next.
    const std::string dir = "'" + host.dir + "' ";
    ASSERT_EQ(hostsim("connect " + dir + kPortA + " " + kPortB), 0);
    ra.send(frame(100, 1));
    ASSERT_TRUE(rb.done(0));
    ASSERT_EQ(hostsim("set " + dir + kPortA + " wire.drop_every 1"), 0);
    ra.send(frame(100, 2));
    EXPECT_FALSE(rb.done(1));
    ASSERT_EQ(hostsim("set " + dir + kPortA + " wire.drop_every 0"), 0);
    ASSERT_EQ(hostsim("disconnect " + dir + kPortB), 0);
    ra.send(frame(100, 3));
    EXPECT_FALSE(rb.done(1));
    std::string shown;
    ASSERT_EQ(hostsim("show " + dir + kPortA, &shown), 0) << shown;
    const nlohmann::json counters = nlohmann::json::parse(shown)["wire"]["counters"];
    // The first and third frames count as sent, the third although no cable was left. The dropped
    // one counts only under dropped, and the bytes include 4 of CRC for each sent frame.
    EXPECT_EQ(counters["sent_frames"], 2);
    EXPECT_EQ(counters["dropped"], 1);
    EXPECT_EQ(counters["sent_bytes"], 2 * 104);
    // Setting a knob to 0 also takes it out of the list.
    EXPECT_TRUE(nlohmann::json::parse(shown)["wire"]["knobs"].empty());
}

TEST_F(VoskWire, HostsimConnectsDisconnectsAndShowsTheWire) {
    // Runs the command inside the test process and returns its exit code. Each call replaces the
    // text, so a message has to be checked before the next run.
    auto run = [&](std::vector<std::string> args, std::string* out = nullptr) {
        std::ostringstream o, e;
        const int rc = hostsim::hostsimMain(args, o, e);
        if (out != nullptr) {
            *out = o.str() + e.str();
        }
        return rc;
    };
    std::string text;
    EXPECT_EQ(run({"connect", host.dir, kPortA, kPortB, "7"}, &text), 0) << text;
    EXPECT_NE(run({"connect", host.dir, kPortA, kLegacy}, &text), 0);  // already cabled
    EXPECT_NE(text.find("already connected"), std::string::npos) << text;
    // A port cannot be cabled to itself.
    EXPECT_NE(run({"connect", host.dir, kLegacy, kLegacy}, &text), 0);
    EXPECT_EQ(run({"set", host.dir, kPortA, "wire.drop_every", "3"}, &text), 0) << text;
    EXPECT_NE(run({"set", host.dir, kPortA, "wire.drop_evry", "3"}, &text), 0);
    EXPECT_NE(text.find("drop_every"), std::string::npos) << text;  // the known knobs named
    // The knob exists but does not take the value 2, so the command is refused just like one with
    // an unknown name.
    EXPECT_NE(run({"set", host.dir, kPortA, "wire.link_down", "2"}, &text), 0);
    ASSERT_EQ(run({"show", host.dir, kPortA}, &text), 0);
    const nlohmann::json shown = nlohmann::json::parse(text);
    EXPECT_EQ(shown["wire"]["cable"]["to"], kPortB);
    EXPECT_EQ(shown["wire"]["cable"]["metres"], 7);
    // Still the 3 from the accepted command; the refused ones changed nothing.
    EXPECT_EQ(shown["wire"]["knobs"]["drop_every"], 3);
    EXPECT_EQ(shown["wire"]["counters"]["sent_frames"], 0);
    EXPECT_EQ(run({"disconnect", host.dir, kPortB}, &text), 0) << text;
    ASSERT_EQ(run({"show", host.dir, kPortA}, &text), 0);
    EXPECT_TRUE(nlohmann::json::parse(text)["wire"]["cable"].is_null());
    // The earlier disconnect named the other port and freed this one too, so a second attempt has
    // to fail.
    EXPECT_NE(run({"disconnect", host.dir, kPortA}, &text), 0);  // nothing left to take out
}

}  // namespace voskwiretest
