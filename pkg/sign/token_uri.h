// A token URI (RFC 7512) taken apart: what selects the module, the token and
// the key, and the PIN it carries. Part of the token backend inside
// pkg/sign; only token_*.cpp include it.
#ifndef SEALWRIGHT_PKG_SIGN_TOKEN_URI_H_
#define SEALWRIGHT_PKG_SIGN_TOKEN_URI_H_

#include <p11-kit/pkcs11.h>
#include <p11-kit/uri.h>

#include <memory>
#include <optional>
#include <string>

#include "secret_bytes.h"
#include "util/result.h"

namespace sign::token {

struct UriFree {
  void operator()(P11KitUri* uri) const { p11_kit_uri_free(uri); }
};
using UriPtr = std::unique_ptr<P11KitUri, UriFree>;

struct TokenUri {
  UriPtr uri;              // the path attributes and the query, pin-value left out
  std::string modulePath;  // the module to load
  // The PIN given in the URI, from pin-value or read from pin-source.
  std::optional<SecretBytes> pin;
};

// Takes text apart. The pin-value is cut out before p11-kit sees the text,
// so that its only copy is wiped memory; pin-source names a file whose
// content, trimmed of white space, is the PIN. Without module-path or
// module-name the module is p11-kit's proxy. Errors read "invalid token
// URI: ..." or name the pin-source file that could not be read.
util::Result<TokenUri> ParseTokenUri(const std::string& text);

// The URI's attributes of one kind (P11_KIT_URI_FOR_TOKEN, ...) as a URI,
// for messages: never its PIN.
std::string FormatPart(P11KitUri* uri, P11KitUriType part);

}  // namespace sign::token

#endif  // SEALWRIGHT_PKG_SIGN_TOKEN_URI_H_
