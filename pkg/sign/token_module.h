// A PKCS#11 module loaded into the process, and what every call into one
// needs. Part of the token backend inside pkg/sign: only token_*.cpp include
// this header, so the PKCS#11 types go no further.
#ifndef SEALWRIGHT_PKG_SIGN_TOKEN_MODULE_H_
#define SEALWRIGHT_PKG_SIGN_TOKEN_MODULE_H_

#include <p11-kit/pkcs11.h>

#include <memory>
#include <string>

#include "util/result.h"
#include "util/unique_fd.h"

namespace sign::token {

// The name of a PKCS#11 return value, such as "CKR_PIN_INCORRECT"; one
// without a name here reads "CKR_0x" and its hex value.
std::string ReturnName(CK_RV rv);

// "call: name" for a call that returned rv.
util::Error CallError(const std::string& call, CK_RV rv);

// Keeps what a module writes to standard output off the process's standard
// output while it lives: the tool's standard output carries its version
// display and the gate's report, and a module's chatter must not mix with
// them. Made around every call into a module. One thread at a time.
class QuietStdout {
 public:
  QuietStdout();
  ~QuietStdout();
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  util::UniqueFd saved_;  // the standard output it stands in for, while redirected
};

// A module, loaded with dlopen and initialised with C_Initialize (the
// system's own locking allowed), finalised with C_Finalize when the last
// holder in the process lets it go. One module may be held for a signer and
// a verifier at once; PKCS#11 allows one initialisation per process.
class Module {
 public:
  // Loads the module at path; a path without a "/" is taken from the
  // dynamic linker's search, as p11-kit's proxy module is. Errors read
  // "loading PKCS#11 module: " and why.
  static util::Result<std::shared_ptr<Module>> Open(const std::string& path);

  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  CK_FUNCTION_LIST* operator->() const { return functions_; }

 private:
  Module(CK_FUNCTION_LIST* functions, bool finalize) : functions_(functions), finalize_(finalize) {}

  CK_FUNCTION_LIST* functions_;
  bool finalize_;  // false when someone else in the process initialised it
};

}  // namespace sign::token

#endif  // SEALWRIGHT_PKG_SIGN_TOKEN_MODULE_H_
