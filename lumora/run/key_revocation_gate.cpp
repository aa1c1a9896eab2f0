// The run's permission for the one-way key revocations.
#include "run/key_revocation_gate.h"

#include "cmdline/lumora_cmdline.h"
#include "core/vem_options.h"
#include "revocation/vem_revocation.h"

// Builds the mask afresh on each call: -FusesRevokeSigROT alone gives just the signature-root bit,
// and a run that neither updates nor names it passes 0.
void _LumoraAllowKeyRevocation() {
    const bool updates = IsOptionSet("u") || IsInteractiveMode();
    uint32_t walks = 0;
    if (updates || IsOptionSet("FusesRevokeSigROT")) {
        walks |= VEM_REVOCATION_SIGROT;
    }
    if (updates) {
        walks |= VEM_REVOCATION_OEMROT;
    }
    VemSetKeyRevocationAllowed(walks);
}
