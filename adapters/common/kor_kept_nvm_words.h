// The NVM words a diagnostic test changed and has not yet put back, kept per adapter location.
// A test that rewrites a word keeps its value here before its first write and drops the record
// only once the word reads back as it was; a put-back that fails (a power cut, a refused write
// or commit) leaves the record, so a later test of the same adapter in this process can put the
// word back before it writes anything itself.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// The records kept at most, over all adapters.
constexpr uint32_t KOR_KEPT_NVM_WORD_RECORDS = 16;

// Keeps `value` as the value to put back into `word`. A word already kept keeps its first
// value (the one from before any test changed it). False when the adapter's location cannot be
// told or every record is taken: the caller must then leave the word alone.
bool KorKeepNvmWord(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t value);
// The kept value of `word` on the adapter; false when none is kept.
bool KorGetKeptNvmWord(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t* value);
// Drops the record of `word` on the adapter (nothing when there is none).
void KorForgetNvmWord(KOR_ADAPTER_HANDLE handle, uint32_t word);
// The words kept for the adapter, in the order of the records: at most `capacity` of them into
// `words` (may be null with capacity 0); the result is the full count.
uint32_t KorListKeptNvmWords(KOR_ADAPTER_HANDLE handle, uint32_t* words, uint32_t capacity);
