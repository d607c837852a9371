// Array allocation functions that count the blocks freed while they still
// hold a marker; linked only into the program that checks wiping.
#ifndef SEALWRIGHT_TESTS_UTIL_WATCHED_FREE_H_
#define SEALWRIGHT_TESTS_UTIL_WATCHED_FREE_H_

#include <atomic>

inline constexpr const char* kFreedMarker = "SW-SECRET-MARK";

// Blocks given to operator delete[] that held kFreedMarker.
extern std::atomic<int> freedWithMarker;

#endif  // SEALWRIGHT_TESTS_UTIL_WATCHED_FREE_H_
