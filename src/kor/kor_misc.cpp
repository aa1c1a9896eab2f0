// Small services beside the debug print: OS names, bit reversal, the pseudo-random
// generator, the calendar time and the release year.
#include <iterator>

#include "kor_debug.h"
#include "kor_os.h"

namespace {

// Names of the OS ids, 15 characters padded with blanks; NULL rows have no name.
constexpr const char* KOR_OS_TYPE_NAMES[] = {
    nullptr,            "DOS            ", "EFI32          ", "EFI64          ", "LINUX32        ",
    "WIN3XX         ", "WIN9X          ", "OS2            ", "WINNT4         ", "WIN2K          ",
    "WINXP32        ", "WINXP64        ", "WINXP64E       ", "LINUX64        ", "FREEBSD32      ",
    "FREEBSD64e     ", "LINUX64E       ", "ESXI32         ", "ESXI64E        ", "NWS            ",
    "EFI64E         ", "EFIAARCH64     ", "LINUXPPC       ", "LINUXPPC64     ", nullptr,
    "COUNT          ", "SOLARIS_X86    ", "SOLARIS_64E    ", "SOLARIS_SPARC32", "SOLARIS_SPARC64",
};
static_assert(std::size(KOR_OS_TYPE_NAMES) == 30, "OS ids 0 to 29");

// The generator of drand48: state' = (state * 0x5DEECE66D + 11) mod 2^48.
constexpr uint64_t KOR_RANDOM_MULTIPLIER = 0x5DEECE66Dull;
constexpr uint64_t KOR_RANDOM_INCREMENT = 11;
constexpr uint64_t KOR_RANDOM_MODULUS_MASK = (1ull << 48) - 1;

uint64_t _korRandomState = 0;
bool _korRandomSeeded = false;

// One step; gives bits 15 to 45 of the new state.
uint32_t _KorRandomStep() {
    _korRandomState = (_korRandomState * KOR_RANDOM_MULTIPLIER + KOR_RANDOM_INCREMENT) & KOR_RANDOM_MODULUS_MASK;
    return (uint32_t)((_korRandomState >> 15) & 0x7FFFFFFF);
}

// The year of the build, the last four characters of __DATE__ ("Mmm dd yyyy").
struct KOR_RELEASE_YEAR {
    char Text[5];
};
constexpr KOR_RELEASE_YEAR _KorBuildReleaseYear() {
    constexpr const char date[] = __DATE__;
    static_assert(sizeof(date) == 12, "__DATE__ has the form \"Mmm dd yyyy\"");
    KOR_RELEASE_YEAR year{};
    for (int i = 0; i < 4; ++i) {
        year.Text[i] = date[7 + i];
    }
    year.Text[4] = '\0';
    return year;
}
constexpr KOR_RELEASE_YEAR KOR_RELEASE_YEAR_TEXT = _KorBuildReleaseYear();

}  // namespace

const char* KorGetOsTypeName(uint32_t osId) {
    if (osId < std::size(KOR_OS_TYPE_NAMES) && KOR_OS_TYPE_NAMES[osId] != nullptr) {
        return KOR_OS_TYPE_NAMES[osId];
    }
    return "Unknown";
}

uint32_t KorReverseBits(uint32_t value, uint32_t bitCount) {
    if (bitCount > 32) {
        bitCount = 32;
    }
    uint32_t reversed = 0;
    for (uint32_t i = 0; i < bitCount; ++i) {
        if ((value >> i) & 1u) {
            reversed |= 1u << (bitCount - 1 - i);
        }
    }
    return reversed;
}

void _KorSeedRandom() {
    _korRandomState = (uint64_t)KorGetTime() & KOR_RANDOM_MODULUS_MASK;
    (void)_KorRandomStep();
    _korRandomSeeded = true;
}

uint32_t KorGetRandomNumber() {
    if (!_korRandomSeeded) {
        _KorSeedRandom();
    }
    return _KorRandomStep();
}

int64_t KorGetTime() { return KorGetCalendarSeconds(); }

const char* KorGetReleaseYear() { return KOR_RELEASE_YEAR_TEXT.Text; }
