#pragma once

#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zmqrpc {

// A deferred action: the completion of an asynchronous call, or work handed
// to a worker thread. A one-shot closure deletes itself after running.
class closure {
 public:
  virtual ~closure() = default;
  virtual void run() = 0;
};

namespace internal {

// Calls a member function with one bound argument.
template <class Object, class Arg>
class method_closure_1 : public closure {
 public:
  using method_type = void (Object::*)(Arg);

  method_closure_1(Object* object, method_type method, bool self_deleting, Arg arg)
      : object_(object), method_(method), self_deleting_(self_deleting), arg_(std::move(arg)) {}

  void run() override {
    // A one-shot closure goes after the call, also when the call throws.
    std::unique_ptr<closure> self(self_deleting_ ? this : nullptr);
    (object_->*method_)(arg_);
  }

 private:
  Object* object_;
  method_type method_;
  bool self_deleting_;
  Arg arg_;
};

// Calls a member function with two bound arguments; the second is passed as a
// copy so the callee may keep or consume it.
template <class Object, class Arg1, class Arg2>
class method_closure_2 : public closure {
 public:
  using method_type = void (Object::*)(Arg1, Arg2);

  method_closure_2(Object* object, method_type method, bool self_deleting, Arg1 arg1, Arg2 arg2)
      : object_(object),
        method_(method),
        self_deleting_(self_deleting),
        arg1_(std::move(arg1)),
        arg2_(std::move(arg2)) {}

  void run() override {
    std::unique_ptr<closure> self(self_deleting_ ? this : nullptr);
    (object_->*method_)(arg1_, Arg2(arg2_));
  }

 private:
  Object* object_;
  method_type method_;
  bool self_deleting_;
  Arg1 arg1_;
  Arg2 arg2_;
};

// Calls a plain function with N bound arguments. The completions of
// asynchronous calls are of this kind: typically the call's rpc first and its
// response second, both freed by the function.
template <class... Args>
class function_closure : public closure {
 public:
  using function_type = void (*)(Args...);

  function_closure(bool self_deleting, function_type function, Args... args)
      : self_deleting_(self_deleting), function_(function), args_(std::move(args)...) {}

  void run() override {
    std::unique_ptr<closure> self(self_deleting_ ? this : nullptr);
    std::apply(function_, args_);
  }

 private:
  bool self_deleting_;
  function_type function_;
  std::tuple<Args...> args_;
};

template <class A1>
using function_closure_1 = function_closure<A1>;
template <class A1, class A2>
using function_closure_2 = function_closure<A1, A2>;
template <class A1, class A2, class A3>
using function_closure_3 = function_closure<A1, A2, A3>;
template <class A1, class A2, class A3, class A4>
using function_closure_4 = function_closure<A1, A2, A3, A4>;
template <class A1, class A2, class A3, class A4, class A5>
using function_closure_5 = function_closure<A1, A2, A3, A4, A5>;

}  // namespace internal

// A closure that runs once and then deletes itself.
template <class... Args>
closure* new_callback(void (*function)(Args...), std::type_identity_t<Args>... args) {
  return new internal::function_closure<Args...>(true, function, std::move(args)...);
}

// A closure that survives `run`; its owner deletes it.
template <class... Args>
closure* new_permanent_callback(void (*function)(Args...), std::type_identity_t<Args>... args) {
  return new internal::function_closure<Args...>(false, function, std::move(args)...);
}

}  // namespace zmqrpc
