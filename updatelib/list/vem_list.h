// The update library's one container: a doubly linked list whose head knows its first and
// last item and its count. An item either refers to data its owner keeps (size 0) or owns a
// private copy that it frees when it is removed. Single-threaded; no operation locks.
#pragma once

#include <cstdint>

#include "log/vem_result_codes.h"

struct VEM_LIST_ITEM {
    void* Data;
    uint32_t Size;  // byte size of an owned copy, 0 for a reference
    uint8_t Owned;  // 1 when the list frees Data with the item
    VEM_LIST_ITEM* Next;
    VEM_LIST_ITEM* Previous;
};

struct VEM_LIST {
    VEM_LIST_ITEM* First;
    VEM_LIST_ITEM* Last;
    uint32_t Count;
};

// (context, item data) -> 0 for a match.
typedef int32_t (*VEM_LIST_FIND_FUNCTION)(void* context, void* data);
// (data of the item judged, data of a reference item) -> 141 full, 142 partial, else no match.
typedef VEM_STATUS (*VEM_LIST_MATCH_FUNCTION)(void* data, void* referenceData);
// (data of an item of the first list, data of the item at the same position of the second) -> 0 goes on.
typedef VEM_STATUS (*VEM_LIST_PAIR_FUNCTION)(void* data, void* secondData);
// (earlier item's data, moving item's data) -> 1 when the moving item belongs after the earlier one.
typedef int32_t (*VEM_LIST_COMPARE_FUNCTION)(void* earlierData, void* movingData);

void VemListInitialize(VEM_LIST* list);
VEM_LIST_ITEM* VemListGetHead(const VEM_LIST* list);
VEM_LIST_ITEM* VemListGetTail(const VEM_LIST* list);
VEM_LIST_ITEM* VemListGetNextItem(const VEM_LIST_ITEM* item);
VEM_LIST_ITEM* VemListGetPreviousItem(const VEM_LIST_ITEM* item);
void* VemListGetItemData(const VEM_LIST_ITEM* item);
uint32_t VemListGetCount(const VEM_LIST* list);

VEM_STATUS VemListAddItem(VEM_LIST* list, void* data);
VEM_STATUS VemListAddItemData(VEM_LIST* list, const void* data, uint32_t size);
VEM_STATUS VemListAdd(VEM_LIST* list, const VEM_LIST* source);
VEM_STATUS VemListRemoveItem(VEM_LIST* list, VEM_LIST_ITEM* item);
VEM_STATUS VemListRemoveAllItems(VEM_LIST* list);
VEM_STATUS VemListGetItemIndex(const VEM_LIST* list, const VEM_LIST_ITEM* item, uint32_t* index);
VEM_LIST_ITEM* VemListGetItemByIndex(const VEM_LIST* list, uint32_t index);
VEM_LIST_ITEM* VemListFindItem(const VEM_LIST* list, const VEM_LIST_ITEM* start, void* context,
                               VEM_LIST_FIND_FUNCTION match);
VEM_STATUS VemListFilterByList(VEM_LIST* list, const VEM_LIST* reference, VEM_LIST* moved,
                               VEM_LIST_MATCH_FUNCTION match, uint8_t removeMatches);
VEM_STATUS VemListCopyField(VEM_LIST* list, VEM_LIST* second, VEM_LIST_PAIR_FUNCTION pair);
VEM_STATUS VemListAppendList(VEM_LIST* list, VEM_LIST* second);
VEM_STATUS VemListSort(VEM_LIST* list, VEM_LIST_COMPARE_FUNCTION compare);
