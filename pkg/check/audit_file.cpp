#include "pkg/check/audit_file.h"

#include <openssl/evp.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pkg/audit/audit.h"
#include "pkg/plugin/plugin.h"

namespace check {

AuditFile ReadAuditFile(const std::string& path, const Strictness& strictness,
                        std::string* sha256) {
  util::Result<sign::SignedFile> file = sign::ReadSignedFile(path, !strictness.noFollow);
  if (!file.ok()) return Unreadable{file.error()};
  if (sha256 != nullptr) {
    // The bytes that are judged, read once: no swap between a digest and
    // the verification can make them differ.
    std::string_view whole = file->content.whole();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Fetched once for the process: an implicit fetch at every file would
    // cost more than hashing a small one.
    static EVP_MD* const sha256Md = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    if (sha256Md == nullptr ||
        EVP_Digest(whole.data(), whole.size(), digest, &size, sha256Md, nullptr) != 1) {
      return Unreadable{util::Error::New("read " + path + ": SHA-256 failed")};
    }
    sha256->assign(reinterpret_cast<const char*>(digest), size);
  }
  std::string_view text = file->content.view();
  // Plugin content is refused even where it also looks like an audit file:
  // a signed script would be run by whatever trusts the signature. The
  // gate names the danger first, whatever else the content is or is not.
  if (strictness.anyPluginCall && plugin::MentionsPluginCall(text)) {
    return Refused{Refusal::Plugin};
  }
  if (!audit::IsAudit(text)) return Refused{Refusal::NotAudit};
  if (plugin::IsPlugin(text)) return Refused{Refusal::Plugin};
  return *std::move(file);
}

bool HasCanonicalLines(const sign::SignedFile& file) {
  // The signing tool writes the first SHA-1 and the first SHA-256
  // signature, in that order, each as ToString gives it; the lines as read
  // must be those bytes and nothing more.
  std::string canonical;
  for (sign::Digest hash : {sign::Digest::SHA1, sign::Digest::SHA256}) {
    std::optional<sign::Signature> signature = file.signatures.FirstOf(hash);
    if (!signature) continue;
    canonical += signature->ToString();
    canonical += '\n';
  }
  return file.content.lines() == canonical;
}

}  // namespace check
