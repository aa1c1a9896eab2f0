// Colour schemes of the screens: the default scheme, the current scheme and its setters.
#include <cstring>

#include "kor_os.h"
#include "pim.h"

namespace {

constexpr uint32_t PIM_LAST_COLOR = 15;

const PIM_COLOR_SCHEME PIM_DEFAULT_SCHEME = {
    .WindowBackground = PIM_COLOR_BLUE,
    .WindowForeground = PIM_COLOR_WHITE,
    .WindowBorder = 1,
    .BorderBackground = PIM_COLOR_BLUE,
    .BorderForeground = PIM_COLOR_WHITE,
    .DesktopBorder = 0,
    .DesktopBorderBackground = PIM_COLOR_BLACK,
    .DesktopBorderForeground = PIM_COLOR_BLACK,
    .WindowShadow = 0,
    .InnerPanel = 0,
    .InnerBackground = PIM_COLOR_BLUE,
    .InnerForeground = PIM_COLOR_WHITE,
    .FocusBackground = PIM_COLOR_LIGHT_GREY,
    .FocusForeground = PIM_COLOR_BLACK,
    .HotKeyForeground = PIM_COLOR_YELLOW,
    .HotKeyBackground = PIM_COLOR_BLUE,
};

PIM_COLOR_SCHEME _pimDefaultScheme = PIM_DEFAULT_SCHEME;
PIM_COLOR_SCHEME* _pimCurrentScheme = &_pimDefaultScheme;

}  // namespace

KOR_STATUS PimInitializeColorScheme(PIM_COLOR_SCHEME* scheme) {
    if (scheme == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    *scheme = PIM_DEFAULT_SCHEME;
    return KOR_SUCCESS;
}

KOR_STATUS PimGetDefaultColorScheme(PIM_COLOR_SCHEME* buffer) { return PimInitializeColorScheme(buffer); }

KOR_STATUS PimCreateColorScheme(PIM_COLOR_SCHEME** scheme) {
    if (scheme == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    *scheme = (PIM_COLOR_SCHEME*)KOR_ALLOCATE(sizeof(PIM_COLOR_SCHEME));
    if (*scheme == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    return PimInitializeColorScheme(*scheme);
}

KOR_STATUS PimFreeColorScheme(PIM_COLOR_SCHEME* scheme) {
    if (scheme == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    if (scheme == _pimCurrentScheme) {
        _pimCurrentScheme = &_pimDefaultScheme;
    }
    if (scheme != &_pimDefaultScheme) {
        KOR_FREE(scheme);
    }
    return KOR_SUCCESS;
}

KOR_STATUS PimSelectColorScheme(PIM_COLOR_SCHEME* scheme) {
    if (scheme == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    if (!scheme->InnerPanel) {
        scheme->InnerBackground = scheme->WindowBackground;
        scheme->InnerForeground = scheme->WindowForeground;
    }
    _pimCurrentScheme = scheme;
    PimSetForegroundColor(scheme->WindowForeground);
    PimSetBackgroundColor(scheme->WindowBackground);
    return KOR_SUCCESS;
}

PIM_COLOR_SCHEME* PimGetCurrentColorScheme() { return _pimCurrentScheme; }

uint32_t PimGetWindowBackground() { return _pimCurrentScheme->WindowBackground; }
uint32_t PimGetWindowForeground() { return _pimCurrentScheme->WindowForeground; }
uint32_t PimGetBorderBackground() { return _pimCurrentScheme->BorderBackground; }
uint32_t PimGetBorderForeground() { return _pimCurrentScheme->BorderForeground; }
uint32_t PimGetInnerBackground() { return _pimCurrentScheme->InnerBackground; }
uint32_t PimGetInnerForeground() { return _pimCurrentScheme->InnerForeground; }
uint32_t PimGetFocusBackground() { return _pimCurrentScheme->FocusBackground; }
uint32_t PimGetFocusForeground() { return _pimCurrentScheme->FocusForeground; }
uint32_t PimGetHotKeyBackground() { return _pimCurrentScheme->HotKeyBackground; }
uint32_t PimGetHotKeyForeground() { return _pimCurrentScheme->HotKeyForeground; }

// Stores a colour unless it is above 15.
static void _PimSetSchemeColor(uint32_t* field, uint32_t color) {
    if (color <= PIM_LAST_COLOR) {
        *field = color;
    }
}

KOR_STATUS PimSetWindowColors(PIM_COLOR_SCHEME* scheme, uint32_t foreground, uint32_t background) {
    if (scheme == NULL || foreground > PIM_LAST_COLOR || background > PIM_LAST_COLOR) {
        return KOR_INVALID_PARAMETER;
    }
    scheme->WindowForeground = foreground;
    scheme->WindowBackground = background;
    return KOR_SUCCESS;
}

KOR_STATUS PimSetWindowShadow(PIM_COLOR_SCHEME* scheme, bool shadow) {
    if (scheme == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    scheme->WindowShadow = shadow;
    return KOR_SUCCESS;
}

KOR_STATUS PimSetInnerPanel(PIM_COLOR_SCHEME* scheme, bool panel, uint32_t foreground, uint32_t background) {
    if (scheme == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    scheme->InnerPanel = panel;
    if (panel) {
        _PimSetSchemeColor(&scheme->InnerForeground, foreground);
        _PimSetSchemeColor(&scheme->InnerBackground, background);
    } else {
        scheme->InnerForeground = scheme->WindowForeground;
        scheme->InnerBackground = scheme->WindowBackground;
    }
    return KOR_SUCCESS;
}

KOR_STATUS PimSetDesktopBorder(PIM_COLOR_SCHEME* scheme, bool border, uint32_t foreground, uint32_t background) {
    if (scheme == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    scheme->DesktopBorder = border;
    _PimSetSchemeColor(&scheme->DesktopBorderForeground, foreground);
    _PimSetSchemeColor(&scheme->DesktopBorderBackground, background);
    return KOR_SUCCESS;
}

KOR_STATUS PimSetWindowBorder(PIM_COLOR_SCHEME* scheme, bool border, uint32_t foreground, uint32_t background) {
    if (scheme == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    scheme->WindowBorder = border;
    _PimSetSchemeColor(&scheme->BorderForeground, foreground);
    _PimSetSchemeColor(&scheme->BorderBackground, background);
    return KOR_SUCCESS;
}

KOR_STATUS PimSetFocusColors(PIM_COLOR_SCHEME* scheme, uint32_t background, uint32_t foreground) {
    if (scheme == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    _PimSetSchemeColor(&scheme->FocusBackground, background);
    _PimSetSchemeColor(&scheme->FocusForeground, foreground);
    return KOR_SUCCESS;
}

KOR_STATUS PimSetHotKeyColors(PIM_COLOR_SCHEME* scheme, uint32_t background, uint32_t foreground) {
    if (scheme == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    scheme->HotKeyBackground = background <= PIM_LAST_COLOR ? background : scheme->FocusBackground;
    scheme->HotKeyForeground = foreground <= PIM_LAST_COLOR ? foreground : scheme->FocusForeground;
    return KOR_SUCCESS;
}

KOR_STATUS PimSetColorSchemeStyle(uint32_t style) {
    PIM_COLOR_SCHEME* scheme = _pimCurrentScheme;
    *scheme = PIM_DEFAULT_SCHEME;
    switch (style) {
    case 0: scheme->WindowShadow = 1; return KOR_SUCCESS;
    case 1: return KOR_SUCCESS;
    case 2:
        PimSetWindowColors(scheme, PIM_COLOR_WHITE, PIM_COLOR_CYAN);
        PimSetWindowBorder(scheme, true, PIM_COLOR_WHITE, PIM_COLOR_CYAN);
        PimSetFocusColors(scheme, PIM_COLOR_BLACK, PIM_COLOR_WHITE);
        PimSetHotKeyColors(scheme, PIM_COLOR_CYAN, PIM_COLOR_BLACK);
        scheme->InnerBackground = PIM_COLOR_CYAN;
        scheme->WindowShadow = 1;
        return KOR_SUCCESS;
    default: return KOR_INVALID_PARAMETER;
    }
}
