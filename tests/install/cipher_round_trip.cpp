// Encrypts one string with the installed hostbind's Blowfish and decrypts it
// again; exits 0 when the round trip gives the string back.
#include <cstdio>

#include "cipher/Blowfish.h"

int main() {
    const auto cipher = framework::New<Blowfish>(framework::String("an installed key"));
    const framework::String plain("hostbind, found and linked from its install prefix");
    const framework::String secret = cipher->Encrypt(plain);
    const framework::String back = cipher->Decrypt(secret);
    if (secret.Bytes() == plain.Bytes() || secret.Bytes().size() % 8 != 0) {
        std::fprintf(stderr, "cipher_round_trip: the string was not encrypted\n");
        return 1;
    }
    if (back.Bytes() != plain.Bytes()) {
        std::fprintf(stderr, "cipher_round_trip: decryption gave \"%s\"\n", back.Bytes().c_str());
        return 1;
    }
    std::printf("cipher_round_trip: %zu bytes encrypted and decrypted\n", plain.Bytes().size());
    return 0;
}
