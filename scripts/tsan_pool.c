// Tells ThreadSanitizer where the thread pool hands work from one thread to
// another. The pool's library is not built with the sanitizer, so the
// sanitizer cannot see that a task runs after what the thread that handed
// it over did before, or that a wait returns after what the tasks did.
//
// The library announces these hand-overs to a profiling collector named by
// INTEL_LIBITTNOTIFY64 (with INTEL_ITTNOTIFY_GROUPS=sync, and code built
// with TBB_USE_PROFILING_TOOLS=2 for the announcements its inlined templates
// make): this library is that collector, and turns each announcement into
// the sanitizer's own release or acquire on the same address. A task put
// into an arena from outside it (`task_arena::enqueue`) is announced only
// where a worker takes it, so the hand-over is added here too: the
// sanitized executables load this library ahead of the pool's, and its
// `enqueue` releases the task before handing it on. The pool also keeps
// the memory of finished tasks in lists of its own and gives it to the next
// task, on whatever thread, through atomics the sanitizer does not see, so
// a task made in memory another thread's task used before looks like a
// race with that task: `deallocate` releases the memory and `allocate`
// acquires what it hands out. And the last task of a wait announces its
// release before it lowers the wait's count, which the waiting thread then
// reads inside the library: once a wait returns, what it waited for is
// acquired on the count too, so that the waiter's next use of the stack
// where the count stood is not taken for a race with that task. Loaded
// only by the sanitized builds (cmake/PilvarModule.cmake), which compile
// this file with unwind tables, so that an exception of a task passes the
// wrappers on its way to the waiter.

#define _GNU_SOURCE
#include <dlfcn.h>

void __tsan_acquire(void* addr);
void __tsan_release(void* addr);

// The collector interface this one implements; without it the library
// looks for an older set of names.
const char* __itt_api_version(void) { return "pilvar-tsan-pool 1"; }

void __itt_sync_releasing(void* addr) { __tsan_release(addr); }
void __itt_sync_acquired(void* addr) { __tsan_acquire(addr); }

// tbb::detail::r1::enqueue(d1::task&, d1::task_arena_base*) and its form
// with a task group context, under their linkage names.
#define ENQUEUE "_ZN3tbb6detail2r17enqueueERNS0_2d14taskEPNS2_15task_arena_baseE"
#define ENQUEUE_IN_CONTEXT "_ZN3tbb6detail2r17enqueueERNS0_2d14taskERNS2_18task_group_contextEPNS2_15task_arena_baseE"

typedef void (*Enqueue)(void*, void*);
typedef void (*EnqueueInContext)(void*, void*, void*);

void pool_enqueue(void* task, void* arena) __asm__(ENQUEUE);
void pool_enqueue_in_context(void* task, void* context, void* arena) __asm__(ENQUEUE_IN_CONTEXT);

void pool_enqueue(void* task, void* arena) {
  static Enqueue real;
  Enqueue next = __atomic_load_n(&real, __ATOMIC_ACQUIRE);
  if (next == 0) {
    next = (Enqueue)dlsym(RTLD_NEXT, ENQUEUE);
    __atomic_store_n(&real, next, __ATOMIC_RELEASE);
  }
  __tsan_release(task);
  next(task, arena);
}

void pool_enqueue_in_context(void* task, void* context, void* arena) {
  static EnqueueInContext real;
  EnqueueInContext next = __atomic_load_n(&real, __ATOMIC_ACQUIRE);
  if (next == 0) {
    next = (EnqueueInContext)dlsym(RTLD_NEXT, ENQUEUE_IN_CONTEXT);
    __atomic_store_n(&real, next, __ATOMIC_RELEASE);
  }
  __tsan_release(task);
  next(task, context, arena);
}

// tbb::detail::r1::allocate and deallocate of the pool's small objects
// (tasks and their tree nodes), with and without the execution data, under
// their linkage names.
#define ALLOCATE "_ZN3tbb6detail2r18allocateERPNS0_2d117small_object_poolEm"
#define ALLOCATE_IN "_ZN3tbb6detail2r18allocateERPNS0_2d117small_object_poolEmRKNS2_14execution_dataE"
#define DEALLOCATE "_ZN3tbb6detail2r110deallocateERNS0_2d117small_object_poolEPvm"
#define DEALLOCATE_IN "_ZN3tbb6detail2r110deallocateERNS0_2d117small_object_poolEPvmRKNS2_14execution_dataE"

typedef void* (*Allocate)(void**, unsigned long);
typedef void* (*AllocateIn)(void**, unsigned long, const void*);
typedef void (*Deallocate)(void*, void*, unsigned long);
typedef void (*DeallocateIn)(void*, void*, unsigned long, const void*);

// The function of the pool's library that `name` names, looked up once.
static void* next_named(void** cache, const char* name) {
  void* next = __atomic_load_n(cache, __ATOMIC_ACQUIRE);
  if (next == 0) {
    next = dlsym(RTLD_NEXT, name);
    __atomic_store_n(cache, next, __ATOMIC_RELEASE);
  }
  return next;
}

void* pool_allocate(void** pool, unsigned long bytes) __asm__(ALLOCATE);
void* pool_allocate_in(void** pool, unsigned long bytes, const void* data) __asm__(ALLOCATE_IN);
void pool_deallocate(void* pool, void* memory, unsigned long bytes) __asm__(DEALLOCATE);
void pool_deallocate_in(void* pool, void* memory, unsigned long bytes, const void* data) __asm__(DEALLOCATE_IN);

void* pool_allocate(void** pool, unsigned long bytes) {
  static void* real;
  void* memory = ((Allocate)next_named(&real, ALLOCATE))(pool, bytes);
  __tsan_acquire(memory);
  return memory;
}

void* pool_allocate_in(void** pool, unsigned long bytes, const void* data) {
  static void* real;
  void* memory = ((AllocateIn)next_named(&real, ALLOCATE_IN))(pool, bytes, data);
  __tsan_acquire(memory);
  return memory;
}

void pool_deallocate(void* pool, void* memory, unsigned long bytes) {
  static void* real;
  __tsan_release(memory);
  ((Deallocate)next_named(&real, DEALLOCATE))(pool, memory, bytes);
}

void pool_deallocate_in(void* pool, void* memory, unsigned long bytes, const void* data) {
  static void* real;
  __tsan_release(memory);
  ((DeallocateIn)next_named(&real, DEALLOCATE_IN))(pool, memory, bytes, data);
}

// tbb::detail::r1::execute_and_wait and wait on a wait context, under
// their linkage names. The context's count is its second 64-bit word
// (tbb::detail::d1::wait_context: a version word, then the count).
#define EXECUTE_AND_WAIT \
  "_ZN3tbb6detail2r116execute_and_waitERNS0_2d14taskERNS2_18task_group_contextERNS2_12wait_contextES6_"
#define WAIT "_ZN3tbb6detail2r14waitERNS0_2d112wait_contextERNS2_18task_group_contextE"

typedef void (*ExecuteAndWait)(void*, void*, void*, void*);
typedef void (*Wait)(void*, void*);

void pool_execute_and_wait(void* task, void* context, void* wait, void* wait_context) __asm__(EXECUTE_AND_WAIT);
void pool_wait(void* wait, void* context) __asm__(WAIT);

static void* wait_count(void* wait) { return (char*)wait + 8; }

void pool_execute_and_wait(void* task, void* context, void* wait, void* wait_context) {
  static void* real;
  ((ExecuteAndWait)next_named(&real, EXECUTE_AND_WAIT))(task, context, wait, wait_context);
  __tsan_acquire(wait_count(wait));
}

void pool_wait(void* wait, void* context) {
  static void* real;
  ((Wait)next_named(&real, WAIT))(wait, context);
  __tsan_acquire(wait_count(wait));
}
