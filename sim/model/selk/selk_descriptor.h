// The 40-gigabit family's admin descriptor: the common one (the same on both rings and in the
// base driver's pass-through), with the return codes only this family's firmware gives.
#pragma once

#include <cstdint>

#include "model/admin_descriptor.h"

namespace hostsim::selk {

using namespace hostsim::admin;

// Firmware return codes of this family beside the common ones.
constexpr uint16_t kRcNotSupported = 3;
constexpr uint16_t kRcIoError = 5;
constexpr uint16_t kRcAgain = 8;
constexpr uint16_t kRcRefused = 10;  // a resource this function already holds

// Largest buffer one command carries (the admin queue's buffer size).
constexpr uint32_t kMaxCommandBuffer = 4096;

}  // namespace hostsim::selk
