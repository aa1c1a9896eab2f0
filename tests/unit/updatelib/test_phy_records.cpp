// PHY records of a device: adding a record to the device's PHY list, pointing a function at
// the list's last record, and the choice between a new and a shared record that the family
// (or its absence) makes for each function in turn.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "devices/vem_device.h"
#include "devices/vem_device_init.h"
#include "fault_sweep.h"
#include "list/vem_list.h"

namespace {

// One device with `count` functions, none of which has a PHY record yet.
struct Board {
    explicit Board(size_t count) : device(new VEM_DEVICE()), functions(count) {
        VemListInitialize(&device->Phys);
        for (VEM_FUNCTION& f : functions) {
            memset(&f, 0, sizeof(f));
            f.Device = device.get();
        }
    }
    ~Board() { VemListRemoveAllItems(&device->Phys); }
    uint32_t Records() const { return VemListGetCount(&device->Phys); }
    VEM_PHY* Last() const { return (VEM_PHY*)VemListGetItemData(VemListGetTail(&device->Phys)); }

    std::unique_ptr<VEM_DEVICE> device;
    std::vector<VEM_FUNCTION> functions;
};

bool IsZeroFilled(const VEM_PHY* phy) {
    static const VEM_PHY zero = {};
    return memcmp(phy, &zero, sizeof(zero)) == 0;
}

TEST(PhyRecords, AddingAndPointingAtTheLastRecord) {
    struct Case {
        const char* what;
        uint32_t before;  // records already in the list
        bool add;
        VEM_STATUS status;
        uint32_t after;
    };
    const Case cases[] = {
        {"first record", 0, true, 0, 1},
        {"another record", 2, true, 0, 3},
        {"share the last record", 2, false, 0, 2},
        {"nothing to share", 0, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board(1);
        for (uint32_t i = 0; i < c.before; ++i) {
            VEM_PHY used = {};
            used.Downgrade = 1;  // a record someone has filled already
            ASSERT_EQ(VemListAddItemData(&board.device->Phys, &used, sizeof(used)), 0u);
        }
        VEM_PHY* const previousLast = board.Last();
        VEM_FUNCTION& f = board.functions[0];
        EXPECT_EQ(_VemAddNewPhy(&f, c.add), c.status);
        EXPECT_EQ(board.Records(), c.after);
        EXPECT_EQ(f.Phy, board.Last());
        if (c.after == 0) {
            EXPECT_EQ(f.Phy, nullptr);
        } else if (c.add) {
            EXPECT_NE(f.Phy, previousLast) << "a new record, not an old one";
            EXPECT_TRUE(IsZeroFilled(f.Phy));
        } else {
            EXPECT_EQ(f.Phy, previousLast);
            EXPECT_EQ(f.Phy->Downgrade, 1) << "the shared record keeps what it holds";
        }
    }
    VEM_FUNCTION orphan = {};
    EXPECT_EQ(_VemAddNewPhy(nullptr, true), 1u);
    EXPECT_EQ(_VemAddNewPhy(&orphan, true), 1u) << "a function without device has no list";
}

// Slot 87 of the family, as a test decides it.
VEM_STATUS g_samePhyAnswer = 0;
bool g_samePhyNeedsNew = false;
VEM_STATUS SamePhySlot(VEM_FUNCTION*, VEM_FUNCTION*, bool* needsNewPhy) {
    *needsNewPhy = g_samePhyNeedsNew;
    return g_samePhyAnswer;
}

TEST(PhyRecords, FunctionsGetTheirRecordsInFunctionOrder) {
    struct Case {
        const char* what;
        bool slot;  // the family fills slot 87
        bool needsNew;
        VEM_STATUS answer;
        VEM_STATUS second;       // result for the second function
        uint32_t records;        // in the list afterwards
        bool secondSharesFirst;  // the second function points at the first one's record
    };
    const Case cases[] = {
        {"the family says nothing: one shared record", false, false, 0, 0, 1, true},
        {"the family says the PHY is the same", true, false, 0, 0, 1, true},
        {"the family says it is another PHY", true, true, 0, 0, 2, false},
        {"the family's failure is returned and adds nothing", true, true, 8, 8, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board(2);
        board.device->KfoFunctions.VemFuncIsSamePhy = c.slot ? SamePhySlot : nullptr;
        g_samePhyNeedsNew = c.needsNew;
        g_samePhyAnswer = c.answer;
        VEM_FUNCTION& first = board.functions[0];
        VEM_FUNCTION& second = board.functions[1];
        // The first function of a device always gets a record of its own, whatever the family says.
        ASSERT_EQ(_VemDeterminePhysStructure(&first, nullptr), 0u);
        ASSERT_NE(first.Phy, nullptr);
        EXPECT_EQ(_VemDeterminePhysStructure(&second, &first), c.second);
        EXPECT_EQ(board.Records(), c.records);
        if (c.second == 0) {
            EXPECT_EQ(second.Phy == first.Phy, c.secondSharesFirst);
            EXPECT_EQ(second.Phy, board.Last());
        } else {
            EXPECT_EQ(second.Phy, nullptr) << "a failed choice leaves the function without record";
        }
    }
}

#if defined(KOR_TRACK_ALLOCATIONS)
// Running out of memory while a record is added gives 1, leaves the list as it was and
// leaks nothing.
TEST(PhyRecords, AllocationFailuresAddNothing) {
    Board board(1);
    lumora_test::AllocationFault fault(false);
    lumora_test::SweepScenario scenario;
    uint32_t before = 0;
    scenario.prepare = [&] {
        VemListRemoveAllItems(&board.device->Phys);
        board.functions[0].Phy = nullptr;
        VEM_PHY kept = {};
        ASSERT_EQ(VemListAddItemData(&board.device->Phys, &kept, sizeof(kept)), 0u);
        before = board.Records();
    };
    scenario.run = [&]() -> KOR_STATUS {
        const VEM_STATUS s = _VemAddNewPhy(&board.functions[0], true);
        if (s != 0) {
            EXPECT_EQ(s, 1u);
            EXPECT_EQ(board.Records(), before);
        } else {
            EXPECT_EQ(board.Records(), before + 1);
            EXPECT_EQ(board.functions[0].Phy, board.Last());
            // The run gives back what it took: the record it added.
            VemListRemoveItem(&board.device->Phys, VemListGetTail(&board.device->Phys));
        }
        return s;
    };
    scenario.finish = [&] { VemListRemoveAllItems(&board.device->Phys); };
    const lumora_test::SweepReport report = lumora_test::SweepFaults(fault, scenario);
    EXPECT_GE(report.chances, 1u);
}
#endif

}  // namespace
