// Blowfish throughput on 1 MiB: this library's public string operations
// against OpenSSL's BF_ functions and nettle, ECB and CBC, both directions.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

// OpenSSL 3 marks the BF_ functions as deprecated; they are the yardstick here.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <nettle/blowfish.h>
#include <nettle/cbc.h>
#include <openssl/blowfish.h>

#include "cipher/Blowfish.h"

namespace {

// 1 MiB is 131,072 whole Blowfish blocks of 8 bytes. The size must stay a multiple of 8: every row
// runs without padding, and the OpenSSL ECB loop steps by 8 up to this bound.
constexpr size_t kSize = size_t{1} << 20;
const std::string kKey = "0123456789abcdef";

// The bytes are made on the first call and shared by all the rows. The fixed seed gives the same
// input on each run, and the cast keeps the low 8 bits of each 32-bit random number. The decrypt
// rows read these same bytes rather than real ciphertext: without padding, any whole blocks can be
// decrypted, and the result is simply noise.
const std::string& Data() {
    static const std::string data = [] {
        std::mt19937 rng(42);
        std::string s(kSize, '\0');
        for (auto& c : s) c = static_cast<char>(rng());
        return s;
    }();
    return data;
}

// --- this library ---

void Hostbind(benchmark::State& state, Encrypter::Functions mode, bool encrypt) {
    auto bf = framework::New<Blowfish>(framework::String(kKey));
    bf->SetUseFunction(mode);
    // No padding: the same bytes go through as through the other libraries.
    bf->SetPaddingMethod(static_cast<Encrypter::Padding>(3));
    const framework::String in(Data(), framework::Encodings::None);
    for (auto _ : state) {
        // The result is a new string on each pass, so making it is part of the time, while the
        // OpenSSL and nettle rows write into one buffer made before the loop.
        framework::String out = encrypt ? bf->Encrypt(in) : bf->Decrypt(in);
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

// --- OpenSSL ---

void OpenSSLEcb(benchmark::State& state, bool encrypt) {
    BF_KEY key;
    BF_set_key(&key, static_cast<int>(kKey.size()), reinterpret_cast<const unsigned char*>(kKey.data()));
    const auto* in = reinterpret_cast<const unsigned char*>(Data().data());
    std::vector<unsigned char> out(kSize);
    for (auto _ : state) {
        // BF_ecb_encrypt handles exactly one 8-byte block per call, so a pass makes 131,072 calls.
        for (size_t i = 0; i < kSize; i += 8) BF_ecb_encrypt(in + i, out.data() + i, &key, encrypt ? BF_ENCRYPT : BF_DECRYPT);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void OpenSSLCbc(benchmark::State& state, bool encrypt) {
    BF_KEY key;
    BF_set_key(&key, static_cast<int>(kKey.size()), reinterpret_cast<const unsigned char*>(kKey.data()));
    const auto* in = reinterpret_cast<const unsigned char*>(Data().data());
    std::vector<unsigned char> out(kSize);
    for (auto _ : state) {
        // BF_cbc_encrypt writes the last ciphertext block back into the vector. A fresh one inside
        // the loop makes each pass do the same work instead of chaining on from the pass before.
        unsigned char iv[8] = {};
        BF_cbc_encrypt(in, out.data(), static_cast<long>(kSize), &key, iv, encrypt ? BF_ENCRYPT : BF_DECRYPT);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

// --- nettle ---

void NettleEcb(benchmark::State& state, bool encrypt) {
    blowfish_ctx ctx;
    blowfish_set_key(&ctx, kKey.size(), reinterpret_cast<const uint8_t*>(kKey.data()));
    const auto* in = reinterpret_cast<const uint8_t*>(Data().data());
    std::vector<uint8_t> out(kSize);
    for (auto _ : state) {
        if (encrypt) {
            // Unlike BF_ecb_encrypt, nettle takes the whole length in one call and walks the
            // blocks itself; the length must be a multiple of 8.
            blowfish_encrypt(&ctx, kSize, out.data(), in);
        } else {
            blowfish_decrypt(&ctx, kSize, out.data(), in);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void NettleCbc(benchmark::State& state, bool encrypt) {
    blowfish_ctx ctx;
    blowfish_set_key(&ctx, kKey.size(), reinterpret_cast<const uint8_t*>(kKey.data()));
    const auto* in = reinterpret_cast<const uint8_t*>(Data().data());
    std::vector<uint8_t> out(kSize);
    for (auto _ : state) {
        // The vector is updated in place here too, so it is reset for each pass.
        uint8_t iv[8] = {};
        if (encrypt) {
            // nettle's CBC is generic: it takes the block function, the block size (8) and the
            // context as an untyped pointer. The cast is needed because blowfish_encrypt declares
            // its own context type.
            cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(blowfish_encrypt), 8, iv, kSize, out.data(), in);
        } else {
            cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(blowfish_decrypt), 8, iv, kSize, out.data(), in);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

}  // namespace

// The second argument is the row's suffix, so Hostbind/ECB_Encrypt lines up with
// OpenSSLEcb/ECB_Encrypt and NettleEcb/ECB_Encrypt. Keep the suffixes equal within a group of
// three.
BENCHMARK_CAPTURE(Hostbind, ECB_Encrypt, Encrypter::Functions::ECB, true);
BENCHMARK_CAPTURE(OpenSSLEcb, ECB_Encrypt, true);
BENCHMARK_CAPTURE(NettleEcb, ECB_Encrypt, true);
BENCHMARK_CAPTURE(Hostbind, ECB_Decrypt, Encrypter::Functions::ECB, false);
BENCHMARK_CAPTURE(OpenSSLEcb, ECB_Decrypt, false);
BENCHMARK_CAPTURE(NettleEcb, ECB_Decrypt, false);
BENCHMARK_CAPTURE(Hostbind, CBC_Encrypt, Encrypter::Functions::CBC, true);
BENCHMARK_CAPTURE(OpenSSLCbc, CBC_Encrypt, true);
BENCHMARK_CAPTURE(NettleCbc, CBC_Encrypt, true);
BENCHMARK_CAPTURE(Hostbind, CBC_Decrypt, Encrypter::Functions::CBC, false);
BENCHMARK_CAPTURE(OpenSSLCbc, CBC_Decrypt, false);
BENCHMARK_CAPTURE(NettleCbc, CBC_Decrypt, false);
// The default mode has a row for encryption only, with no OpenSSL or nettle row beside it.
BENCHMARK_CAPTURE(Hostbind, Native_Encrypt, Encrypter::Functions::Default, true);

BENCHMARK_MAIN();
