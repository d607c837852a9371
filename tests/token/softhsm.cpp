#include "token/softhsm.h"

#include <fcntl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/files.h"
#include "support/key_fixtures.h"

extern char** environ;

namespace testing_token {
namespace {

using testing_support::KeyFixture;
using testing_support::WriteFileText;

bool executable(const std::string& path) {
  return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

struct PKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

// The fixture's key as DER: PKCS#8 for a private key, PKIX for a public one.
std::string derOf(const std::string& fixture, bool isPrivate) {
  FILE* f = std::fopen(KeyFixture(fixture).c_str(), "r");
  if (f == nullptr) return "";
  std::unique_ptr<EVP_PKEY, PKeyFree> key(isPrivate
                                              ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr)
                                              : PEM_read_PUBKEY(f, nullptr, nullptr, nullptr));
  std::fclose(f);
  if (!key) return "";
  unsigned char* der = nullptr;
  int n = -1;
  if (isPrivate) {
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key.get());
    n = info != nullptr ? i2d_PKCS8_PRIV_KEY_INFO(info, &der) : -1;
    PKCS8_PRIV_KEY_INFO_free(info);
  } else {
    n = i2d_PUBKEY(key.get(), &der);
  }
  if (n <= 0) return "";
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  return out;
}

}  // namespace

const std::string& SoftHsmModule() {
  static const std::string path = SEALWRIGHT_SOFTHSM2_MODULE;
  return path;
}

const std::string& ShimModule() {
  static const std::string path = SEALWRIGHT_SHIM_MODULE;
  return path;
}

std::string SoftHsmUnavailable() {
  if (SoftHsmModule().empty() || ::access(SoftHsmModule().c_str(), R_OK) != 0) {
    return "SoftHSM2 is not installed (scripts/deps.sh installs softhsm2)";
  }
  if (!executable(SEALWRIGHT_SOFTHSM2_UTIL)) return "softhsm2-util is not installed";
  if (!executable(SEALWRIGHT_PKCS11_TOOL)) return "pkcs11-tool is not installed (package opensc)";
  return "";
}

int RunQuietly(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

SoftHsm::SoftHsm() {
  dir_ = testing_support::MakeTempDir("sealwright-softhsm");
  const std::string tokens = dir_ + "/tokens";
  ::mkdir(tokens.c_str(), 0700);
  WriteFileText(dir_ + "/softhsm2.conf", "directories.tokendir = " + tokens +
                                             "\nobjectstore.backend = file\nlog.level = ERROR\n");
  ::setenv("SOFTHSM2_CONF", (dir_ + "/softhsm2.conf").c_str(), 1);
}

SoftHsm::~SoftHsm() {
  ::unsetenv("SOFTHSM2_CONF");
  testing_support::RemoveTree(dir_);
}

void SoftHsm::InitToken(const std::string& label, const std::string& pin) {
  ASSERT_EQ(RunQuietly({SEALWRIGHT_SOFTHSM2_UTIL, "--init-token", "--free", "--label", label,
                        "--so-pin", "Zq7xK2-so-pin", "--pin", pin}),
            0)
      << "softhsm2-util --init-token " << label;
}

void SoftHsm::ImportPair(const std::string& token, const std::string& fixture,
                         const std::string& label, const std::string& id) {
  std::string der = derOf(fixture, true);
  ASSERT_FALSE(der.empty()) << fixture;
  // softhsm2-util takes PKCS#8 in PEM.
  const std::string pem = dir_ + "/import-" + std::to_string(++files_) + ".pem";
  std::string text = "-----BEGIN PRIVATE KEY-----\n";
  {
    std::string b64(4 * ((der.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                            reinterpret_cast<const unsigned char*>(der.data()),
                            static_cast<int>(der.size()));
    b64.resize(static_cast<size_t>(n));
    for (size_t i = 0; i < b64.size(); i += 64) text += b64.substr(i, 64) + "\n";
  }
  text += "-----END PRIVATE KEY-----\n";
  WriteFileText(pem, text);
  ASSERT_EQ(RunQuietly({SEALWRIGHT_SOFTHSM2_UTIL, "--import", pem, "--token", token, "--label",
                        label, "--id", id, "--pin", kPin}),
            0)
      << "softhsm2-util --import " << fixture;
}

void SoftHsm::writeObject(const std::string& token, const std::string& der, const char* type,
                          const std::string& label, const std::string& id) {
  ASSERT_FALSE(der.empty());
  const std::string file = dir_ + "/object-" + std::to_string(++files_) + ".der";
  WriteFileText(file, der);
  ASSERT_EQ(RunQuietly({SEALWRIGHT_PKCS11_TOOL, "--module", SoftHsmModule(), "--token-label", token,
                        "--login", "--pin", kPin, "--write-object", file, "--type", type, "--label",
                        label, "--id", id}),
            0)
      << "pkcs11-tool --write-object " << type;
}

void SoftHsm::ImportPrivate(const std::string& token, const std::string& fixture,
                            const std::string& label, const std::string& id) {
  writeObject(token, derOf(fixture, true), "privkey", label, id);
}

void SoftHsm::ImportPublic(const std::string& token, const std::string& fixture,
                           const std::string& label, const std::string& id) {
  writeObject(token, derOf(fixture, false), "pubkey", label, id);
}

std::string Uri(const std::string& path, const std::string& query, const std::string& module) {
  return "pkcs11:" + path + "?module-path=" + module + (query.empty() ? "" : "&" + query);
}

}  // namespace testing_token
