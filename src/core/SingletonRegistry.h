// SingletonRegistry: the list of every Singleton<T> type in use, so tests can
// reset them all between tests.
//
// Each Singleton<T> registers its reset function the first time it is used.
// ResetForTests() forgets every instance and clears every shutting-down
// flag; the game never calls it (a singleton that was destroyed stays
// destroyed for the rest of the run). Thread-safe.
#pragma once

namespace core {

class SingletonRegistry {
public:
    using ResetFunction = void (*)();

    static void Register(ResetFunction reset);
    // Tests only: see the header comment. Call it after the test's Engine is
    // gone (or before the next one is created).
    static void ResetForTests();
};

}  // namespace core
