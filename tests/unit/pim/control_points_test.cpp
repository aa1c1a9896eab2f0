// Placement of a screen's controls from a table of control points: rows, columns, the
// rings of links, blank rows, the limit of a group and unknown ids.
#include <gtest/gtest.h>

#include "pim.h"

namespace {

class ControlPoints : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PimInitializeSelectionScreen(&screen), 0u);
        screen.Top = 3;
        screen.Left = 10;
        for (int i = 0; i < 30; i++) {
            ASSERT_EQ(PimAddSelectionItem(&screen, "item", false, 0, nullptr), 0u);
        }
    }
    void TearDown() override { PimFreeSelectionScreen(&screen); }
    PIM_OBJECT* Control(uint32_t id) { return &PimGetSelectionItem(&screen, id)->Control; }

    PIM_SELECTION_SCREEN screen = {};
};

TEST_F(ControlPoints, ColumnsStackFromTheTopAndLinkInRings) {
    // Column 1: 0, a blank row, 1, 2; column 2: 3, 4; column 3: 5.
    const uint8_t table[] = {0, 1, 254, 1, 1, 1, 3, 2, 2, 1, 4, 2, 5, 3, 255, 0};
    ASSERT_EQ(PimPlaceControlPoints(&screen, 20, table), 0u);
    struct Place {
        uint32_t id;
        uint8_t row, column;
    };
    for (const Place& p :
         {Place{0, 4, 11}, Place{1, 6, 11}, Place{2, 7, 11}, Place{3, 4, 31}, Place{4, 5, 31}, Place{5, 4, 51}}) {
        EXPECT_EQ(Control(p.id)->Row, p.row) << p.id;
        EXPECT_EQ(Control(p.id)->Column, p.column) << p.id;
    }
    // Up and Down ring within a column, skipping the blank row.
    EXPECT_EQ(Control(0)->Down, Control(1));
    EXPECT_EQ(Control(2)->Down, Control(0));
    EXPECT_EQ(Control(0)->Up, Control(2));
    EXPECT_EQ(Control(3)->Down, Control(4));
    EXPECT_EQ(Control(4)->Down, Control(3));
    // Left and Right ring through the controls of the same place in each column.
    EXPECT_EQ(Control(0)->Next, Control(3));
    EXPECT_EQ(Control(3)->Next, Control(5));
    EXPECT_EQ(Control(5)->Next, Control(0));
    EXPECT_EQ(Control(0)->Previous, Control(5));
    // The blank row of column 1 has no control beside column 2's second one.
    EXPECT_EQ(Control(4)->Next, Control(4));
    EXPECT_EQ(Control(1)->Next, Control(1));
}

TEST_F(ControlPoints, UnknownIdsAreSkippedAndAGroupHoldsNineteenRows) {
    uint8_t table[2 * 24 + 2];
    uint32_t n = 0;
    table[n++] = 200;  // no such control
    table[n++] = 1;
    for (uint8_t id = 0; id < 22; id++) {
        table[n++] = id;
        table[n++] = 1;
    }
    table[n++] = 255;
    table[n++] = 0;
    for (uint32_t id = 0; id < 22; id++) {
        Control(id)->Row = 0;
    }
    ASSERT_EQ(PimPlaceControlPoints(&screen, 20, table), 0u);
    EXPECT_EQ(Control(0)->Row, 4);
    EXPECT_EQ(Control(18)->Row, 22);
    EXPECT_EQ(Control(18)->Down, Control(0));
    EXPECT_EQ(Control(19)->Row, 0);  // past the nineteenth row: not placed
    EXPECT_EQ(PimPlaceControlPoints(nullptr, 20, table), 1u);
}

}  // namespace
