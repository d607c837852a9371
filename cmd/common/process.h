// What every command does first, before it reads an argument.
#ifndef SEALWRIGHT_CMD_COMMON_PROCESS_H_
#define SEALWRIGHT_CMD_COMMON_PROCESS_H_

namespace common {

// Whether the command may hold a secret (a passphrase, a PIN, a private
// key) at some point of its run.
enum class Secrets {
  kNone,  // public keys only: a crash may leave a core file, as any program's
  kHeld,  // core dumps are off for the whole run
};

// Opens /dev/null on each of descriptors 0 to 2 that is closed, ignores
// SIGPIPE and SIGXFSZ, so that a reader gone or a file size limit shows as a
// failed write the command reports, and with Secrets::kHeld turns core dumps
// off before any secret is in memory.
void SetUpProcess(Secrets secrets);

}  // namespace common

#endif  // SEALWRIGHT_CMD_COMMON_PROCESS_H_
