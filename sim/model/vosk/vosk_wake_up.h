// The wake-up filters of the simulated gigabit MAC: which causes a received frame latches in
// WUS under the filters WUFC enables. A magic packet carries six 0xFF bytes followed by the
// adapter's own address sixteen times anywhere in its data; a directed exact match is a
// frame to the adapter's own address; multicast and broadcast go by the destination. The
// `no_wake_up` knob (vosk_offload_faults.h) latches nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostsim::vosk {

// The causes of a frame's `length` data bytes under the filter control `wufc`, for the own
// address `own` (6 bytes).
uint32_t wakeUpCauses(uint32_t wufc, const uint8_t* data, size_t length, const uint8_t* own);

}  // namespace hostsim::vosk
