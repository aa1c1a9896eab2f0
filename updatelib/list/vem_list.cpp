// The update library's doubly linked list.
#include "vem_list.h"

#include "kor_os.h"
#include "log/vem_log.h"

void VemListInitialize(VEM_LIST* list) {
    if (list == nullptr) {
        return;
    }
    list->First = nullptr;
    list->Last = nullptr;
    list->Count = 0;
}

VEM_LIST_ITEM* VemListGetHead(const VEM_LIST* list) { return list != nullptr ? list->First : nullptr; }

VEM_LIST_ITEM* VemListGetTail(const VEM_LIST* list) { return list != nullptr ? list->Last : nullptr; }

VEM_LIST_ITEM* VemListGetNextItem(const VEM_LIST_ITEM* item) { return item != nullptr ? item->Next : nullptr; }

VEM_LIST_ITEM* VemListGetPreviousItem(const VEM_LIST_ITEM* item) { return item != nullptr ? item->Previous : nullptr; }

void* VemListGetItemData(const VEM_LIST_ITEM* item) { return item != nullptr ? item->Data : nullptr; }

uint32_t VemListGetCount(const VEM_LIST* list) { return list != nullptr ? list->Count : 0; }

// Links an item that belongs to no list at the end of the list.
static void _VemListLinkLast(VEM_LIST* list, VEM_LIST_ITEM* item) {
    item->Next = nullptr;
    item->Previous = list->Last;
    if (list->Count == 0) {
        list->First = item;
    } else {
        list->Last->Next = item;
    }
    list->Last = item;
    list->Count++;
}

// Takes an item out of its list without freeing it.
static void _VemListUnlink(VEM_LIST* list, VEM_LIST_ITEM* item) {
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
    item->Next = nullptr;
    item->Previous = nullptr;
    list->Count--;
}

// Whether the item is one of the list's. The first and the last item are known at once, so
// taking items off either end (a stack, emptying a list) costs the same whatever the length.
static bool _VemListContains(const VEM_LIST* list, const VEM_LIST_ITEM* item) {
    if (item == list->Last || item == list->First) {
        return item != nullptr;
    }
    for (const VEM_LIST_ITEM* walk = list->First; walk != nullptr; walk = walk->Next) {
        if (walk == item) {
            return true;
        }
    }
    return false;
}

VEM_STATUS VemListAddItem(VEM_LIST* list, void* data) {
    if (list == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_LIST_ITEM* item = (VEM_LIST_ITEM*)KOR_ALLOCATE(sizeof(VEM_LIST_ITEM));
    if (item == nullptr) {
        VemDebugTrace("KorAllocateMemory error\n");
        return VEM_STATUS_NO_MEMORY;
    }
    item->Data = data;
    item->Size = 0;
    item->Owned = 0;
    _VemListLinkLast(list, item);
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS VemListAddItemData(VEM_LIST* list, const void* data, uint32_t size) {
    if (list == nullptr || data == nullptr || size == 0) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    void* copy = KOR_ALLOCATE(size);
    if (copy == nullptr) {
        VemDebugTrace("KorAllocateMemory error\n");
        return VEM_STATUS_NO_MEMORY;
    }
    KorMemoryCopy(copy, data, size);
    VEM_STATUS status = VemListAddItem(list, copy);
    if (status != VEM_STATUS_SUCCESS) {
        VEM_TRACE_FAILURE("VemListAddItem error", status);
        KOR_FREE(copy);
        return status;
    }
    list->Last->Size = size;
    list->Last->Owned = 1;
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS VemListAdd(VEM_LIST* list, const VEM_LIST* source) {
    if (list == nullptr || source == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    // The count bounds the walk, so a list appended to itself copies its items once.
    const VEM_LIST_ITEM* item = source->First;
    for (uint32_t remaining = source->Count; remaining > 0 && item != nullptr; remaining--) {
        VEM_STATUS status =
            item->Size != 0 ? VemListAddItemData(list, item->Data, item->Size) : VemListAddItem(list, item->Data);
        if (status != VEM_STATUS_SUCCESS) {
            return status;
        }
        item = item->Next;
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS VemListRemoveItem(VEM_LIST* list, VEM_LIST_ITEM* item) {
    if (list == nullptr || item == nullptr || !_VemListContains(list, item)) {
        return VEM_STATUS_NOT_FOUND;
    }
    _VemListUnlink(list, item);
    if (item->Owned != 0) {
        KOR_FREE(item->Data);
    }
    KOR_FREE(item);
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS VemListRemoveAllItems(VEM_LIST* list) {
    if (list == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    while (list->Last != nullptr) {
        VEM_STATUS status = VemListRemoveItem(list, list->Last);
        if (status != VEM_STATUS_SUCCESS) {
            return status;
        }
    }
    VemListInitialize(list);
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS VemListGetItemIndex(const VEM_LIST* list, const VEM_LIST_ITEM* item, uint32_t* index) {
    if (list == nullptr || item == nullptr || index == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    uint32_t position = 0;
    for (const VEM_LIST_ITEM* walk = list->First; walk != nullptr; walk = walk->Next, position++) {
        if (walk == item) {
            *index = position;
            return VEM_STATUS_SUCCESS;
        }
    }
    *index = position;
    return VEM_STATUS_NOT_FOUND;
}

VEM_LIST_ITEM* VemListGetItemByIndex(const VEM_LIST* list, uint32_t index) {
    if (list == nullptr || index >= list->Count) {
        return nullptr;
    }
    VEM_LIST_ITEM* item = list->First;
    for (uint32_t i = 0; i < index && item != nullptr; i++) {
        item = item->Next;
    }
    return item;
}

VEM_LIST_ITEM* VemListFindItem(const VEM_LIST* list, const VEM_LIST_ITEM* start, void* context,
                               VEM_LIST_FIND_FUNCTION match) {
    if (list == nullptr || match == nullptr) {
        return nullptr;
    }
    VEM_LIST_ITEM* item = start != nullptr ? start->Next : list->First;
    for (; item != nullptr; item = item->Next) {
        if (match(context, item->Data) == 0) {
            return item;
        }
    }
    return nullptr;
}

// The last reference item that answers a full match, else the last that answers a partial one.
static VEM_LIST_ITEM* _VemListFindBestMatch(const VEM_LIST* reference, void* data, VEM_LIST_MATCH_FUNCTION match) {
    VEM_LIST_ITEM* best = nullptr;
    bool fullFound = false;
    for (VEM_LIST_ITEM* item = reference->First; item != nullptr; item = item->Next) {
        VEM_STATUS answer = match(data, item->Data);
        if (answer == VEM_STATUS_FULL_MATCH) {
            best = item;
            fullFound = true;
        } else if (answer == VEM_STATUS_PARTIAL_MATCH && !fullFound) {
            best = item;
        }
    }
    return best;
}

VEM_STATUS VemListFilterByList(VEM_LIST* list, const VEM_LIST* reference, VEM_LIST* moved,
                               VEM_LIST_MATCH_FUNCTION match, uint8_t removeMatches) {
    if (list == nullptr || reference == nullptr || match == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (reference->Count == 0 || list->Count == 0) {
        return VEM_STATUS_SUCCESS;
    }
    VEM_LIST_ITEM* item = list->First;
    while (item != nullptr) {
        VEM_LIST_ITEM* next = item->Next;
        bool matched = _VemListFindBestMatch(reference, item->Data, match) != nullptr;
        bool takeOut = removeMatches != 0 ? matched : !matched;
        if (takeOut) {
            if (moved != nullptr) {
                _VemListUnlink(list, item);
                _VemListLinkLast(moved, item);
            } else {
                VEM_STATUS status = VemListRemoveItem(list, item);
                if (status != VEM_STATUS_SUCCESS) {
                    VEM_TRACE_FAILURE("VemListRemoveItem error", status);
                    return status;
                }
            }
        }
        item = next;
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS VemListCopyField(VEM_LIST* list, VEM_LIST* second, VEM_LIST_PAIR_FUNCTION pair) {
    if (list == nullptr || second == nullptr || pair == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    VEM_LIST_ITEM* left = list->First;
    VEM_LIST_ITEM* right = second->First;
    for (; left != nullptr && right != nullptr; left = left->Next, right = right->Next) {
        VEM_STATUS status = pair(left->Data, right->Data);
        if (status != VEM_STATUS_SUCCESS) {
            return status;
        }
    }
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS VemListAppendList(VEM_LIST* list, VEM_LIST* second) {
    if (list == nullptr || second == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (list == second || second->Count == 0) {
        return VEM_STATUS_SUCCESS;
    }
    if (list->Count == 0) {
        list->First = second->First;
    } else {
        list->Last->Next = second->First;
        second->First->Previous = list->Last;
    }
    list->Last = second->Last;
    list->Count += second->Count;
    VemListInitialize(second);
    return VEM_STATUS_SUCCESS;
}

VEM_STATUS VemListSort(VEM_LIST* list, VEM_LIST_COMPARE_FUNCTION compare) {
    if (list == nullptr || compare == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    if (list->First == nullptr) {
        return VEM_STATUS_SUCCESS;
    }
    VEM_LIST_ITEM* item = list->First->Next;
    while (item != nullptr) {
        VEM_LIST_ITEM* next = item->Next;
        VEM_LIST_ITEM* after = item->Previous;
        while (after != nullptr && compare(after->Data, item->Data) != 1) {
            after = after->Previous;
        }
        if (after != item->Previous) {
            _VemListUnlink(list, item);
            // Re-link just after `after`, or at the front.
            VEM_LIST_ITEM* before = after != nullptr ? after->Next : list->First;
            item->Previous = after;
            item->Next = before;
            if (after != nullptr) {
                after->Next = item;
            } else {
                list->First = item;
            }
            if (before != nullptr) {
                before->Previous = item;
            } else {
                list->Last = item;
            }
            list->Count++;
        }
        item = next;
    }
    return VEM_STATUS_SUCCESS;
}
