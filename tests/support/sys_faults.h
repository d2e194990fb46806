// Faults of the host made through the system-call seam: "fail the Nth call
// of X with errno E", where X is any call of the table, for a scope.
//   test::FailCall<&platform::SysIo::pread> fault(EIO, 3);   // the third pread fails
//   test::CountCall<&platform::SysIo::open> opens;           // opens.Calls()
#pragma once

#include <cerrno>
#include <functional>
#include <type_traits>
#include <utility>

#include "platform/host/sys/sys_io.h"

namespace qz::test {
namespace detail {

template <class Fn>
struct SeamCall;

template <class R, class... A>
struct SeamCall<R (*)(A...)> {
  using Result = R;
  using Pick = std::function<bool(A...)>;
  // What a failing call returns: null for a pointer, -1 otherwise.
  static R Failed() {
    if constexpr (std::is_pointer_v<R>) {
      return nullptr;
    } else {
      return static_cast<R>(-1);
    }
  }
};

}  // namespace detail

// Replaces seam call `Member` for its lifetime: the calls that `pick`
// chooses (all of them when it is empty) are counted from 1, and the
// `nth` of them, and every one after it when `onward`, fails with errno
// `error`; the others go to the call that was there before. nth 0: none
// fails (a counter). One of each call at a time.
template <auto Member>
class FailCall {
  using Fn = std::remove_reference_t<decltype(std::declval<platform::SysIo&>().*Member)>;
  using Call = detail::SeamCall<Fn>;

 public:
  using Pick = typename Call::Pick;

  explicit FailCall(int error, int nth = 1, Pick pick = {}, bool onward = false)
      : saved_(platform::Sys().*Member) {
    State() = {error, nth, onward, std::move(pick), saved_, 0, 0};
    platform::Sys().*Member = Trampoline(static_cast<Fn>(nullptr));
  }
  FailCall(const FailCall&) = delete;
  FailCall& operator=(const FailCall&) = delete;
  ~FailCall() { platform::Sys().*Member = saved_; }

  // The calls `pick` chose so far, and how many of them failed.
  int Calls() const { return State().calls; }
  int Failures() const { return State().failures; }

 private:
  struct Settings {
    int error = 0;
    int nth = 0;
    bool onward = false;
    Pick pick;
    Fn original = nullptr;
    int calls = 0;
    int failures = 0;
  };
  static Settings& State() {
    static Settings state;
    return state;
  }
  template <class R, class... A>
  static Fn Trampoline(R (*)(A...)) {
    return [](A... args) -> R {
      Settings& s = State();
      if (s.pick && !s.pick(args...)) return s.original(args...);
      ++s.calls;
      if (s.nth > 0 && (s.calls == s.nth || (s.onward && s.calls > s.nth))) {
        ++s.failures;
        errno = s.error;
        return Call::Failed();
      }
      return s.original(args...);
    };
  }

  Fn saved_;
};

// Counts the calls of `Member` (those `pick` chooses), failing none.
template <auto Member>
class CountCall : public FailCall<Member> {
 public:
  explicit CountCall(typename FailCall<Member>::Pick pick = {}) : FailCall<Member>(0, 0, std::move(pick)) {}
};

}  // namespace qz::test
