// Task guard: runs a task body or a foreign callback so that an escaping exception is logged
// with a stack trace and the task ends normally; a fault never ends the process.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace karu {

// The current call stack, one frame per line.
std::string StackTrace();

// Runs fn. An exception is caught and logged through report, which receives the exception
// text and the stack trace (report formats the task's fixed message). Returns false then.
bool RunGuarded(const std::function<void()>& fn,
                const std::function<void(const std::string& what, const std::string& stack)>& report);

}  // namespace karu
