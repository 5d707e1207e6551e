// OpenSSL's libcrypto, which computes SHA-256, SHA-1 and MD5, opened when the first of them is
// needed: a run that computes none (a plain split or join) does not load it, and loading it is
// most of what starting fragmetto-cli costs.
#pragma once

#include <openssl/evp.h>

namespace fragmetto::libcrypto {

struct Functions {
    EVP_MD_CTX* (*MD_CTX_new)();
    void (*MD_CTX_free)(EVP_MD_CTX*);
    int (*DigestInit_ex)(EVP_MD_CTX*, const EVP_MD*, ENGINE*);
    int (*DigestUpdate)(EVP_MD_CTX*, const void*, size_t);
    int (*DigestFinal_ex)(EVP_MD_CTX*, unsigned char*, unsigned int*);
    int (*Digest)(const void*, size_t, unsigned char*, unsigned int*, const EVP_MD*, ENGINE*);
    unsigned long (*ERR_get_error)();
    void (*ERR_error_string_n)(unsigned long, char*, size_t);
    void (*ERR_clear_error)();
};

// The functions, the library opened on the first call; a Refusal that says which library could
// not be opened, and why, when it cannot.
const Functions& Get();

// The hash that the library's function `getter` gives ("EVP_sha256"); a Refusal as Get's.
const EVP_MD* Hash(const char* getter);

}  // namespace fragmetto::libcrypto
