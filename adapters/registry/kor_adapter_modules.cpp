// Registration of the adapter-family modules this build contains: today the 40-gigabit
// module (id 5) and the 100-gigabit module (id 7); the gigabit and 10-gigabit modules join
// this list when they are built.
#include "kor_adapter_modules.h"

#include "selk_i.h"
#include "vexa_i.h"

namespace {

using KorRegisterFamily = KOR_STATUS (*)();

constexpr KorRegisterFamily kFamilies[] = {
    KorSelkRegisterModule,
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
