// The GNSS receiver of a simulated 100-gigabit board through the module: UBX checksums, frames
// of every length written in whole I2C groups, the version frame handed back whole and
// bounded by the caller's buffer, a position fix read from the receiver's answer, the RF
// block state with monitoring switched off again, and a receiver with nothing to say.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kor_ops_logic.h"
#include "model/vexa/vexa_gnss_receiver.h"
#include "private/vexa_i_clock_unit.h"
#include "private/vexa_i_gnss.h"
#include "private/vexa_i_internal.h"
#include "shared/vexa_gnss_ubx.h"
#include "test_vexa_timing_board.h"

namespace {

using namespace vexatest;

// Builds a complete UBX frame: two sync bytes, class, id, a little-endian payload length, the
// payload and two checksum bytes. The resize must come before the checksum call, since that call
// is given the final size and writes into the last two bytes of the same buffer. A two-byte
// payload gives 10 bytes, with the checksum at f[8] and f[9].
std::vector<uint8_t> Frame(uint8_t cls, uint8_t id, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> f = {0xB5, 0x62, cls, id, (uint8_t)payload.size(), (uint8_t)(payload.size() >> 8)};
    f.insert(f.end(), payload.begin(), payload.end());
    f.resize(f.size() + 2);
    EXPECT_EQ(_KorVexaCalcUbxMessageChecksum(f.data(), (uint32_t)f.size(), &f[f.size() - 2], &f[f.size() - 1]),
              KOR_SUCCESS);
    return f;
}

// Copies through memcpy because a payload field may sit at any address, where a cast to int32_t*
// could be misaligned. The bytes are taken in host order, so the value is right on a little-endian
// host only.
int32_t Le32(const uint8_t* p) {
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

TEST(VexaUbx, ChecksumOfAPollAndItsRefusals) {
    uint8_t poll[8] = {0xB5, 0x62, 0x0A, 0x04, 0, 0, 0, 0};
    uint8_t a = 1, b = 1;
    ASSERT_EQ(_KorVexaCalcUbxMessageChecksum(poll, 8, &a, &b), KOR_SUCCESS);
    // The sums run over the four bytes between the sync bytes and the checksum, 0A 04 00 00. The
    // first sum goes 0A, 0E, 0E, 0E; the second adds up those values and goes 0A, 18, 26, 34.
    EXPECT_EQ(a, 0x0E);
    EXPECT_EQ(b, 0x34);
    // Up to four bytes leave nothing between sync bytes and checksum, so both sums are 0 and the
    // call still succeeds. Presetting 7 shows that the zeros are really stored.
    for (uint32_t size = 1; size <= 4; ++size) {
        a = b = 7;
        ASSERT_EQ(_KorVexaCalcUbxMessageChecksum(poll, size, &a, &b), KOR_SUCCESS);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 0);
    }
    EXPECT_EQ(_KorVexaCalcUbxMessageChecksum(nullptr, 8, &a, &b), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorVexaCalcUbxMessageChecksum(poll, 0, &a, &b), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorVexaCalcUbxMessageChecksum(poll, 8, nullptr, &b), KOR_INVALID_PARAMETER);
}

// The frame reader takes whole frames with a right checksum only, and never reads past the
// bytes it is given.
TEST(VexaUbx, FrameReaderChecksEveryLength) {
    const std::vector<uint8_t> ack = Frame(0x05, 0x01, {0x06, 0x8A});
    // An RF payload is a 4-byte head, whose second byte counts the blocks, followed by 24 bytes
    // per block. Block 1 thus starts at 28, with its antenna status at 30 and its noise, low byte
    // first, at 40 and 41.
    std::vector<uint8_t> rfPayload(4 + 24 * 2, 0);
    rfPayload[1] = 2;
    rfPayload[4 + 24 + 2] = 3;
    rfPayload[4 + 24 + 12] = 0x34;
    rfPayload[4 + 24 + 13] = 0x12;
    const std::vector<uint8_t> rf = Frame(0x0A, 0x38, rfPayload);
    std::vector<uint8_t> both = {0xFF, 0xB5};  // noise, and a sync byte that starts nothing
    both.insert(both.end(), ack.begin(), ack.end());
    both.insert(both.end(), rf.begin(), rf.end());

    uint32_t start = 0, length = 0;
    ASSERT_TRUE(vexa_ubx_find_frame(both.data(), (uint32_t)both.size(), &start, &length));
    // The 0xB5 at index 1 is followed by another 0xB5, not by 0x62. The search has to try index 2
    // next; skipping both bytes would lose the real frame.
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(length, ack.size());
    vexa_ubx_rf_block block = {};
    uint32_t count = 0;
    EXPECT_EQ(vexa_ubx_rf_block_of(both.data(), (uint32_t)both.size(), 1, &block, &count), -1)
        << "the first frame is the acknowledgement";
    ASSERT_EQ(vexa_ubx_rf_block_of(rf.data(), (uint32_t)rf.size(), 1, &block, &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(block.antenna_status, 3);
    EXPECT_EQ(block.noise, 0x1234);
    // With two blocks the valid indexes are 0 and 1. A missing block gives -2, which keeps it
    // apart from the -1 for bytes that hold no usable RF frame in front.
    EXPECT_EQ(vexa_ubx_rf_block_of(rf.data(), (uint32_t)rf.size(), 2, &block, &count), -2);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> cut(rf.begin(), rf.end() - 1);
    std::vector<uint8_t> badSum = rf;
    badSum.back() ^= 1;
    // Frame computes a fresh checksum over the changed payload, so the count is the only thing
    // wrong: three blocks need 4 + 72 = 76 bytes and the payload has 52.
    std::vector<uint8_t> countPast = rfPayload;
    countPast[1] = 3;  // three blocks named, two there
    std::vector<uint8_t> lengthPast = rf;
    lengthPast[4] = 0xFF;
    lengthPast[5] = 0xFF;
    const Case bad[] = {{"cut", cut},
                        {"checksum", badSum},
                        {"count past the payload", Frame(0x0A, 0x38, countPast)},
                        {"length past the bytes", lengthPast},
                        {"short payload", Frame(0x0A, 0x38, {0, 0})},
                        {"nothing", {}}};
    // Block 0 is asked for throughout, so a -1 comes from the bytes and not from the index.
    for (const Case& c : bad) {
        EXPECT_EQ(vexa_ubx_rf_block_of(c.bytes.data(), (uint32_t)c.bytes.size(), 0, &block, &count), -1) << c.what;
    }
}

class VexaGnss : public VexaTimingBoard {
protected:
    void Open(bool fitted = true) { OpenBoard({{"netlist_gpio_expander", 1}, {"gnss_fitted", fitted ? 1 : 0}}); }
    // Everything the receiver has waiting.
    std::vector<uint8_t> ReadAll() {
        std::vector<uint8_t> out(4096);
        // The length goes in as the buffer's capacity and comes back as the number of bytes read,
        // which the resize then uses.
        uint32_t length = (uint32_t)out.size();
        EXPECT_EQ(ops_->GpsReadData(handle_, out.data(), &length), KOR_SUCCESS);
        out.resize(length);
        return out;
    }
};

TEST_F(VexaGnss, PresenceAndConfigFramesOfEveryLengthAreAcknowledged) {
    ASSERT_NO_FATAL_FAILURE(Open());
    bool present = false;
    ASSERT_EQ(ops_->IsGpsPresent(handle_, &present), KOR_SUCCESS);
    EXPECT_TRUE(present);
    // Frames of 9 to 16 bytes: every remainder of the groups of five, the lone last byte too.
    for (uint8_t payload = 1; payload <= 8; ++payload) {
        std::vector<uint8_t> message = {0x01};  // the id, then the payload
        for (uint8_t i = 0; i < payload; ++i) {
            message.push_back((uint8_t)(0x30 + i));
        }
        // The message carries only id and payload; sync bytes, class, length and checksum are
        // added below this call. A payload of 1 is a 2-byte message and a 9-byte frame.
        EXPECT_EQ(ops_->GpsSendConfig(handle_, message.data(), (uint32_t)message.size()), KOR_SUCCESS)
            << "payload " << (int)payload;
    }
    EXPECT_TRUE(ReadAll().empty()) << "each acknowledgement was taken";
    EXPECT_EQ(ops_->GpsSendConfig(handle_, nullptr, 3), KOR_INVALID_PARAMETER);
}

TEST_F(VexaGnss, VersionFrameComesBackWholeAndBounded) {
    ASSERT_NO_FATAL_FAILURE(Open());
    std::vector<uint8_t> info(200, 0xEE);
    uint32_t size = 47;
    EXPECT_EQ(ops_->GpsGetInfo(handle_, info.data(), &size), KOR_INVALID_PARAMETER) << "below 48 bytes";
    // 60 passes the 48-byte minimum but cannot hold the frame, so the error differs from the one
    // for 47.
    size = 60;
    EXPECT_EQ(ops_->GpsGetInfo(handle_, info.data(), &size), KOR_NOT_ENOUGH_SPACE) << "the 78-byte frame";
    for (size_t i = 60; i < info.size(); ++i) {
        ASSERT_EQ(info[i], 0xEE) << "nothing written past the caller's size, at " << i;
    }
    ReadAll();  // what was left of that answer
    size = (uint32_t)info.size();
    ASSERT_EQ(ops_->GpsGetInfo(handle_, info.data(), &size), KOR_SUCCESS);
    // 78 is a 6-byte header, 70 bytes of payload and 2 of checksum. The payload holds a 30-byte
    // software version, a 10-byte hardware version and one 30-byte extension, which therefore
    // starts at payload offset 40.
    ASSERT_EQ(size, 78u);
    EXPECT_EQ(info[2], 0x0A);
    EXPECT_EQ(info[3], 0x04);
    EXPECT_EQ(std::string((const char*)&info[6]), "SIMGNSS 1.00");
    EXPECT_EQ(std::string((const char*)&info[6 + 40]), "PROTOCOL=1");
    uint32_t start = 1, length = 0;
    EXPECT_TRUE(vexa_ubx_find_frame(info.data(), size, &start, &length));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(length, 78u) << "header, payload and checksum";
}

TEST_F(VexaGnss, APositionFixFromTheReceiversAnswer) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::vector<uint8_t> poll = Frame(0x01, 0x07, {});
    ASSERT_EQ(_KorVexaGpsWriteData(handle_, poll.data(), (uint32_t)poll.size(), false), KOR_SUCCESS);
    const std::vector<uint8_t> out = ReadAll();
    uint32_t start = 0, length = 0;
    ASSERT_TRUE(vexa_ubx_find_frame(out.data(), (uint32_t)out.size(), &start, &length));
    const uint8_t* p = out.data() + start + VEXA_UBX_HEADER;
    // Asserted before the fields are read, because the reads below go up to payload byte 35.
    ASSERT_EQ(length, 92u + VEXA_UBX_OVERHEAD);
    EXPECT_EQ(p[20], 3) << "a 3D fix";
    EXPECT_EQ(p[21] & 1, 1);
    EXPECT_EQ(p[23], hostsim::vexa::kGnssSatellites);
    // Longitude comes before latitude in this message, both as signed integers in units of 1e-7
    // degree.
    EXPECT_EQ(Le32(p + 24), hostsim::vexa::kGnssLongitude);
    EXPECT_EQ(Le32(p + 28), hostsim::vexa::kGnssLatitude);
    EXPECT_EQ(Le32(p + 32), hostsim::vexa::kGnssHeightMm);
}

TEST_F(VexaGnss, RfBlockStateAndMonitoringSwitchedOffAgain) {
    ASSERT_NO_FATAL_FAILURE(Open());
    KOR_VEXA_GPS_RF_BLOCK_STATE state = {};
    uint32_t count = 0;
    ASSERT_EQ(_KorVexaGpsGetRfBlockState(handle_, 1, &state, &count), KOR_SUCCESS);
    EXPECT_EQ(count, hostsim::vexa::kGnssRfBlocks);
    EXPECT_EQ(state.AntennaStatus, 2);
    EXPECT_EQ(state.AntennaPower, 1);
    EXPECT_EQ(state.NoiseLevel, 81);
    EXPECT_TRUE(ReadAll().empty());
    // The refused index must clean up like the good one: monitoring goes off and the answer is
    // drained, as the next read checks.
    EXPECT_EQ(_KorVexaGpsGetRfBlockState(handle_, 2, &state, &count), KOR_INVALID_PARAMETER);
    EXPECT_TRUE(ReadAll().empty()) << "switched off: no monitor frame follows";
    uint32_t word = 0;
    ASSERT_EQ(ops_->GpsGetRfBlockState(handle_, 0, &word), KOR_SUCCESS);
    EXPECT_EQ(word >> 16, 80u) << "block 0's noise in the slot's word";
}

// A receiver with nothing waiting: the count register answers 0 and nothing is read; a board
// without a receiver refuses.
TEST_F(VexaGnss, NothingWaitingAndNoReceiver) {
    ASSERT_NO_FATAL_FAILURE(Open());
    std::vector<uint8_t> out(32, 0xEE);
    uint32_t length = (uint32_t)out.size();
    ASSERT_EQ(ops_->GpsReadData(handle_, out.data(), &length), KOR_SUCCESS);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(out[0], 0xEE);
    CloseBoard();
    // The fixture's host is torn down and set up by hand, so that a second board with other
    // settings can start within the same test.
    VexaHost::TearDown();
    VexaHost::SetUp();
    ASSERT_NO_FATAL_FAILURE(Open(false));
    // Preset to true, so the false below has to come from the call.
    bool present = true;
    ASSERT_EQ(ops_->IsGpsPresent(handle_, &present), KOR_SUCCESS);
    EXPECT_FALSE(present);
    std::vector<uint8_t> info(100);
    uint32_t size = (uint32_t)info.size();
    EXPECT_EQ(ops_->GpsGetInfo(handle_, info.data(), &size), KOR_FEATURE_NOT_SUPPORTED_IN_MODE);
}

}  // namespace
