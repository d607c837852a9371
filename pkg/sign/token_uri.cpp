#include "token_uri.h"

#include <cstdlib>
#include <string_view>

#include "fs/read_file.h"
#include "internal/white_space.h"

namespace sign::token {
namespace {

// A PIN file is short; a longer one is a mistake, not a PIN.
constexpr size_t kMaxPinFile = size_t{64} << 10;
constexpr std::string_view kPinValue = "pin-value=";

util::Error invalid(const std::string& why) {
  return util::Error::New("invalid token URI: " + why);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The percent-decoded text, or nothing when an escape is broken.
std::optional<SecretBytes> percentDecode(std::string_view text) {
  SecretBytes out(text.size());
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.data()[n++] = static_cast<unsigned char>(text[i]);
      continue;
    }
    int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
    int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    out.data()[n++] = static_cast<unsigned char>(high << 4 | low);
    i += 2;
  }
  out.truncate(n);
  return out;
}

// text without its pin-value query attributes, whose decoded value (the
// last one given) goes to *pin. The copy is wiped by the caller.
bool cutPinValue(std::string_view text, std::string* rest, std::optional<SecretBytes>* pin) {
  size_t query = text.find('?');
  rest->assign(text.substr(0, query));
  if (query == std::string_view::npos) return true;
  char separator = '?';
  std::string_view attributes = text.substr(query + 1);
  while (true) {
    size_t end = attributes.find('&');
    std::string_view attribute = attributes.substr(0, end);
    if (attribute.starts_with(kPinValue)) {
      *pin = percentDecode(attribute.substr(kPinValue.size()));
      if (!*pin) return false;
    } else {
      *rest += separator;
      *rest += attribute;
      separator = '&';
    }
    if (end == std::string_view::npos) break;
    attributes.remove_prefix(end + 1);
  }
  return true;
}

std::string parseMessage(int code) {
  switch (code) {
    case P11_KIT_URI_BAD_SCHEME:
      return "not a pkcs11: URI";
    case P11_KIT_URI_BAD_ENCODING:
      return "bad percent-encoding";
    case P11_KIT_URI_BAD_VERSION:
      return "bad library-version";
    default:
      return "bad syntax";
  }
}

// The file that a pin-source names: a file: URI or a plain path.
util::Result<std::string> pinSourcePath(std::string_view source) {
  if (source.starts_with("file://")) {
    source.remove_prefix(7);
    if (!source.starts_with("/")) return invalid("pin-source must name a local file");
  } else if (source.starts_with("file:")) {
    source.remove_prefix(5);
  } else if (size_t colon = source.find(':');
             colon != std::string_view::npos && source.find('/') > colon) {
    return invalid("pin-source must name a file");
  }
  if (source.empty()) return invalid("pin-source must name a file");
  return std::string(source);
}

util::Result<SecretBytes> readPinFile(const std::string& path) {
  // Every block the PIN is read into is wiped when given back, those of a
  // failed read included.
  util::Result<util::Buffer> file =
      fs::ReadFileAtMost(path, kMaxPinFile, util::Buffer::Kind::Secret);
  if (!file.ok()) return util::Error::Wrap("reading the PIN", file.error());
  return SecretBytes(internal::TrimWhiteSpace(file->view()));
}

// The module that p11-kit registers under name: the "module:" line of its
// NAME.module file in the system's configuration, else the packages'; a
// relative path is under p11-kit's module directory.
util::Result<std::string> registeredModule(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
    return invalid("bad module-name");
  }
  std::string_view dirs = SEALWRIGHT_P11_MODULE_CONFIGS;
  while (!dirs.empty()) {
    size_t colon = dirs.find(':');
    std::string file = std::string(dirs.substr(0, colon)) + "/" + name + ".module";
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    util::Result<fs::FileBytes> read = fs::ReadFile(file);
    if (!read.ok()) continue;
    std::string_view text = read->bytes.view();
    while (!text.empty()) {
      size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      line = internal::TrimWhiteSpace(line);
      if (!line.starts_with("module:")) continue;
      std::string path(internal::TrimWhiteSpace(line.substr(7)));
      if (path.empty()) break;
      if (path[0] != '/') path.insert(0, std::string(SEALWRIGHT_P11_MODULE_PATH) + "/");
      return path;
    }
  }
  return invalid("no PKCS#11 module is registered as " + name);
}

}  // namespace

util::Result<TokenUri> ParseTokenUri(const std::string& text) {
  TokenUri parsed;
  std::string rest;
  struct Wipe {
    std::string& s;
    ~Wipe() { OPENSSL_cleanse(s.data(), s.size()); }
  } wipeRest{rest};
  if (!cutPinValue(text, &rest, &parsed.pin)) {
    return invalid(parseMessage(P11_KIT_URI_BAD_ENCODING));
  }

  parsed.uri.reset(p11_kit_uri_new());
  if (!parsed.uri) return invalid("out of memory");
  int code = p11_kit_uri_parse(rest.c_str(), P11_KIT_URI_FOR_ANY, parsed.uri.get());
  if (code != P11_KIT_URI_OK) return invalid(parseMessage(code));
  // A misspelt attribute would otherwise select more than was meant.
  if (p11_kit_uri_any_unrecognized(parsed.uri.get())) return invalid("unknown attribute");

  const char* path = p11_kit_uri_get_module_path(parsed.uri.get());
  const char* name = p11_kit_uri_get_module_name(parsed.uri.get());
  if (path != nullptr) {
    parsed.modulePath = path;
    // The dynamic linker's search is for the proxy alone: a module-path
    // is a file, from the working directory when relative.
    if (parsed.modulePath.find('/') == std::string::npos) parsed.modulePath.insert(0, "./");
  } else if (name != nullptr) {
    util::Result<std::string> registered = registeredModule(name);
    if (!registered.ok()) return registered.error();
    parsed.modulePath = *std::move(registered);
  } else {
    parsed.modulePath = SEALWRIGHT_P11_PROXY;
  }

  if (!parsed.pin) {
    if (const char* source = p11_kit_uri_get_pin_source(parsed.uri.get())) {
      util::Result<std::string> file = pinSourcePath(source);
      if (!file.ok()) return file.error();
      util::Result<SecretBytes> pin = readPinFile(*file);
      if (!pin.ok()) return pin.error();
      parsed.pin = *std::move(pin);
    }
  }
  return parsed;
}

std::string FormatPart(P11KitUri* uri, P11KitUriType part) {
  char* text = nullptr;
  if (p11_kit_uri_format(uri, part, &text) != P11_KIT_URI_OK || text == nullptr) return "pkcs11:";
  std::string formatted(text);
  std::free(text);
  // The query holds the module and the pin-source, which describe no part.
  formatted.erase(std::min(formatted.find('?'), formatted.size()));
  return formatted;
}

}  // namespace sign::token
