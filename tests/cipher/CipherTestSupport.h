// Helpers shared by the cipher tests.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cipher/Blowfish.h"

// Blowfish with its protected members opened for the tests.
class TestBlowfish : public Blowfish {
public:
    explicit TestBlowfish(const framework::String& key) : Blowfish(key) {}
    TestBlowfish(const framework::String& key, Padding padding) : Blowfish(key, padding) {}
    explicit TestBlowfish(const framework::Ref<Encrypter>& other) : Blowfish(other) {}

    using Blowfish::CurrentVector;
    using Blowfish::Encipher;
    using Blowfish::Expand0State;
    using Blowfish::ExpandState;
    using Blowfish::InitialVector;
    using Blowfish::InterpretVector;
    using Blowfish::OpenChainCount;
    using Blowfish::SetInitialVector;
    using Blowfish::SetKey;
    using Blowfish::WasKeySet;

    void SetInitialVectorText(const framework::String& text) {
        // InterpretVector comes first, so a vector may be given as 16 hexadecimal digits or as 8
        // raw bytes; SetInitialVector then gets the result as a memory block.
        SetInitialVector(framework::core::MemoryBlock::FromString(InterpretVector(text)));
    }
};

// Bytes as a string without an encoding.
inline framework::String Raw(const std::string& bytes) {
    return framework::String(bytes, framework::Encodings::None);
}

inline std::string FromHex(const std::string& hex) {
    std::string out;
    // The bound i + 1 < size skips a single digit left at the end: "414" yields only the byte
    // 0x41.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string ToHex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The bytes are read as unsigned char because a signed 0xFE would be negative, and c >> 4
    // would then index before the table. 0xFE gives 'F' (15), then 'E' (14).
    for (const unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

inline std::string RandomBytes(std::mt19937& rng, size_t n) {
    std::string s(n, '\0');
    // One generator step is used for each byte, so a given seed and order of calls yields the same
    // bytes in every run.
    for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// Each 4-byte group reversed: turns big-endian words into little-endian ones.
inline std::string SwapWords(std::string s) {
    // A tail of one to three bytes stays as it is: bytes 1 2 3 4 5 become 4 3 2 1 5.
    for (size_t i = 0; i + 4 <= s.size(); i += 4) std::swap(s[i], s[i + 3]), std::swap(s[i + 1], s[i + 2]);
    return s;
}
