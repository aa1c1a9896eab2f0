// Wildcard matching of entry names: "?" stands for one character (or the end of the
// name), "*" for any run of characters; a leading "!" inverts the match.
#include <cstring>

#include "kor_debug.h"
#include "kor_os.h"
#include "pim.h"

namespace {
constexpr uint32_t PIM_DEBUG_MEMORY = 0x800000;
}

static bool _PimMatchWildcard(const char* text, const char* pattern, bool caseSignificant, bool negate);

// Tries the pattern after a "*" with 0, 1, ..., m question marks in front of it.
static bool _PimMatchStar(const char* text, const char* rest, size_t m, bool caseSignificant, bool* matched) {
    size_t restLength = strlen(rest);
    char* trial = (char*)KOR_ALLOCATE(m + restLength + 1);
    if (trial == NULL) {
        KorDebugPrint(PIM_DEBUG_MEMORY, "Error: Out of memory!!\n");
        return false;
    }
    *matched = false;
    for (size_t j = 0; j <= m && !*matched; j++) {
        memset(trial, '?', j);
        memcpy(trial + j, rest, restLength + 1);
        *matched = _PimMatchWildcard(text, trial, caseSignificant, false);
    }
    KOR_FREE(trial);
    return true;
}

static bool _PimMatchWildcard(const char* text, const char* pattern, bool caseSignificant, bool negate) {
    size_t textLength = strlen(text);
    size_t patternLength = strlen(pattern);
    size_t n = textLength > patternLength ? textLength : patternLength;
    bool match = true;
    for (size_t i = 0; match && i < n; i++) {
        // Past its end each text reads as its terminating zero.
        char p = i <= patternLength ? pattern[i] : '\0';
        char t = i <= textLength ? text[i] : '\0';
        if (p == '?') {
            continue;  // any character, or the end of the text
        }
        if (p == '*') {
            size_t textLeft = i < textLength ? textLength - i : 0;
            size_t patternLeft = 0;
            for (size_t k = i; k < patternLength; k++) {
                patternLeft += pattern[k] != '*';
            }
            size_t m = textLeft > patternLeft ? textLeft - patternLeft : 0;
            bool starMatched = false;
            if (_PimMatchStar(text + (i < textLength ? i : textLength), pattern + i + 1, m, caseSignificant,
                              &starMatched)) {
                match = starMatched;
            }
            break;
        }
        if (caseSignificant) {
            match = p == t;
        } else {
            match = PimCharToLower((unsigned char)p) == PimCharToLower((unsigned char)t);
        }
    }
    return negate ? !match : match;
}

static bool _PimMatchFileName(const char* name, const char* pattern, bool caseSignificant) {
    if (name == NULL || pattern == NULL) {
        return false;
    }
    if (pattern[0] == '!') {
        return _PimMatchWildcard(name, pattern + 1, caseSignificant, true);
    }
    return _PimMatchWildcard(name, pattern, caseSignificant, false);
}

bool PimMatchFileName(const char* name, const char* pattern) { return _PimMatchFileName(name, pattern, false); }

bool PimMatchFileNameCase(const char* name, const char* pattern) { return _PimMatchFileName(name, pattern, true); }
