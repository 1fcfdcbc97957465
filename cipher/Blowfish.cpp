#include "cipher/Blowfish.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "cipher/BlowfishTables.h"
#include "framework/core/ByteOrder.h"
#include "framework/core/Exceptions.h"

using framework::CryptoException;
using framework::New;
using framework::Ref;
using framework::String;
using framework::core::MutableMemoryBlock;
namespace byteorder = framework::byteorder;

struct Blowfish::Tables {
    uint32_t P[18];
    uint32_t S[1024];  // S-box k is S[256 k ...]
};

namespace {

// The block function is written out here rather than taken from a library:
// the key schedule's repeated and salted expansions need the raw tables, and
// several blocks are interleaved so that independent blocks (ECB, CBC
// decryption, the little-endian mode) overlap their table look-ups.

[[gnu::always_inline]] inline uint32_t F(const uint32_t* S, uint32_t x) noexcept {
    const uint32_t* S1 = S + 256;
    const uint32_t* S2 = S + 512;
    const uint32_t* S3 = S + 768;
    return ((S[x >> 24] + S1[static_cast<uint8_t>(x >> 16)]) ^ S2[static_cast<uint8_t>(x >> 8)]) +
           S3[static_cast<uint8_t>(x)];
}

template <int N>
[[gnu::always_inline]] inline void EncipherN(const uint32_t* P, const uint32_t* S, uint32_t* L, uint32_t* R) noexcept {
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k) L[k] ^= P[0];
#pragma GCC unroll 8
    for (int i = 1; i <= 15; i += 2) {
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k) R[k] = (R[k] ^ P[i]) ^ F(S, L[k]);
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k) L[k] = (L[k] ^ P[i + 1]) ^ F(S, R[k]);
    }
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k) {
        const uint32_t l = L[k];
        L[k] = R[k] ^ P[17];
        R[k] = l;
    }
}

template <int N>
[[gnu::always_inline]] inline void DecipherN(const uint32_t* P, const uint32_t* S, uint32_t* L, uint32_t* R) noexcept {
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k) L[k] ^= P[17];
#pragma GCC unroll 8
    for (int i = 16; i >= 2; i -= 2) {
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k) R[k] = (R[k] ^ P[i]) ^ F(S, L[k]);
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k) L[k] = (L[k] ^ P[i - 1]) ^ F(S, R[k]);
    }
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k) {
        const uint32_t l = L[k];
        L[k] = R[k] ^ P[0];
        R[k] = l;
    }
}

// How many blocks go through the rounds side by side. Four measured best on
// x86-64: fewer leave the load ports idle, more spill to the stack.
constexpr int kLanes = 4;

template <bool BigEndian>
[[gnu::always_inline]] inline uint32_t LoadWord(const uint8_t* p) noexcept {
    return byteorder::Load<uint32_t>(p, !BigEndian);
}
template <bool BigEndian>
[[gnu::always_inline]] inline void StoreWord(uint8_t* p, uint32_t v) noexcept {
    byteorder::Store<uint32_t>(p, v, !BigEndian);
}

// Every whole block of the buffer, each on its own (ECB and the little-endian mode).
template <bool BigEndian, bool Encrypting>
void TransformBlocks(const uint32_t* P, const uint32_t* S, uint8_t* p, size_t blocks) noexcept {
    size_t b = 0;
    for (; b + kLanes <= blocks; b += kLanes, p += 8 * kLanes) {
        uint32_t L[kLanes], R[kLanes];
        for (int k = 0; k < kLanes; ++k) {
            L[k] = LoadWord<BigEndian>(p + 8 * k);
            R[k] = LoadWord<BigEndian>(p + 8 * k + 4);
        }
        if constexpr (Encrypting) {
            EncipherN<kLanes>(P, S, L, R);
        } else {
            DecipherN<kLanes>(P, S, L, R);
        }
        for (int k = 0; k < kLanes; ++k) {
            StoreWord<BigEndian>(p + 8 * k, L[k]);
            StoreWord<BigEndian>(p + 8 * k + 4, R[k]);
        }
    }
    for (; b < blocks; ++b, p += 8) {
        uint32_t L = LoadWord<BigEndian>(p), R = LoadWord<BigEndian>(p + 4);
        if constexpr (Encrypting) {
            EncipherN<1>(P, S, &L, &R);
        } else {
            DecipherN<1>(P, S, &L, &R);
        }
        StoreWord<BigEndian>(p, L);
        StoreWord<BigEndian>(p + 4, R);
    }
}

// A key or salt block in the form the expansions read: cycled to a multiple
// of 8 bytes (8 copies when its length is not one), then every 4-byte group
// reversed, so that its little-endian words are the big-endian words of the
// bytes given, taken cyclically.
Ref<MutableMemoryBlock> Prepare(const MutableMemoryBlock& block) {
    const auto bytes = block.Bytes();
    std::vector<uint8_t> b;
    const size_t copies = bytes.size() % 8 == 0 ? 1 : 8;
    b.reserve(bytes.size() * copies);
    for (size_t c = 0; c < copies; ++c) b.insert(b.end(), bytes.begin(), bytes.end());
    for (size_t i = 0; i < b.size(); i += 4) std::reverse(b.begin() + static_cast<std::ptrdiff_t>(i),
                                                          b.begin() + static_cast<std::ptrdiff_t>(i + 4));
    return New<MutableMemoryBlock>(std::move(b));
}

std::vector<uint32_t> WordsOf(const MutableMemoryBlock& prepared) {
    std::vector<uint32_t> w(prepared.Size() / 4);
    for (size_t i = 0; i < w.size(); ++i) w[i] = byteorder::Load<uint32_t>(prepared.Data() + 4 * i, true);
    return w;
}

// Only the first 18 words (72 bytes) of a key reach P.
void XorKeyIntoP(uint32_t* P, const std::vector<uint32_t>& key) noexcept {
    for (size_t i = 0; i < 18; ++i) P[i] ^= key[i % key.size()];
}

// One step of the key schedule over the current tables (bcrypt's
// expand0state): the key into P, then P and S replaced by the chained
// encryption of zeros. On fresh tables this is the published key schedule.
void ExpandZero(uint32_t* P, uint32_t* S, const std::vector<uint32_t>& key) noexcept {
    XorKeyIntoP(P, key);
    uint32_t L = 0, R = 0;
    for (int i = 0; i < 18; i += 2) {
        EncipherN<1>(P, S, &L, &R);
        P[i] = L;
        P[i + 1] = R;
    }
    for (int i = 0; i < 1024; i += 2) {
        EncipherN<1>(P, S, &L, &R);
        S[i] = L;
        S[i + 1] = R;
    }
}

// The salted step (bcrypt's expandstate): as above, with the salt's words
// XORed into the chain before each encryption.
void ExpandSalted(uint32_t* P, uint32_t* S, const std::vector<uint32_t>& key,
                  const std::vector<uint32_t>& data) noexcept {
    XorKeyIntoP(P, key);
    size_t d = 0;
    const auto next = [&] {
        const uint32_t w = data[d];
        d = d + 1 == data.size() ? 0 : d + 1;
        return w;
    };
    uint32_t L = 0, R = 0;
    for (int i = 0; i < 18; i += 2) {
        L ^= next();
        R ^= next();
        EncipherN<1>(P, S, &L, &R);
        P[i] = L;
        P[i + 1] = R;
    }
    for (int i = 0; i < 1024; i += 2) {
        L ^= next();
        R ^= next();
        EncipherN<1>(P, S, &L, &R);
        S[i] = L;
        S[i + 1] = R;
    }
}

void CheckKey(const Ref<MutableMemoryBlock>& key) {
    if (key.IsNil()) throw framework::NilObjectException("Cannot set up the cipher: the key is Nil");
    if (key->Size() == 0) throw CryptoException("The key cannot be empty");
}

}  // namespace

// --- construction and key ---

Blowfish::Blowfish(const String& key) : Blowfish(key, Padding::PKCS7Padding) {}

Blowfish::Blowfish(const String& key, Padding padding) {
    SetBlockSize(8);
    SetPaddingMethod(padding);
    if (key.LenB() != 0) {
        SetKey(key);
    } else {
        InitKeyValues();
    }
}

Blowfish::Blowfish(const Ref<Encrypter>& other) : Encrypter(other) { Event_CloneFrom(*other); }

Blowfish::~Blowfish() = default;

std::shared_ptr<const Blowfish::Tables> Blowfish::CurrentTables() const {
    const std::lock_guard lock(tablesMutex_);
    return tables_;
}

void Blowfish::Publish(std::shared_ptr<const Tables> tables) {
    const std::lock_guard lock(tablesMutex_);
    tables_ = std::move(tables);
}

void Blowfish::InitKeyValues() {
    auto t = std::make_shared<Tables>();
    std::memcpy(t->P, blowfish_tables::kInitialP, sizeof t->P);
    std::memcpy(t->S, blowfish_tables::kInitialS, sizeof t->S);
    Publish(std::move(t));
}

void Blowfish::Event_KeyChanged(const String& key) {
    const auto block = MutableMemoryBlock::FromString(key);
    const auto words = WordsOf(*Prepare(*block));
    auto t = std::make_shared<Tables>();
    std::memcpy(t->P, blowfish_tables::kInitialP, sizeof t->P);
    std::memcpy(t->S, blowfish_tables::kInitialS, sizeof t->S);
    ExpandZero(t->P, t->S, words);
    const std::lock_guard lock(keyMutex_);
    Publish(std::move(t));
}

void Blowfish::Event_CloneFrom(const Encrypter& other) {
    const auto* source = dynamic_cast<const Blowfish*>(&other);
    if (!source) throw framework::IllegalCastException("Cannot copy the cipher's state: the other cipher is not a Blowfish");
    // Published tables never change, so the copy may share them.
    Publish(source->CurrentTables());
}

void Blowfish::Expand0State(int64_t count, std::vector<Ref<MutableMemoryBlock>>& keys) {
    std::vector<std::vector<uint32_t>> words;
    words.reserve(keys.size());
    for (auto& key : keys) {
        if (key.IsNil()) throw framework::NilObjectException("Cannot set up the cipher: a key is Nil");
        RaiseErrorIf(key->Size() == 0, "The key cannot be empty");
        SetWasKeySet(true);
        key = Prepare(*key);
        words.push_back(WordsOf(*key));
    }
    if (count < 1 || words.empty()) return;
    const std::lock_guard lock(keyMutex_);
    auto t = std::make_shared<Tables>(*CurrentTables());
    for (int64_t c = 0; c < count; ++c)
        for (const auto& w : words) ExpandZero(t->P, t->S, w);
    Publish(std::move(t));
}

void Blowfish::ExpandState(const Ref<MutableMemoryBlock>& data, const Ref<MutableMemoryBlock>& key) {
    CheckKey(key);
    if (data.IsNil()) throw framework::NilObjectException("Cannot expand the key schedule: the salt data is Nil");
    RaiseErrorIf(data->Size() == 0, "The salt data cannot be empty");
    SetWasKeySet(true);
    const auto keyWords = WordsOf(*Prepare(*key));
    const auto dataWords = WordsOf(*Prepare(*data));
    const std::lock_guard lock(keyMutex_);
    auto t = std::make_shared<Tables>(*CurrentTables());
    ExpandSalted(t->P, t->S, keyWords, dataWords);
    Publish(std::move(t));
}

void Blowfish::Encipher(uint32_t& l, uint32_t& r) const {
    const auto t = CurrentTables();
    EncipherN<1>(t->P, t->S, &l, &r);
}

void Blowfish::Decipher(uint32_t& l, uint32_t& r) const {
    const auto t = CurrentTables();
    DecipherN<1>(t->P, t->S, &l, &r);
}

// --- block modes ---

void Blowfish::Event_Encrypt(Functions function, MutableMemoryBlock& data, bool isFinal) {
    switch (function) {
        case Functions::Default: return EncryptMb(data);
        case Functions::ECB: return EncryptMbECB(data);
        case Functions::CBC: return EncryptMbCBC(data, isFinal);
    }
    throw CryptoException("Cannot encrypt: unknown block mode " + std::to_string(static_cast<int>(function)));
}

void Blowfish::Event_Decrypt(Functions function, MutableMemoryBlock& data, bool isFinal) {
    switch (function) {
        case Functions::Default: return DecryptMb(data);
        case Functions::ECB: return DecryptMbECB(data);
        case Functions::CBC: return DecryptMbCBC(data, isFinal);
    }
    throw CryptoException("Cannot decrypt: unknown block mode " + std::to_string(static_cast<int>(function)));
}

void Blowfish::EncryptMb(MutableMemoryBlock& data) const {
    const auto t = CurrentTables();
    TransformBlocks<false, true>(t->P, t->S, data.Data(), data.Size() / 8);
}

void Blowfish::DecryptMb(MutableMemoryBlock& data) const {
    const auto t = CurrentTables();
    TransformBlocks<false, false>(t->P, t->S, data.Data(), data.Size() / 8);
}

void Blowfish::EncryptMbECB(MutableMemoryBlock& data) const {
    data.SetLittleEndian(false);
    const auto t = CurrentTables();
    TransformBlocks<true, true>(t->P, t->S, data.Data(), data.Size() / 8);
}

void Blowfish::DecryptMbECB(MutableMemoryBlock& data) const {
    data.SetLittleEndian(false);
    const auto t = CurrentTables();
    TransformBlocks<true, false>(t->P, t->S, data.Data(), data.Size() / 8);
}

void Blowfish::EncryptMbCBC(MutableMemoryBlock& data, bool isFinal) {
    data.SetLittleEndian(false);
    const size_t blocks = data.Size() / 8;
    // The chain: this thread's vector, else the initial vector, else zeros.
    // A final piece ends the chain, so its vector need not be kept.
    Ref<MutableMemoryBlock> v = CurrentVector();
    if (v.IsNil()) {
        v = InitialVector();
        if (v.IsNil()) v = New<MutableMemoryBlock>(8);
        if (!isFinal) SetCurrentVector(v);
    }
    uint32_t L = byteorder::LoadBig32(v->Data()), R = byteorder::LoadBig32(v->Data() + 4);
    const auto t = CurrentTables();
    uint8_t* p = data.Data();
    for (size_t b = 0; b < blocks; ++b, p += 8) {
        L ^= byteorder::LoadBig32(p);
        R ^= byteorder::LoadBig32(p + 4);
        EncipherN<1>(t->P, t->S, &L, &R);
        byteorder::StoreBig32(p, L);
        byteorder::StoreBig32(p + 4, R);
    }
    byteorder::StoreBig32(v->Data(), L);
    byteorder::StoreBig32(v->Data() + 4, R);
}

void Blowfish::DecryptMbCBC(MutableMemoryBlock& data, bool isFinal) {
    data.SetLittleEndian(false);
    const size_t blocks = data.Size() / 8;
    if (blocks == 0) return;
    uint8_t* p = data.Data();
    Ref<MutableMemoryBlock> current = CurrentVector();
    Ref<MutableMemoryBlock> start = current.IsNil() ? InitialVector() : current;
    uint32_t prevL = 0, prevR = 0;
    if (!start.IsNil()) {
        prevL = byteorder::LoadBig32(start->Data());
        prevR = byteorder::LoadBig32(start->Data() + 4);
    }
    if (!isFinal) {
        // The next piece chains on from this piece's last cipher block.
        if (current.IsNil()) {
            current = New<MutableMemoryBlock>(8);
            SetCurrentVector(current);
        }
        std::memcpy(current->Data(), p + 8 * (blocks - 1), 8);
    }
    const auto t = CurrentTables();
    size_t b = 0;
    // Cipher blocks are read before their place is overwritten, so the
    // buffer is decrypted in place from the front.
    for (; b + kLanes <= blocks; b += kLanes, p += 8 * kLanes) {
        uint32_t L[kLanes], R[kLanes], cL[kLanes], cR[kLanes];
        for (int k = 0; k < kLanes; ++k) {
            cL[k] = L[k] = byteorder::LoadBig32(p + 8 * k);
            cR[k] = R[k] = byteorder::LoadBig32(p + 8 * k + 4);
        }
        DecipherN<kLanes>(t->P, t->S, L, R);
        for (int k = 0; k < kLanes; ++k) {
            byteorder::StoreBig32(p + 8 * k, L[k] ^ (k == 0 ? prevL : cL[k - 1]));
            byteorder::StoreBig32(p + 8 * k + 4, R[k] ^ (k == 0 ? prevR : cR[k - 1]));
        }
        prevL = cL[kLanes - 1];
        prevR = cR[kLanes - 1];
    }
    for (; b < blocks; ++b, p += 8) {
        const uint32_t cL = byteorder::LoadBig32(p), cR = byteorder::LoadBig32(p + 4);
        uint32_t L = cL, R = cR;
        DecipherN<1>(t->P, t->S, &L, &R);
        byteorder::StoreBig32(p, L ^ prevL);
        byteorder::StoreBig32(p + 4, R ^ prevR);
        prevL = cL;
        prevR = cR;
    }
}
