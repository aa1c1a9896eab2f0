// Registration of the adapter-family modules this build contains.
#pragma once

#include "kor_types.h"

// Registers every built family module (and its diagnostic slot filler) so that the access
// layer and the adapter list recognise the adapters of those families, after every family's
// MAC-type facts (KorRegisterAdapterMacTypeFacts). Called once at program start-up, after the
// OS layer is up; the first failing registration is returned, the others are still made.
KOR_STATUS KorRegisterAdapterModules();
// Registers the MAC-type facts of every family (whether or not its module is built): the
// first failing registration is returned, the others are still made.
KOR_STATUS KorRegisterAdapterMacTypeFacts();
