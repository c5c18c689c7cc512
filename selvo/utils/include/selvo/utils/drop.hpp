#pragma once
// Freeing without recursion. Values nest as deep as a loop makes them (an
// array in an array in ..., a closure capturing a closure), and freeing the
// outermost node would free the next from inside its destructor, one stack
// frame group per level, until the stack ends. Counted nodes are therefore
// freed through `drop_later`: the first free on a thread runs at once, and
// every node that is let go while it runs waits in a list that the first
// free then works through, so the stack stays flat at any depth.

namespace selvo::utils {

using DropFn = void (*)(void* object, const void* context);

// Runs `drop(object, context)` now when no free is running on this thread,
// followed by every free queued meanwhile; queues it otherwise.
void drop_later(DropFn drop, void* object, const void* context = nullptr) noexcept;

// A deleter for `std::shared_ptr` whose objects may hold further counted
// nodes of their own kind.
template <class T>
struct DeferredDelete {
  void operator()(T* object) const noexcept {
    drop_later([](void* pointer, const void*) { delete static_cast<T*>(pointer); },
               const_cast<void*>(static_cast<const void*>(object)));
  }
};

}  // namespace selvo::utils
