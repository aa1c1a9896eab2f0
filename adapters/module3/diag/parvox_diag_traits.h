// What the 10-gigabit family tells the diagnostics engine about its MAC types (the engine's
// family traits, brun_family_traits.h).
#pragma once

// Registers the family's table with the engine (idempotent).
void _BrunParvoxRegisterDiagnosticTraits();
