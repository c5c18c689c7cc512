#include "selvo/eval/cancel.hpp"

namespace selvo::eval {
namespace {

// Per thread: a render worker evaluates one revision at a time, and a stack
// segment takes over its caller's flag (stack.cpp).
thread_local const std::atomic<bool>* current = nullptr;

}  // namespace

CancelScope::CancelScope(const std::atomic<bool>* flag) : previous_(current) { current = flag; }

CancelScope::~CancelScope() { current = previous_; }

const std::atomic<bool>* cancel_flag() { return current; }

}  // namespace selvo::eval
