// Contents past 2 GiB and 4 GiB, where a 32-bit length or offset would wrap.
// The mapping is anonymous and left untouched apart from the few bytes
// written, so it costs address space and page tables, not memory.
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "check/audit.h"
#include "check/plugin.h"

namespace {

class HugeContent : public testing::Test {
 protected:
  static constexpr size_t kPage = 4096;
  static constexpr size_t kSize = (size_t{4} << 30) + 3 * kPage;

  void SetUp() override {
    if (sizeof(size_t) < 8) GTEST_SKIP() << "needs a 64-bit address space";
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#ifdef MAP_NORESERVE
    flags |= MAP_NORESERVE;  // only a few pages are ever written
#endif
    void* p = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (p == MAP_FAILED) GTEST_SKIP() << "cannot map " << kSize << " bytes";
    bytes_ = static_cast<char*>(p);
  }
  void TearDown() override {
    if (bytes_ != nullptr) munmap(bytes_, kSize);
  }

  void put(size_t at, std::string_view s) { std::memcpy(bytes_ + at, s.data(), s.size()); }
  std::string_view content() const { return {bytes_, kSize}; }

  char* bytes_ = nullptr;
};

TEST_F(HugeContent, FindsLinesPast4GiB) {
  // Zero bytes are ordinary characters: nothing matches yet.
  put(kSize - 2 * kPage, "<item x>");
  EXPECT_FALSE(check::IsAudit(content()));
  EXPECT_FALSE(check::IsPlugin(content()));

  put((size_t{1} << 31) + 10, "\nscript_id x(");   // past 2 GiB, not a call
  put((size_t{1} << 32) + 10, "\nscript_id \n(");  // past 4 GiB, a call
  EXPECT_TRUE(check::IsPlugin(content()));
  put(kSize - 8, "\n<report");
  EXPECT_TRUE(check::IsAudit(content()));
}

}  // namespace
