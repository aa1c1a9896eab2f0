// Transaction bits of the base driver's NVM requests and the sequence state per direction.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "esxin_adapter_os.h"

namespace {

struct Step {
    uint32_t kind;
    int32_t bits;
    uint8_t stateAfter;
};

void runSteps(const std::vector<Step>& steps, uint8_t initialState) {
    uint8_t state = initialState;
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(_KorCheckNvmTransactionState(steps[i].kind, &state), steps[i].bits) << "step " << i;
        EXPECT_EQ(state, steps[i].stateAfter) << "step " << i;
    }
}

TEST(NvmTransactionState, EveryKindOnAClosedState) {
    const Step cases[] = {
        {0, 0x100, 1}, {1, 0x100, 1}, {2, 0x300, 0}, {3, 0x300, 0}, {4, 0xA00, 0}, {5, 0x400, 0},
        {6, 0xE00, 0}, {7, 0xF00, 0}, {8, 0xF00, 0}, {9, 0x100, 0}, {10, -1, 0},   {0xFFFFFFFF, -1, 0},
    };
    for (const Step& c : cases) {
        uint8_t state = 0;
        EXPECT_EQ(_KorCheckNvmTransactionState(c.kind, &state), c.bits) << "kind " << c.kind;
        EXPECT_EQ(state, c.stateAfter) << "kind " << c.kind;
    }
}

TEST(NvmTransactionState, EveryKindOnAnOpenState) {
    const Step cases[] = {
        {0, 0x000, 1}, {1, 0x000, 1}, {2, 0x200, 0}, {3, -1, 1},    {4, 0xA00, 0}, {5, -1, 1},
        {6, 0xE00, 1}, {7, 0xF00, 1}, {8, 0xF00, 1}, {9, 0x100, 1}, {10, -1, 1},
    };
    for (const Step& c : cases) {
        uint8_t state = 1;
        EXPECT_EQ(_KorCheckNvmTransactionState(c.kind, &state), c.bits) << "kind " << c.kind;
        EXPECT_EQ(state, c.stateAfter) << "kind " << c.kind;
    }
}

TEST(NvmTransactionState, SequencesOpenContinueAndClose) {
    // A read sequence: first, continue, last.
    runSteps({{1, 0x100, 1}, {1, 0x000, 1}, {2, 0x200, 0}}, 0);
    // A refused stand-alone command leaves the sequence open; the next close ends it.
    runSteps({{0, 0x100, 1}, {3, -1, 1}, {9, 0x100, 1}, {2, 0x200, 0}, {3, 0x300, 0}}, 0);
}

TEST(NvmTransactionState, DirectionsAreIndependentAndNullStateIsRefused) {
    uint8_t readState = 0;
    uint8_t writeState = 0;
    EXPECT_EQ(_KorCheckNvmTransactionState(0, &readState), 0x100);
    EXPECT_EQ(_KorCheckNvmTransactionState(5, &writeState), 0x400);  // write side still closed
    EXPECT_EQ(_KorCheckNvmTransactionState(5, &readState), -1);
    EXPECT_EQ(readState, 1);
    EXPECT_EQ(writeState, 0);
    EXPECT_EQ(_KorCheckNvmTransactionState(9, nullptr), -1);
}

}  // namespace
