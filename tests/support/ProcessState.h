// The reset of everything the game keeps process-wide, for the test
// fixtures that run game code: every single instance, the save data, the
// analytics events, the store and update adapters, the signed-in player,
// the sound manager, the network state, the device clock and the work
// queued for the main thread. A fixture calls it after destroying its
// engine, so that the next test starts from a clean slate whatever this
// one touched. The one list replaces the copies the fixtures used to keep
// (a piece missing from one copy leaked into the next test).
#pragma once

namespace testsupport {

void ResetProcessState();

}  // namespace testsupport
