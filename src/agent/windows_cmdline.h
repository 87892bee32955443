// Command-line quoting for Windows processes, which receive one string and split it themselves
// by the C runtime's rules. Pure text, so it is built and tested on every platform.
#pragma once

#include <string>
#include <string_view>

namespace karu {

// arg as one command-line argument: in double quotes, an inner double quote as \", and every
// run of backslashes doubled where it precedes a double quote or the closing quote.
std::string QuoteWindowsArg(std::string_view arg);

}  // namespace karu
