// The reset of the process-wide state (see ProcessState.h). Links the
// modules whose state it resets (dialogs and online, and what they use).
#include "support/ProcessState.h"

#include "core/SingletonRegistry.h"
#include "dialogs/AvatarAdapter.h"
#include "dialogs/StoreLauncher.h"
#include "dialogs/UpdateAdapter.h"
#include "engine/Clock.h"
#include "engine/MainThreadDispatcher.h"
#include "engine/NetworkReachability.h"
#include "engine/SoundManager.h"
#include "online/FireBaseAuthController.h"
#include "persistence/Misc.h"
#include "persistence/SaveController.h"
#include "platform/AnalyticsSink.h"

namespace testsupport {

void ResetProcessState() {
    online::FireBaseAuthController::ResetForTests();
    core::SingletonRegistry::ResetForTests();
    persistence::SaveController::ResetForTests();
    persistence::Misc::ResetForTests();
    dialogs::UpdateAdapter::ResetForTests();
    dialogs::StoreLauncher::ResetForTests();
    dialogs::AvatarAdapter::ResetForTests();
    engine::NetworkReachability::Reset();
    engine::SoundManager::Reset();
    engine::Clock::ResetWallClock();
    engine::MainThreadDispatcher::Clear();
    platform::AnalyticsSink::Clear();
}

}  // namespace testsupport
