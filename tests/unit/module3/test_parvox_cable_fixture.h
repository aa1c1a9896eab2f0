// A 10-gigabit function with a cable record in its port, opened as a node of the adapter
// list, and the check of the cable record slot 44 gives for each cable of a table.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "brun_cable_diagnostics.h"
#include "test_parvox_diag_node_fixture.h"
#include "wire/cable_record.h"

namespace parvoxitest {

class ParvoxCable : public ParvoxDiagNode {
protected:
    void Bring(uint16_t device, const std::string& cable, uint32_t initFlags = BRUN_INIT_FLAG_TX_RX,
               nlohmann::json faults = nlohmann::json::object()) {
        hostsim::wire::CableRecord record;
        ASSERT_EQ(hostsim::wire::parseCableText(cable, &record), "") << cable;
        std::map<std::string, int64_t> knobs;
        hostsim::wire::storeCableKnobs(record, knobs);
        faults.update(nlohmann::json(knobs));
        ASSERT_NO_FATAL_FAILURE(BringNode(device, faults, initFlags));
    }
    KOR_STATUS Quality() {
        quality_ = -1;
        memset(&details_, 0xEE, sizeof(details_));
        return BrunGetCableQuality(node_, &quality_, &details_);
    }

    // One cable and the record the method gives for it.
    struct CableCase {
        const char* cable;
        int32_t quality;
        uint32_t status, distance, faults;
        uint32_t pairStatus[4];
        uint32_t pairLength[4];
    };
    void ExpectRecords(uint16_t device, const std::vector<CableCase>& cases) {
        for (const CableCase& c : cases) {
            SCOPED_TRACE(c.cable);
            Drop();
            ASSERT_NO_FATAL_FAILURE(Bring(device, c.cable, BRUN_INIT_FLAG_TX_RX, knobs_));
            ASSERT_NE(node_->Diagnostics.BrunFuncGetCableQuality, nullptr);
            EXPECT_EQ(Quality(), KOR_SUCCESS);
            EXPECT_EQ(quality_, c.quality);
            EXPECT_EQ(details_.Status, c.status);
            EXPECT_EQ(details_.Distance, c.distance);
            EXPECT_EQ(details_.FaultCount, c.faults);
            for (uint32_t i = 0; i < 4; i++) {
                EXPECT_EQ(details_.Pair[i].PairStatus, c.pairStatus[i]) << "pair " << i;
                EXPECT_EQ(details_.Pair[i].PairLength, c.pairLength[i]) << "pair " << i;
            }
        }
    }

    nlohmann::json knobs_ = nlohmann::json::object();  // the function knobs of ExpectRecords
    int32_t quality_ = -1;
    BRUN_CABLE_DETAILS details_ = {};
};

}  // namespace parvoxitest
