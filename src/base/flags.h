// The command-line flag parser: a flag is written with one or two leading dashes; a value
// follows after "=" or as the next argument; a boolean flag is set by its bare name (or
// -name=false). Parsing stops at the first argument that is not a flag, or after "--".
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace karu {

class FlagSet {
 public:
  enum class Outcome { kOk, kHelp, kError };

  // name heads the usage listing: "Usage of <name>:".
  explicit FlagSet(std::string name) : name_(std::move(name)) {}

  void String(std::string name, std::string* target, std::string def, std::string help);
  void Bool(std::string name, bool* target, bool def, std::string help);
  void Int(std::string name, int64_t* target, int64_t def, std::string help);

  // Parses args (without the program name). On an error the message and the usage listing go
  // to err; on "-h" or "-help" the usage listing alone.
  Outcome Parse(const std::vector<std::string>& args, std::ostream& err);

  // The arguments left after the flags.
  const std::vector<std::string>& Rest() const { return rest_; }

  // Every flag in name order, with its value type when not boolean, its help text, and its
  // default unless empty, zero or false.
  void PrintUsage(std::ostream& out) const;

 private:
  enum class Kind { kString, kBool, kInt };
  struct Flag {
    std::string name;
    Kind kind;
    void* target;
    std::string def;  // the default as text
    std::string help;
  };
  const Flag* find(const std::string& name) const;
  bool set(const Flag& f, const std::string& value, std::string& error) const;

  std::string name_;
  std::vector<Flag> flags_;
  std::vector<std::string> rest_;
};

}  // namespace karu
