// Registration of the adapter-family modules this build contains: today the 100-gigabit
// module (id 7); the gigabit, 10-gigabit and 40-gigabit modules join this list when they
// are built.
#include "kor_adapter_modules.h"

#include "vexa_i.h"

namespace {

using KorRegisterFamily = KOR_STATUS (*)();

constexpr KorRegisterFamily kFamilies[] = {
    KorVexaRegisterModule,
};

}  // namespace

KOR_STATUS KorRegisterAdapterModules() {
    KOR_STATUS first = KOR_SUCCESS;
    for (KorRegisterFamily registerFamily : kFamilies) {
        const KOR_STATUS status = registerFamily();
        if (first == KOR_SUCCESS) {
            first = status;
        }
    }
    return first;
}
