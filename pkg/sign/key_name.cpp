/*
 * Drops each pin-value attribute from the query of a token URI; a key of another kind or without a
 * query comes back unchanged.
 */
#include "sign/key_name.h"

#include "token_key.h"

namespace sign {

std::string KeyName(std::string_view key) {
  size_t query = key.find('?');
  if (!IsTokenUri(key) || query == std::string_view::npos) return std::string(key);
  std::string name(key.substr(0, query));
  // Stays "?" until an attribute is kept: "?pin-value=1&a=b" gives "?a=b", a lone pin-value no
  // "?".
  char separator = '?';
  std::string_view attributes = key.substr(query + 1);
  while (true) {
    size_t end = attributes.find('&');
    std::string_view attribute = attributes.substr(0, end);
    if (!attribute.starts_with("pin-value=")) {
      name += separator;
      name += attribute;
      separator = '&';
    }
    if (end == std::string_view::npos) break;
    attributes.remove_prefix(end + 1);
  }
  return name;
}

}  // namespace sign
