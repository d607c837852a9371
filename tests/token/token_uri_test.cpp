// Taking a token URI apart: the PIN cut out of the query and decoded, the
// module chosen, and the URIs that are refused before any module loads.
#include <gtest/gtest.h>

#include "support/files.h"
#include "token_uri.h"

namespace testing_token {
namespace {

using sign::token::ParseTokenUri;
using sign::token::TokenUri;

// The "12&=" row fixes the order of work: the query is split at & first and the value decoded
// afterwards. Decoding first would end the PIN at "12". When pin-value is repeated, the last one
// wins.
TEST(TokenUri, PinValueIsDecodedAndNeverReachesTheParser) {
  struct Case {
    const char* uri;
    const char* pin;
  } cases[] = {
      {"pkcs11:token=a?pin-value=1234", "1234"},
      {"pkcs11:token=a?pin-value=%31%32%26%3d", "12&="},  // & and = encoded
      {"pkcs11:token=a?module-path=/m.so&pin-value=x&pin-value=last", "last"},
      {"pkcs11:token=a?pin-value=", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    util::Result<TokenUri> parsed = ParseTokenUri(c.uri);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message();
    // An empty pin-value still counts as a PIN given, so the optional is set and holds "".
    ASSERT_TRUE(parsed->pin.has_value());
    EXPECT_EQ(parsed->pin->view(), c.pin);
    // The PIN is cut out before p11-kit parses the rest, so the parsed URI must have none to
    // return; only the pin member holds it.
    EXPECT_EQ(p11_kit_uri_get_pin_value(parsed->uri.get()), nullptr);
  }
  // Cutting out the PIN must leave the attribute in front of it whole.
  util::Result<TokenUri> kept = ParseTokenUri("pkcs11:token=a?module-path=/m.so&pin-value=1");
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept->modulePath, "/m.so");
}

TEST(TokenUri, ModuleFromPathNameOrTheProxy) {
  EXPECT_EQ(ParseTokenUri("pkcs11:token=a?module-path=lib/m.so")->modulePath, "lib/m.so");
  // A bare name is a file here, not a search of the dynamic linker's path.
  EXPECT_EQ(ParseTokenUri("pkcs11:token=a?module-path=m.so")->modulePath, "./m.so");
  // With neither module-path nor module-name, the proxy module is the fallback.
  EXPECT_EQ(ParseTokenUri("pkcs11:token=a")->modulePath, SEALWRIGHT_P11_PROXY);
}

TEST(TokenUri, PinSourceIsAFileWhoseContentIsTrimmed) {
  const std::string file = testing_support::ScratchFile("pin", "  4321 \r\n");
  for (const std::string& source : {"file:" + file, file, "file://" + file}) {
    util::Result<TokenUri> parsed = ParseTokenUri("pkcs11:token=a?pin-source=" + source);
    ASSERT_TRUE(parsed.ok()) << source << ": " << parsed.error().message();
    EXPECT_EQ(parsed->pin->view(), "4321");
  }
}

// The messages are compared whole, so rewording one breaks its row. A misspelt attribute such as
// tokne is refused, not ignored.
TEST(TokenUri, RefusedBeforeAnyModuleLoads) {
  struct Case {
    const char* uri;
    const char* message;
  } cases[] = {
      {"pkcs11:token=a?pin-value=%4", "invalid token URI: bad percent-encoding"},
      {"pkcs11:token=a?pin-value=%zz", "invalid token URI: bad percent-encoding"},
      {"pkcs11:token=%zz", "invalid token URI: bad percent-encoding"},
      {"pkcs11:token=a;tokne=b", "invalid token URI: unknown attribute"},
      {"pkcs11:token=a?pin-source=https://example.com/pin",
       "invalid token URI: pin-source must name a file"},
      {"pkcs11:token=a?pin-source=file://host/pin",
       "invalid token URI: pin-source must name a local file"},
      {"pkcs11:token=a?module-name=../etc/x", "invalid token URI: bad module-name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    util::Result<TokenUri> parsed = ParseTokenUri(c.uri);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().message(), c.message);
  }
}

}  // namespace
}  // namespace testing_token
