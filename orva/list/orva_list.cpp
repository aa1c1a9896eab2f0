// The port tool's list operations.

#include "list/orva_list.h"

#include "kor_os.h"

// Takes the item out of the list's chain and count; the item's own links are cleared.
static void _OrvaListUnlink(ORVA_LIST* list, ORVA_LIST_ITEM* item) {
    // A missing neighbour means the item is at that end, so the head's pointer moves instead. For
    // a sole item both branches run and leave `First` and `Last` null. The item must belong to
    // this list, which is not checked here.
    if (item->Previous != nullptr) {
        item->Previous->Next = item->Next;
    } else {
        list->First = item->Next;
    }
    if (item->Next != nullptr) {
        item->Next->Previous = item->Previous;
    } else {
        list->Last = item->Previous;
    }
    // Callers that walk the chain must fetch the next item before unlinking. The sort also relies
    // on `Previous` being null when it puts an item at the front.
    item->Next = nullptr;
    item->Previous = nullptr;
    list->Count--;
}

// Links a free item after the list's last item.
static void _OrvaListLinkLast(ORVA_LIST* list, ORVA_LIST_ITEM* item) {
    item->Next = nullptr;
    // The old last item is read here and below, so `list->Last` may be replaced only after both
    // uses.
    item->Previous = list->Last;
    if (list->Last != nullptr) {
        list->Last->Next = item;
    } else {
        list->First = item;
    }
    list->Last = item;
    list->Count++;
}

// Compares item addresses, not their data, so two items pointing at the same data stay distinct.
static bool _OrvaListContains(const ORVA_LIST* list, const ORVA_LIST_ITEM* item) {
    for (const ORVA_LIST_ITEM* current = list->First; current != nullptr; current = current->Next) {
        if (current == item) {
            return true;
        }
    }
    return false;
}

// Null data is accepted. The list frees only the item it allocates here; the data must outlive it.
ORVA_STATUS OrvaListAddItem(ORVA_LIST* list, void* data) {
    if (list == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    ORVA_LIST_ITEM* item = (ORVA_LIST_ITEM*)KOR_ALLOCATE(sizeof(ORVA_LIST_ITEM));
    if (item == nullptr) {
        return ORVA_NO_MEMORY;
    }
    item->Data = data;
    // Size 0 and Owned 0 together mark data that belongs to the caller. The removal reads `Owned`
    // and the list copy reads `Size`, so the two must agree.
    item->Size = 0;
    item->Owned = 0;
    _OrvaListLinkLast(list, item);
    return ORVA_SUCCESS;
}

// Size 0 is refused because an item with that size counts as a reference to the caller's data when
// a list is copied.
ORVA_STATUS OrvaListAddItemData(ORVA_LIST* list, const void* source, uint32_t size) {
    if (list == nullptr || source == nullptr || size == 0) {
        return ORVA_INVALID_PARAMETER;
    }
    void* copy = KOR_ALLOCATE(size);
    if (copy == nullptr) {
        return ORVA_NO_MEMORY;
    }
    KorMemoryCopy(copy, source, size);
    ORVA_STATUS status = OrvaListAddItem(list, copy);
    if (status != ORVA_SUCCESS) {
        // No item took the copy, so nothing else would free it.
        KOR_FREE(copy);
        return status;
    }
    // The append has just made the new item the last one, so `Last` reaches it. Ownership is
    // marked only now because the append itself sets it to 0.
    list->Last->Owned = 1;
    list->Last->Size = size;
    return ORVA_SUCCESS;
}

ORVA_STATUS OrvaListRemoveItem(ORVA_LIST* list, ORVA_LIST_ITEM* item) {
    // The membership walk stops an item of another list from being unlinked through this head,
    // which would spoil both counts. It makes removal linear in the list's length.
    if (list == nullptr || item == nullptr || !_OrvaListContains(list, item)) {
        return ORVA_INVALID_PARAMETER;
    }
    _OrvaListUnlink(list, item);
    // The data pointer lives in the item, so an owned copy is freed before the item itself. After
    // success the caller's item pointer is dead.
    if (item->Owned != 0) {
        KOR_FREE(item->Data);
    }
    KOR_FREE(item);
    return ORVA_SUCCESS;
}

ORVA_STATUS OrvaListRemoveAllItems(ORVA_LIST* list) {
    if (list == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    ORVA_STATUS status = ORVA_SUCCESS;
    // Each removal moves `Last` back by one, which is what ends the loop.
    while (list->Last != nullptr) {
        status = OrvaListRemoveItem(list, list->Last);
        if (status != ORVA_SUCCESS) {
            break;
        }
    }
    VemListInitialize(list);
    return status;
}

// An index at or past the end runs off the chain: in a list of two, index 2 takes two steps and
// gives null.
ORVA_LIST_ITEM* OrvaListGetItemByIndex(const ORVA_LIST* list, uint32_t index) {
    if (list == nullptr) {
        return nullptr;
    }
    ORVA_LIST_ITEM* item = list->First;
    for (uint32_t step = 0; step < index && item != nullptr; step++) {
        item = item->Next;
    }
    return item;
}

// Also serves as the membership test of `OrvaListMoveItem`. Positions shift when items are moved,
// removed or sorted.
ORVA_STATUS OrvaListGetItemIndex(const ORVA_LIST* list, const ORVA_LIST_ITEM* item, uint32_t* index) {
    if (list == nullptr || item == nullptr || index == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    uint32_t position = 0;
    for (const ORVA_LIST_ITEM* current = list->First; current != nullptr; current = current->Next) {
        if (current == item) {
            *index = position;
            return ORVA_SUCCESS;
        }
        position++;
    }
    *index = position;
    return ORVA_INVALID_PARAMETER;
}

// The item is relinked, not copied, so pointers to it stay valid and an owned copy changes lists
// with it. With the same list on both sides the item goes to its end.
ORVA_STATUS OrvaListMoveItem(ORVA_LIST* destination, ORVA_LIST* source, ORVA_LIST_ITEM* item) {
    if (destination == nullptr || source == nullptr || item == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    // An empty source answers success without looking at the item, whereas a non-empty one that
    // lacks the item is an error.
    if (source->Count == 0) {
        return ORVA_SUCCESS;
    }
    uint32_t index = 0;
    if (OrvaListGetItemIndex(source, item, &index) != ORVA_SUCCESS) {
        return ORVA_INVALID_PARAMETER;
    }
    _OrvaListUnlink(source, item);
    _OrvaListLinkLast(destination, item);
    return ORVA_SUCCESS;
}

ORVA_LIST_ITEM* OrvaListFindItem(const ORVA_LIST* list, const ORVA_LIST_ITEM* start, const void* searchValue,
                                 ORVA_LIST_MATCH_FUNCTION match) {
    if (list == nullptr || searchValue == nullptr || match == nullptr) {
        return nullptr;
    }
    // The search begins after `start`, so passing the previous result back in visits the matches
    // one by one.
    ORVA_LIST_ITEM* item = start != nullptr ? start->Next : list->First;
    for (; item != nullptr; item = item->Next) {
        if (match(searchValue, item->Data) == 0) {
            return item;
        }
    }
    return nullptr;
}

// Unlike `OrvaListFindItem`, a null search value is allowed and reaches the grade function as it
// is.
ORVA_LIST_ITEM* OrvaListFindBestMatch(const ORVA_LIST* list, const void* searchValue, ORVA_LIST_GRADE_FUNCTION grade) {
    if (list == nullptr || grade == nullptr || list->First == nullptr) {
        return nullptr;
    }
    ORVA_LIST_ITEM* result = nullptr;
    bool exactSeen = false;
    // The walk does not stop at an exact match, so a later one replaces it. Grades 2, 1, 2, 1 give
    // the fourth item; the partial match in third place is ignored because an exact one was seen.
    // Grades 2, 2 give the second.
    for (ORVA_LIST_ITEM* item = list->First; item != nullptr; item = item->Next) {
        uint32_t answer = grade(searchValue, item->Data);
        if (answer == ORVA_LIST_EXACT_MATCH) {
            result = item;
            exactSeen = true;
        } else if (answer == ORVA_LIST_PARTIAL_MATCH && !exactSeen) {
            result = item;
        }
    }
    return result;
}

ORVA_STATUS OrvaListFilterByList(ORVA_LIST* list, const ORVA_LIST* other, ORVA_LIST* removed,
                                 ORVA_LIST_GRADE_FUNCTION grade, uint8_t removeMatches) {
    // Moving the dropped items to the end of the list being filtered would never end.
    if (list == nullptr || other == nullptr || grade == nullptr || removed == list) {
        return ORVA_INVALID_PARAMETER;
    }
    // An empty `other` leaves the list as it is in both modes, so "keep the matches" drops nothing
    // in that case.
    if (list->Count == 0 || other->Count == 0) {
        return ORVA_SUCCESS;
    }
    ORVA_LIST_ITEM* next = nullptr;
    for (ORVA_LIST_ITEM* item = list->First; item != nullptr; item = next) {
        // Fetched first because the item may be freed, or have its links rewritten in `removed`,
        // before the loop advances.
        next = item->Next;
        // This list's data is the search value and the data in `other` is what gets graded, which
        // matters for a grade function that is not symmetric. A partial match counts as a match.
        bool matched = OrvaListFindBestMatch(other, item->Data, grade) != nullptr;
        bool goes = removeMatches != 0 ? matched : !matched;
        if (!goes) {
            continue;
        }
        if (removed != nullptr) {
            (void)OrvaListMoveItem(removed, list, item);
        } else {
            ORVA_STATUS status = OrvaListRemoveItem(list, item);
            if (status != ORVA_SUCCESS) {
                return status;
            }
        }
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS OrvaListJoin(ORVA_LIST* list, ORVA_LIST* other) {
    // A list joined to itself would link its last item back to its first.
    if (list == nullptr || other == nullptr || list == other) {
        return ORVA_INVALID_PARAMETER;
    }
    if (other->First == nullptr) {
        return ORVA_SUCCESS;
    }
    // Only the seam between the chains and the head are changed, so the cost does not depend on
    // length and owned copies move without being copied.
    other->First->Previous = list->Last;
    if (list->Last != nullptr) {
        list->Last->Next = other->First;
    } else {
        list->First = other->First;
    }
    list->Last = other->Last;
    list->Count += other->Count;
    // The items now belong to `list`, so the old head is cleared without freeing them.
    VemListInitialize(other);
    return ORVA_SUCCESS;
}

ORVA_STATUS OrvaListAdd(ORVA_LIST* list, const ORVA_LIST* other) {
    if (list == nullptr || other == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    // Only the items present at the start are copied, so that adding a list to itself ends.
    uint32_t remaining = other->Count;
    for (const ORVA_LIST_ITEM* item = other->First; item != nullptr && remaining > 0; item = item->Next, remaining--) {
        ORVA_STATUS status =
            item->Size != 0 ? OrvaListAddItemData(list, item->Data, item->Size) : OrvaListAddItem(list, item->Data);
        // Items copied before the failure stay in `list`.
        if (status != ORVA_SUCCESS) {
            return status;
        }
    }
    return ORVA_SUCCESS;
}

// Equal items keep their order only if `order` answers 1 for them. With ascending order, 3, 1, 2
// becomes 1, 3, 2 when 1 is moved to the front, then 1, 2, 3 when the scan for 2 stops at 1.
ORVA_STATUS OrvaListSort(ORVA_LIST* list, ORVA_LIST_ORDER_FUNCTION order) {
    if (list == nullptr || order == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    if (list->First == nullptr) {
        return ORVA_SUCCESS;
    }
    ORVA_LIST_ITEM* next = nullptr;
    for (ORVA_LIST_ITEM* item = list->First->Next; item != nullptr; item = next) {
        next = item->Next;
        // The nearest earlier item that may stand before this one.
        ORVA_LIST_ITEM* earlier = item->Previous;
        while (earlier != nullptr && order(earlier->Data, item->Data) != 1) {
            earlier = earlier->Previous;
        }
        // The item already stands correctly after its neighbour, so its links are left alone.
        if (earlier == item->Previous) {
            continue;
        }
        _OrvaListUnlink(list, item);
        if (earlier == nullptr) {
            // `Previous` is already null from the unlinking. The list cannot be empty here, since
            // the scan passed at least one item.
            item->Next = list->First;
            list->First->Previous = item;
            list->First = item;
        } else {
            item->Previous = earlier;
            item->Next = earlier->Next;
            // `earlier` has a successor for the same reason, so the moved item never becomes the
            // last and `Last`, updated by the unlinking, stays right.
            earlier->Next->Previous = item;
            earlier->Next = item;
        }
        // Makes up for the decrement in the unlinking.
        list->Count++;
    }
    return ORVA_SUCCESS;
}
