#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <openssl/crypto.h>

#include "cmd/sealwright/flags.h"
#include "cmd/sealwright/log.h"
#include "cmd/sealwright/settings.h"
#include "pkg/sign/sign.h"
#include "pkg/util/core_dump.h"
#include "pkg/util/path.h"
#include "pkg/util/syserr.h"

namespace sealwright {

Settings settings;
filelist::FileList files;

namespace {

std::string programName = "sealwright";
std::vector<std::string> positional;

FlagSet& flagSet() {
  static FlagSet set;
  return set;
}

void Usage() {
  WriteStderr("Usage: " + programName + " [options] <file> [files..]\n" +
              "\nPositional:\n"
              "  file    - File to sign\n"
              "\nOptions:\n" +
              flagSet().Listing());
}

void displayVersion() {
  std::string text = std::string("Version: ") + Version + "\n" + "Date:    " + Date + "\n" +
                     "Build:   " + Build + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Blanks the -p values in the process's own argument vector, so that other
// users listing processes no longer see the passphrase once it is parsed.
void hidePassphrase(int argc, char** argv, const FlagSet::Result& result) {
  for (const FlagSet::Result::ValueSpan& span : result.textValues) {
    if (span.name != "p" || span.arg + 1 >= static_cast<size_t>(argc)) continue;
    char* value = argv[span.arg + 1] + span.offset;
    for (; *value != '\0'; ++value) *value = '*';
  }
}

void setupArgs(int argc, char** argv) {
  FlagSet& set = flagSet();
  set.Bool(&settings.sha1Only, "1", "Generate only SHA1");
  set.Bool(&settings.sha256Only, "2", "Generate only SHA256");
  set.Bool(&settings.checkOnly, "C", "Check Audit: Check the audit with a public key");
  set.Bool(&settings.forceWrite, "F",
           "Force Write: Force the write of signature regardless of changes");
  set.Bool(&settings.replaceOriginal, "R", "Replace Original: Replace original file with signed");
  set.Bool(&settings.version, "V", "Version: Display version and build");
  set.String(&settings.keyFile, "k",
             "Key File: Key to sign or check with (Default: private.pem for signing, "
             "public.pem for checking)");
  set.String(&settings.outputDir, "o", "Output Dir: Write signed audits to specified directory");
  set.String(&settings.keyPassphrase, "p",
             "Passphrase: Passphrase or filename with phrase for the private key");

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  FlagSet::Result result = set.Parse(args);
  hidePassphrase(argc, argv, result);
  for (std::string& arg : args) OPENSSL_cleanse(arg.data(), arg.size());
  switch (result.outcome) {
    case FlagSet::Outcome::Help:
      Usage();
      std::exit(0);
    case FlagSet::Outcome::Failed:
      WriteStderr(result.message + "\n");
      Usage();
      std::exit(2);
    case FlagSet::Outcome::Parsed:
      positional = std::move(result.positional);
      break;
  }
}

// Creates dir and its missing parents with mode 0755. A step that finds
// something in the way reports the system's own reason: a name that exists
// but cannot be followed (a dangling link, a link loop) is "file exists"
// from mkdir, not a guess at what it is.
util::Error makeDirs(const std::string& dir) {
  size_t pos = 0;
  while (pos < dir.size()) {
    size_t slash = dir.find('/', pos + 1);
    if (slash == std::string::npos) slash = dir.size();
    std::string prefix = dir.substr(0, slash);
    pos = slash;
    if (prefix.empty() || prefix.back() == '/') continue;
    if (::mkdir(prefix.c_str(), 0755) == 0) continue;
    int err = errno;
    struct stat st;
    if (err == EEXIST || err == EISDIR) {
      if (::stat(prefix.c_str(), &st) != 0) return util::SysError("mkdir", prefix, err);
      if (S_ISDIR(st.st_mode)) continue;
      // An existing file: the next step could not go through it.
      return util::SysError("mkdir", prefix, ENOTDIR);
    }
    return util::SysError("mkdir", prefix, err);
  }
  return util::Error();
}

util::Error prepareOutput(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) {
    util::Error err = makeDirs(dir);
    if (err) return util::Error::Wrap("error creating dir", err);
    return util::Error();
  }
  if (S_ISDIR(st.st_mode)) return util::Error();
  return util::Error::New("output is not a directory: " + dir);
}

}  // namespace

void init(int argc, char** argv) {
  // Before the passphrase is parsed and any key is read.
  util::DisableCoreDumps();
  if (argc > 0 && argv[0] != nullptr) programName = util::BaseName(argv[0]);
  setupArgs(argc, argv);

  if (settings.version) {
    displayVersion();
    std::exit(0);
  }

  if (positional.empty()) {
    Usage();
    Fatal("Missing required parameters.");
  }

  if (settings.checkOnly) {
    if (settings.keyFile.empty()) settings.keyFile = "public.key";
    if (util::Error err = sign::LoadPublicKey(settings.keyFile)) {
      Fatal("Invalid public key: " + err.message());
    }
  } else {
    if (settings.keyFile.empty()) settings.keyFile = "private.key";
    util::Error err = sign::LoadPrivateKey(settings.keyFile, settings.keyPassphrase);
    // The passphrase is needed for loading only; keep no copy of it around.
    OPENSSL_cleanse(settings.keyPassphrase.data(), settings.keyPassphrase.size());
    settings.keyPassphrase.clear();
    if (err) Fatal("Invalid private key: " + err.message());
    if (!settings.outputDir.empty()) {
      if (util::Error err = prepareOutput(settings.outputDir)) {
        Fatal("Invalid output directory: " + err.message());
      }
    }
  }

  files = filelist::FileList();
  if (util::Error err = files.FindFiles(positional)) {
    Fatal("Unabled to find files: " + err.message());
  }
  if (files.Length == 0) Fatal("No files to process.");
}

}  // namespace sealwright
