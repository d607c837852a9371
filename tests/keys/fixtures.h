// Paths of the key fixtures, and scratch files made from them.
#ifndef SEALWRIGHT_TESTS_KEYS_FIXTURES_H_
#define SEALWRIGHT_TESTS_KEYS_FIXTURES_H_

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace keytest {

// The passphrase of the encrypted fixtures; no message may ever show it.
inline const std::string kPassphrase = "sw-fixture-pass-Zq7xK2";
inline const std::string kSecretMark = "Zq7xK2";

inline std::string Fixture(const std::string& name) {
  return std::string(SEALWRIGHT_TEST_DATA) + "/keys/" + name;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::string FixtureText(const std::string& name) { return ReadText(Fixture(name)); }

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A directory of its own for each test program, removed at exit.
inline const std::string& ScratchDir() {
  // Never destroyed, so the exit handler can still read it.
  static const std::string* dir = [] {
    auto* path = new std::string(::testing::TempDir() + "sealwright-keys-XXXXXX");
    if (::mkdtemp(path->data()) == nullptr) std::abort();
    std::atexit([] { (void)!std::system(("rm -rf '" + ScratchDir() + "'").c_str()); });
    return path;
  }();
  return *dir;
}

// Writes text to a new scratch file and returns its path.
inline std::string ScratchFile(const std::string& name, const std::string& text) {
  std::string path = ScratchDir() + "/" + name;
  WriteText(path, text);
  return path;
}

// Replaces every occurrence of from in text.
inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace keytest

#endif  // SEALWRIGHT_TESTS_KEYS_FIXTURES_H_
