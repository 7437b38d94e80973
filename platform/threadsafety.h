// Annotations for clang's thread-safety analysis (-Wthread-safety): which
// lock guards which data, and which functions take, give back or need it.
// Other compilers see nothing.
#pragma once

#if defined(__clang__)
#define MORLIK_TSA(x) __attribute__((x))
#else
#define MORLIK_TSA(x)
#endif

#define CAPABILITY(name) MORLIK_TSA(capability(name))
#define SCOPED_CAPABILITY MORLIK_TSA(scoped_lockable)
#define GUARDED_BY(lock) MORLIK_TSA(guarded_by(lock))
#define PT_GUARDED_BY(lock) MORLIK_TSA(pt_guarded_by(lock))
#define REQUIRES(...) MORLIK_TSA(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) MORLIK_TSA(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) MORLIK_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) MORLIK_TSA(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) MORLIK_TSA(try_acquire_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(lock) MORLIK_TSA(lock_returned(lock))
#define NO_THREAD_SAFETY_ANALYSIS MORLIK_TSA(no_thread_safety_analysis)
