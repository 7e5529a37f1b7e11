/* Counts the bytes a process copies in user space: loaded with LD_PRELOAD, it stands in for
 * memcpy, memmove, mempcpy and their checked forms, adds up their lengths and hands each call
 * on to the C library's own function. At exit it writes "total memcpy memmove mempcpy" in
 * bytes, one line, to the file that COPY_COUNT_FILE names. The C library's calls to itself
 * do not pass through here, nor do copies the compiler expands inline (small fixed sizes). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

typedef void* (*copy_fn)(void*, const void*, size_t);

enum { kMemcpy, kMemmove, kMempcpy, kKinds };
static const char* const kNames[kKinds] = {"memcpy", "memmove", "mempcpy"};
static copy_fn real[kKinds];
static unsigned long long copied[kKinds];

static void* Copy(int kind, void* dest, const void* src, size_t n) {
  copy_fn fn = __atomic_load_n(&real[kind], __ATOMIC_RELAXED);
  if (fn == NULL) {
    fn = (copy_fn)dlsym(RTLD_NEXT, kNames[kind]);
    if (fn == NULL) abort();
    __atomic_store_n(&real[kind], fn, __ATOMIC_RELAXED);
  }
  __atomic_fetch_add(&copied[kind], n, __ATOMIC_RELAXED);
  return fn(dest, src, n);
}

/* The checked forms: a length past the destination's size is a fault of the caller. */
static void Check(size_t n, size_t dest_size) {
  if (n > dest_size) abort();
}

void* memcpy(void* dest, const void* src, size_t n) { return Copy(kMemcpy, dest, src, n); }
void* memmove(void* dest, const void* src, size_t n) { return Copy(kMemmove, dest, src, n); }
void* mempcpy(void* dest, const void* src, size_t n) { return Copy(kMempcpy, dest, src, n); }
void* __mempcpy(void* dest, const void* src, size_t n) { return Copy(kMempcpy, dest, src, n); }

void* __memcpy_chk(void* dest, const void* src, size_t n, size_t dest_size) {
  Check(n, dest_size);
  return Copy(kMemcpy, dest, src, n);
}
void* __memmove_chk(void* dest, const void* src, size_t n, size_t dest_size) {
  Check(n, dest_size);
  return Copy(kMemmove, dest, src, n);
}
void* __mempcpy_chk(void* dest, const void* src, size_t n, size_t dest_size) {
  Check(n, dest_size);
  return Copy(kMempcpy, dest, src, n);
}

__attribute__((destructor)) static void Report(void) {
  const char* path = getenv("COPY_COUNT_FILE");
  FILE* f;
  if (path == NULL || (f = fopen(path, "w")) == NULL) return;
  fprintf(f, "%llu %llu %llu %llu\n", copied[kMemcpy] + copied[kMemmove] + copied[kMempcpy],
          copied[kMemcpy], copied[kMemmove], copied[kMempcpy]);
  fclose(f);
}
