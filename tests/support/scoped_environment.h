// A change to the process's environment for one scope: the variable is put back as it was, set
// or unset, however the scope is left, a failed ASSERT's early return included, so that nothing
// leaks into the tests that run after it in the same process.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace zorvane::testing_support {

// Sets `name` to `value` (unsets it for nullptr) while the object lives.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnvironment() { Set(old_ ? old_->c_str() : nullptr); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  void Set(const char* value) const {
    if (value != nullptr) {
      ::setenv(name_.c_str(), value, 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace zorvane::testing_support
