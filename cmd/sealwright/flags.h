// The command's option parser: one-letter boolean and text options given
// before the positional arguments, as "-x", "--x", "-x=value" or "-x value".
#ifndef SEALWRIGHT_CMD_SEALWRIGHT_FLAGS_H_
#define SEALWRIGHT_CMD_SEALWRIGHT_FLAGS_H_

#include <string>
#include <string_view>
#include <vector>

namespace sealwright {

class FlagSet {
 public:
  enum class Outcome { Parsed, Help, Failed };

  struct Result {
    Outcome outcome = Outcome::Parsed;
    std::string message;                  // set when Failed
    std::vector<std::string> positional;  // set when Parsed

    // Where each text option's value stood: the index into args and the
    // offset of the value within that argument.
    struct ValueSpan {
      std::string name;
      size_t arg;
      size_t offset;
    };
    std::vector<ValueSpan> textValues;
  };

  // The targets must outlive the set; they keep their values as defaults.
  void Bool(bool* target, std::string name, std::string help);
  void String(std::string* target, std::string name, std::string help);

  // Parses args (without the program's own path). Parsing stops at the first
  // argument that is not an option, at "-" and after "--".
  Result Parse(const std::vector<std::string>& args);

  // One entry per option in byte order of the names, as the usage text shows.
  std::string Listing() const;

 private:
  struct Flag {
    std::string name;
    std::string help;
    bool* boolTarget = nullptr;
    std::string* textTarget = nullptr;
  };

  const Flag* find(std::string_view name) const;

  std::vector<Flag> flags_;
};

// text in double quotes, with quotes, backslashes and non-printable
// characters escaped by a backslash.
std::string Quote(std::string_view text);

}  // namespace sealwright

#endif  // SEALWRIGHT_CMD_SEALWRIGHT_FLAGS_H_
