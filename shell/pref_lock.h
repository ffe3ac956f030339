// The one lock of the registry layer and the preference table (main and sound threads).
#pragma once
#include <mutex>

std::recursive_mutex& pref_Mutex();

// Holds the lock for a scope.
struct PrefLock {
  PrefLock() { pref_Mutex().lock(); }
  ~PrefLock() { pref_Mutex().unlock(); }
  PrefLock(const PrefLock&) = delete;
  PrefLock& operator=(const PrefLock&) = delete;
};
