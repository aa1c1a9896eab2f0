// The screen action word and the stock field callbacks that set it: a screen's fields tell
// the screen's own loop through it what the user asked for.
#include "pim_screen_output.h"

uint16_t PimActionCode = PIM_ACTION_NONE;
PIM_OBJECT* PimCurrentControl = NULL;

void PimSetCurrentControl(PIM_OBJECT* control) { PimCurrentControl = control; }

void PimActionEscape(PIM_OBJECT* object) {
    (void)object;
    PimActionCode = PIM_ACTION_ESCAPE;
}

void PimActionFunctionKey(PIM_OBJECT* object, uint32_t event) {
    (void)object;
    PimActionCode = (uint16_t)(PIM_ACTION_KEY + event);
}

void PimActionRefresh(PIM_OBJECT* object) {
    (void)object;
    PimActionCode = PIM_ACTION_REFRESH;
}

void PimActionCommit(PIM_OBJECT* object) {
    (void)object;
    PimActionCode = PIM_ACTION_COMMIT;
}

void PimActionSave(PIM_OBJECT* object) {
    (void)object;
    PimActionCode = PIM_ACTION_SAVE;
}

void PimActionPageDown(PIM_OBJECT* object) {
    (void)object;
    PimActionCode = PIM_ACTION_PAGE_DOWN;
}

void PimActionPageUp(PIM_OBJECT* object) {
    (void)object;
    PimActionCode = PIM_ACTION_PAGE_UP;
}

void PimActionHotKeyButton(PIM_OBJECT* object) {
    if (object == NULL || object->UserData == NULL) {
        return;  // a button without its key record reports nothing
    }
    PimActionCode = (uint16_t)(PIM_ACTION_KEY + ((const PIM_EXTRA_KEY*)object->UserData)->Event);
}

void PimActionExit(PIM_OBJECT* object) {
    (void)object;
    PimActionCode = PIM_ACTION_EXIT;
}

void PimActionCommandKey(PIM_OBJECT* object, uint32_t event) {
    (void)object;
    PimActionCode = (uint16_t)((event + PIM_ACTION_COMMAND_BASE) << 8);
}

void PimActionDebugCommit(PIM_OBJECT* object) {
    PimActionCode = PIM_ACTION_COMMIT;
    PimCurrentControl = object;
}

void PimActionDebugSave(PIM_OBJECT* object) {
    PimActionCode = PIM_ACTION_SAVE;
    PimCurrentControl = object;
}

void PimActionDebugFunctionKey(PIM_OBJECT* object, uint32_t event) {
    if (event == PIM_EVENT_F1 + 5) {
        PimActionDebugCommit(object);
    } else if (event == PIM_EVENT_F1 + 6) {
        PimActionDebugSave(object);
    } else {
        PimActionCode = PIM_ACTION_NONE;
    }
}

void PimActionCurrentField(PIM_OBJECT* object) { PimCurrentControl = object; }
