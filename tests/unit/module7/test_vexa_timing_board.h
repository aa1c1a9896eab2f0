// A virtual-time host with one 100-gigabit board (device 0x1592 on bus 0xA0) whose netlist
// the test chooses, opened through the module for the tests of its timing devices.
#pragma once

#include <map>
#include <string>

#include "kor_ops_logic.h"
#include "test_vexa_bringup_fixture.h"

namespace vexatest {

class VexaTimingBoard : public VexaHost {
protected:
    void OpenBoard(const std::map<std::string, int64_t>& board) {
        ASSERT_NO_FATAL_FAILURE(StartHost({VexaFunction(0xA0, 0, 0x1592, board)}));
        ASSERT_EQ(KorInitializeAdapter(Location(0xA0, 0), nullptr, &handle_, kUpdateFlags), KOR_SUCCESS);
        ops_ = &_KorGetAdapterFromHandle(handle_)->Operations;
    }
    void CloseBoard() {
        if (handle_ != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
            handle_ = nullptr;
        }
    }
    void TearDown() override {
        CloseBoard();
        VexaHost::TearDown();
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
    KOR_ADAPTER_OPERATIONS* ops_ = nullptr;
};

}  // namespace vexatest
