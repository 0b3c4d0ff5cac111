#include "settings/SeveralPairHooks.h"

#include "services/Guarded.h"

namespace {

Guarded<SeveralPairRoutineHooks>& store()
{
    static Guarded<SeveralPairRoutineHooks> hooks;
    return hooks;
}

} // namespace

void setSeveralPairRoutineHooks(SeveralPairRoutineHooks hooks)
{
    store().set(std::move(hooks));
}

SeveralPairRoutineHooks severalPairRoutineHooks()
{
    return store().get();
}
