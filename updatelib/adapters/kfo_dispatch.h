// Shared helpers of the operation-table wrappers: where a device's or a function's table is
// and the plain call-or-empty rule most wrappers follow.
#pragma once

#include "adapters/vem_kfo.h"
#include "devices/vem_device.h"

// The table of a function's owning device, or NULL.
inline VEM_KFO_FUNCTIONS* _VemKfoOfFunction(const VEM_FUNCTION* function) {
    return (function != nullptr && function->Device != nullptr) ? &function->Device->KfoFunctions : nullptr;
}

// A wrapper that calls the device's slot with its arguments unchanged, or gives `empty` for
// an empty slot or a missing device.
#define VEM_KFO_DEVICE_CALL(device, name, empty, ...)                         \
    (((device) != nullptr && (device)->KfoFunctions.VemFunc##name != nullptr) \
         ? (device)->KfoFunctions.VemFunc##name(__VA_ARGS__)                  \
         : (empty))

// The same through a function record's device.
#define VEM_KFO_FUNCTION_CALL(function, name, empty, ...)                                              \
    ((_VemKfoOfFunction(function) != nullptr && _VemKfoOfFunction(function)->VemFunc##name != nullptr) \
         ? _VemKfoOfFunction(function)->VemFunc##name(__VA_ARGS__)                                     \
         : (empty))
