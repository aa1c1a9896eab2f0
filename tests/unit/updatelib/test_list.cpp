// The update library's list container.
#include <gtest/gtest.h>

#include <vector>

#include "kor_os.h"
#include "list/vem_list.h"

namespace {

// Checks the head against the items reachable from it and returns their data in order.
std::vector<void*> Walk(const VEM_LIST& list) {
    std::vector<void*> data;
    const VEM_LIST_ITEM* previous = nullptr;
    // A wrong back link is reported at the item that carries it: each Previous must be the item
    // visited just before, and the first item's must be null.
    for (const VEM_LIST_ITEM* item = list.First; item != nullptr; item = item->Next) {
        EXPECT_EQ(item->Previous, previous);
        data.push_back(item->Data);
        previous = item;
    }
    // After the loop, previous is the last reachable item, or null if there was none, so the same
    // check covers the tail of a filled list and the null Last of an empty one.
    EXPECT_EQ(list.Last, previous);
    EXPECT_EQ(list.Count, data.size());
    return data;
}

// Both lists and the four values belong to the fixture, so a test may leave items in list and
// other. TearDown empties them, but a test that makes a further list must empty that one itself.
class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        VemListInitialize(&list);
        VemListInitialize(&other);
#if defined(KOR_TRACK_ALLOCATIONS)
        // The baseline comes after both heads are initialised, so what a test allocates and does
        // not give back shows up as a difference in TearDown.
        outstanding = KorGetOutstandingAllocations();
#endif
    }
    void TearDown() override {
        // Emptying must come before the allocation count is compared, since items still linked
        // would count as outstanding. It must also return 0 for a list the test has already
        // emptied.
        EXPECT_EQ(VemListRemoveAllItems(&list), 0u);
        EXPECT_EQ(VemListRemoveAllItems(&other), 0u);
#if defined(KOR_TRACK_ALLOCATIONS)
        EXPECT_EQ(KorGetOutstandingAllocations(), outstanding);
#endif
    }
    // Links the addresses without copying the values, so the ints must live as long as the test
    // reads them through the list. A failed ASSERT here ends just this helper; the calling test
    // goes on.
    void AddRefs(VEM_LIST* target, std::initializer_list<int*> values) {
        for (int* value : values) {
            ASSERT_EQ(VemListAddItem(target, value), 0u);
        }
    }

    VEM_LIST list;
    VEM_LIST other;
    int a = 1, b = 2, c = 3, d = 4;
    int64_t outstanding = 0;
};

TEST_F(ListTest, AppendLinksItemsInOrder) {
    // A single item is head and tail at once and has no neighbours. Size 0 and Owned 0 mark it as
    // a plain reference to the caller's data.
    ASSERT_EQ(VemListAddItem(&list, &a), 0u);
    EXPECT_EQ(list.First, list.Last);
    EXPECT_EQ(list.First->Previous, nullptr);
    EXPECT_EQ(list.First->Next, nullptr);
    EXPECT_EQ(list.First->Size, 0u);
    EXPECT_EQ(list.First->Owned, 0);

    AddRefs(&list, {&b, &c});
    EXPECT_EQ(Walk(list), (std::vector<void*>{&a, &b, &c}));
    EXPECT_EQ(VemListGetHead(&list)->Data, &a);
    EXPECT_EQ(VemListGetItemData(VemListGetTail(&list)), &c);
    EXPECT_EQ(VemListGetPreviousItem(VemListGetTail(&list))->Data, &b);
    EXPECT_EQ(VemListGetItemByIndex(&list, 1)->Data, &b);
    // Indexes start at 0, so with three items 2 is the last valid one and 3 gives null.
    EXPECT_EQ(VemListGetItemByIndex(&list, 3), nullptr);
}

TEST_F(ListTest, MissingArgumentsChangeNothing) {
    EXPECT_EQ(VemListAddItem(nullptr, &a), 101u);
    // Adding owned data needs both a pointer and a size: either one without the other is refused
    // with 101 and nothing is linked.
    EXPECT_EQ(VemListAddItemData(&list, &a, 0), 101u);
    EXPECT_EQ(VemListAddItemData(&list, nullptr, 4), 101u);
    EXPECT_EQ(VemListAdd(&list, nullptr), 101u);
    EXPECT_EQ(VemListRemoveAllItems(nullptr), 101u);
    // A null list with a null item gives 150, the status of an item that is not found, and not 101
    // as in the neighbouring calls.
    EXPECT_EQ(VemListRemoveItem(nullptr, nullptr), 150u);
    // The getters have no status to return, so a null argument gives a count of 0 or a null item.
    EXPECT_EQ(VemListGetCount(nullptr), 0u);
    EXPECT_EQ(VemListGetHead(nullptr), nullptr);
    EXPECT_EQ(VemListGetNextItem(nullptr), nullptr);
    EXPECT_EQ(VemListFilterByList(&list, nullptr, nullptr, nullptr, 0), 101u);
    EXPECT_EQ(VemListSort(&list, nullptr), 101u);
    EXPECT_TRUE(Walk(list).empty());
}

TEST_F(ListTest, OwnedCopyIsPrivateAndFreedWithItsItem) {
    int value = 42;
    ASSERT_EQ(VemListAddItemData(&list, &value, sizeof(value)), 0u);
    // Changing the source after the call tells a copy from a reference: the item must still hold
    // 42, not 7.
    value = 7;
    ASSERT_EQ(list.Count, 1u);
    EXPECT_NE(list.First->Data, &value);
    EXPECT_EQ(*(int*)list.First->Data, 42);
    EXPECT_EQ(list.First->Size, sizeof(value));
    EXPECT_EQ(list.First->Owned, 1);
    // TearDown checks that the copy and the item went back.
    ASSERT_EQ(VemListRemoveItem(&list, list.First), 0u);
    EXPECT_TRUE(Walk(list).empty());
    EXPECT_EQ(list.First, nullptr);
}

TEST_F(ListTest, RemoveItemRelinksNeighboursAndKeepsReferencedData) {
    AddRefs(&list, {&a, &b, &c});
    // Removes the middle, then the tail, then the head, so each way of relinking is used: a, b, c
    // becomes a, c, then a, then nothing.
    ASSERT_EQ(VemListRemoveItem(&list, list.First->Next), 0u);
    EXPECT_EQ(Walk(list), (std::vector<void*>{&a, &c}));
    ASSERT_EQ(VemListRemoveItem(&list, list.Last), 0u);
    ASSERT_EQ(VemListRemoveItem(&list, list.First), 0u);
    EXPECT_TRUE(Walk(list).empty());
    EXPECT_EQ(a + b + c, 6);  // referenced data untouched
}

TEST_F(ListTest, ItemOfAnotherListIsNotFound) {
    AddRefs(&list, {&a, &b});
    AddRefs(&other, {&c});
    // The start value 99 is no possible result, so it shows whether the call writes the index at
    // all.
    uint32_t index = 99;
    EXPECT_EQ(VemListGetItemIndex(&list, other.First, &index), 150u);
    // A failed search still writes the index: it holds the number of items passed, here 2 for a
    // list of two.
    EXPECT_EQ(index, 2u);
    // Removal looks the item up in the given list first, so a foreign item gives 150 and the list
    // stays as it was.
    EXPECT_EQ(VemListRemoveItem(&list, other.First), 150u);
    EXPECT_EQ(Walk(list), (std::vector<void*>{&a, &b}));
    EXPECT_EQ(VemListGetItemIndex(&list, list.Last, &index), 0u);
    EXPECT_EQ(index, 1u);
}

TEST_F(ListTest, AddCopiesOwnedItemsAndSharesReferences) {
    int owned = 5;
    AddRefs(&other, {&a});
    ASSERT_EQ(VemListAddItemData(&other, &owned, sizeof(owned)), 0u);
    AddRefs(&list, {&d});
    ASSERT_EQ(VemListAdd(&list, &other), 0u);
    ASSERT_EQ(list.Count, 3u);
    // The list is now d, then the reference to a, then the copy of 5: the added items follow the
    // existing one in their old order.
    VEM_LIST_ITEM* shared = list.First->Next;
    VEM_LIST_ITEM* copy = shared->Next;
    EXPECT_EQ(shared->Data, &a);
    EXPECT_EQ(shared->Owned, 0);
    // The copy needs its own memory, because each list frees its owned data when it is emptied.
    EXPECT_NE(copy->Data, other.Last->Data);
    EXPECT_EQ(*(int*)copy->Data, 5);
    EXPECT_EQ(copy->Owned, 1);
    // Both lists free their copies separately (checked by TearDown).
}

TEST_F(ListTest, FindItemWalksFromAfterTheStartItem) {
    int values[] = {1, 2, 1, 3, 1};
    for (int& value : values) {
        ASSERT_EQ(VemListAddItem(&list, &value), 0u);
    }
    // The match function gets the context first and the item's data second, and answers 0 for a
    // match, as a comparison would.
    auto isOne = [](void* context, void* data) -> int32_t { return *(int*)data == *(int*)context ? 0 : 1; };
    int one = 1;
    std::vector<void*> found;
    // Null starts at the head; passing the last hit resumes behind it, so the loop moves on and
    // ends. For 1, 2, 1, 3, 1 the hits are at positions 0, 2 and 4.
    for (VEM_LIST_ITEM* item = VemListFindItem(&list, nullptr, &one, isOne); item != nullptr;
         item = VemListFindItem(&list, item, &one, isOne)) {
        found.push_back(item->Data);
    }
    EXPECT_EQ(found, (std::vector<void*>{&values[0], &values[2], &values[4]}));
    EXPECT_EQ(VemListFindItem(&list, list.Last, &one, isOne), nullptr);
    EXPECT_EQ(VemListFindItem(&list, nullptr, &one, nullptr), nullptr);
}

// Reference data carry the answer the match function gives for each judged value.
struct Reference {
    int Value;
    VEM_STATUS Answer;
};

// Code 140 means no match, while 141 and 142 both count as one. The value 3 therefore counts as a
// miss although the reference holds it, because its entry answers 140.
static VEM_STATUS MatchByValue(void* data, void* referenceData) {
    const Reference* reference = (const Reference*)referenceData;
    return *(int*)data == reference->Value ? reference->Answer : 140;
}

TEST_F(ListTest, FilterByListTakesOutMatchesOrMisses) {
    struct Case {
        const char* Name;
        // With 0 the items that match stay and the rest leave; with 1 it is the other way round.
        // Items that leave go to the second list if one is passed and are otherwise dropped.
        uint8_t RemoveMatches;
        bool UseMovedList;
        std::vector<int> Kept;
        std::vector<int> Moved;
    };
    // a=1 answers full, b=2 partial, c=3 "no match" code, d=4 absent from the reference.
    const Case cases[] = {
        {"keep matches, drop others", 0, false, {1, 2}, {}},
        {"keep matches, move others", 0, true, {1, 2}, {3, 4}},
        {"drop matches", 1, false, {3, 4}, {}},
        {"move matches", 1, true, {3, 4}, {1, 2}},
    };
    Reference refs[] = {{1, 141}, {2, 142}, {3, 140}};
    VEM_LIST reference;
    VemListInitialize(&reference);
    for (Reference& ref : refs) {
        ASSERT_EQ(VemListAddItem(&reference, &ref), 0u);
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        // Each case fills the list anew and empties both lists at the end, so no case sees items
        // of the one before.
        AddRefs(&list, {&a, &b, &c, &d});
        ASSERT_EQ(VemListFilterByList(&list, &reference, test.UseMovedList ? &other : nullptr, MatchByValue,
                                      test.RemoveMatches),
                  0u);
        std::vector<int> kept, moved;
        for (void* data : Walk(list))
            kept.push_back(*(int*)data);
        for (void* data : Walk(other))
            moved.push_back(*(int*)data);
        EXPECT_EQ(kept, test.Kept);
        EXPECT_EQ(moved, test.Moved);
        ASSERT_EQ(VemListRemoveAllItems(&list), 0u);
        ASSERT_EQ(VemListRemoveAllItems(&other), 0u);
    }

    // An empty reference list keeps every item, whatever the flag.
    VEM_LIST empty;
    VemListInitialize(&empty);
    // The value 4 has no match anywhere, yet it must stay with either flag.
    AddRefs(&list, {&a, &d});
    for (uint8_t flag : {0, 1}) {
        EXPECT_EQ(VemListFilterByList(&list, &empty, nullptr, MatchByValue, flag), 0u);
        EXPECT_EQ(list.Count, 2u);
    }
    EXPECT_EQ(VemListRemoveAllItems(&reference), 0u);
}

TEST_F(ListTest, CopyFieldVisitsPairsOfTheShorterListAndStopsOnAnswer) {
    AddRefs(&list, {&a, &b, &c});
    AddRefs(&other, {&d, &c});
    // The vector is static because a lambda passed as a plain function pointer cannot capture a
    // local. It outlives the call, so it has to be cleared before each use.
    static std::vector<std::pair<int, int>> pairs;
    pairs.clear();
    auto record = [](void* left, void* right) -> VEM_STATUS {
        pairs.emplace_back(*(int*)left, *(int*)right);
        return 0;
    };
    EXPECT_EQ(VemListCopyField(&list, &other, record), 0u);
    // Three items against two give two pairs, (1,4) and (2,3); the third item of the longer list
    // is not visited.
    EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{1, 4}, {2, 3}}));

    pairs.clear();
    auto stopAtFirst = [](void* left, void* right) -> VEM_STATUS {
        pairs.emplace_back(*(int*)left, *(int*)right);
        return 6;
    };
    // A nonzero answer ends the walk and becomes the result, so one pair is recorded.
    EXPECT_EQ(VemListCopyField(&list, &other, stopAtFirst), 6u);
    EXPECT_EQ(pairs.size(), 1u);
}

TEST_F(ListTest, AppendListMovesItemsAndEmptiesTheSecond) {
    AddRefs(&list, {&a});
    AddRefs(&other, {&b, &c});
    ASSERT_EQ(VemListAppendList(&list, &other), 0u);
    EXPECT_EQ(Walk(list), (std::vector<void*>{&a, &b, &c}));
    EXPECT_TRUE(Walk(other).empty());
    ASSERT_EQ(VemListAppendList(&other, &list), 0u);  // into an empty list
    EXPECT_EQ(Walk(other), (std::vector<void*>{&a, &b, &c}));
    EXPECT_TRUE(Walk(list).empty());
}

TEST_F(ListTest, SortInsertsAfterNearestEarlierItemThatPrecedes) {
    int v3 = 3, v1 = 1, v2 = 2, w1 = 1;
    AddRefs(&list, {&v3, &v1, &v2, &w1});
    // A nonzero answer lets the earlier item stay in front of the moving one. The test needs <=
    // here: with < the second 1 would not stop behind the first and would pass it.
    auto ascending = [](void* earlier, void* moving) -> int32_t { return *(int*)earlier <= *(int*)moving ? 1 : 0; };
    ASSERT_EQ(VemListSort(&list, ascending), 0u);
    // Equal values keep their order.
    EXPECT_EQ(Walk(list), (std::vector<void*>{&v1, &w1, &v2, &v3}));
    ASSERT_EQ(VemListSort(&other, ascending), 0u);  // empty list
}

}  // namespace
