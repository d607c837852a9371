// The least work that signing or checking a batch can take: per file, read
// it whole, make (or check) the two signatures of the scheme and, when
// signing, write the signed file with one plain open, write and close. No
// recognition, no parsing beyond finding the two signature lines, no log;
// one count line at the end. The benchmark measures the tool against it and
// checks that the files it signs are byte for byte the tool's.
//
//   sealwright_floor sign  PRIVATE-KEY OUTPUT-DIR PATH...
//   sealwright_floor check PUBLIC-KEY PATH...
//   sealwright_floor sign-token MODULE TOKEN-LABEL KEY-LABEL PIN OUTPUT-DIR PATH...
//   sealwright_floor hash PATH...
//
// sign-token signs with a key in a PKCS#11 token instead: one session, one
// login, and for each file the two C_SignInit and C_Sign calls over the
// DigestInfo made here, as the tool makes them. hash is the least a
// release's manifest takes: read every file whole and compute its SHA-256
// with libcrypto, nothing more.
//
// A directory stands for the regular files beneath it, in no set order.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <p11-kit/pkcs11.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The space is part of each prefix: check cuts the hex out right behind it.
constexpr std::string_view kLine1 = "#TRUSTED ";
constexpr std::string_view kLine256 = "#TRUST-RSA-SHA256 ";
// The most that one read or writev is asked to move; longer data takes further passes of the
// loops.
constexpr size_t kMaxIO = size_t{1} << 30;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "sealwright_floor: %s\n", what.c_str());
  std::exit(1);
}

// One File serves a whole run. Each readWhole replaces the buffer, so a view of the previous file
// must not be used after it.
struct File {
  std::unique_ptr<char[]> data;  // uninitialised until read
  size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};

bool readWhole(const std::string& path, File* file) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // The extra byte leaves room for the read that finds the end. A file of 100 bytes gets 101: the
  // first read brings 100, the next returns 0. With exactly 100 the buffer would be full and be
  // doubled first.
  size_t capacity = ::fstat(fd, &st) == 0 ? static_cast<size_t>(st.st_size) + 1 : 65536;
  file->data.reset(new char[capacity]);
  file->size = 0;
  for (;;) {
    // Reached when the file holds more than fstat said, as with files that report size 0: the
    // capacity then goes 1, 2, 4 and on.
    if (file->size == capacity) {
      std::unique_ptr<char[]> bigger(new char[capacity * 2]);
      std::memcpy(bigger.get(), file->data.get(), file->size);
      file->data = std::move(bigger);
      capacity *= 2;
    }
    ssize_t n = ::read(fd, file->data.get() + file->size, std::min(capacity - file->size, kMaxIO));
    if (n < 0 && errno == EINTR) continue;
    // 0 is the end of the file and a negative value an error. After an error the buffer holds only
    // what came before it.
    if (n <= 0) {
      ::close(fd);
      return n == 0;
    }
    file->size += static_cast<size_t>(n);
  }
}

bool writeWhole(const std::string& path, std::string_view a, std::string_view b,
                std::string_view c) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // What is still to be written. Written bytes are cut from the front of each part, and first is
  // the earliest part with bytes left.
  std::string_view parts[3] = {a, b, c};
  size_t first = 0;
  bool ok = true;
  for (;;) {
    while (first < 3 && parts[first].empty()) ++first;
    if (first == 3) break;
    struct iovec iov[3];
    int count = 0;
    size_t budget = kMaxIO;
    // Gathers the remaining parts into one call, so that a file normally takes a single write. A
    // part beyond the budget is shortened, and its rest waits for the next pass.
    for (size_t i = first; i < 3 && budget > 0; ++i) {
      size_t len = std::min(parts[i].size(), budget);
      iov[count++] = {const_cast<char*>(parts[i].data()), len};
      budget -= len;
    }
    ssize_t n = ::writev(fd, iov, count);
    if (n < 0 && errno == EINTR) continue;
    // Bytes were asked for, so a result of 0 means no progress; it counts as failure, or the loop
    // might not end.
    if (n <= 0) {
      ok = false;
      break;
    }
    // Takes n off the parts. With 10, 20 and 100 bytes left and n = 25, the first part is used up
    // and the second keeps 5. The break comes before ++first, so the next pass starts at that
    // second part.
    for (auto done = static_cast<size_t>(n); done > 0; ++first) {
      size_t take = std::min(done, parts[first].size());
      parts[first].remove_prefix(take);
      done -= take;
      if (!parts[first].empty()) break;
    }
  }
  // close comes first in the test so that the descriptor is given back after a failed write too.
  return ::close(fd) == 0 && ok;
}

std::string hexOf(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex(2 * size, '\0');
  for (size_t i = 0; i < size; ++i) {
    // High half first: 0xa7 becomes "a7".
    hex[2 * i] = kDigits[bytes[i] >> 4];
    hex[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return hex;
}

// The value of each byte as a hex digit, or -1.
constexpr std::array<signed char, 256> kDigitValues = [] {
  std::array<signed char, 256> values{};
  // The fill has to come first; the loops then set the 22 characters that are digits, in both
  // cases.
  values.fill(-1);
  for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<signed char>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) values[c] = static_cast<signed char>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) values[c] = static_cast<signed char>(c - 'A' + 10);
  return values;
}();

// char may be signed, and a byte above 127 would then index before the table.
int digitValue(char c) { return kDigitValues[static_cast<unsigned char>(c)]; }

bool unhex(std::string_view hex, std::string* bytes) {
  // Two digits make a byte, so an odd length cannot be right. The empty string passes and gives no
  // bytes.
  if (hex.size() % 2 != 0) return false;
  bytes->resize(hex.size() / 2);
  for (size_t i = 0; i < bytes->size(); ++i) {
    const int high = digitValue(hex[2 * i]), low = digitValue(hex[2 * i + 1]);
    // -1 has all bits set, so the combined value is negative if either digit is bad. The bytes
    // decoded up to then stay in the output, so callers must look at the result before using it.
    if ((high | low) < 0) return false;
    (*bytes)[i] = static_cast<char>(high << 4 | low);
  }
  return true;
}

// The digest of a then b, then their total length as 4 big-endian bytes.
size_t digest(const EVP_MD* md, std::string_view a, std::string_view b, unsigned char* out) {
  // One context is made on first use and set up afresh by each call, which saves an allocation per
  // digest. It also means that two threads must not be in here at once.
  static EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  auto length = static_cast<uint32_t>(a.size() + b.size());
  // A total of 258 bytes gives 00 00 01 02. Shifting makes the order the same on every machine.
  const unsigned char suffix[4] = {
      static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 16),
      static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
  unsigned int size = 0;
  // out needs room for the largest digest; the callers pass EVP_MAX_MD_SIZE bytes.
  if (EVP_DigestInit_ex2(ctx, md, nullptr) != 1 || EVP_DigestUpdate(ctx, a.data(), a.size()) != 1 ||
      EVP_DigestUpdate(ctx, b.data(), b.size()) != 1 ||
      EVP_DigestUpdate(ctx, suffix, sizeof suffix) != 1 ||
      EVP_DigestFinal_ex(ctx, out, &size) != 1) {
    die("digest failed");
  }
  return size;
}

EVP_PKEY* loadKey(const char* path, bool isPrivate) {
  BIO* bio = BIO_new_file(path, "r");
  if (bio == nullptr) die(std::string("cannot open ") + path);
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* der = nullptr;
  long size = 0;
  // Takes the first PEM block whatever its label says; whether it is a fitting key shows only when
  // it is decoded. No passphrase is used, so a private key must be stored unencrypted.
  if (PEM_read_bio(bio, &name, &header, &der, &size) != 1) die(std::string("no PEM in ") + path);
  BIO_free(bio);
  // Decoding moves the pointer it is given, so it gets a copy and der still points at the start
  // for freeing.
  const unsigned char* p = der;
  EVP_PKEY* key = isPrivate ? d2i_AutoPrivateKey(nullptr, &p, size) : d2i_PUBKEY(nullptr, &p, size);
  OPENSSL_free(name);
  OPENSSL_free(header);
  // Wipes the bytes before freeing them, as they may be a private key. The decoded key has its own
  // copy of what it needs.
  OPENSSL_clear_free(der, static_cast<size_t>(size));
  if (key == nullptr) die(std::string("cannot decode ") + path);
  return key;
}

EVP_PKEY_CTX* keyContext(EVP_PKEY* key, const EVP_MD* md, bool signing) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  // The init call has to precede the settings. One context can then serve any number of signatures
  // with the same key and digest, so this cost is paid once and not per file. Naming the digest
  // makes OpenSSL put the DigestInfo around the value it is given.
  if (ctx == nullptr || (signing ? EVP_PKEY_sign_init(ctx) : EVP_PKEY_verify_init(ctx)) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx, md) != 1) {
    die("cannot set up the key");
  }
  return ctx;
}

// Calls visit for every regular file at or beneath path.
void walk(const std::string& path, const std::function<void(const std::string&)>& visit) {
  struct stat st;
  // stat follows links, so a link to a directory is walked like the directory itself.
  if (::stat(path.c_str(), &st) != 0) die("cannot stat " + path);
  if (!S_ISDIR(st.st_mode)) {
    visit(path);
    return;
  }
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) die("cannot list " + path);
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string child = path + "/" + std::string(name);
    // The type from readdir spares a stat for plain files. Everything else, including links and
    // entries whose type the file system does not tell, goes through walk again, where stat
    // decides.
    if (entry->d_type == DT_REG) {
      visit(child);
    } else {
      walk(child, visit);
    }
  }
  ::closedir(dir);
}

std::string baseName(const std::string& path) {
  // sign names its outputs by this part alone, so the inputs need distinct base names: "a/x.audit"
  // and "b/x.audit" both become "x.audit" in the output directory.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes the signature of a digest of md into value (as long as the modulus)
// and gives its size.
using SignDigest = std::function<size_t(const EVP_MD* md, const unsigned char* digest,
                                        size_t digestSize, unsigned char* value)>;

// Signs each file found under the paths. The scheme lives here, while signDigest hides whether a
// key file or a token makes the signature. keySize must cover the longest value signDigest can
// give.
int sign(const SignDigest& signDigest, size_t keySize, const std::string& outDir, int count,
         char** paths) {
  const EVP_MD* sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  const EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  // Shared by both signatures of all files; each value is turned into hex before the next one
  // overwrites it.
  std::unique_ptr<unsigned char[]> value(new unsigned char[keySize]);
  unsigned char md[EVP_MAX_MD_SIZE];
  File file;
  long signedCount = 0;

  auto signOne = [&](const std::string& path) {
    if (!readWhole(path, &file)) die("cannot read " + path);
    const std::string_view content = file.view();
    // The order is forced: the SHA-256 signature covers the content alone, and its finished line,
    // newline included, is then covered by the SHA-1 signature together with the content.
    size_t mdSize = digest(sha256, content, {}, md);
    size_t valueSize = signDigest(sha256, md, mdSize, value.get());
    std::string line256 = std::string(kLine256) + hexOf(value.get(), valueSize) + "\n";
    mdSize = digest(sha1, line256, content, md);
    valueSize = signDigest(sha1, md, mdSize, value.get());
    std::string line1 = std::string(kLine1) + hexOf(value.get(), valueSize) + "\n";
    const std::string out = outDir + "/" + baseName(path);
    // The SHA-1 line is made last but stands first in the file. The content goes straight from the
    // read buffer, without being copied behind the lines.
    if (!writeWhole(out, line1, line256, content)) die("cannot write " + out);
    ++signedCount;
  };
  for (int i = 0; i < count; ++i) walk(paths[i], signOne);
  std::fprintf(stderr, "signed=%ld\n", signedCount);
  return 0;
}

// A session on the token labelled tokenLabel, logged in, and its private
// key labelled keyLabel.
struct Token {
  // Points into the loaded module, which stays loaded until the process ends.
  CK_FUNCTION_LIST* f = nullptr;
  CK_SESSION_HANDLE session = 0;
  CK_OBJECT_HANDLE key = 0;
  size_t keySize = 0;
};

Token openToken(const char* module, const std::string& tokenLabel, const std::string& keyLabel,
                const std::string& pin) {
  void* handle = ::dlopen(module, RTLD_NOW | RTLD_LOCAL);
  auto get = handle != nullptr
                 ? reinterpret_cast<CK_C_GetFunctionList>(::dlsym(handle, "C_GetFunctionList"))
                 : nullptr;
  Token t;
  if (get == nullptr || get(&t.f) != CKR_OK) die(std::string("cannot load ") + module);
  CK_C_INITIALIZE_ARGS args{};
  args.flags = CKF_OS_LOCKING_OK;
  if (t.f->C_Initialize(&args) != CKR_OK) die("C_Initialize failed");
  CK_ULONG count = 0;
  // Asked twice: with no buffer it tells only the count, then it fills a list of that size.
  t.f->C_GetSlotList(CK_TRUE, nullptr, &count);
  std::vector<CK_SLOT_ID> slots(count);
  t.f->C_GetSlotList(CK_TRUE, slots.data(), &count);
  // Handle 0 is never a valid session, so it stands for "none yet". The search ends with the first
  // token whose session opens.
  for (CK_ULONG i = 0; i < count && t.session == 0; ++i) {
    CK_TOKEN_INFO info;
    if (t.f->C_GetTokenInfo(slots[i], &info) != CKR_OK) continue;
    // The label field has a fixed width, is filled up with blanks and has no ending zero, so its
    // length is given and the blanks are cut off. For an all-blank label npos + 1 is 0 and the
    // result is empty.
    std::string label(reinterpret_cast<char*>(info.label), sizeof info.label);
    label.erase(label.find_last_not_of(' ') + 1);
    if (label == tokenLabel) {
      // Without the read-write flag the session is read-only, which is enough for signing.
      t.f->C_OpenSession(slots[i], CKF_SERIAL_SESSION, nullptr, nullptr, &t.session);
    }
  }
  if (t.session == 0) die("no token " + tokenLabel);
  // The module's interface takes pointers to non-const, hence the copies of the PIN and of the key
  // label below.
  std::string p = pin;
  if (t.f->C_Login(t.session, CKU_USER, reinterpret_cast<CK_UTF8CHAR*>(p.data()), p.size()) !=
      CKR_OK) {
    die("C_Login failed");
  }
  CK_OBJECT_CLASS cls = CKO_PRIVATE_KEY;
  std::string label = keyLabel;
  CK_ATTRIBUTE match[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_LABEL, label.data(), label.size()}};
  CK_ULONG found = 0;
  // Asks for one object at most, so where several private keys share the label, the first one the
  // module returns is used.
  if (t.f->C_FindObjectsInit(t.session, match, 2) != CKR_OK ||
      t.f->C_FindObjects(t.session, &t.key, 1, &found) != CKR_OK || found != 1) {
    die("no key " + keyLabel);
  }
  t.f->C_FindObjectsFinal(t.session);
  // With no buffer the call gives only the attribute's length. An RSA signature is as long as the
  // modulus: 256 bytes for a 2048-bit key.
  CK_ATTRIBUTE modulus{CKA_MODULUS, nullptr, 0};
  if (t.f->C_GetAttributeValue(t.session, t.key, &modulus, 1) != CKR_OK) die("no modulus");
  t.keySize = modulus.ulValueLen;
  return t;
}

int check(EVP_PKEY* key, int count, char** paths) {
  const EVP_MD* sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  const EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  EVP_PKEY_CTX* ctx1 = keyContext(key, sha1, false);
  EVP_PKEY_CTX* ctx256 = keyContext(key, sha256, false);
  unsigned char md[EVP_MAX_MD_SIZE];
  File file;
  std::string value1, value256;
  long valid = 0, invalid = 0, none = 0;

  auto checkOne = [&](const std::string& path) {
    if (!readWhole(path, &file)) die("cannot read " + path);
    const std::string_view bytes = file.view();
    size_t end1 = bytes.find('\n');
    // The second search must not run if the first found nothing, as npos + 1 would start it again
    // at 0.
    size_t end256 = end1 == std::string_view::npos ? end1 : bytes.find('\n', end1 + 1);
    // Both signature lines must open the file in this order; anything else counts as unsigned, not
    // as bad. Cutting past the end of a short file just gives a shorter piece, which then does not
    // match.
    if (bytes.substr(0, kLine1.size()) != kLine1 || end256 == std::string_view::npos ||
        bytes.substr(end1 + 1, kLine256.size()) != kLine256) {
      ++none;
      return;
    }
    // Keeps its newline, since sign had it in the line when it made the SHA-1 digest.
    const std::string_view line256 = bytes.substr(end1 + 1, end256 + 1 - (end1 + 1));
    const std::string_view content = bytes.substr(end256 + 1);
    // Only the hex is passed on, without prefix or newline. Bad hex makes the file invalid before
    // any key operation.
    bool ok =
        unhex(bytes.substr(kLine1.size(), end1 - kLine1.size()), &value1) &&
        unhex(line256.substr(kLine256.size(), line256.size() - kLine256.size() - 1), &value256);
    if (ok) {
      size_t mdSize = digest(sha256, content, {}, md);
      // Verification gives 1 only for a match; 0 and negative values both mean no, so the result
      // is compared and not used as a truth value.
      ok = EVP_PKEY_verify(ctx256, reinterpret_cast<const unsigned char*>(value256.data()),
                           value256.size(), md, mdSize) == 1;
    }
    // The second digest is spared when the first signature has failed, so a bad file costs less
    // than a valid one.
    if (ok) {
      size_t mdSize = digest(sha1, line256, content, md);
      ok = EVP_PKEY_verify(ctx1, reinterpret_cast<const unsigned char*>(value1.data()),
                           value1.size(), md, mdSize) == 1;
    }
    ++(ok ? valid : invalid);
  };
  for (int i = 0; i < count; ++i) walk(paths[i], checkOne);
  // Bad signatures show only in these counts; the exit status stays 0.
  std::fprintf(stderr, "valid=%ld\nbad=%ld\nunsigned=%ld\n", valid, invalid, none);
  return 0;
}

int hash(int count, char** paths) {
  const EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  unsigned char md[EVP_MAX_MD_SIZE];
  File file;
  long files = 0;
  unsigned char sum = 0;  // so that no digest goes unused
  auto hashOne = [&](const std::string& path) {
    if (!readWhole(path, &file)) die("cannot read " + path);
    size_t mdSize = digest(sha256, file.view(), {}, md);
    // Folds the last byte of each digest into the sum that is printed at the end. XOR does not
    // depend on order, so the order in which walk finds the files has no effect on it.
    sum = static_cast<unsigned char>(sum ^ md[mdSize - 1]);
    ++files;
  };
  for (int i = 0; i < count; ++i) walk(paths[i], hashOne);
  std::fprintf(stderr, "files=%ld\nsum=%u\n", files, sum);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  // The fifth argument makes sure of at least one path; the paths start at argv[4], so there are
  // argc - 4 of them.
  if (mode == "sign" && argc >= 5) {
    EVP_PKEY* key = loadKey(argv[2], true);
    const EVP_MD* sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    const EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    EVP_PKEY_CTX* ctx1 = keyContext(key, sha1, true);
    EVP_PKEY_CTX* ctx256 = keyContext(key, sha256, true);
    const auto keySize = static_cast<size_t>(EVP_PKEY_get_size(key));
    auto signDigest = [&](const EVP_MD* md, const unsigned char* d, size_t size,
                          unsigned char* value) {
      // Room on the way in, actual length on the way out, so it must be set again for each call.
      size_t valueSize = keySize;
      if (EVP_PKEY_sign(EVP_MD_is_a(md, "SHA1") ? ctx1 : ctx256, value, &valueSize, d, size) != 1) {
        die("cannot sign");
      }
      return valueSize;
    };
    return sign(signDigest, keySize, argv[3], argc - 4, argv + 4);
  }
  if (mode == "sign-token" && argc >= 8) {
    Token token = openToken(argv[2], argv[3], argv[4], argv[5]);
    auto signDigest = [&](const EVP_MD* md, const unsigned char* d, size_t size,
                          unsigned char* value) {
      // The DigestInfo prefixes of RFC 8017, section 9.2, note 1.
      static const unsigned char kSHA1[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                            0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
      static const unsigned char kSHA256[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60,
                                              0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
                                              0x01, 0x05, 0x00, 0x04, 0x20};
      // 19 is the longer prefix, that of SHA-256. What is signed takes 15 + 20 = 35 bytes for
      // SHA-1 and 19 + 32 = 51 for SHA-256.
      unsigned char info[19 + EVP_MAX_MD_SIZE];
      const bool isSHA1 = EVP_MD_is_a(md, "SHA1");
      const size_t prefix = isSHA1 ? sizeof kSHA1 : sizeof kSHA256;
      std::memcpy(info, isSHA1 ? kSHA1 : kSHA256, prefix);
      std::memcpy(info + prefix, d, size);
      // This mechanism pads and signs but neither hashes nor adds a DigestInfo, which is why the
      // prefix is put in front here. The signature then equals the one made from a key file with
      // the same key.
      CK_MECHANISM mechanism{CKM_RSA_PKCS, nullptr, 0};
      CK_ULONG valueSize = token.keySize;
      // A finished C_Sign ends the operation, so each signature needs its own C_SignInit.
      if (token.f->C_SignInit(token.session, &mechanism, token.key) != CKR_OK ||
          token.f->C_Sign(token.session, info, prefix + size, value, &valueSize) != CKR_OK) {
        die("C_Sign failed");
      }
      return static_cast<size_t>(valueSize);
    };
    // The status is kept so that the session can be closed and the module shut down, in that
    // order, before returning.
    int status = sign(signDigest, token.keySize, argv[6], argc - 7, argv + 7);
    token.f->C_CloseSession(token.session);
    token.f->C_Finalize(nullptr);
    return status;
  }
  if (mode == "check" && argc >= 4) {
    return check(loadKey(argv[2], false), argc - 3, argv + 3);
  }
  if (mode == "hash" && argc >= 3) return hash(argc - 2, argv + 2);
  std::fprintf(stderr,
               "usage: sealwright_floor sign PRIVATE-KEY OUTPUT-DIR PATH...\n"
               "       sealwright_floor check PUBLIC-KEY PATH...\n"
               "       sealwright_floor sign-token MODULE TOKEN-LABEL KEY-LABEL PIN OUTPUT-DIR "
               "PATH...\n"
               "       sealwright_floor hash PATH...\n");
  return 2;
}
