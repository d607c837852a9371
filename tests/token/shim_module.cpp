// A PKCS#11 module for the tests: it passes every call to the module named
// by SEALWRIGHT_SHIM_TARGET (SoftHSM2) and fails or changes chosen ones, as
// a removed token, a locked PIN or a chatty module would. Set through the
// environment:
//
//   SEALWRIGHT_SHIM_JOURNAL     a file that gets one line per C_Initialize
//                               (with its flags), C_GetTokenInfo, C_Login,
//                               C_SignInit, C_Sign (with the data's size)
//                               and C_Finalize call
//   SEALWRIGHT_SHIM_SIGN_LIMIT  N: the token is gone after N signatures;
//                               C_SignInit and C_Sign fail with
//                               CKR_DEVICE_REMOVED from then on
//   SEALWRIGHT_SHIM_LOGIN       "incorrect" or "locked": C_Login fails so
//   SEALWRIGHT_SHIM_PIN_LOCKED  1: the token says its PIN is locked
//   SEALWRIGHT_SHIM_NO_RSA_PKCS 1: the token has no CKM_RSA_PKCS
//   SEALWRIGHT_SHIM_NO_SIGN     1: private keys have CKA_SIGN false
//   SEALWRIGHT_SHIM_CHATTY      1: every call prints to standard output,
//                               both through stdio and with write(2)
#include <dlfcn.h>
#include <p11-kit/pkcs11.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

CK_FUNCTION_LIST* target = nullptr;
CK_FUNCTION_LIST shim;
long signatures = 0;

bool flag(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && std::strcmp(v, "1") == 0;
}

void note(const char* call, unsigned long value = 0) {
  if (flag("SEALWRIGHT_SHIM_CHATTY")) {
    std::printf("shim stdio: %s\n", call);  // left in the stdio buffer
    static const char raw[] = "shim raw write\n";
    static_cast<void>(::write(STDOUT_FILENO, raw, sizeof raw - 1));
  }
  const char* journal = std::getenv("SEALWRIGHT_SHIM_JOURNAL");
  if (journal == nullptr) return;
  if (FILE* f = std::fopen(journal, "a")) {
    std::fprintf(f, "%s %lu\n", call, value);
    std::fclose(f);
  }
}

bool removed() {
  const char* limit = std::getenv("SEALWRIGHT_SHIM_SIGN_LIMIT");
  return limit != nullptr && signatures >= std::atol(limit);
}

CK_RV initialize(CK_VOID_PTR args) {
  CK_FLAGS flags = args != nullptr ? static_cast<CK_C_INITIALIZE_ARGS*>(args)->flags : 0;
  note("C_Initialize", flags);
  return target->C_Initialize(args);
}

CK_RV finalize(CK_VOID_PTR reserved) {
  note("C_Finalize");
  return target->C_Finalize(reserved);
}

CK_RV getTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info) {
  note("C_GetTokenInfo");
  CK_RV rv = target->C_GetTokenInfo(slot, info);
  if (rv == CKR_OK && flag("SEALWRIGHT_SHIM_PIN_LOCKED")) info->flags |= CKF_USER_PIN_LOCKED;
  return rv;
}

CK_RV getMechanismInfo(CK_SLOT_ID slot, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR info) {
  if (type == CKM_RSA_PKCS && flag("SEALWRIGHT_SHIM_NO_RSA_PKCS")) return CKR_MECHANISM_INVALID;
  return target->C_GetMechanismInfo(slot, type, info);
}

CK_RV login(CK_SESSION_HANDLE session, CK_USER_TYPE user, CK_UTF8CHAR_PTR pin, CK_ULONG size) {
  note("C_Login");
  const char* how = std::getenv("SEALWRIGHT_SHIM_LOGIN");
  if (how != nullptr && std::strcmp(how, "incorrect") == 0) return CKR_PIN_INCORRECT;
  if (how != nullptr && std::strcmp(how, "locked") == 0) return CKR_PIN_LOCKED;
  return target->C_Login(session, user, pin, size);
}

CK_RV getAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                        CK_ATTRIBUTE_PTR attributes, CK_ULONG count) {
  CK_RV rv = target->C_GetAttributeValue(session, object, attributes, count);
  if (rv != CKR_OK || !flag("SEALWRIGHT_SHIM_NO_SIGN")) return rv;
  for (CK_ULONG i = 0; i < count; ++i) {
    if (attributes[i].type == CKA_SIGN && attributes[i].pValue != nullptr &&
        attributes[i].ulValueLen == sizeof(CK_BBOOL)) {
      *static_cast<CK_BBOOL*>(attributes[i].pValue) = CK_FALSE;
    }
  }
  return rv;
}

CK_RV signInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key) {
  note("C_SignInit");
  if (removed()) return CKR_DEVICE_REMOVED;
  if (flag("SEALWRIGHT_SHIM_NO_SIGN")) return CKR_KEY_FUNCTION_NOT_PERMITTED;
  return target->C_SignInit(session, mechanism, key);
}

CK_RV sign(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG size, CK_BYTE_PTR signature,
           CK_ULONG_PTR signatureSize) {
  note("C_Sign", size);
  if (removed()) return CKR_DEVICE_REMOVED;
  CK_RV rv = target->C_Sign(session, data, size, signature, signatureSize);
  if (rv == CKR_OK && signature != nullptr) ++signatures;
  return rv;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(
    CK_FUNCTION_LIST_PTR_PTR list) {
  if (target == nullptr) {
    const char* path = std::getenv("SEALWRIGHT_SHIM_TARGET");
    void* handle = path != nullptr ? ::dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    auto get = handle != nullptr
                   ? reinterpret_cast<CK_C_GetFunctionList>(::dlsym(handle, "C_GetFunctionList"))
                   : nullptr;
    if (get == nullptr || get(&target) != CKR_OK) return CKR_GENERAL_ERROR;
    shim = *target;
    shim.C_Initialize = initialize;
    shim.C_Finalize = finalize;
    shim.C_GetTokenInfo = getTokenInfo;
    shim.C_GetMechanismInfo = getMechanismInfo;
    shim.C_Login = login;
    shim.C_GetAttributeValue = getAttributeValue;
    shim.C_SignInit = signInit;
    shim.C_Sign = sign;
  }
  *list = &shim;
  return CKR_OK;
}
