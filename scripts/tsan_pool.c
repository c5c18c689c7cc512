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
// `enqueue` releases the task before handing it on. Loaded only by the
// sanitized builds (cmake/PilvarModule.cmake).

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
