// The command's process-wide settings, filled once by start-up.
#ifndef SEALWRIGHT_CMD_SETTINGS_H_
#define SEALWRIGHT_CMD_SETTINGS_H_

#include <string>

#include "pkg/filelist/filelist.h"

namespace sealwright {

// Fixed when the program is built. Date and Build are empty unless a
// packager sets them (the SEALWRIGHT_BUILD_DATE and SEALWRIGHT_BUILD_TEXT
// cache variables).
#ifndef SEALWRIGHT_BUILD_DATE
#define SEALWRIGHT_BUILD_DATE ""
#endif
#ifndef SEALWRIGHT_BUILD_TEXT
#define SEALWRIGHT_BUILD_TEXT ""
#endif
inline constexpr const char* Version = "1.1.0";
inline constexpr const char* Date = SEALWRIGHT_BUILD_DATE;
inline constexpr const char* Build = SEALWRIGHT_BUILD_TEXT;

struct Settings {
  bool sha1Only = false;
  bool sha256Only = false;
  bool checkOnly = false;
  bool forceWrite = false;
  bool replaceOriginal = false;
  bool version = false;
  std::string keyFile;
  std::string outputDir;
  std::string keyPassphrase;
};

extern Settings settings;
extern filelist::FileList files;

// Start-up: parses the arguments, loads the key, prepares the output
// directory and gathers the files, or ends the process.
void init(int argc, char** argv);

// The processing run over files; logs one line per file and a summary.
void main();

}  // namespace sealwright

#endif  // SEALWRIGHT_CMD_SETTINGS_H_
