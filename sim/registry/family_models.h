// The simulator's one list of family models (the stand-in for adapters/registry/ on the
// simulated side): the only simulator file outside a family's folder that names the families.
#pragma once

namespace hostsim {

// Registers every family's simulated adapter with the device-model registry.
void registerFamilyModels();

}  // namespace hostsim
