// The replay of a port's and its VSIs' configuration after a reset took it from the firmware:
// the port's preparation (its rule lists set aside as replay lists, its aggregators' class
// bitmaps cleared, its root and traffic-class limits applied again), each VSI's own rules and
// hash configurations, scheduler place and limits added back, and the end of the replay (replay lists freed, every
// aggregator remade).
#pragma once

#include <cstdint>

#include "vexa_switch_info.h"
#include "vexa_type.h"

// Replays the VSI of `handle`: -1 for a handle without a VSI (or a port it belongs to); the
// port's preparation first when the handle is the port's main VSI (handle 0; on a multi-port
// device any handle below 20) and it is in use; then the VSI's hash configurations, its rules
// and its aggregator place with its limits, the first failure ending the replay.
int vexa_replay_vsi(vexa_hw* hw, uint16_t handle);
// The port's preparation on its switch information: -1 without one, or on a multi-port device
// when the port is not an active one.
int vexa_replay_port_config(vexa_hw* hw, vexa_switch_info* sw);
// Ends a replay: the replay lists are freed and every aggregator is remade.
void vexa_replay_finish(vexa_hw* hw);
