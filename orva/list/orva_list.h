// The port tool's list container: a doubly linked list of its devices and of each
// device's ports. It has the layout of the update library's list and is read with
// accessors of the same names and meaning; the operations that add, remove, search, move
// and order items are the tool's own and answer the tool's statuses. Nothing here logs:
// the caller logs a failure with its own message. Single-threaded; no lock.
#pragma once

#include <cstddef>
#include <cstdint>

// The port tool's 32-bit status (0 success). The list answers only these three.
typedef uint32_t ORVA_STATUS;
constexpr ORVA_STATUS ORVA_SUCCESS = 0;
constexpr ORVA_STATUS ORVA_INVALID_PARAMETER = 1;  // missing argument, or item not in the list
constexpr ORVA_STATUS ORVA_NO_MEMORY = 13;

struct ORVA_LIST_ITEM {
    void* Data;
    uint32_t Size;  // size of an owned copy, 0 for caller-owned data
    uint8_t Owned;  // 1 when the list made the copy and frees it with the item
    ORVA_LIST_ITEM* Next;
    ORVA_LIST_ITEM* Previous;
};

// Embedded in its owner and zeroed with it, or emptied with VemListInitialize.
struct ORVA_LIST {
    ORVA_LIST_ITEM* First;
    ORVA_LIST_ITEM* Last;
    uint32_t Count;
};

static_assert(offsetof(ORVA_LIST_ITEM, Data) == 0 && offsetof(ORVA_LIST_ITEM, Size) == 8 &&
                  offsetof(ORVA_LIST_ITEM, Owned) == 12 && offsetof(ORVA_LIST_ITEM, Next) == 16 &&
                  offsetof(ORVA_LIST_ITEM, Previous) == 24,
              "the item has the layout of the update library's list item");
static_assert(offsetof(ORVA_LIST, First) == 0 && offsetof(ORVA_LIST, Last) == 8 && offsetof(ORVA_LIST, Count) == 16,
              "the head has the layout of the update library's list head");

// (search value, item data) -> 0 for a match.
typedef int32_t (*ORVA_LIST_MATCH_FUNCTION)(const void* searchValue, const void* itemData);
// (search value, item data) -> 1 exact match, 2 partial match, anything else no match.
constexpr uint32_t ORVA_LIST_EXACT_MATCH = 1;
constexpr uint32_t ORVA_LIST_PARTIAL_MATCH = 2;
typedef uint32_t (*ORVA_LIST_GRADE_FUNCTION)(const void* searchValue, const void* itemData);
// (earlier data, later data) -> 1 when the two may stand in that order.
typedef int32_t (*ORVA_LIST_ORDER_FUNCTION)(const void* earlierData, const void* laterData);

// ---- Accessors (the update library's list accessors, for this list) --------------------
// Each answers NULL or 0 for a NULL argument.
inline void VemListInitialize(ORVA_LIST* list) {
    if (list != nullptr) {
        list->First = nullptr;
        list->Last = nullptr;
        list->Count = 0;
    }
}
inline ORVA_LIST_ITEM* VemListGetHead(const ORVA_LIST* list) { return list != nullptr ? list->First : nullptr; }
inline ORVA_LIST_ITEM* VemListGetTail(const ORVA_LIST* list) { return list != nullptr ? list->Last : nullptr; }
inline ORVA_LIST_ITEM* VemListGetNextItem(const ORVA_LIST_ITEM* item) { return item != nullptr ? item->Next : nullptr; }
inline ORVA_LIST_ITEM* VemListGetPreviousItem(const ORVA_LIST_ITEM* item) {
    return item != nullptr ? item->Previous : nullptr;
}
inline void* VemListGetItemData(const ORVA_LIST_ITEM* item) { return item != nullptr ? item->Data : nullptr; }
inline uint32_t VemListGetCount(const ORVA_LIST* list) { return list != nullptr ? list->Count : 0; }

// ---- Operations ------------------------------------------------------------------------
// Appends an item that points at the caller's data.
ORVA_STATUS OrvaListAddItem(ORVA_LIST* list, void* data);
// Appends an item holding an owned copy of `size` bytes of `source`.
ORVA_STATUS OrvaListAddItemData(ORVA_LIST* list, const void* source, uint32_t size);
// Unlinks and frees the item (and its owned copy); 1 when it is not in the list.
ORVA_STATUS OrvaListRemoveItem(ORVA_LIST* list, ORVA_LIST_ITEM* item);
// Removes every item from the last to the first; the head is left empty in any case.
ORVA_STATUS OrvaListRemoveAllItems(ORVA_LIST* list);
// The item at the 0-based index, or NULL.
ORVA_LIST_ITEM* OrvaListGetItemByIndex(const ORVA_LIST* list, uint32_t index);
// The item's 0-based position; 1 when it is not in the list (index then holds the count).
ORVA_STATUS OrvaListGetItemIndex(const ORVA_LIST* list, const ORVA_LIST_ITEM* item, uint32_t* index);
// Moves the item from the source list to the destination's end.
ORVA_STATUS OrvaListMoveItem(ORVA_LIST* destination, ORVA_LIST* source, ORVA_LIST_ITEM* item);
// The first item after `start` (from the first item when `start` is NULL) that matches.
ORVA_LIST_ITEM* OrvaListFindItem(const ORVA_LIST* list, const ORVA_LIST_ITEM* start, const void* searchValue,
                                 ORVA_LIST_MATCH_FUNCTION match);
// The last exactly matching item, else the last partially matching one, else NULL.
ORVA_LIST_ITEM* OrvaListFindBestMatch(const ORVA_LIST* list, const void* searchValue, ORVA_LIST_GRADE_FUNCTION grade);
// Keeps (removeMatches 0) or drops (removeMatches 1) the items whose data has a match in
// `other`; dropped items go to the end of `removed` when given, else are freed.
ORVA_STATUS OrvaListFilterByList(ORVA_LIST* list, const ORVA_LIST* other, ORVA_LIST* removed,
                                 ORVA_LIST_GRADE_FUNCTION grade, uint8_t removeMatches);
// Moves all items of `other` to the end of `list`; `other` is left empty.
ORVA_STATUS OrvaListJoin(ORVA_LIST* list, ORVA_LIST* other);
// Appends copies of all items of `other`: owned copies stay owned copies, references stay
// references to the same data.
ORVA_STATUS OrvaListAdd(ORVA_LIST* list, const ORVA_LIST* other);
// Stable insertion sort in place by the order function.
ORVA_STATUS OrvaListSort(ORVA_LIST* list, ORVA_LIST_ORDER_FUNCTION order);
