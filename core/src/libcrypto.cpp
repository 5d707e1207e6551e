/*
 * Binds OpenSSL's digest and error functions at run time through dlopen and dlsym. Get fills one
 * table on its first call and returns that table from then on, while Hash looks its getter up by
 * name on each call, in the same library handle. A library or symbol that cannot be found ends in
 * a Refusal carrying dlerror's text.
 */
#include "libcrypto.h"

#include <dlfcn.h>
#include <openssl/opensslv.h>

#include <string>

#include "fragmetto/errors.h"

namespace fragmetto::libcrypto {
namespace {

// The library of the OpenSSL that the program was built with.
const std::string& LibraryName()
{
    // A macro value of 3 gives "libcrypto.so.3".
    static const std::string name = "libcrypto.so." + std::to_string(OPENSSL_SHLIB_VERSION);
    return name;
}

[[noreturn]] void ThrowUnavailable()
{
    // dlerror hands out its text once and then returns null, so it is read a single time.
    const char* reason = ::dlerror();
    throw Refusal(LibraryName() + ": " + (reason != nullptr ? reason : "?"));
}

void* Library()
{
    // Opened once, for good: its functions are used until the program ends.
    static void* const handle = ::dlopen(LibraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
    // A failed open is remembered too: later calls throw again without another dlopen.
    if (handle == nullptr) ThrowUnavailable();
    return handle;
}

// The signature comes from the caller's pointer; dlsym cannot check it, so the two must match.
template <typename Function>
void Find(void* library, Function*& function, const char* name)
{
    function = reinterpret_cast<Function*>(::dlsym(library, name));
    if (function == nullptr) ThrowUnavailable();
}

Functions Load()
{
    void* library = Library();
    Functions functions{};
    Find(library, functions.MD_CTX_new, "EVP_MD_CTX_new");
    Find(library, functions.MD_CTX_free, "EVP_MD_CTX_free");
    Find(library, functions.DigestInit_ex, "EVP_DigestInit_ex");
    Find(library, functions.DigestUpdate, "EVP_DigestUpdate");
    Find(library, functions.DigestFinal_ex, "EVP_DigestFinal_ex");
    Find(library, functions.Digest, "EVP_Digest");
    Find(library, functions.ERR_get_error, "ERR_get_error");
    Find(library, functions.ERR_error_string_n, "ERR_error_string_n");
    Find(library, functions.ERR_clear_error, "ERR_clear_error");
    return functions;
}

}  // namespace

const Functions& Get()
{
    // If Load throws, the static stays unset and the next call loads again.
    static const Functions functions = Load();
    return functions;
}

const EVP_MD* Hash(const char* getter)
{
    const EVP_MD* (*function)() = nullptr;
    Find(Library(), function, getter);
    return function();
}

}  // namespace fragmetto::libcrypto
