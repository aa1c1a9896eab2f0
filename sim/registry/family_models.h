// The simulator's one list of family models (the stand-in for adapters/registry/ on the
// simulated side): the only simulator file outside a family's folder that names the families.
#pragma once

namespace hostsim {

// Registers every family's simulated adapter: its device model and its hooks (FamilyHooks in
// model/device_model.h, among them the maker of its `hostsim image` files).
void registerFamilyModels();

}  // namespace hostsim
