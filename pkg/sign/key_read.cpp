#include "key_read.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include "fs/read_file.h"
#include "internal/passphrase.h"
#include "internal/pem.h"
#include "internal/pem_decrypt.h"

namespace sign {
namespace {

using util::Error;

// Far beyond any real key file (a 16384-bit key in PEM is about 12 KiB),
// yet a bound: a key named /dev/zero or an endless FIFO fails instead of
// filling memory.
constexpr size_t kMaxKeyFile = size_t{16} << 20;

struct BNFree {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using BN = std::unique_ptr<BIGNUM, BNFree>;
struct BNCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

// True when der is exactly one DER element, trailing bytes excluded.
bool isOneElement(std::string_view der) {
  if (der.size() < 2) return false;
  size_t header = 2;
  size_t length = static_cast<unsigned char>(der[1]);
  if (length & 0x80) {
    size_t count = length & 0x7f;
    // 0x80 is the indefinite length of BER, never DER.
    if (count == 0 || count > sizeof(size_t) || der.size() < 2 + count) return false;
    length = 0;
    for (size_t i = 0; i < count; ++i) {
      length = length << 8 | static_cast<unsigned char>(der[2 + i]);
    }
    header += count;
  }
  return length <= der.size() - header && header + length == der.size();
}

const unsigned char* bytesOf(std::string_view der) {
  return reinterpret_cast<const unsigned char*>(der.data());
}

// An RSAPrivateKey (PKCS#1). The library also takes an RSA PrivateKeyInfo
// here, which the PKCS#8 step would accept anyway.
PKey decodePKCS1(std::string_view der) {
  const unsigned char* p = bytesOf(der);
  PKey key(d2i_PrivateKey_ex(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size()), nullptr,
                             nullptr));
  ERR_clear_error();
  return key;
}

// An unencrypted PrivateKeyInfo (PKCS#8) of any algorithm the library knows.
PKey decodePKCS8(std::string_view der) {
  const unsigned char* p = bytesOf(der);
  PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size()));
  PKey key;
  if (info != nullptr) key.reset(EVP_PKCS82PKEY(info));
  PKCS8_PRIV_KEY_INFO_free(info);
  ERR_clear_error();
  return key;
}

// A SubjectPublicKeyInfo (PKIX) of any algorithm the library knows.
PKey decodePKIX(std::string_view der) {
  const unsigned char* p = bytesOf(der);
  PKey key(d2i_PUBKEY_ex(nullptr, &p, static_cast<long>(der.size()), nullptr, nullptr));
  ERR_clear_error();
  return key;
}

BN getBN(const EVP_PKEY* key, const char* name) {
  BIGNUM* b = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &b) != 1) b = nullptr;
  return BN(b);
}

// Whether the public exponent can make signatures that need the private
// key: with e = 1 the RSA operation is the identity, so anyone could write
// a "signature", and an even e has no inverse modulo p-1.
bool exponentUsable(const EVP_PKEY* key) {
  BN e = getBN(key, OSSL_PKEY_PARAM_RSA_E);
  // Odd with at least two bits: 3 or more.
  return e && !BN_is_negative(e.get()) && BN_is_odd(e.get()) && BN_num_bits(e.get()) >= 2;
}

// Whether the parts of an RSA private key agree: n = p*q, e*d = 1 modulo p-1
// and q-1, and the CRT values belong to d, p and q. Primality is not
// tested: that costs far more than the rest and is no matter of agreement.
bool partsAgree(EVP_PKEY* key) {
  if (BN third = getBN(key, OSSL_PKEY_PARAM_RSA_FACTOR3)) {
    // Multi-prime keys are rare; the library's own check covers them.
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    bool ok = ctx != nullptr && EVP_PKEY_pairwise_check(ctx) == 1;
    EVP_PKEY_CTX_free(ctx);
    return ok;
  }
  BN n = getBN(key, OSSL_PKEY_PARAM_RSA_N), e = getBN(key, OSSL_PKEY_PARAM_RSA_E),
     d = getBN(key, OSSL_PKEY_PARAM_RSA_D), p = getBN(key, OSSL_PKEY_PARAM_RSA_FACTOR1),
     q = getBN(key, OSSL_PKEY_PARAM_RSA_FACTOR2), dp = getBN(key, OSSL_PKEY_PARAM_RSA_EXPONENT1),
     dq = getBN(key, OSSL_PKEY_PARAM_RSA_EXPONENT2),
     qinv = getBN(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
  std::unique_ptr<BN_CTX, BNCtxFree> ctx(BN_CTX_secure_new());
  BN t(BN_new()), p1(BN_new()), q1(BN_new());
  if (!n || !e || !d || !p || !q || !dp || !dq || !qinv || !ctx || !t || !p1 || !q1) return false;
  // p and q above 1 keep p-1 and q-1 usable as moduli.
  if (BN_cmp(p.get(), BN_value_one()) <= 0 || BN_cmp(q.get(), BN_value_one()) <= 0) return false;
  auto isOne = [&](const BIGNUM* a, const BIGNUM* b, const BIGNUM* m) {
    return BN_mod_mul(t.get(), a, b, m, ctx.get()) == 1 && BN_is_one(t.get());
  };
  auto modEquals = [&](const BIGNUM* a, const BIGNUM* m, const BIGNUM* want) {
    return BN_nnmod(t.get(), a, m, ctx.get()) == 1 && BN_cmp(t.get(), want) == 0;
  };
  return BN_mul(t.get(), p.get(), q.get(), ctx.get()) == 1 && BN_cmp(t.get(), n.get()) == 0 &&
         BN_sub(p1.get(), p.get(), BN_value_one()) == 1 &&
         BN_sub(q1.get(), q.get(), BN_value_one()) == 1 && isOne(e.get(), d.get(), p1.get()) &&
         isOne(e.get(), d.get(), q1.get()) && modEquals(d.get(), p1.get(), dp.get()) &&
         modEquals(d.get(), q1.get(), dq.get()) && isOne(qinv.get(), q.get(), p.get());
}

util::Result<PKey> parsePrivateKey(std::string_view der) {
  // Parsers may stop at the end of the first element; bytes after it must
  // fail the parse rather than be ignored.
  PKey key;
  if (isOneElement(der)) {
    key = decodePKCS1(der);
    if (!key) key = decodePKCS8(der);
  }
  if (!key) return Error::New("failed to parse private key certificate");
  // RSA-PSS keys are another kind: they cannot make PKCS#1 v1.5 signatures.
  if (!EVP_PKEY_is_a(key.get(), "RSA")) return Error::New("not an RSA private key");
  bool agree = exponentUsable(key.get()) && partsAgree(key.get());
  ERR_clear_error();
  if (!agree) return Error::New("failed to parse private key certificate");
  return key;
}

}  // namespace

namespace {

// The key in block, decrypted with passphrase where it is encrypted.
util::Result<PKey> decodePrivateBlock(internal::PemBlock& block, std::string_view passphrase) {
  if (block.dekInfo) {
    util::Result<SecretBytes> plain =
        internal::DecryptPemBody(*block.dekInfo, block.body.view(), passphrase);
    if (!plain.ok()) return Error::Wrap("failed to decrypt private key", plain.error());
    block.body = *std::move(plain);
  }
  return parsePrivateKey(block.body.view());
}

}  // namespace

util::Result<PKey> ParsePrivateKey(std::string_view pem, std::string_view passphrase) {
  std::optional<internal::PemBlock> block = internal::FindPemBlock(pem);
  if (!block) return Error::New("failed to decode private key");
  return decodePrivateBlock(*block, passphrase);
}

util::Result<PKey> ReadPrivateKey(const std::string& keyFile, const std::string& passphrase) {
  // The file may hold the key in clear: every block it is read into is
  // wiped when given back.
  util::Result<util::Buffer> file =
      fs::ReadFileAtMost(keyFile, kMaxKeyFile, util::Buffer::Kind::Secret);
  if (!file.ok()) return file.error();

  // The passphrase (or its file) is read only for a key that was found.
  std::optional<internal::PemBlock> block = internal::FindPemBlock(file->view());
  if (!block) return Error::New("failed to decode private key");
  SecretBytes pass = internal::ResolvePassphrase(passphrase);
  return decodePrivateBlock(*block, pass.view());
}

util::Result<PKey> ParsePublicKey(std::string_view pem) {
  std::optional<internal::PemBlock> block = internal::FindPemBlock(pem);
  if (!block) return Error::New("failed to decode public key");
  PKey key;
  if (isOneElement(block->body.view())) key = decodePKIX(block->body.view());
  if (!key) return Error::New("failed to parse public key");
  if (!EVP_PKEY_is_a(key.get(), "RSA")) {
    return Error::New("failed to convert parsed public key");
  }
  bool usable = exponentUsable(key.get());
  ERR_clear_error();
  if (!usable) return Error::New("failed to parse public key");
  return key;
}

util::Result<PKey> ReadPublicKey(const std::string& keyFile) {
  util::Result<util::Buffer> file = fs::ReadFileAtMost(keyFile, kMaxKeyFile);
  if (!file.ok()) return file.error();
  return ParsePublicKey(file->view());
}

bool PublicExponentUsable(const EVP_PKEY* key) {
  bool usable = exponentUsable(key);
  ERR_clear_error();
  return usable;
}

}  // namespace sign
