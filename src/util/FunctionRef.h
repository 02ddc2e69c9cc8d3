// A non-owning reference to something callable, for functions that call back per line or per
// piece: no allocation and no copy of the callable, and one indirect call per use.
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace kt53::detail {

template <typename Signature>
class FunctionRef;

// Refers to the callable it was made from, which must outlive it (a temporary lambda lasts to
// the end of the call that takes the reference, which is what the callers need).
template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
 public:
  template <typename F>
  requires(!std::same_as<std::remove_cvref_t<F>, FunctionRef> &&
           std::is_invocable_r_v<R, F&, Args...>) FunctionRef(F&& f)
  noexcept  // implicit, so that a lambda passes as it is
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* object, Args... args) -> R {
          auto& target = *static_cast<std::remove_reference_t<F>*>(object);
          if constexpr (std::is_void_v<R>) {
            std::invoke(target, std::forward<Args>(args)...);
          } else {
            return std::invoke(target, std::forward<Args>(args)...);
          }
        }) {}

  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

}  // namespace kt53::detail
