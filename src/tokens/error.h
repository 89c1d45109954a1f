// Errors and panics: a syntax error as a value (`Error` in a `Result`,
// passed on by `QM_TRY`), the attribute reader's unwinding `Panic`, and the
// one guarded call that catches every way out of the core.
#pragma once

#include "tokens/ids.h"

namespace qm {

struct Message {
  String text;
  SpanId start = kCallSite;
  SpanId end = kCallSite;
};

// A syntax error: one or more messages, each over a span range.
struct Error {
  Vec<Message> messages;
  // Defined once in error.cpp: every file makes errors, and each unit of the
  // cargo build would otherwise compile this and the vector's growth again.
  static Error at(SpanId start, SpanId end, String text);
  // The arena copy that a failed Result holds: out of line too, so that
  // each Result<T> calls it rather than holding the message list's move.
  static Error* boxed(Error&& e);
};

// A value or an error. The value is made only on success (a union member):
// a failed Result<DeriveInput> used to build the whole empty tree first. Its
// moves are copies of bytes, as its value's are (see Vec).
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T&& value) : value_(qm::move(value)) {}  // a reference: a parameter by value would be one more copy
  Result(Error e) : error_(Error::boxed(qm::move(e))) {}
  Result(Result&&) = default;
  Result& operator=(Result&&) = default;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  static_assert(__is_trivially_constructible(T, T&&), "a Result moves as bytes");

  explicit operator bool() const { return !error_; }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  Error& error() { return *error_; }

 private:
  union {
    T value_;  // made by the first constructor only
  };
  Error* error_ = nullptr;  // in the arena, like everything the value holds
};

// `QM_TRY(x, f())` declares `x` as the value of f() or returns its error;
// `x` names the value in the Result, which lives to the end of the scope.
#define QM_TRY(var, expr)                                     \
  auto var##_result_ = (expr);                                \
  if (!var##_result_) return qm::move(var##_result_.error()); \
  auto& var = *var##_result_

// The attribute reader's way out: an unwinding failure with a message, caught
// only at the C ABI boundary and reported by the door as a Rust panic.
struct Panic {
  String message;
};
// Kept in arena storage, freed without being destroyed (see Vec).
static_assert(QM_TRIVIALLY_DESTRUCTIBLE(Error) && QM_TRIVIALLY_DESTRUCTIBLE(Panic));
[[noreturn]] void panic(String message);

// How a guarded call ended.
enum class Outcome : u8 {
  Done,
  Panicked,     // a Panic: its message is given back
  OutOfMemory,  // an allocation failed
  Failed,       // any other exception: none of the core's own
};

// Runs `f()` and catches whatever leaves it: the catch ladder of the C ABI's
// fence and of the expander, which report each way out as their caller
// expects it.
template <class F>
Outcome guarded(F&& f, String& panic_message) {
  try {
    f();
    return Outcome::Done;
  } catch (Panic& p) {
    panic_message = qm::move(p.message);
    return Outcome::Panicked;
  } catch (OutOfMemory&) {
    return Outcome::OutOfMemory;
  } catch (...) {
    return Outcome::Failed;
  }
}

}  // namespace qm
