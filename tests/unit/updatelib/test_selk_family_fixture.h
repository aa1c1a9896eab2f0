// A 40-gigabit device record over an adapter held in memory, for the family's update
// operations and checks: a small adapter module in the 40-gigabit slot answers the shadow-RAM
// words, the flash modules (their pointer words, sizes, reads and rewrites, refused for a
// module the adapter does not support unless the access layer's override is on), the update
// sequence, the firmware version, the security-check state, PHY register reads and the image
// write, with the answers the test sets, and records what it is asked.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "devices/vem_device.h"
#include "kor_adapter.h"
#include "test_fake_adapter_fixture.h"

namespace selkfamily {

struct SelkAdapter {
    KOR_MAC_TYPE macType = 0x50001;
    std::map<uint32_t, uint16_t> words;           // shadow-RAM words that are not 0
    std::map<uint32_t, uint32_t> modulePointers;  // module id -> shadow-RAM word of its pointer
    std::map<uint32_t, uint32_t> moduleSizes;     // module id -> bytes
    std::set<uint32_t> supportedModules;          // what the adapter's own check accepts
    KOR_STATUS rewriteAnswer = 0;                 // a module rewrite
    uint32_t failRewriteOf = 0xFFFFFFFF;          // the module whose rewrite answers rewriteAnswer
    KOR_STATUS prepareAnswer = 0;
    KOR_STATUS completeAnswer = 0;
    KOR_STATUS securityAnswer = 0;
    bool securityDisabled = false;
    KOR_STATUS writeAnswer = 0;
    std::string firmwareVersion = "FW:4.40 API:1.12 ";
    KOR_STATUS firmwareAnswer = 0;
    uint32_t phyType = 2;            // the access layer's external-PHY kind (2: registers)
    std::vector<uint16_t> phyReads;  // successive answers of a PHY register read
    // Seen.
    std::vector<uint32_t> rewrites;  // modules written back, in order
    uint32_t phyReadCount = 0;
    uint32_t writes = 0;
    std::vector<uint8_t> written;  // the last image written
};
SelkAdapter& adapter();

class SelkFamilyTest : public fakeadapter::FakeAdapterTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens the adapter with what the test set and makes its device record (one function of
    // the device id given) without filling the device's table.
    void Open(uint16_t deviceId = 0x1572);
    VEM_FUNCTION* function() { return device_->CurrentFunction; }
};

}  // namespace selkfamily
