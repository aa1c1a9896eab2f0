// Which key-revocation walks the run may carry out.
#pragma once

// Tells the update library which revocation walks may blow fuses in this run: the
// signature-root walk when -FusesRevokeSigROT was given or the run updates, the OEM-root walk
// when the run updates. A run that only reads (inventory, discovery, opt-in alone) blows no
// fuse for a configuration keyword; the walks say so in the log.
void _LumoraAllowKeyRevocation();
