// The calendar time and the release year of the build.
#include "kor_debug.h"
#include "kor_os.h"

namespace {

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

int64_t KorGetTime() { return KorGetCalendarSeconds(); }

const char* KorGetReleaseYear() { return KOR_RELEASE_YEAR_TEXT.Text; }
