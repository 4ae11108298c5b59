// EconomyHooks: the slots the game controller fills.
#include "economy/EconomyHooks.h"

namespace economy {
namespace {

// Forwards the static calls to slots of the singleton's service table. Run takes the slot as a
// pointer to member, so the checks for a missing instance and an empty slot sit in one place.
template <class F, class... A>
void Run(F EconomyHooks::Services::*slot, A... args) {
    EconomyHooks* hooks = EconomyHooks::Instance();
    if (hooks == nullptr) return;
    const F& f = hooks->GetServices().*slot;
    if (f) f(args...);
}

}  // namespace

void EconomyHooks::EnableFade(bool on) { Run(&Services::enableFade, on); }
void EconomyHooks::ShowTransition(bool on) { Run(&Services::showTransition, on); }
void EconomyHooks::SwitchToQuiz() { Run(&Services::switchToQuiz); }
void EconomyHooks::ShowInventory() { Run(&Services::showInventory); }

}  // namespace economy
