// The 10-gigabit cable test of slot 44 on serial links: the simulated receiver's noise
// measurement gives each lane's signal-to-noise ratio, and the quality follows the scale of
// the plugged module's physical layer (direct attach or optical); a link that is down, not
// serial, or without a signal answers the estimate's status.
#include <gtest/gtest.h>

#include <string>

#include "brun_diagnostics.h"
#include "brun_serial_link_snr.h"
#include "diag/parvox_diag_cable_serial.h"
#include "kor_ops_logic.h"
#include "shared/parvox_registers.h"
#include "shared/parvox_tqb.h"
#include "test_parvox_cable_fixture.h"

namespace {

using namespace parvoxitest;

constexpr uint16_t kSerialBoard = 0x10FB;  // tqb with a module cage
constexpr int64_t kDirectAttach = 4;       // the `module` knob's passive direct-attach cable
constexpr int64_t kOptical = 2;            // 10GBASE-SR
constexpr uint32_t kWordDeviceCaps = 0x2C;
constexpr uint16_t kCapsAnyModule = 0x0081;  // any module taken (the board's other capability kept)

class ParvoxSerialLink : public ParvoxCable {
protected:
    // The board with a module plugged, its NVM taking any module (the simulated optics are
    // no maker's) and its link set to 10 Gb/s serial (SFI) as a link set-up leaves it.
    void BringSerial(int64_t module) {
        ASSERT_NO_FATAL_FAILURE(Bring(kSerialBoard, "length=3", BRUN_INIT_FLAG_TX_RX, {{"module", module}}));
        ASSERT_EQ(KorWriteEeprom16(node_->AdapterHandle, kWordDeviceCaps, kCapsAnyModule), KOR_SUCCESS);
        ASSERT_EQ(BrunReleaseAdapter(node_), KOR_SUCCESS);
        ASSERT_EQ(BrunInitializeAdapter(BRUN_INIT_FLAG_TX_RX | kNvmFlags, node_), KOR_SUCCESS);
        const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
        ASSERT_EQ(KorWriteMacRegister32(h, PARVOX_AUTOC, PARVOX_LMS_10G_SERIAL << PARVOX_AUTOC_LMS_SHIFT), KOR_SUCCESS);
        ASSERT_EQ(KorWriteMacRegister32(h, PARVOX_AUTOC2, 2u << PARVOX_AUTOC2_10G_SERIAL_PMA_SHIFT), KOR_SUCCESS);
        ASSERT_EQ(KorGetInterfaceType(h), 16u) << "SFI";
        ASSERT_NE(node_->Diagnostics.BrunFuncGetCableQuality, nullptr);
    }
};

TEST(SerialLinkLogarithm, MatchesTheDecimalLogarithm) {
    const struct {
        double x, log10;
    } cases[] = {{1.0, 0.0}, {10.0, 1.0}, {158.489, 2.2}, {0.05, -1.30103}, {64516.0, 4.80965}};
    for (const auto& c : cases) {
        EXPECT_NEAR(IeeeDecimalLog(c.x), c.log10, 1e-4) << c.x;
    }
    EXPECT_EQ(IeeeNaturalLog(0.0), -1e308);
    EXPECT_EQ(IeeeLogIntegral(-1.0), -1e37);
}

TEST_F(ParvoxSerialLink, EachLanesRatioGivesTheQualityOfItsScale) {
    const struct {
        int64_t module;
        int64_t tenthsDb;
        int32_t quality;
    } cases[] = {
        // Direct attach: 5 above 19 dB, 4 above 17.5, 3 above 16, 2 above 15, 1 above 14.
        {kDirectAttach, 0, 5},
        {kDirectAttach, 180, 4},
        {kDirectAttach, 170, 3},
        {kDirectAttach, 155, 2},
        {kDirectAttach, 145, 1},
        {kDirectAttach, 135, 0},
        // Optical: 5 above 21 dB, 4 above 19.5, 3 above 18, 2 above 17, 1 above 16.
        {kOptical, 215, 5},
        {kOptical, 200, 4},
        {kOptical, 185, 3},
        {kOptical, 175, 2},
        {kOptical, 165, 1},
        {kOptical, 150, 0},
    };
    int64_t module = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE("module " + std::to_string(c.module) + ", " + std::to_string(c.tenthsDb) + " tenths of a dB");
        if (c.module != module) {
            Drop();
            ASSERT_NO_FATAL_FAILURE(BringSerial(c.module));
            module = c.module;
        }
        SetFault("serial_snr", c.tenthsDb);
        double db = 0;
        ASSERT_EQ(IeeeGetSerialLinkSnr(node_, &db), KOR_SUCCESS);
        EXPECT_NEAR(db, (c.tenthsDb != 0 ? c.tenthsDb : 220) / 10.0, 0.05);
        EXPECT_EQ(Quality(), KOR_SUCCESS);
        EXPECT_EQ(quality_, c.quality);
        EXPECT_EQ(details_.Status, BRUN_CABLE_SERIAL_LINK);
    }
}

TEST_F(ParvoxSerialLink, AMeasurementWithoutAnAnswerFails) {
    // As brought up the link runs at 1 Gb/s, not serially: no measurement.
    ASSERT_NO_FATAL_FAILURE(Bring(kSerialBoard, "length=3", BRUN_INIT_FLAG_TX_RX, {{"module", kDirectAttach}}));
    double db = -1;
    EXPECT_EQ(IeeeGetSerialLinkSnr(node_, &db), KOR_ADAPTER_HAS_NO_LINK);
    Drop();
    ASSERT_NO_FATAL_FAILURE(BringSerial(kOptical));
    SetFault("serial_snr_no_signal", 1);
    EXPECT_EQ(Quality(), KOR_INVALID_MAC_REGISTER);
    EXPECT_EQ(quality_, -1) << "the quality is not written";
    SetFault("serial_snr_no_signal", 0);
    SetFault("link", 1);  // the link is down
    EXPECT_EQ(IeeeGetSerialLinkSnr(node_, &db), KOR_ADAPTER_HAS_NO_LINK);
    EXPECT_EQ(db, -1);
    SetFault("link", 0);
    // The record may be absent: the quality alone.
    int32_t quality = -1;
    EXPECT_EQ(_BrunParvoxGetCableQualitySerialLink(node_, &quality, nullptr), KOR_SUCCESS);
    EXPECT_EQ(quality, 5);
}

}  // namespace
