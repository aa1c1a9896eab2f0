// The GNSS receiver of the time-synchronisation Tqk: the frame checksum, frames cut into
// I2C writes, presence by topology and pin expander, the version frame, RF block states and
// configuration frames with their acknowledge against the simulated receiver, and a
// scripted receiver for what a real one may send wrong (lengths, block counts, silence).
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "model/parvox/parvox_gnss.h"
#include "shared/parvox_aci_cgu.h"
#include "test_parvox_tqk_diag.h"

namespace {

using namespace parvoxdiagtest;

TEST(ParvoxUbx, ChecksumOverClassToPayload) {
    // Length counts the sync and the two checksum bytes; those are not summed.
    const uint8_t poll[] = {0xB5, 0x62, 0x0A, 0x04, 0x00, 0x00, 0xAA, 0xBB};
    uint8_t a = 1, b = 1;
    ASSERT_EQ(_KorTqkCalcUbxMessageChecksum(poll, sizeof(poll), &a, &b), KOR_SUCCESS);
    EXPECT_EQ(a, 0x0E);
    EXPECT_EQ(b, 0x34);
    // The simulated receiver computes the same.
    const std::vector<uint8_t> frame = hostsim::parvox::ubxFrame(0x06, 0x8A, {1, 2, 3});
    ASSERT_EQ(_KorTqkCalcUbxMessageChecksum(frame.data(), (uint32_t)frame.size(), &a, &b), KOR_SUCCESS);
    EXPECT_EQ(a, frame[frame.size() - 2]);
    EXPECT_EQ(b, frame[frame.size() - 1]);
    // Too short to hold a frame: both sums stay 0; nothing to sum: refused.
    ASSERT_EQ(_KorTqkCalcUbxMessageChecksum(poll, 4, &a, &b), KOR_SUCCESS);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(_KorTqkCalcUbxMessageChecksum(poll, 0, &a, &b), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTqkCalcUbxMessageChecksum(nullptr, 8, &a, &b), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTqkCalcUbxMessageChecksum(poll, 8, &a, nullptr), KOR_INVALID_PARAMETER);
}

class TqkGnss : public TqkDiag {
protected:
    // The pieces of the I2C writes sent (register byte included).
    std::vector<uint32_t> WritePieces() const {
        std::vector<uint32_t> pieces;
        for (const parvox_aci_desc& d : gSent) {
            if (d.opcode == PARVOX_ACI_OPC_WRITE_I2C) {
                pieces.push_back(1u + (parvox_desc_get8(&d, 24) & 0x0F));
            }
        }
        return pieces;
    }
    // A receiver played by the test: the topology nodes, a fitted expander, writes taken,
    // and reads answered from `stream_` (the waiting count as `count_`, or the stream size).
    void Script(std::vector<uint8_t> stream, int count = -1) {
        stream_.assign(stream.begin(), stream.end());
        count_ = count;
        gHook = [this](parvox_aci_desc* d, uint8_t*, uint16_t, int* status) {
            *status = PARVOX_SUCCESS;
            switch (d->opcode) {
            case PARVOX_ACI_OPC_GET_LINK_TOPO: {
                const uint8_t type = parvox_desc_get8(d, 18), index = parvox_desc_get8(d, 19);
                if (type == 11 && index == 0) {
                    parvox_desc_set16(d, 20, 0x0160);
                    parvox_desc_set8(d, 22, 0x48);
                } else if (type == 1 && index == 1) {
                    parvox_desc_set16(d, 20, 0x0161);
                    parvox_desc_set8(d, 22, 0x21);
                } else if (type == 1 && index == 0) {
                    parvox_desc_set8(d, 22, 0);
                } else {
                    *status = PARVOX_ERR_ACI_ERROR;
                }
                return true;
            }
            case PARVOX_ACI_OPC_WRITE_I2C: return true;
            case PARVOX_ACI_OPC_READ_I2C: {
                const uint32_t length = parvox_desc_get8(d, 24) & 0x0F;
                const uint16_t reg = parvox_desc_get16(d, 26);
                uint8_t out[16] = {};
                if (parvox_desc_get16(d, 20) == 0x0161) {
                    // The expander: fitted.
                } else if (reg == 0xFD) {
                    const uint32_t waiting = count_ >= 0 ? (uint32_t)count_ : (uint32_t)stream_.size();
                    out[0] = (uint8_t)(waiting >> 8);
                    out[1] = (uint8_t)waiting;
                } else {
                    for (uint32_t i = 0; i < length; i++) {
                        out[i] = stream_.empty() ? 0xFF : stream_.front();
                        if (!stream_.empty()) {
                            stream_.pop_front();
                        }
                    }
                }
                memcpy(d->params, out, sizeof(out));
                return true;
            }
            default: return false;
            }
        };
    }
    std::deque<uint8_t> stream_;
    int count_ = -1;
};

std::vector<uint8_t> Ack() { return hostsim::parvox::ubxFrame(0x05, 0x01, {0x06, 0x8A}); }

TEST_F(TqkGnss, SimulatedReceiver) {
    ASSERT_NO_FATAL_FAILURE(StartTqk());
    uint8_t present = 0;
    ASSERT_EQ(_KorTqkIsGpsPresent(handle_, &present), KOR_SUCCESS);
    EXPECT_EQ(present, 1);
    EXPECT_NE(hw_->gnss_i2c_handle, 0) << "the expander's node is looked up once";
    gSent.clear();
    ASSERT_EQ(_KorTqkIsGpsPresent(handle_, &present), KOR_SUCCESS);
    EXPECT_EQ(CountSent(PARVOX_ACI_OPC_GET_LINK_TOPO), 1u) << "only the receiver's node; the I2C handle is kept";

    // Frames cut into writes of the register byte and up to four data bytes.
    const struct {
        uint32_t length;
        std::vector<uint32_t> pieces;
    } cuts[] = {{6, {4, 2}}, {10, {5, 5}}, {11, {5, 4, 2}}, {7, {5, 2}}, {2, {2}}};
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.length);
        std::vector<uint8_t> bytes(c.length, 0x11);
        gSent.clear();
        ASSERT_EQ(_KorTqkGpsWriteData(handle_, bytes.data(), c.length, false), KOR_SUCCESS);
        EXPECT_EQ(WritePieces(), c.pieces);
    }
    uint8_t one = 0;
    EXPECT_EQ(_KorTqkGpsWriteData(handle_, &one, 1, false), KOR_INVALID_PARAMETER);

    // The version frame, whole and with its checksum.
    uint8_t info[128] = {};
    uint32_t length = 40;
    EXPECT_EQ(_KorTqkGpsGetInfo(handle_, info, &length), KOR_NOT_ENOUGH_SPACE) << "below 48 bytes";
    length = 60;
    EXPECT_EQ(_KorTqkGpsGetInfo(handle_, info, &length), KOR_NOT_ENOUGH_SPACE) << "the 78-byte frame does not fit";
    uint8_t drain[256];
    uint32_t drained = sizeof(drain);
    ASSERT_EQ(_KorTqkGpsReadData(handle_, drain, &drained), KOR_SUCCESS);  // what was left of it
    length = sizeof(info);
    ASSERT_EQ(_KorTqkGpsGetInfo(handle_, info, &length), KOR_SUCCESS);
    ASSERT_EQ(length, 78u);
    EXPECT_EQ(info[2], 0x0A);
    EXPECT_EQ(info[3], 0x04);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info + 6)), "GNSS FW 1.00");
    uint8_t a = 0, b = 0;
    ASSERT_EQ(_KorTqkCalcUbxMessageChecksum(info, length, &a, &b), KOR_SUCCESS);
    EXPECT_EQ(a, info[76]);
    EXPECT_EQ(b, info[77]);

    // RF blocks by index; the monitor is switched on for the read and off after it.
    KOR_PARVOX_GPS_RF_BLOCK_STATE rf = {};
    uint32_t blocks = 0;
    for (uint32_t block = 0; block < 2; block++) {
        SCOPED_TRACE(block);
        ASSERT_EQ(_KorTqkGpsGetRfBlockState(handle_, block, &rf, &blocks), KOR_SUCCESS);
        EXPECT_EQ(blocks, 2u);
        EXPECT_EQ(rf.AntennaStatus, 2);
        EXPECT_EQ(rf.AntennaPower, 1);
        EXPECT_EQ(rf.NoiseLevel, 80 + block);
    }
    EXPECT_EQ(_KorTqkGpsGetRfBlockState(handle_, 2, &rf, &blocks), KOR_INVALID_PARAMETER) << "index = count";

    // A configuration frame is acknowledged; nothing waits afterwards.
    const uint8_t payload[] = {0, 1, 0, 0, 1, 2, 3, 4, 1};
    EXPECT_EQ(_KorTqkGpsSendConfig(handle_, 0x8A, payload, sizeof(payload)), KOR_SUCCESS);
    EXPECT_EQ(_KorTqkGpsSendConfig(handle_, 0x8A, payload, 0), KOR_INVALID_PARAMETER);
    // The slot's bytes are the message id, then the payload.
    uint8_t message[1 + sizeof(payload)] = {0x8A};
    memcpy(message + 1, payload, sizeof(payload));
    gSent.clear();
    EXPECT_EQ(KorGpsSendConfig(handle_, message, sizeof(message)), KOR_SUCCESS);
    EXPECT_EQ(WritePieces().size(), 4u) << "17 bytes: 5 + 5 + 5 + 2";
    const uint64_t before = VirtualMs();
    uint8_t buffer[64];
    uint32_t got = sizeof(buffer);
    ASSERT_EQ(_KorTqkGpsReadData(handle_, buffer, &got), KOR_SUCCESS);
    EXPECT_EQ(got, 0u) << "nothing waiting";
    EXPECT_GE(VirtualMs() - before, 2540u) << "255 looks, 10 ms apart";
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);

    // A silent receiver acknowledges nothing.
    SetFault("gnss_silent", 1);
    EXPECT_EQ(_KorTqkGpsSendConfig(handle_, 0x8A, payload, sizeof(payload)), KOR_IO_FAILURE);
    // Not fitted, then not in the topology at all.
    SetFault("gnss_silent", 0);
    SetFault("gnss_absent", 1);
    ASSERT_EQ(_KorTqkIsGpsPresent(handle_, &present), KOR_SUCCESS);
    EXPECT_EQ(present, 0);
    EXPECT_EQ(_KorTqkGpsGetRfBlockState(handle_, 0, &rf, nullptr), KOR_FEATURE_NOT_SUPPORTED_IN_MODE);
    SetFault("gnss_absent", 2);
    present = 1;
    ASSERT_EQ(_KorTqkIsGpsPresent(handle_, &present), KOR_SUCCESS);
    EXPECT_EQ(present, 0);
    got = sizeof(buffer);
    EXPECT_EQ(_KorTqkGpsReadData(handle_, buffer, &got), KOR_AQ_COMMAND_FAILED) << "no node to read";
}

TEST_F(TqkGnss, WhatTheReceiverSendsIsCheckedBeforeUse) {
    ASSERT_NO_FATAL_FAILURE(StartTqk());
    // An RF frame claiming more blocks than it carries.
    std::vector<uint8_t> rf(4 + 24, 0);
    rf[1] = 5;
    std::vector<uint8_t> stream = Ack();
    const std::vector<uint8_t> lying = hostsim::parvox::ubxFrame(0x0A, 0x38, rf);
    stream.insert(stream.end(), lying.begin(), lying.end());
    const std::vector<uint8_t> ack = Ack();
    stream.insert(stream.end(), ack.begin(), ack.end());
    Script(stream);
    KOR_PARVOX_GPS_RF_BLOCK_STATE state = {};
    EXPECT_EQ(_KorTqkGpsGetRfBlockState(handle_, 3, &state, nullptr), KOR_IO_FAILURE);

    // A frame whose length field runs past what arrived.
    std::vector<uint8_t> cut = Ack();
    std::vector<uint8_t> shortRf = hostsim::parvox::ubxFrame(0x0A, 0x38, rf);
    shortRf[4] = 0xF0;  // 240 bytes announced, 28 sent
    cut.insert(cut.end(), shortRf.begin(), shortRf.end());
    cut.insert(cut.end(), ack.begin(), ack.end());
    Script(cut);
    EXPECT_EQ(_KorTqkGpsGetRfBlockState(handle_, 0, &state, nullptr), KOR_IO_FAILURE);

    // An answer without its sync: the read is tried again, then given up.
    std::vector<uint8_t> unsynced = Ack();
    const std::vector<uint8_t> noSync(30, 0x38);
    unsynced.insert(unsynced.end(), noSync.begin(), noSync.end());
    Script(unsynced);
    EXPECT_EQ(_KorTqkGpsGetRfBlockState(handle_, 0, &state, nullptr), KOR_IO_FAILURE);

    // A version frame announcing more than the caller's buffer: refused, nothing read past it.
    std::vector<uint8_t> big(300, 0x41);
    Script(hostsim::parvox::ubxFrame(0x0A, 0x04, big));
    uint8_t info[64];
    memset(info, 0, sizeof(info));
    uint32_t length = sizeof(info);
    EXPECT_EQ(_KorTqkGpsGetInfo(handle_, info, &length), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(info[0], 0) << "nothing copied";

    // A count of 0xFFFF ("not ready") to the last try: nothing is read.
    Script(std::vector<uint8_t>(20, 0x55), 0xFFFF);
    uint8_t buffer[32];
    uint32_t got = sizeof(buffer);
    ASSERT_EQ(_KorTqkGpsReadData(handle_, buffer, &got), KOR_SUCCESS);
    EXPECT_EQ(got, 0u);
    // A count beyond the caller's buffer reads only what fits.
    Script(std::vector<uint8_t>(100, 0x55));
    got = sizeof(buffer);
    ASSERT_EQ(_KorTqkGpsReadData(handle_, buffer, &got), KOR_SUCCESS);
    EXPECT_EQ(got, sizeof(buffer));
    EXPECT_EQ(stream_.size(), 100u - sizeof(buffer));
    // An acknowledge whose id is not 1.
    std::vector<uint8_t> nak = hostsim::parvox::ubxFrame(0x05, 0x00, {0x06, 0x8A});
    Script(nak);
    const uint8_t payload[] = {1};
    EXPECT_EQ(_KorTqkGpsSendConfig(handle_, 0x01, payload, sizeof(payload)), KOR_IO_FAILURE);
}

}  // namespace
