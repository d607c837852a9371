// Files for fuzz targets that must go through the file system.
#ifndef SEALWRIGHT_FUZZ_SCRATCH_H_
#define SEALWRIGHT_FUZZ_SCRATCH_H_

#include <string>
#include <string_view>

namespace fuzzing {

// A private directory for this process, removed when it exits normally.
const std::string& ScratchDir();

// Makes the file at path hold exactly data; aborts when that fails, as a
// target that cannot set up its input tests nothing.
void PutFile(const std::string& path, std::string_view data);

// Aborts with message when ok is false, so that libFuzzer keeps the input.
void Check(bool ok, const char* message);

}  // namespace fuzzing

#endif  // SEALWRIGHT_FUZZ_SCRATCH_H_
