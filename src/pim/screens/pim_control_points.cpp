// Placement of a screen's controls from a table of control points: columns of controls
// stacked from the screen's top, linked Up and Down within a column and Left and Right
// across neighbouring columns, each in a ring.
#include "pim_screen_output.h"

namespace {

constexpr uint8_t PIM_POINT_END = 255;
constexpr uint8_t PIM_POINT_BLANK = 254;
constexpr uint32_t PIM_POINTS_PER_GROUP = 19;
constexpr uint32_t PIM_POINT_GROUPS = 255;
constexpr uint32_t PIM_DEBUG_DIAGNOSTIC_FAILURES = 0x800000;

}  // namespace

static PIM_OBJECT* _PimControlOfId(PIM_SELECTION_SCREEN* screen, uint32_t id) {
    for (PIM_SELECTION_ITEM* item = screen->Items; item != NULL; item = item->Next) {
        if (item->Control.Id == id) {
            return &item->Control;
        }
    }
    return NULL;
}

KOR_STATUS PimPlaceControlPoints(PIM_SELECTION_SCREEN* screen, uint32_t columnStep, const uint8_t* table) {
    if (screen == NULL || table == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    // Each group's rows: a control, or none for a blank row or a refused id.
    static PIM_OBJECT* rows[PIM_POINT_GROUPS][PIM_POINTS_PER_GROUP];
    uint32_t used[PIM_POINT_GROUPS] = {};
    uint32_t groups = 0;
    for (uint32_t i = 0; table[2 * i] != PIM_POINT_END; i++) {
        const uint8_t id = table[2 * i], group = table[2 * i + 1];
        if (group == 0 || group > PIM_POINT_GROUPS || used[group - 1] >= PIM_POINTS_PER_GROUP) {
            continue;
        }
        PIM_OBJECT* control = NULL;
        if (id != PIM_POINT_BLANK) {
            control = _PimControlOfId(screen, id);
            if (control == NULL) {
                KorDebugPrint(PIM_DEBUG_DIAGNOSTIC_FAILURES, "Error: Invalid reference to one of the control points!");
                continue;
            }
        }
        rows[group - 1][used[group - 1]++] = control;
        groups = group > groups ? group : groups;
    }
    for (uint32_t g = 0; g < groups; g++) {
        PIM_OBJECT* column[PIM_POINTS_PER_GROUP];
        uint32_t n = 0;
        for (uint32_t r = 0; r < used[g]; r++) {
            PIM_OBJECT* control = rows[g][r];
            if (control == NULL) {
                continue;
            }
            control->Row = (uint8_t)(screen->Top + 1 + r);
            control->Column = (uint8_t)(screen->Left + 1 + g * columnStep);
            column[n++] = control;
        }
        for (uint32_t k = 0; k < n; k++) {
            column[k]->Down = column[(k + 1) % n];
            column[k]->Up = column[(k + n - 1) % n];
        }
    }
    // Left and Right: the control at the same place in the neighbouring columns that have one.
    for (uint32_t r = 0; r < PIM_POINTS_PER_GROUP; r++) {
        PIM_OBJECT* across[PIM_POINT_GROUPS];
        uint32_t n = 0;
        for (uint32_t g = 0; g < groups; g++) {
            if (r < used[g] && rows[g][r] != NULL) {
                across[n++] = rows[g][r];
            }
        }
        for (uint32_t k = 0; k < n; k++) {
            across[k]->Next = across[(k + 1) % n];
            across[k]->Previous = across[(k + n - 1) % n];
        }
    }
    return KOR_SUCCESS;
}
