// LoginAdapter: forwards to GPSManager (see the header).
#include "online/LoginAdapter.h"

#include "engine/RoutineWaits.h"
#include "online/GPSManager.h"

namespace online {

void LoginAdapter::Init() {
    // Without an instance the call is silently skipped, here and in the two forwards below.
    if (GPSManager* manager = GPSManager::Instance()) manager->Init();
}

void LoginAdapter::LoginFireBase() {
    if (GPSManager* manager = GPSManager::Instance()) manager->LoginFireBase();
}

void LoginAdapter::SetLink() {
    if (GPSManager* manager = GPSManager::Instance()) manager->SetLink();
}

// The co_await makes this a coroutine, so callers get a routine to wait on.
engine::Routine LoginAdapter::IOSATT() { co_await engine::WaitForFrame(); }

}  // namespace online
