#include "base/flags.h"

#include <algorithm>
#include <charconv>
#include <ostream>

#include "base/format.h"

namespace karu {

void FlagSet::String(std::string name, std::string* target, std::string def, std::string help) {
  *target = def;
  flags_.push_back({std::move(name), Kind::kString, target, std::move(def), std::move(help)});
}

void FlagSet::Bool(std::string name, bool* target, bool def, std::string help) {
  *target = def;
  flags_.push_back({std::move(name), Kind::kBool, target, def ? "true" : "false", std::move(help)});
}

void FlagSet::Int(std::string name, int64_t* target, int64_t def, std::string help) {
  *target = def;
  flags_.push_back({std::move(name), Kind::kInt, target, std::to_string(def), std::move(help)});
}

const FlagSet::Flag* FlagSet::find(const std::string& name) const {
  for (const auto& f : flags_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

namespace {

bool parseBool(const std::string& v, bool& out) {
  static const char* const yes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* const no[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (const char* s : yes) {
    if (v == s) return out = true, true;
  }
  for (const char* s : no) {
    if (v == s) return out = false, true;
  }
  return false;
}

}  // namespace

bool FlagSet::set(const Flag& f, const std::string& value, std::string& error) const {
  switch (f.kind) {
    case Kind::kString:
      *static_cast<std::string*>(f.target) = value;
      return true;
    case Kind::kBool: {
      bool b;
      if (!parseBool(value, b)) {
        error = "invalid boolean value " + Quote(value) + " for -" + f.name + ": parse error";
        return false;
      }
      *static_cast<bool*>(f.target) = b;
      return true;
    }
    case Kind::kInt: {
      int64_t n;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (ec != std::errc() || p != value.data() + value.size()) {
        error = "invalid value " + Quote(value) + " for flag -" + f.name + ": parse error";
        return false;
      }
      *static_cast<int64_t*>(f.target) = n;
      return true;
    }
  }
  return false;
}

FlagSet::Outcome FlagSet::Parse(const std::vector<std::string>& args, std::ostream& err) {
  rest_.clear();
  auto fail = [&](const std::string& message) {
    err << message << "\n";
    PrintUsage(err);
    return Outcome::kError;
  };
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() < 2 || a[0] != '-') break;
    size_t dashes = 1;
    if (a[1] == '-') {
      dashes = 2;
      if (a.size() == 2) {  // "--" ends the flags
        ++i;
        break;
      }
    }
    std::string name = a.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + a);
    std::string value;
    bool hasValue = false;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    const Flag* f = find(name);
    if (!f) {
      if (name == "help" || name == "h") {
        PrintUsage(err);
        return Outcome::kHelp;
      }
      return fail("flag provided but not defined: -" + name);
    }
    if (f->kind == Kind::kBool) {
      if (!hasValue) value = "true", hasValue = true;
    } else if (!hasValue) {
      if (i + 1 >= args.size()) return fail("flag needs an argument: -" + name);
      value = args[++i];
    }
    std::string error;
    if (!set(*f, value, error)) return fail(error);
  }
  rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(std::min(i, args.size())), args.end());
  return Outcome::kOk;
}

void FlagSet::PrintUsage(std::ostream& out) const {
  out << "Usage of " << name_ << ":\n";
  std::vector<const Flag*> sorted;
  for (const auto& f : flags_) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  for (const Flag* f : sorted) {
    std::string line = "  -" + f->name;
    if (f->kind == Kind::kString) line += " string";
    if (f->kind == Kind::kInt) line += " int";
    // A one-letter boolean flag keeps its help on the same line.
    if (line.size() <= 4) {
      line += "\t";
    } else {
      line += "\n    \t";
    }
    std::string help = f->help;
    for (size_t p = 0; (p = help.find('\n', p)) != std::string::npos; p += 6) help.replace(p, 1, "\n    \t");
    line += help;
    bool zero = f->def.empty() || f->def == "false" || (f->kind == Kind::kInt && f->def == "0");
    if (!zero) line += f->kind == Kind::kString ? " (default " + Quote(f->def) + ")" : " (default " + f->def + ")";
    out << line << "\n";
  }
}

}  // namespace karu
