// The part of the MSVC runtime that a program gets from its static
// libraries (msvcrt.lib, vcruntime.lib), for abi_run.cpp linked without
// them, with no Windows SDK or Visual Studio: lld-link links the core
// (built by build.rs with clang-cl) and abi_run.obj with this file against
// import libraries of vcruntime140.dll, ucrtbase.dll and kernel32.dll, and
// wine runs the program. What the DLLs export (exceptions, memcpy, malloc)
// comes from them; this file adds the entry point, the static constructors,
// operator new and delete, the stack cookie and the TLS directory.
typedef decltype(sizeof 0) size_t;

extern "C" void* malloc(size_t size);
extern "C" void free(void* p);
extern "C" __declspec(dllimport) void __stdcall ExitProcess(unsigned code);
extern "C" int qm_abi_run();

namespace std {
struct nothrow_t {
  explicit nothrow_t() = default;
};
extern const nothrow_t nothrow;
const nothrow_t nothrow{};
}  // namespace std

// The program never runs out of memory; if it did, it ends.
void* operator new(size_t n) {
  void* p = malloc(n ? n : 1);
  if (!p) ExitProcess(3);
  return p;
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return malloc(n ? n : 1); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return malloc(n ? n : 1); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

extern "C" {

// /GS: the cookie that guards stack buffers, and its check.
unsigned long long __security_cookie = 0x2B992DDFA232ull;
void __security_check_cookie(unsigned long long cookie) {
  if (cookie != __security_cookie) ExitProcess(0xC0000409u);
}

// The vtable of type_info: exception type descriptors point at it, and the
// exception machinery matches types by their names, never through it.
const void* qm_type_info_vtable[2] = {nullptr, nullptr};
#pragma comment(linker, "/alternatename:??_7type_info@@6B@=qm_type_info_vtable")

// The TLS directory: the loader gives each thread a copy of .tls (the
// core's thread_local objects) and stores its slot in _tls_index.
unsigned long _tls_index = 0;
#pragma section(".tls", read, write)
#pragma section(".tls$ZZZ", read, write)
__declspec(allocate(".tls")) char _tls_start = 0;
__declspec(allocate(".tls$ZZZ")) char _tls_end = 0;
typedef void(__stdcall* TlsCallback)(void*, unsigned long, void*);
#pragma section(".CRT$XLA", long, read)
#pragma section(".CRT$XLZ", long, read)
__declspec(allocate(".CRT$XLA")) TlsCallback __xl_a = nullptr;
__declspec(allocate(".CRT$XLZ")) TlsCallback __xl_z = nullptr;
struct TlsDirectory {
  char* start;
  char* end;
  unsigned long* index;
  TlsCallback* callbacks;
  unsigned long zero_fill;
  unsigned long characteristics;
};
extern const TlsDirectory _tls_used = {&_tls_start, &_tls_end, &_tls_index, &__xl_a + 1, 0, 0};

// Destructors of thread_local objects: the one thread ends with the process.
int __tlregdtor(void (*)()) { return 0; }

// Static constructors: the compiler puts them between these two.
typedef void (*Constructor)();
#pragma section(".CRT$XCA", long, read)
#pragma section(".CRT$XCZ", long, read)
__declspec(allocate(".CRT$XCA")) Constructor __xc_a = nullptr;
__declspec(allocate(".CRT$XCZ")) Constructor __xc_z = nullptr;

void qm_start() {
  for (Constructor* c = &__xc_a + 1; c < &__xc_z; ++c) {
    if (*c) (*c)();
  }
  ExitProcess(static_cast<unsigned>(qm_abi_run()));
}

}  // extern "C"
