// The status-code registry: one process-wide table from status words to texts.
#pragma once

#include "kor_types.h"

// Builds the status word from its parts and registers the text for it on first use.
KOR_STATUS KorMakeStatusCode(uint32_t severity, uint32_t facility, uint32_t code, const char* text);
// The registered text of a status word, or NULL when the word was never registered.
const char* KorGetStatusCodeDescription(KOR_STATUS status);
