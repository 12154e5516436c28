/* Linked into the NuGet package's libkxengine.so only. It is built on Debian 12 (glibc 2.36) and
 * must load on glibc 2.31 (Debian 11, Ubuntu 20.04). The linker's --wrap sends every reference
 * to a function listed here, from the engine and from the static archives alike (libstdc++,
 * libgcc, the codecs, oneTBB), to its __wrap_ twin, which calls the oldest version of the same
 * function that glibc still provides. Those versions behave the same; only their version tags
 * are older. The list in tools/package/CMakeLists.txt names the same functions. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

/* glibc 2.32 tells whether a process ever started a thread; libstdc++ 12 reads it to skip
 * atomic reference counts. This definition, local to the library, says "maybe threaded"
 * always: reference counts stay atomic, which is right in every process. */
char __libc_single_threaded = 0;

#define KX_OLD(ret, name, params) \
    ret kx_old_##name params;     \
    __asm__(".symver kx_old_" #name "," #name "@GLIBC_2.2.5");

#define KX_PIN(ret, name, params, args) \
    KX_OLD(ret, name, params)           \
    ret __wrap_##name params {          \
        return kx_old_##name args;      \
    }

/* Before 2.33 the stat family were inline calls of __xstat and its kin with a layout version;
 * x86-64's struct stat is version 1 and is what the newer functions fill too. */
KX_OLD(int, __fxstat, (int ver, int fd, struct stat* st))
KX_OLD(int, __fxstat64, (int ver, int fd, struct stat64* st))
KX_OLD(int, __xstat, (int ver, const char* path, struct stat* st))
KX_OLD(int, __lxstat, (int ver, const char* path, struct stat* st))
enum { kStatLayout = 1 };
int __wrap_fstat(int fd, struct stat* st) {
    return kx_old___fxstat(kStatLayout, fd, st);
}
int __wrap_fstat64(int fd, struct stat64* st) {
    return kx_old___fxstat64(kStatLayout, fd, st);
}
int __wrap_stat(const char* path, struct stat* st) {
    return kx_old___xstat(kStatLayout, path, st);
}
int __wrap_lstat(const char* path, struct stat* st) {
    return kx_old___lxstat(kStatLayout, path, st);
}

/* 2.29 dropped the SVID error handling from pow's new version; results are the same. */
KX_PIN(double, pow, (double x, double y), (x, y))

/* 2.34 moved the thread and loader functions from libpthread and libdl into libc; the old
 * versions are found in either, so the library also names libpthread.so.0 and libdl.so.2. */
KX_PIN(int, pthread_create,
       (pthread_t * thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg),
       (thread, attr, start, arg))
KX_PIN(int, pthread_detach, (pthread_t thread), (thread))
KX_PIN(int, pthread_join, (pthread_t thread, void** result), (thread, result))
KX_PIN(int, pthread_once, (pthread_once_t * once, void (*init)(void)), (once, init))
KX_PIN(int, pthread_key_create, (pthread_key_t * key, void (*destructor)(void*)), (key, destructor))
KX_PIN(int, __pthread_key_create, (pthread_key_t * key, void (*destructor)(void*)),
       (key, destructor))
KX_PIN(int, pthread_key_delete, (pthread_key_t key), (key))
KX_PIN(void*, pthread_getspecific, (pthread_key_t key), (key))
KX_PIN(int, pthread_setspecific, (pthread_key_t key, const void* value), (key, value))
KX_PIN(int, pthread_getattr_np, (pthread_t thread, pthread_attr_t* attr), (thread, attr))
KX_PIN(int, pthread_attr_getstack, (const pthread_attr_t* attr, void** stack, size_t* size),
       (attr, stack, size))
KX_PIN(int, pthread_attr_setstacksize, (pthread_attr_t * attr, size_t size), (attr, size))
KX_PIN(int, pthread_mutexattr_init, (pthread_mutexattr_t * attr), (attr))
KX_PIN(int, pthread_mutexattr_destroy, (pthread_mutexattr_t * attr), (attr))
KX_PIN(int, pthread_mutexattr_settype, (pthread_mutexattr_t * attr, int kind), (attr, kind))
KX_PIN(void*, dlopen, (const char* file, int mode), (file, mode))
KX_PIN(void*, dlsym, (void* handle, const char* name), (handle, name))
KX_PIN(int, dlclose, (void* handle), (handle))
KX_PIN(char*, dlerror, (void), ())

/* libgcc 12's unwinder finds the frame tables of a code address through _dl_find_object
 * (glibc 2.35) and has no other way once it was built with it. This answers the same question
 * as glibc 2.35 does, through dl_iterate_phdr, which every glibc has. */
struct FrameQuery {
    uintptr_t pc;
    struct dl_find_object* result;
};

static int FindObject(struct dl_phdr_info* info, size_t size, void* data) {
    (void)size;
    struct FrameQuery* query = data;
    uintptr_t start = UINTPTR_MAX, end = 0;
    const void* frames = NULL;
    int contains = 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
        const uintptr_t from = info->dlpi_addr + segment->p_vaddr;
        if (segment->p_type == PT_GNU_EH_FRAME)
            frames = (const void*)from;
        if (segment->p_type != PT_LOAD)
            continue;
        start = from < start ? from : start;
        end = from + segment->p_memsz > end ? from + segment->p_memsz : end;
        contains |= query->pc >= from && query->pc < from + segment->p_memsz;
    }
    if (!contains)
        return 0;
    query->result->dlfo_flags = 0;
    query->result->dlfo_map_start = (void*)start;
    query->result->dlfo_map_end = (void*)end;
    query->result->dlfo_link_map = NULL;
    query->result->dlfo_eh_frame = (void*)frames;
    return frames != NULL ? 1 : -1;
}

int __wrap__dl_find_object(void* pc, struct dl_find_object* result) {
    struct FrameQuery query = {(uintptr_t)pc, result};
    return dl_iterate_phdr(FindObject, &query) == 1 ? 0 : -1;
}
