// The event loop of the screen objects: the focus moves along the links of a ring of
// objects until one is activated or cancelled or a key operation runs.
#include <cstring>

#include "pim_screen_output.h"

namespace {

struct PIM_FIELD_EDIT {
    uint32_t InputType;
    bool ArrowsMove;
};

// Editor input type and arrow behaviour of each object type (buttons, bars and indicators
// do not edit).
const PIM_FIELD_EDIT PIM_FIELD_EDITS[PIM_OBJECT_LAST_TYPE + 1] = {
    {PIM_INPUT_ANY, false},   {PIM_INPUT_HEX, true},   {PIM_INPUT_HEX_NO_BACKSPACE, true},
    {PIM_INPUT_HEX, false},   {PIM_INPUT_ANY, true},   {PIM_INPUT_DIGITS, false},
    {PIM_INPUT_DIGITS, true}, {PIM_INPUT_ANY, false},  {PIM_INPUT_ANY, false},
    {PIM_INPUT_ANY, false},   {PIM_INPUT_BITS, false}, {PIM_INPUT_BITS, true},
};

constexpr uint32_t PIM_PAGE_WALK_LIMIT = 256;

}  // namespace

static bool _PimIsEmpty(PIM_OBJECT_OPERATION operation) { return operation == NULL || operation == PimObjectDoNothing; }

static bool _PimIsLinked(const PIM_OBJECT* object, const PIM_OBJECT* target) {
    return target != NULL && target != object;
}

static bool _PimEdits(const PIM_OBJECT* object) {
    return object->Type != PIM_OBJECT_BUTTON && object->Type != PIM_OBJECT_PROGRESS_BAR &&
           object->Type != PIM_OBJECT_INDICATOR;
}

// A button waits for a key that is an event; Tab goes on as Right does.
static uint32_t _PimWaitForButtonEvent() {
    for (;;) {
        PIM_KEY key = {};
        if (PimGetKey(&key) != KOR_SUCCESS) {
            return PIM_EVENT_INPUT_ENDED;
        }
        uint32_t event = _PimEventOfKey(&key);
        if (event == PIM_EVENT_TAB) {
            return PIM_EVENT_RIGHT;
        }
        if (event != PIM_EVENT_NONE && event != PIM_EVENT_DELETE && event != PIM_EVENT_INSERT) {
            return event;
        }
    }
}

// Runs the editor on a field in its focus colours and marks whether the text changed.
static uint32_t _PimEditField(PIM_OBJECT* object) {
    char before[PIM_OBJECT_TEXT_SIZE];
    memcpy(before, object->Text, sizeof before);
    object->Text[PIM_OBJECT_TEXT_SIZE - 1] = '\0';
    if (object->Draw != NULL) {
        object->Draw(object);
    }
    PimSetForegroundColor(object->FocusForeground);
    PimSetBackgroundColor(object->FocusBackground);
    PimSetCursorPosition(object->Row, object->Column);
    uint32_t width = object->Width < PIM_OBJECT_TEXT_SIZE - 1 ? object->Width : PIM_OBJECT_TEXT_SIZE - 1;
    const PIM_FIELD_EDIT& edit = PIM_FIELD_EDITS[object->Type];
    uint32_t options = object->Type == PIM_OBJECT_TEXT ? 0 : object->Options;
    uint32_t event = PimEditLine(object->Text, width, edit.InputType, options, edit.ArrowsMove);
    if (memcmp(before, object->Text, sizeof before) != 0) {
        object->Changed = 1;
    }
    return event;
}

// Leaves an object; false when it keeps the focus (the loop then returns).
static bool _PimLeave(PIM_OBJECT* object) {
    if (object->Leave != NULL) {
        object->Leave(object);
    }
    return !object->Focused;
}

uint32_t PimRunObjects(PIM_OBJECT* object) {
    if (object == NULL) {
        return PIM_EVENT_MISSING_OBJECT;
    }
    for (;;) {
        object->Focused = 1;
        if (object->Prepare != NULL) {
            object->Prepare(object);
        }
        if (object->Refresh != NULL) {
            object->Refresh(object);
        }
        uint32_t event;
        if (_PimEdits(object)) {
            event = _PimEditField(object);
        } else {
            if (object->Draw != NULL && object->Type == PIM_OBJECT_BUTTON) {
                object->Draw(object);
            }
            event = _PimWaitForButtonEvent();
        }
        PIM_OBJECT* target = object;
        switch (event) {
        case PIM_EVENT_UP: target = object->Up; break;
        case PIM_EVENT_DOWN: target = object->Down; break;
        case PIM_EVENT_LEFT: target = object->Previous; break;
        case PIM_EVENT_RIGHT: target = object->Next; break;
        case PIM_EVENT_ENTER:
        case PIM_EVENT_TAB:
            if (object->Type == PIM_OBJECT_BUTTON || object->ActivateOnEnter) {
                if (_PimLeave(object) && object->Activate != NULL) {
                    object->Activate(object);
                }
                return event;
            }
            if (_PimIsLinked(object, object->Next)) {
                target = object->Next;
            } else if (_PimIsLinked(object, object->Down)) {
                target = object->Down;
            } else if (object->Next == object && object->Down == object) {
                if (_PimLeave(object) && object->Activate != NULL) {
                    object->Activate(object);
                }
                return event;
            }
            break;
        case PIM_EVENT_ESCAPE:
            if (_PimIsEmpty(object->Cancel)) {
                break;
            }
            if (_PimLeave(object)) {
                object->Cancel(object);
            }
            return event;
        case PIM_EVENT_HOME:
        case PIM_EVENT_END:
            if (_PimLeave(object) && object->OnKey != NULL) {
                object->OnKey(object, event);
            }
            return event;
        case PIM_EVENT_PAGE_DOWN:
        case PIM_EVENT_PAGE_UP: {
            PIM_OBJECT* page = object->Page;
            target = object;
            if (event == PIM_EVENT_PAGE_DOWN) {
                if (page != NULL) {
                    target = page;
                }
            } else {
                // The object whose Page leads back to the Page object: the previous page.
                // A chain that never comes back to the Page object ends after a bounded walk.
                uint32_t steps = 0;
                for (PIM_OBJECT* x = page; x != NULL && x->Page != page && steps < PIM_PAGE_WALK_LIMIT;
                     x = x->Page, steps++) {
                    target = x;
                }
            }
            if (_PimLeave(object) && target->OnKey != NULL) {
                target->OnKey(target, event);
            }
            return event;
        }
        case PIM_EVENT_INPUT_ENDED:
        case PIM_EVENT_MISSING_OBJECT: _PimLeave(object); return event;
        default:
            if (event >= PIM_EVENT_F1 && event <= PIM_EVENT_F10) {
                if (object->Type != PIM_OBJECT_BUTTON && _PimIsEmpty(object->Cancel)) {
                    break;
                }
                if (_PimLeave(object) && object->OnKey != NULL) {
                    object->OnKey(object, event);
                }
                return event;
            }
            break;  // Delete and Insert are ignored
        }
        if (_PimIsLinked(object, target)) {
            if (!_PimLeave(object)) {
                return event;
            }
            object = target;
        }
    }
}
