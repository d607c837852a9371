#include "temp_name.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>

#include "util/hex.h"
#include "util/path.h"

namespace fs {
namespace {

// 64 bits nobody can predict, where the system offers them. Exclusive
// creation keeps a guessed name harmless; this only keeps names apart. The
// system's source is set up once per process, as setting it up costs about
// as much as writing a small file.
unsigned long long randomBits() {
  static const unsigned long long seed = [] {
    try {
      std::random_device random;
      return (static_cast<unsigned long long>(random()) << 32) | random();
    } catch (...) {
      // No entropy source: the mix below still tells attempts apart.
      return 0ull;
    }
  }();
  // The seed and this counter are the only state kept between writes. They
  // only keep temporary names apart: a name met twice, or guessed by
  // another user, fails the exclusive creation and the next attempt takes
  // another, so nothing else depends on them. Atomic, so that writes from
  // several threads would not make that a data race.
  static std::atomic<unsigned long long> counter{0};
  return seed ^ (++counter * 0x9e3779b97f4a7c15ull) ^
         (static_cast<unsigned long long>(::getpid()) << 32) ^
         static_cast<unsigned long long>(
             std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace

std::string TempNameFor(const std::string& target) {
  std::string suffix;
  for (unsigned long long bits = randomBits(), i = 0; i < 16; ++i, bits >>= 4) {
    suffix += util::kHexDigits[bits & 0xf];
  }
  // Stay well inside the limit on one name's length, cutting between two
  // UTF-8 characters: some file systems refuse a name with half of one.
  std::string base = util::BaseName(target);
  if (base.size() > 120) {
    size_t cut = 120;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xc0) == 0x80) --cut;
    base.resize(cut);
  }
  const size_t slash = target.rfind('/');
  std::string name = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  name.append(".").append(base).append(".tmp-").append(suffix);
  return name;
}

}  // namespace fs
