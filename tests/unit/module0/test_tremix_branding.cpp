// The gigabit family's branding rows: every gigabit function of the `gigabit` preset has a
// name of its own, and an id of the family without a row answers "Unknown Device".
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "../sim/test_host_fixture.h"
#include "kor_adapter.h"
#include "model/function.h"
#include "model/vosk/vosk_model.h"
#include "tremix_i.h"

namespace {

std::string Name(uint16_t deviceId) {
    KOR_VENDOR_INFORMATION information = {KOR_MAKER_VENDOR_ID, deviceId, 0x1234, 0x5678, 1};
    char buffer[256] = {};
    uint32_t length = sizeof(buffer);
    if (_KorTremixGetBrandingStringFromIds(information, buffer, &length) != KOR_SUCCESS) {
        return "";
    }
    return buffer;
}

TEST(TremixBranding, EveryGigabitFunctionOfThePresetHasItsName) {
    simtest::TempHost temp(hostsim::Host::preset("gigabit"));
    std::set<uint16_t> ids;
    for (hostsim::Function* f : temp.host->functions()) {
        auto* model = dynamic_cast<hostsim::vosk::VoskModel*>(&f->model());
        if (f->description().family != "gigabit" || model == nullptr) {
            continue;
        }
        const uint16_t id = f->description().deviceId;
        ids.insert(id);
        SCOPED_TRACE(id);
        // The name tells the generation the function is.
        const std::string name = Name(id);
        EXPECT_EQ(name.rfind(std::string("Gigabit Ethernet Controller (") + model->generation().name + ")", 0), 0u)
            << name;
    }
    EXPECT_GE(ids.size(), 10u);
    EXPECT_EQ(Name(0x1049), "Unknown Device");  // a family id with no generation built
}

}  // namespace
