#include "util/peak_rss.h"

#include <sys/resource.h>

#include <cstddef>
#include <memory>

#include <gtest/gtest.h>

namespace {

// After this process has touched 64 MiB, its peak is at least that, and far
// below what it would read as with the unit wrong by 1024 either way.
TEST(PeakRss, CountsKibibytes) {
  const size_t kTouched = size_t{64} << 20;
  std::unique_ptr<char[]> block(new char[kTouched]);
  // Through volatile, so that no compiler drops the block as unused.
  volatile char* bytes = block.get();
  for (size_t at = 0; at < kTouched; at += 4096) bytes[at] = 0x5a;
  struct rusage usage {};
  ASSERT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
  const long kib = util::PeakRssKiB(usage);
  EXPECT_GE(kib, static_cast<long>(kTouched >> 10));
  EXPECT_LT(kib, 16L << 20) << "more than 16 GiB: bytes taken for KiB";
}

}  // namespace
