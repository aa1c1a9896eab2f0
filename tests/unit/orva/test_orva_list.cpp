// The port tool's list container.

#include <gtest/gtest.h>

#include <vector>

#include "kor_os.h"
#include "list/orva_list.h"

namespace {

struct Entry {
    int key;
    int tag;
};

int32_t MatchKey(const void* search, const void* data) {
    return ((const Entry*)search)->key == ((const Entry*)data)->key ? 0 : 1;
}

// Exact when key and tag agree, partial when only the key does.
uint32_t GradeEntry(const void* search, const void* data) {
    const Entry* wanted = (const Entry*)search;
    const Entry* have = (const Entry*)data;
    if (wanted->key != have->key) {
        return 0;
    }
    return wanted->tag == have->tag ? ORVA_LIST_EXACT_MATCH : ORVA_LIST_PARTIAL_MATCH;
}

// The grade is the item's own tag.
uint32_t GradeByTag(const void*, const void* data) { return (uint32_t)((const Entry*)data)->tag; }

int32_t KeyNotGreater(const void* earlier, const void* later) {
    return ((const Entry*)earlier)->key <= ((const Entry*)later)->key ? 1 : 0;
}

class OrvaList : public ::testing::Test {
protected:
    void SetUp() override {
        VemListInitialize(&list_);
        VemListInitialize(&other_);
        VemListInitialize(&removed_);
#if defined(KOR_TRACK_ALLOCATIONS)
        outstanding_ = KorGetOutstandingAllocations();
#endif
    }
    void TearDown() override {
        EXPECT_EQ(OrvaListRemoveAllItems(&list_), ORVA_SUCCESS);
        EXPECT_EQ(OrvaListRemoveAllItems(&other_), ORVA_SUCCESS);
        EXPECT_EQ(OrvaListRemoveAllItems(&removed_), ORVA_SUCCESS);
#if defined(KOR_TRACK_ALLOCATIONS)
        EXPECT_EQ(KorGetOutstandingAllocations(), outstanding_) << "the list leaked items or copies";
#endif
    }

    // Appends references to entries of `store`.
    void fill(ORVA_LIST* list, std::vector<Entry>& store) {
        for (Entry& entry : store) {
            ASSERT_EQ(OrvaListAddItem(list, &entry), ORVA_SUCCESS);
        }
    }

    // The keys from first to last, after checking the links both ways and the count.
    static std::vector<int> keys(const ORVA_LIST& list) {
        std::vector<int> forward;
        const ORVA_LIST_ITEM* previous = nullptr;
        for (ORVA_LIST_ITEM* item = VemListGetHead(&list); item != nullptr; item = VemListGetNextItem(item)) {
            EXPECT_EQ(VemListGetPreviousItem(item), previous);
            forward.push_back(((Entry*)VemListGetItemData(item))->key);
            previous = item;
        }
        EXPECT_EQ(VemListGetTail(&list), previous);
        EXPECT_EQ(VemListGetCount(&list), forward.size());
        if (forward.empty()) {
            EXPECT_EQ(VemListGetHead(&list), nullptr);
        }
        return forward;
    }

    ORVA_LIST list_;
    ORVA_LIST other_;
    ORVA_LIST removed_;
    int64_t outstanding_ = 0;
};

}  // namespace

TEST_F(OrvaList, AddAndRemoveKeepTheChainWhole) {
    std::vector<Entry> store = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
    fill(&list_, store);
    EXPECT_EQ(keys(list_), (std::vector<int>{1, 2, 3, 4}));

    EXPECT_EQ(OrvaListRemoveItem(&list_, OrvaListGetItemByIndex(&list_, 1)), ORVA_SUCCESS);
    EXPECT_EQ(keys(list_), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(OrvaListRemoveItem(&list_, VemListGetHead(&list_)), ORVA_SUCCESS);
    EXPECT_EQ(OrvaListRemoveItem(&list_, VemListGetTail(&list_)), ORVA_SUCCESS);
    EXPECT_EQ(keys(list_), (std::vector<int>{3}));
    EXPECT_EQ(OrvaListRemoveItem(&list_, VemListGetHead(&list_)), ORVA_SUCCESS);
    EXPECT_EQ(keys(list_), (std::vector<int>{}));
    EXPECT_EQ(VemListGetTail(&list_), nullptr);

    // An item of another list is not removed from this one.
    fill(&list_, store);
    std::vector<Entry> foreign = {{9, 0}};
    fill(&other_, foreign);
    EXPECT_EQ(OrvaListRemoveItem(&list_, VemListGetHead(&other_)), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(keys(list_), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(keys(other_), (std::vector<int>{9}));
}

TEST_F(OrvaList, OwnedCopiesBelongToTheList) {
    Entry source = {7, 1};
    ASSERT_EQ(OrvaListAddItemData(&list_, &source, sizeof(source)), ORVA_SUCCESS);
    source.key = 8;
    ORVA_LIST_ITEM* item = VemListGetHead(&list_);
    EXPECT_NE(VemListGetItemData(item), &source);
    EXPECT_EQ(((Entry*)VemListGetItemData(item))->key, 7);
    EXPECT_EQ(item->Owned, 1);
    EXPECT_EQ(item->Size, sizeof(Entry));

    ASSERT_EQ(OrvaListAddItem(&list_, &source), ORVA_SUCCESS);
    EXPECT_EQ(VemListGetTail(&list_)->Owned, 0);
    EXPECT_EQ(VemListGetTail(&list_)->Size, 0u);
    // Removing everything frees the copy (checked by the fixture) but not the caller's data.
    EXPECT_EQ(OrvaListRemoveAllItems(&list_), ORVA_SUCCESS);
    EXPECT_EQ(keys(list_), (std::vector<int>{}));
    EXPECT_EQ(source.key, 8);
}

TEST_F(OrvaList, MissingArgumentsChangeNothing) {
    Entry entry = {1, 0};
    ASSERT_EQ(OrvaListAddItem(&list_, &entry), ORVA_SUCCESS);
    ORVA_LIST_ITEM* item = VemListGetHead(&list_);
    uint32_t index = 0;
    EXPECT_EQ(OrvaListAddItem(nullptr, &entry), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaListAddItemData(nullptr, &entry, sizeof(entry)), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaListAddItemData(&list_, nullptr, sizeof(entry)), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaListAddItemData(&list_, &entry, 0), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaListRemoveItem(nullptr, item), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaListRemoveItem(&list_, nullptr), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaListRemoveAllItems(nullptr), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaListGetItemByIndex(nullptr, 0), nullptr);
    EXPECT_EQ(OrvaListGetItemIndex(nullptr, item, &index), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaListGetItemIndex(&list_, nullptr, &index), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaListGetItemIndex(&list_, item, nullptr), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaListMoveItem(nullptr, &list_, item), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaListMoveItem(&other_, nullptr, item), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaListMoveItem(&other_, &list_, nullptr), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaListFindItem(&list_, nullptr, nullptr, MatchKey), nullptr);
    EXPECT_EQ(OrvaListFindItem(&list_, nullptr, &entry, nullptr), nullptr);
    EXPECT_EQ(OrvaListFindBestMatch(&list_, &entry, nullptr), nullptr);
    EXPECT_EQ(OrvaListFilterByList(&list_, &other_, nullptr, nullptr, 0), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaListFilterByList(nullptr, &other_, nullptr, GradeEntry, 0), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaListJoin(&list_, nullptr), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaListAdd(nullptr, &list_), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaListSort(&list_, nullptr), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(keys(list_), (std::vector<int>{1}));
    EXPECT_EQ(VemListGetCount(nullptr), 0u);
    EXPECT_EQ(VemListGetHead(nullptr), nullptr);
    EXPECT_EQ(VemListGetItemData(nullptr), nullptr);
}

TEST_F(OrvaList, PositionsAndIndexes) {
    std::vector<Entry> store = {{10, 0}, {11, 0}, {12, 0}};
    fill(&list_, store);
    uint32_t index = 99;
    ORVA_LIST_ITEM* third = OrvaListGetItemByIndex(&list_, 2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(((Entry*)third->Data)->key, 12);
    EXPECT_EQ(OrvaListGetItemByIndex(&list_, 3), nullptr);  // the index equal to the count
    EXPECT_EQ(OrvaListGetItemIndex(&list_, third, &index), ORVA_SUCCESS);
    EXPECT_EQ(index, 2u);

    std::vector<Entry> foreign = {{1, 0}};
    fill(&other_, foreign);
    EXPECT_EQ(OrvaListGetItemIndex(&list_, VemListGetHead(&other_), &index), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(index, 3u);  // left at the number of items
}

TEST_F(OrvaList, MoveBetweenLists) {
    std::vector<Entry> store = {{1, 0}, {2, 0}, {3, 0}};
    fill(&list_, store);
    EXPECT_EQ(OrvaListMoveItem(&other_, &list_, OrvaListGetItemByIndex(&list_, 1)), ORVA_SUCCESS);
    EXPECT_EQ(OrvaListMoveItem(&other_, &list_, VemListGetHead(&list_)), ORVA_SUCCESS);
    EXPECT_EQ(keys(list_), (std::vector<int>{3}));
    EXPECT_EQ(keys(other_), (std::vector<int>{2, 1}));

    // An item that is not in the source, and an empty source.
    EXPECT_EQ(OrvaListMoveItem(&removed_, &list_, VemListGetHead(&other_)), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(OrvaListMoveItem(&list_, &removed_, VemListGetHead(&other_)), ORVA_SUCCESS);
    EXPECT_EQ(keys(list_), (std::vector<int>{3}));
    EXPECT_EQ(keys(other_), (std::vector<int>{2, 1}));
    EXPECT_EQ(keys(removed_), (std::vector<int>{}));
}

TEST_F(OrvaList, FindWalksFromTheStartItem) {
    std::vector<Entry> store = {{5, 0}, {6, 1}, {5, 2}, {5, 3}};
    fill(&list_, store);
    Entry wanted = {5, 0};
    std::vector<int> tags;
    for (ORVA_LIST_ITEM* item = OrvaListFindItem(&list_, nullptr, &wanted, MatchKey); item != nullptr;
         item = OrvaListFindItem(&list_, item, &wanted, MatchKey)) {
        tags.push_back(((Entry*)item->Data)->tag);
    }
    EXPECT_EQ(tags, (std::vector<int>{0, 2, 3}));
    Entry missing = {9, 0};
    EXPECT_EQ(OrvaListFindItem(&list_, nullptr, &missing, MatchKey), nullptr);
}

TEST_F(OrvaList, BestMatchPrefersTheLastExactThenTheLastPartial) {
    struct Case {
        std::vector<int> grades;
        int expectedIndex;  // -1: no match
    };
    const Case cases[] = {
        {{2, 1, 2, 1}, 3}, {{2, 0, 2}, 2}, {{1, 2, 2}, 0}, {{0, 3, 0}, -1}, {{}, -1},
    };
    for (const Case& c : cases) {
        std::vector<Entry> store;
        for (size_t i = 0; i < c.grades.size(); i++) {
            store.push_back({(int)i, c.grades[i]});
        }
        fill(&list_, store);
        ORVA_LIST_ITEM* best = OrvaListFindBestMatch(&list_, nullptr, GradeByTag);
        if (c.expectedIndex < 0) {
            EXPECT_EQ(best, nullptr);
        } else {
            ASSERT_NE(best, nullptr);
            EXPECT_EQ(((Entry*)best->Data)->key, c.expectedIndex);
        }
        EXPECT_EQ(OrvaListRemoveAllItems(&list_), ORVA_SUCCESS);
    }
}

TEST_F(OrvaList, FilterKeepsOrDropsByMatches) {
    std::vector<Entry> store = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
    std::vector<Entry> wanted = {{2, 9}, {4, 0}};
    struct Case {
        uint8_t removeMatches;
        bool keepRemoved;
        std::vector<int> kept;
        std::vector<int> dropped;
    };
    const Case cases[] = {
        {0, true, {2, 4}, {1, 3}},
        {1, true, {1, 3}, {2, 4}},
        {0, false, {2, 4}, {}},
        {1, false, {1, 3}, {}},
    };
    fill(&other_, wanted);
    for (const Case& c : cases) {
        fill(&list_, store);
        EXPECT_EQ(
            OrvaListFilterByList(&list_, &other_, c.keepRemoved ? &removed_ : nullptr, GradeEntry, c.removeMatches),
            ORVA_SUCCESS);
        EXPECT_EQ(keys(list_), c.kept);
        EXPECT_EQ(keys(removed_), c.dropped);
        EXPECT_EQ(OrvaListRemoveAllItems(&list_), ORVA_SUCCESS);
        EXPECT_EQ(OrvaListRemoveAllItems(&removed_), ORVA_SUCCESS);
    }

    // An empty other list changes nothing, whatever the flag.
    fill(&list_, store);
    EXPECT_EQ(OrvaListFilterByList(&list_, &removed_, nullptr, GradeEntry, 0), ORVA_SUCCESS);
    EXPECT_EQ(OrvaListFilterByList(&list_, &removed_, nullptr, GradeEntry, 1), ORVA_SUCCESS);
    EXPECT_EQ(keys(list_), (std::vector<int>{1, 2, 3, 4}));
    // Dropped items cannot go to the end of the list being filtered.
    EXPECT_EQ(OrvaListFilterByList(&list_, &other_, &list_, GradeEntry, 1), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(keys(list_), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(OrvaList, JoinMovesEveryItem) {
    std::vector<Entry> first = {{1, 0}, {2, 0}, {3, 0}};
    std::vector<Entry> second = {{4, 0}, {5, 0}, {6, 0}};
    fill(&list_, first);
    fill(&other_, second);
    EXPECT_EQ(OrvaListJoin(&list_, &other_), ORVA_SUCCESS);
    EXPECT_EQ(keys(list_), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(keys(other_), (std::vector<int>{}));

    EXPECT_EQ(OrvaListJoin(&list_, &other_), ORVA_SUCCESS);  // empty other list
    EXPECT_EQ(keys(list_), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(OrvaListJoin(&other_, &list_), ORVA_SUCCESS);  // into an empty list
    EXPECT_EQ(keys(other_), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(keys(list_), (std::vector<int>{}));
    EXPECT_EQ(OrvaListJoin(&other_, &other_), ORVA_INVALID_PARAMETER);
    EXPECT_EQ(keys(other_), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(OrvaList, AddCopiesOwnedItemsAndSharesReferences) {
    Entry owned = {1, 0};
    std::vector<Entry> referenced = {{2, 0}};
    ASSERT_EQ(OrvaListAddItemData(&other_, &owned, sizeof(owned)), ORVA_SUCCESS);
    fill(&other_, referenced);
    EXPECT_EQ(OrvaListAdd(&list_, &other_), ORVA_SUCCESS);
    EXPECT_EQ(keys(list_), (std::vector<int>{1, 2}));
    ORVA_LIST_ITEM* copy = VemListGetHead(&list_);
    EXPECT_NE(copy->Data, VemListGetHead(&other_)->Data);
    EXPECT_EQ(copy->Owned, 1);
    EXPECT_EQ(VemListGetTail(&list_)->Data, &referenced[0]);
    EXPECT_EQ(VemListGetTail(&list_)->Owned, 0);

    // Adding a list to itself copies the items it had, once.
    EXPECT_EQ(OrvaListAdd(&list_, &list_), ORVA_SUCCESS);
    EXPECT_EQ(keys(list_), (std::vector<int>{1, 2, 1, 2}));
}

TEST_F(OrvaList, SortIsAscendingAndStable) {
    struct Case {
        std::vector<Entry> input;
        std::vector<int> tags;  // tags in the sorted order
    };
    const Case cases[] = {
        {{{3, 0}, {1, 1}, {2, 2}, {1, 3}, {3, 4}, {0, 5}}, {5, 1, 3, 2, 0, 4}},
        {{{1, 0}, {2, 1}, {3, 2}}, {0, 1, 2}},
        {{{3, 0}, {2, 1}, {1, 2}}, {2, 1, 0}},
        {{{4, 0}, {4, 1}, {4, 2}}, {0, 1, 2}},
        {{{1, 0}}, {0}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<Entry> store = c.input;
        fill(&list_, store);
        EXPECT_EQ(OrvaListSort(&list_, KeyNotGreater), ORVA_SUCCESS);
        std::vector<int> tags;
        for (ORVA_LIST_ITEM* item = VemListGetHead(&list_); item != nullptr; item = item->Next) {
            tags.push_back(((Entry*)item->Data)->tag);
        }
        EXPECT_EQ(tags, c.tags);
        keys(list_);  // links and count still whole
        EXPECT_EQ(OrvaListRemoveAllItems(&list_), ORVA_SUCCESS);
    }
}
