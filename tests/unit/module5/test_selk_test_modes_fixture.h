// A 40-gigabit node of the adapter list with the family's MAC-type facts registered, as the
// compliance test modes' dispatch asks them.
#pragma once

#include <gtest/gtest.h>

#include "kor_mac_type_facts.h"
#include "test_selk_traffic_fixture.h"

KOR_STATUS KorSelkRegisterMacTypeFacts();  // the family's MAC-type facts, as the start-up list registers them

namespace selktest {

class SelkTestModes : public SelkTraffic {
protected:
    void SetUp() override {
        SelkTraffic::SetUp();
        ASSERT_EQ(KorSelkRegisterMacTypeFacts(), KOR_SUCCESS);
    }
    void TearDown() override {
        SelkTraffic::TearDown();
        _KorRegisterMacTypeFacts(KOR_SELK_MODULE_ID, nullptr, 0);
    }
};

}  // namespace selktest
