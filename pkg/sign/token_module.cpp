#include "token_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <utility>

#include "util/syserr.h"

namespace sign::token {
namespace {

struct Name {
  CK_RV rv;
  const char* name;
};

// The values a module is likely to return to the calls made here.
constexpr Name kNames[] = {
    {CKR_OK, "CKR_OK"},
    {CKR_CANCEL, "CKR_CANCEL"},
    {CKR_HOST_MEMORY, "CKR_HOST_MEMORY"},
    {CKR_SLOT_ID_INVALID, "CKR_SLOT_ID_INVALID"},
    {CKR_GENERAL_ERROR, "CKR_GENERAL_ERROR"},
    {CKR_FUNCTION_FAILED, "CKR_FUNCTION_FAILED"},
    {CKR_ARGUMENTS_BAD, "CKR_ARGUMENTS_BAD"},
    {CKR_CANT_LOCK, "CKR_CANT_LOCK"},
    {CKR_ATTRIBUTE_SENSITIVE, "CKR_ATTRIBUTE_SENSITIVE"},
    {CKR_ATTRIBUTE_TYPE_INVALID, "CKR_ATTRIBUTE_TYPE_INVALID"},
    {CKR_DATA_INVALID, "CKR_DATA_INVALID"},
    {CKR_DATA_LEN_RANGE, "CKR_DATA_LEN_RANGE"},
    {CKR_DEVICE_ERROR, "CKR_DEVICE_ERROR"},
    {CKR_DEVICE_MEMORY, "CKR_DEVICE_MEMORY"},
    {CKR_DEVICE_REMOVED, "CKR_DEVICE_REMOVED"},
    {CKR_FUNCTION_CANCELED, "CKR_FUNCTION_CANCELED"},
    {CKR_FUNCTION_NOT_SUPPORTED, "CKR_FUNCTION_NOT_SUPPORTED"},
    {CKR_KEY_HANDLE_INVALID, "CKR_KEY_HANDLE_INVALID"},
    {CKR_KEY_TYPE_INCONSISTENT, "CKR_KEY_TYPE_INCONSISTENT"},
    {CKR_KEY_FUNCTION_NOT_PERMITTED, "CKR_KEY_FUNCTION_NOT_PERMITTED"},
    {CKR_MECHANISM_INVALID, "CKR_MECHANISM_INVALID"},
    {CKR_MECHANISM_PARAM_INVALID, "CKR_MECHANISM_PARAM_INVALID"},
    {CKR_OBJECT_HANDLE_INVALID, "CKR_OBJECT_HANDLE_INVALID"},
    {CKR_OPERATION_ACTIVE, "CKR_OPERATION_ACTIVE"},
    {CKR_OPERATION_NOT_INITIALIZED, "CKR_OPERATION_NOT_INITIALIZED"},
    {CKR_PIN_INCORRECT, "CKR_PIN_INCORRECT"},
    {CKR_PIN_INVALID, "CKR_PIN_INVALID"},
    {CKR_PIN_LEN_RANGE, "CKR_PIN_LEN_RANGE"},
    {CKR_PIN_EXPIRED, "CKR_PIN_EXPIRED"},
    {CKR_PIN_LOCKED, "CKR_PIN_LOCKED"},
    {CKR_SESSION_CLOSED, "CKR_SESSION_CLOSED"},
    {CKR_SESSION_COUNT, "CKR_SESSION_COUNT"},
    {CKR_SESSION_HANDLE_INVALID, "CKR_SESSION_HANDLE_INVALID"},
    {CKR_TOKEN_NOT_PRESENT, "CKR_TOKEN_NOT_PRESENT"},
    {CKR_TOKEN_NOT_RECOGNIZED, "CKR_TOKEN_NOT_RECOGNIZED"},
    {CKR_USER_ALREADY_LOGGED_IN, "CKR_USER_ALREADY_LOGGED_IN"},
    {CKR_USER_NOT_LOGGED_IN, "CKR_USER_NOT_LOGGED_IN"},
    {CKR_USER_PIN_NOT_INITIALIZED, "CKR_USER_PIN_NOT_INITIALIZED"},
    {CKR_USER_TYPE_INVALID, "CKR_USER_TYPE_INVALID"},
    {CKR_BUFFER_TOO_SMALL, "CKR_BUFFER_TOO_SMALL"},
    {CKR_CRYPTOKI_NOT_INITIALIZED, "CKR_CRYPTOKI_NOT_INITIALIZED"},
    {CKR_CRYPTOKI_ALREADY_INITIALIZED, "CKR_CRYPTOKI_ALREADY_INITIALIZED"},
};

util::Error loadError(const std::string& why) {
  return util::Error::New("loading PKCS#11 module: " + why);
}

// The modules this process holds, by their dlopen handle: dlopen gives the
// same handle for a library already loaded, and such a module is already
// initialised.
std::map<void*, std::weak_ptr<Module>>& loaded() {
  static auto* modules = new std::map<void*, std::weak_ptr<Module>>;  // never destroyed
  return *modules;
}

int quietDepth = 0;  // nested QuietStdout guards; only the outermost redirects
int nullFd = -1;     // /dev/null, opened once and held for the process's life

}  // namespace

std::string ReturnName(CK_RV rv) {
  for (const Name& n : kNames) {
    if (n.rv == rv) return n.name;
  }
  char text[32];
  std::snprintf(text, sizeof text, "CKR_0x%08lx", static_cast<unsigned long>(rv));
  return text;
}

util::Error CallError(const std::string& call, CK_RV rv) {
  return util::Error::New(call + ": " + ReturnName(rv));
}

QuietStdout::QuietStdout() {
  if (quietDepth++ > 0) return;
  std::fflush(stdout);
  if (nullFd < 0) nullFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nullFd < 0) return;
  util::UniqueFd saved(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
  if (!saved || ::dup2(nullFd, STDOUT_FILENO) < 0) return;
  saved_ = std::move(saved);
}

QuietStdout::~QuietStdout() {
  --quietDepth;
  if (!saved_) return;
  // What the module left in the stdio buffer goes where it wrote it.
  std::fflush(stdout);
  while (::dup2(saved_.get(), STDOUT_FILENO) < 0 && errno == EINTR) {
  }
  saved_.reset();
}

util::Result<std::shared_ptr<Module>> Module::Open(const std::string& path) {
  if (path.find('/') != std::string::npos) {
    // dlopen's reasons differ between systems; for a file that is not there
    // or cannot be read, the system's own reason is clearer. And dlopen
    // would wait on a FIFO for ever: a module is a regular file.
    util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
      return util::Error::Wrap("loading PKCS#11 module", util::SysError("open", path, errno));
    }
    struct stat st;
    bool regular = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
    fd.reset();
    if (!regular) return loadError(path + " is not a PKCS#11 module");
  }
  // A module's constructors run in dlopen and may print.
  QuietStdout quiet;
  ::dlerror();
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    return loadError(reason != nullptr ? reason : path + ": cannot be loaded");
  }
  auto& modules = loaded();
  if (auto found = modules.find(handle); found != modules.end()) {
    if (std::shared_ptr<Module> module = found->second.lock()) {
      ::dlclose(handle);  // the reference dlopen just added
      return module;
    }
  }
  auto getList = reinterpret_cast<CK_C_GetFunctionList>(::dlsym(handle, "C_GetFunctionList"));
  if (getList == nullptr) {
    ::dlclose(handle);
    return loadError(path + " is not a PKCS#11 module");
  }
  CK_FUNCTION_LIST* functions = nullptr;
  CK_RV rv = getList(&functions);
  if (rv != CKR_OK || functions == nullptr) {
    return loadError(
        path + ": " +
        CallError("C_GetFunctionList", rv != CKR_OK ? rv : CKR_GENERAL_ERROR).message());
  }
  CK_C_INITIALIZE_ARGS args{};
  args.flags = CKF_OS_LOCKING_OK;
  rv = functions->C_Initialize(&args);
  if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
    return loadError(path + ": " + CallError("C_Initialize", rv).message());
  }
  // The handle stays open after the last C_Finalize: modules that set up
  // exit handlers or threads may crash when unloaded before the process
  // ends.
  std::shared_ptr<Module> module(new Module(functions, rv == CKR_OK));
  modules[handle] = module;
  return module;
}

Module::~Module() {
  QuietStdout quiet;
  if (finalize_) static_cast<void>(functions_->C_Finalize(nullptr));
}

}  // namespace sign::token
