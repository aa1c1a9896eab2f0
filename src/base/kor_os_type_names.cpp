// The names of the OS ids that images and logs carry.
#include <iterator>

#include "kor_debug.h"

namespace {

// Names of the OS ids, 15 characters padded with blanks; NULL rows have no name.
constexpr const char* KOR_OS_TYPE_NAMES[] = {
    nullptr,           "DOS            ", "EFI32          ", "EFI64          ", "LINUX32        ", "WIN3XX         ",
    "WIN9X          ", "OS2            ", "WINNT4         ", "WIN2K          ", "WINXP32        ", "WINXP64        ",
    "WINXP64E       ", "LINUX64        ", "FREEBSD32      ", "FREEBSD64e     ", "LINUX64E       ", "ESXI32         ",
    "ESXI64E        ", "NWS            ", "EFI64E         ", "EFIAARCH64     ", "LINUXPPC       ", "LINUXPPC64     ",
    nullptr,           "COUNT          ", "SOLARIS_X86    ", "SOLARIS_64E    ", "SOLARIS_SPARC32", "SOLARIS_SPARC64",
};
static_assert(std::size(KOR_OS_TYPE_NAMES) == 30, "OS ids 0 to 29");

}  // namespace

const char* KorGetOsTypeName(uint32_t osId) {
    if (osId < std::size(KOR_OS_TYPE_NAMES) && KOR_OS_TYPE_NAMES[osId] != nullptr) {
        return KOR_OS_TYPE_NAMES[osId];
    }
    return "Unknown";
}
