// Keys in a token, through the PKCS#11 C API.
//
// One run opens the module once, selects one token by the URI's token
// attributes (label, serial, model, manufacturer; never by slot number,
// which a token may change when it is initialised), opens one session and
// logs in at most once: a wrong or locked PIN is reported, never tried
// again, since every try costs one of the token's few. The key is the one
// object that matches the URI; two matches are an error that names both,
// so a second key with the same label can never sign in the first one's
// place. Digests are made in the process and the token signs their
// DigestInfo with CKM_RSA_PKCS, so the signatures are those the key's PEM
// form makes, byte for byte.
//
// At load the public half is checked as a PEM key's is, and one signature
// is made and verified with the token's public key object: a token key has
// no private parts to compare. Once a signature fails (the token was
// removed, the session ended), every later one fails the same way without
// asking the token again.
//
// Every handle is owned: the session closes and the module is finalised on
// every path out, a failed load included.
#include "token_key.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "internal/passphrase.h"
#include "token_module.h"
#include "token_uri.h"

namespace sign {
namespace {

using token::CallError;
using token::FormatPart;
using token::Module;
using token::QuietStdout;
using token::TokenUri;
using util::Error;

// Far beyond any RSA key a token holds, as libcrypto bounds it too.
constexpr int kMaxModulusBits = 16384;

// text in double quotes, with quotes, backslashes and bytes that are not
// printable ASCII escaped: a token's label is the token's to choose.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A blank-padded field of a PKCS#11 info structure, without the padding.
template <size_t N>
std::string_view field(const CK_UTF8CHAR (&text)[N]) {
  std::string_view view(reinterpret_cast<const char*>(text), N);
  while (!view.empty() && (view.back() == ' ' || view.back() == '\0')) view.remove_suffix(1);
  return view;
}

// names in byte order, so that a message does not change with the order
// in which a module lists its slots or objects.
std::string listed(std::vector<std::string> names, bool more) {
  std::sort(names.begin(), names.end());
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() && !more ? " and " : ", ";
    text += names[i];
  }
  if (more) text += " and more";
  return text;
}

struct BNFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using BN = std::unique_ptr<BIGNUM, BNFree>;

// An open session on the one token that the URI selects. Destroyed in
// reverse order: the session closes before the module lets go.
class Token {
 public:
  Token(std::shared_ptr<Module> module, CK_SLOT_ID slot, const CK_TOKEN_INFO& info)
      : module_(std::move(module)), slot_(slot), info_(info), name_(quoted(field(info.label))) {}
  ~Token() {
    if (session_ == CK_INVALID_HANDLE) return;
    QuietStdout quiet;
    static_cast<void>((*module_)->C_CloseSession(session_));
  }
  Token(const Token&) = delete;
  Token& operator=(const Token&) = delete;

  // The token's label in double quotes, for messages.
  const std::string& name() const { return name_; }
  const CK_TOKEN_INFO& info() const { return info_; }
  CK_SLOT_ID slot() const { return slot_; }
  CK_SESSION_HANDLE session() const { return session_; }
  CK_FUNCTION_LIST* functions() const { return module_->operator->(); }

  Error OpenSession() {
    QuietStdout quiet;
    CK_RV rv = functions()->C_OpenSession(slot_, CKF_SERIAL_SESSION, nullptr, nullptr, &session_);
    if (rv != CKR_OK) session_ = CK_INVALID_HANDLE;
    return rv == CKR_OK ? Error() : failed("C_OpenSession", rv);
  }

  // "token "label": call: CKR_..."
  Error failed(const std::string& call, CK_RV rv) const {
    return Error::New("token " + name_ + ": " + CallError(call, rv).message());
  }

 private:
  std::shared_ptr<Module> module_;
  CK_SLOT_ID slot_;
  CK_TOKEN_INFO info_;
  std::string name_;
  CK_SESSION_HANDLE session_ = CK_INVALID_HANDLE;
};

// The one initialised token that matches the URI's module, slot and token
// attributes, with a session open on it.
util::Result<std::unique_ptr<Token>> openToken(const TokenUri& parsed) {
  util::Result<std::shared_ptr<Module>> module = Module::Open(parsed.modulePath);
  if (!module.ok()) return module.error();
  CK_FUNCTION_LIST* f = (*module)->operator->();
  P11KitUri* uri = parsed.uri.get();
  const std::string wanted = FormatPart(uri, P11_KIT_URI_FOR_TOKEN);
  QuietStdout quiet;

  CK_INFO moduleInfo;
  CK_RV rv = f->C_GetInfo(&moduleInfo);
  if (rv != CKR_OK) {
    return Error::New("loading PKCS#11 module: " + CallError("C_GetInfo", rv).message());
  }
  std::vector<CK_SLOT_ID> slots;
  if (p11_kit_uri_match_module_info(uri, &moduleInfo)) {
    CK_ULONG count = 0;
    rv = f->C_GetSlotList(CK_TRUE, nullptr, &count);
    if (rv == CKR_OK) {
      slots.resize(count);
      rv = f->C_GetSlotList(CK_TRUE, slots.data(), &count);
      slots.resize(count);
    }
    if (rv != CKR_OK) {
      return Error::New("listing tokens: " + CallError("C_GetSlotList", rv).message());
    }
  }

  std::vector<std::pair<CK_SLOT_ID, CK_TOKEN_INFO>> matches;
  for (CK_SLOT_ID slot : slots) {
    CK_SLOT_INFO slotInfo;
    CK_TOKEN_INFO tokenInfo;
    if (f->C_GetSlotInfo(slot, &slotInfo) != CKR_OK ||
        !p11_kit_uri_match_slot_info(uri, &slotInfo)) {
      continue;
    }
    // A token gone since the listing, or one never initialised (SoftHSM2
    // always offers one), holds no key.
    if (f->C_GetTokenInfo(slot, &tokenInfo) != CKR_OK ||
        (tokenInfo.flags & CKF_TOKEN_INITIALIZED) == 0 ||
        !p11_kit_uri_match_token_info(uri, &tokenInfo)) {
      continue;
    }
    matches.emplace_back(slot, tokenInfo);
  }
  if (matches.empty()) return Error::New("no token matches " + wanted);
  if (matches.size() > 1) {
    // The PIN goes to one token only: guessing would spend another's tries.
    std::vector<std::string> names;
    names.reserve(matches.size());
    for (const auto& match : matches) names.push_back(quoted(field(match.second.label)));
    return Error::New("several tokens match " + wanted + ": " + listed(std::move(names), false));
  }
  auto opened = std::make_unique<Token>(*std::move(module), matches[0].first, matches[0].second);
  if (Error err = opened->OpenSession()) return err;
  return opened;
}

// Logs in once, when the token asks for it or a PIN was given.
Error logIn(Token& token, const SecretBytes* pin, bool loginNeeded) {
  CK_FLAGS flags = token.info().flags;
  bool required = loginNeeded && (flags & CKF_LOGIN_REQUIRED) != 0;
  if (pin == nullptr && !required) return Error();
  const std::string context = "logging in to token " + token.name();
  if (flags & CKF_USER_PIN_LOCKED) return Error::New(context + ": the PIN is locked");
  bool pinPad = (flags & CKF_PROTECTED_AUTHENTICATION_PATH) != 0;
  if (pin == nullptr && !pinPad) {
    return Error::New("token " + token.name() + " needs a PIN and none was given");
  }
  QuietStdout quiet;
  CK_RV rv = token.functions()->C_Login(
      token.session(), CKU_USER, pin != nullptr ? const_cast<CK_UTF8CHAR*>(pin->data()) : nullptr,
      pin != nullptr ? pin->size() : 0);
  switch (rv) {
    case CKR_OK:
    case CKR_USER_ALREADY_LOGGED_IN:
      return Error();
    case CKR_PIN_INCORRECT:
      return Error::New(context + ": wrong PIN");
    case CKR_PIN_LOCKED:
      return Error::New(context + ": the PIN is locked");
    default:
      return Error::New(context + ": " + CallError("C_Login", rv).message());
  }
}

// The value of one attribute; nothing when the token does not show it.
std::optional<std::string> attribute(const Token& token, CK_OBJECT_HANDLE object,
                                     CK_ATTRIBUTE_TYPE type) {
  QuietStdout quiet;
  CK_ATTRIBUTE a{type, nullptr, 0};
  if (token.functions()->C_GetAttributeValue(token.session(), object, &a, 1) != CKR_OK ||
      a.ulValueLen == CK_UNAVAILABLE_INFORMATION) {
    return std::nullopt;
  }
  std::string value(a.ulValueLen, '\0');
  a.pValue = value.data();
  if (token.functions()->C_GetAttributeValue(token.session(), object, &a, 1) != CKR_OK ||
      a.ulValueLen > value.size()) {
    return std::nullopt;
  }
  value.resize(a.ulValueLen);
  return value;
}

template <typename T>
std::optional<T> scalar(const Token& token, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
  std::optional<std::string> bytes = attribute(token, object, type);
  if (!bytes || bytes->size() != sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, bytes->data(), sizeof value);
  return value;
}

// An object as a URI of its label, id and class, for messages.
std::string describe(const Token& token, CK_OBJECT_HANDLE object, CK_OBJECT_CLASS cls) {
  token::UriPtr uri(p11_kit_uri_new());
  if (!uri) return "pkcs11:";
  for (CK_ATTRIBUTE_TYPE type : {CKA_LABEL, CKA_ID}) {
    if (std::optional<std::string> value = attribute(token, object, type)) {
      CK_ATTRIBUTE a{type, value->data(), value->size()};
      p11_kit_uri_set_attribute(uri.get(), &a);
    }
  }
  CK_ATTRIBUTE a{CKA_CLASS, &cls, sizeof cls};
  p11_kit_uri_set_attribute(uri.get(), &a);
  return FormatPart(uri.get(), P11_KIT_URI_FOR_OBJECT);
}

std::string_view kindOf(CK_OBJECT_CLASS cls) {
  return cls == CKO_PRIVATE_KEY ? "private key" : "public key";
}

// The objects of class cls that match the template; at most limit of them.
std::vector<CK_OBJECT_HANDLE> find(const Token& token, std::vector<CK_ATTRIBUTE> match,
                                   CK_OBJECT_CLASS cls, CK_ULONG limit) {
  match.push_back({CKA_CLASS, &cls, sizeof cls});
  QuietStdout quiet;
  std::vector<CK_OBJECT_HANDLE> found(limit);
  CK_ULONG count = 0;
  CK_FUNCTION_LIST* f = token.functions();
  if (f->C_FindObjectsInit(token.session(), match.data(), match.size()) != CKR_OK) return {};
  if (f->C_FindObjects(token.session(), found.data(), limit, &count) != CKR_OK) count = 0;
  static_cast<void>(f->C_FindObjectsFinal(token.session()));
  found.resize(count);
  return found;
}

// The one key of class cls that the URI's object attributes select.
util::Result<CK_OBJECT_HANDLE> oneKey(const Token& token, P11KitUri* uri, CK_OBJECT_CLASS cls) {
  CK_ATTRIBUTE a{CKA_CLASS, &cls, sizeof cls};
  p11_kit_uri_set_attribute(uri, &a);
  const std::string wanted = FormatPart(uri, P11_KIT_URI_FOR_OBJECT);
  CK_ULONG count = 0;
  CK_ATTRIBUTE* attributes = p11_kit_uri_get_attributes(uri, &count);
  std::vector<CK_ATTRIBUTE> match;
  for (CK_ULONG i = 0; i < count; ++i) {
    if (attributes[i].type != CKA_CLASS) match.push_back(attributes[i]);
  }
  std::vector<CK_OBJECT_HANDLE> keys = find(token, match, cls, 3);
  const std::string where = " in token " + token.name();
  if (keys.empty()) {
    return Error::New("no " + std::string(kindOf(cls)) + " matches " + wanted + where);
  }
  if (keys.size() > 1) {
    std::vector<std::string> names;
    for (size_t i = 0; i < 2; ++i) names.push_back(describe(token, keys[i], cls));
    return Error::New("several " + std::string(kindOf(cls)) + "s match " + wanted + where + ": " +
                      listed(std::move(names), keys.size() > 2));
  }
  return keys[0];
}

// The RSA public key of modulus and exponent, checked as a PEM key is.
util::Result<PKey> rsaPublicKey(std::string_view modulus, std::string_view exponent,
                                const std::string& what) {
  auto bytes = [](std::string_view v) { return reinterpret_cast<const unsigned char*>(v.data()); };
  BN n(BN_bin2bn(bytes(modulus), static_cast<int>(modulus.size()), nullptr));
  BN e(BN_bin2bn(bytes(exponent), static_cast<int>(exponent.size()), nullptr));
  if (!n || !e || !BN_is_odd(n.get()) || BN_num_bits(n.get()) > kMaxModulusBits ||
      BN_cmp(n.get(), e.get()) <= 0) {
    ERR_clear_error();
    return Error::New("the modulus of " + what + " is unusable");
  }
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* made = nullptr;
  bool ok = build != nullptr && ctx != nullptr &&
            OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n.get()) == 1 &&
            OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e.get()) == 1 &&
            (params = OSSL_PARAM_BLD_to_param(build)) != nullptr &&
            EVP_PKEY_fromdata_init(ctx) == 1 &&
            EVP_PKEY_fromdata(ctx, &made, EVP_PKEY_PUBLIC_KEY, params) == 1;
  PKey key(made);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  EVP_PKEY_CTX_free(ctx);
  ERR_clear_error();
  if (!ok) return Error::New("the modulus of " + what + " is unusable");
  if (!PublicExponentUsable(key.get())) {
    return Error::New("the public exponent of " + what + " is unusable");
  }
  return key;
}

// The public half of an RSA key object.
util::Result<PKey> publicHalf(const Token& token, CK_OBJECT_HANDLE object, CK_OBJECT_CLASS cls) {
  std::optional<CK_KEY_TYPE> type = scalar<CK_KEY_TYPE>(token, object, CKA_KEY_TYPE);
  if (!type || *type != CKK_RSA) return Error::New("not an RSA " + std::string(kindOf(cls)));
  std::optional<std::string> modulus = attribute(token, object, CKA_MODULUS);
  std::optional<std::string> exponent = attribute(token, object, CKA_PUBLIC_EXPONENT);
  const std::string what = describe(token, object, cls);
  if (!modulus || !exponent) {
    return Error::New("the token does not show the public half of " + what);
  }
  return rsaPublicKey(*modulus, *exponent, what);
}

// The class that the URI's type= asks for, or fallback without one.
std::optional<CK_OBJECT_CLASS> classOf(P11KitUri* uri, CK_OBJECT_CLASS fallback) {
  CK_ATTRIBUTE* a = p11_kit_uri_get_attribute(uri, CKA_CLASS);
  if (a == nullptr) return fallback;
  CK_OBJECT_CLASS cls;
  if (a->ulValueLen != sizeof cls) return std::nullopt;
  std::memcpy(&cls, a->pValue, sizeof cls);
  return cls;
}

// The private key's operation for the run.
class TokenPrivateKey : public internal::ExternalKey {
 public:
  TokenPrivateKey(std::unique_ptr<Token> token, CK_OBJECT_HANDLE key, size_t size)
      : token_(std::move(token)), key_(key), size_(size) {}

  util::Result<std::string> SignDigestInfo(std::string_view digestInfo) override {
    if (broken_) return broken_;
    QuietStdout quiet;
    CK_FUNCTION_LIST* f = token_->functions();
    CK_MECHANISM mechanism{CKM_RSA_PKCS, nullptr, 0};
    CK_RV rv = f->C_SignInit(token_->session(), &mechanism, key_);
    if (rv != CKR_OK) return broken(token_->failed("C_SignInit", rv));
    std::string value(size_, '\0');
    CK_ULONG length = value.size();
    std::string data(digestInfo);
    rv = f->C_Sign(token_->session(), reinterpret_cast<CK_BYTE*>(data.data()), data.size(),
                   reinterpret_cast<CK_BYTE*>(value.data()), &length);
    if (rv != CKR_OK) return broken(token_->failed("C_Sign", rv));
    if (length > size_ || length == 0) return broken(token_->failed("C_Sign", CKR_GENERAL_ERROR));
    // A signature is as long as the modulus; a token may leave out its
    // leading zero bytes.
    if (length < size_) value.insert(0, size_ - length, '\0'), value.resize(size_);
    return value;
  }

 private:
  Error broken(Error err) {
    broken_ = err;
    return err;
  }

  std::unique_ptr<Token> token_;
  CK_OBJECT_HANDLE key_;
  size_t size_;
  Error broken_;  // the failure that ended signing, repeated for every later file
};

// Signs a fixed digest and verifies it with the public key.
Error selfTest(internal::ExternalKey& key, EVP_PKEY* publicKey, const std::string& what) {
  static constexpr std::string_view kMessage = "sealwright token self-test";
  unsigned char digest[32];
  unsigned int digestSize = 0;
  const EVP_MD* md = EVP_sha256();
  if (EVP_Digest(kMessage.data(), kMessage.size(), digest, &digestSize, md, nullptr) != 1) {
    ERR_clear_error();
    return Error::New("self-test: digest failed");
  }
  std::string digestInfo(internal::DigestInfoPrefix(md));
  digestInfo.append(reinterpret_cast<const char*>(digest), digestSize);
  util::Result<std::string> signature = key.SignDigestInfo(digestInfo);
  if (!signature.ok()) return Error::Wrap("self-test", signature.error());
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, publicKey, nullptr);
  bool valid = ctx != nullptr && EVP_PKEY_verify_init(ctx) == 1 &&
               EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
               EVP_PKEY_CTX_set_signature_md(ctx, md) == 1 &&
               EVP_PKEY_verify(ctx, reinterpret_cast<const unsigned char*>(signature->data()),
                               signature->size(), digest, digestSize) == 1;
  EVP_PKEY_CTX_free(ctx);
  ERR_clear_error();
  if (!valid) {
    return Error::New("self-test: the signature of " + what +
                      " does not verify with its public key");
  }
  return Error();
}

}  // namespace

bool IsTokenUri(std::string_view key) { return key.starts_with("pkcs11:"); }

util::Result<TokenSigningKey> OpenTokenSigningKey(const std::string& uri, const std::string& pin) {
  util::Result<TokenUri> parsed = token::ParseTokenUri(uri);
  if (!parsed.ok()) return parsed.error();
  P11KitUri* u = parsed->uri.get();
  std::optional<CK_OBJECT_CLASS> cls = classOf(u, CKO_PRIVATE_KEY);
  if (cls != CKO_PRIVATE_KEY) return Error::New("signing needs a private key (type=private)");
  // The -p value, resolved as a passphrase is, before the URI's own PIN.
  std::optional<SecretBytes> givenPin;
  if (!pin.empty()) givenPin = internal::ResolvePassphrase(pin);
  std::optional<SecretBytes>& thePin = givenPin ? givenPin : parsed->pin;

  util::Result<std::unique_ptr<Token>> token = openToken(*parsed);
  if (!token.ok()) return token.error();
  Token& t = **token;
  {
    QuietStdout quiet;
    CK_MECHANISM_INFO info;
    CK_RV rv = t.functions()->C_GetMechanismInfo(t.slot(), CKM_RSA_PKCS, &info);
    if (rv != CKR_OK || (info.flags & CKF_SIGN) == 0) {
      return Error::New("token " + t.name() + " cannot sign with CKM_RSA_PKCS");
    }
  }
  Error login = logIn(t, thePin ? &*thePin : nullptr, true);
  // Logged in for the whole run: the PIN is of no further use.
  givenPin.reset();
  parsed->pin.reset();
  if (login) return login;

  util::Result<CK_OBJECT_HANDLE> key = oneKey(t, u, CKO_PRIVATE_KEY);
  if (!key.ok()) return key.error();
  const std::string what = describe(t, *key, CKO_PRIVATE_KEY);
  std::optional<CK_KEY_TYPE> type = scalar<CK_KEY_TYPE>(t, *key, CKA_KEY_TYPE);
  if (!type || *type != CKK_RSA) return Error::New("not an RSA private key");
  if (scalar<CK_BBOOL>(t, *key, CKA_SIGN).value_or(CK_FALSE) != CK_TRUE) {
    return Error::New(what + " is not allowed to sign");
  }
  if (scalar<CK_BBOOL>(t, *key, CKA_ALWAYS_AUTHENTICATE).value_or(CK_FALSE) == CK_TRUE) {
    return Error::New(what + " asks for the PIN before every signature, which a batch cannot give");
  }

  // The public half from the public key object of the same id, as the
  // token holds it; the private key's own attributes where there is none.
  CK_OBJECT_HANDLE publicObject = *key;
  CK_OBJECT_CLASS publicClass = CKO_PRIVATE_KEY;
  if (std::optional<std::string> id = attribute(t, *key, CKA_ID); id && !id->empty()) {
    std::vector<CK_OBJECT_HANDLE> pub =
        find(t, {{CKA_ID, id->data(), id->size()}}, CKO_PUBLIC_KEY, 2);
    if (pub.size() == 1) publicObject = pub[0], publicClass = CKO_PUBLIC_KEY;
  }
  util::Result<PKey> publicKey = publicHalf(t, publicObject, publicClass);
  if (!publicKey.ok()) return publicKey.error();
  // Where the private key shows its modulus, it must be the public key's;
  // the self-test below covers a token that does not show it.
  if (publicObject != *key) {
    std::optional<std::string> own = attribute(t, *key, CKA_MODULUS);
    if (own && own != attribute(t, publicObject, CKA_MODULUS)) {
      return Error::New("the public key " + describe(t, publicObject, CKO_PUBLIC_KEY) +
                        " is not the public half of " + what);
    }
  }

  auto size = static_cast<size_t>(EVP_PKEY_get_size(publicKey->get()));
  auto privateKey = std::make_unique<TokenPrivateKey>(*std::move(token), *key, size);
  if (Error err = selfTest(*privateKey, publicKey->get(), what)) return err;
  return TokenSigningKey{*std::move(publicKey), std::move(privateKey)};
}

util::Result<PKey> ReadTokenPublicKey(const std::string& uri) {
  util::Result<TokenUri> parsed = token::ParseTokenUri(uri);
  if (!parsed.ok()) return parsed.error();
  P11KitUri* u = parsed->uri.get();
  std::optional<CK_OBJECT_CLASS> cls = classOf(u, CKO_PUBLIC_KEY);
  const CK_OBJECT_CLASS wanted = cls.value_or(CKO_DATA);
  if (wanted != CKO_PUBLIC_KEY && wanted != CKO_PRIVATE_KEY) {
    return Error::New("checking needs a public key (type=public) or a private key (type=private)");
  }
  util::Result<std::unique_ptr<Token>> token = openToken(*parsed);
  if (!token.ok()) return token.error();
  // Public objects need no login; one is made only with a PIN in the URI.
  Error login = logIn(**token, parsed->pin ? &*parsed->pin : nullptr, false);
  parsed->pin.reset();
  if (login) return login;
  util::Result<CK_OBJECT_HANDLE> key = oneKey(**token, u, *cls);
  if (!key.ok()) return key.error();
  return publicHalf(**token, *key, *cls);
}

}  // namespace sign
