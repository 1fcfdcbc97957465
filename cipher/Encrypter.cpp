#include "cipher/Encrypter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/core/Exceptions.h"
#include "framework/core/ThreadId.h"

using framework::CryptoException;
using framework::New;
using framework::Ref;
using framework::String;
using framework::core::MemoryBlock;
using framework::core::MutableMemoryBlock;

namespace {

const char* const kKeyMessage =
    "A key must be specified during construction or within ExpandState or Expand0State before encrypting or "
    "decrypting.";
const char* const kIntermediateMessage =
    "Intermediate data blocks must be an exact multiple of BlockSize for encryption\n  ";
const char* const kFinalMessage = "Data blocks must be an exact multiple of BlockSize";
const char* const kMissingPaddingMessage = "The data ends without its padding block";
const char* const kBadPaddingMessage =
    "Cannot remove the padding after decryption: it is not valid (a wrong key, or data that is not this cipher's)";

bool IsKnownFunction(Encrypter::Functions f) noexcept {
    const auto v = static_cast<int64_t>(f);
    return v >= 0 && v <= 2;
}

bool IsKnownPadding(Encrypter::Padding p) noexcept {
    const auto v = static_cast<int64_t>(p);
    return v >= 0 && v <= 2;
}

// Sets the calling thread's vector to Nil when a final piece leaves, by any
// road: a chain must never outlive its message, or the thread's next message
// would start from a stale vector.
class EndOfChain {
public:
    EndOfChain(Encrypter& owner, bool isFinal, void (*clear)(Encrypter&)) noexcept
        : owner_(owner), isFinal_(isFinal), clear_(clear) {}
    ~EndOfChain() {
        if (isFinal_) clear_(owner_);
    }
    EndOfChain(const EndOfChain&) = delete;
    EndOfChain& operator=(const EndOfChain&) = delete;

private:
    Encrypter& owner_;
    bool isFinal_;
    void (*clear_)(Encrypter&);
};

}  // namespace

// --- per-thread chaining vectors ---
//
// Thread ids are never reused, so an entry whose thread ended would stay
// forever. Entries therefore leave the table when a chain ends (a final
// piece) and, for chains left open, when their thread ends: each thread keeps
// weak references to the tables it has an entry in and takes its entries out
// on exit.

class Encrypter::VectorTable : public std::enable_shared_from_this<VectorTable> {
public:
    Ref<MutableMemoryBlock> Get(uint64_t thread) const {
        const std::lock_guard lock(mutex_);
        const auto it = entries_.find(thread);
        return it == entries_.end() ? Ref<MutableMemoryBlock>() : it->second;
    }

    void Set(uint64_t thread, Ref<MutableMemoryBlock> vector) {
        bool added = false;
        {
            const std::lock_guard lock(mutex_);
            if (vector.IsNil()) {
                entries_.erase(thread);
            } else {
                added = entries_.insert_or_assign(thread, std::move(vector)).second;
            }
        }
        if (added) ThreadEntries::Current().Remember(weak_from_this());
    }

    void Erase(uint64_t thread) {
        const std::lock_guard lock(mutex_);
        entries_.erase(thread);
    }

    size_t Count() const {
        const std::lock_guard lock(mutex_);
        return entries_.size();
    }

private:
    // The tables in which the current thread has an entry.
    class ThreadEntries {
    public:
        static ThreadEntries& Current() {
            thread_local ThreadEntries entries;
            return entries;
        }
        ~ThreadEntries() {
            for (const auto& t : tables_)
                if (const auto table = t.lock()) table->Erase(thread_);
        }
        void Remember(std::weak_ptr<VectorTable> table) {
            std::erase_if(tables_, [](const auto& t) { return t.expired(); });
            const bool known = std::any_of(tables_.begin(), tables_.end(), [&](const auto& t) {
                return !t.owner_before(table) && !table.owner_before(t);
            });
            if (!known) tables_.push_back(std::move(table));
        }

    private:
        const uint64_t thread_ = framework::CurrentThreadId();
        std::vector<std::weak_ptr<VectorTable>> tables_;
    };

    mutable std::mutex mutex_;
    std::unordered_map<uint64_t, Ref<MutableMemoryBlock>> entries_;
};

std::shared_ptr<Encrypter::VectorTable> Encrypter::NewVectorTable() { return std::make_shared<VectorTable>(); }

Encrypter::~Encrypter() = default;

Encrypter::Encrypter(const Ref<Encrypter>& other) {
    if (other.IsNil()) throw framework::NilObjectException("Cannot copy a cipher: the other cipher is Nil");
    blockSize_ = other->blockSize_;
    SetWasKeySet(other->WasKeySet());
    SetUseFunction(other->UseFunction());
    SetPaddingMethod(other->PaddingMethod());
    const std::lock_guard lock(other->initialVectorMutex_);
    if (!other->initialVector_.IsNil()) initialVector_ = New<MutableMemoryBlock>(other->initialVector_->Bytes());
}

void Encrypter::Event_KeyChanged(const String&) {}
void Encrypter::Event_Encrypt(Functions, MutableMemoryBlock&, bool) {}
void Encrypter::Event_Decrypt(Functions, MutableMemoryBlock&, bool) {}
void Encrypter::Event_CloneFrom(const Encrypter&) {}

// --- string operations ---

Ref<MutableMemoryBlock> Encrypter::StringToMutableMemoryBlock(const String& s, size_t room) {
    // The one copy of the data: the block is transformed in place and its
    // bytes move on into the result. The room for the padding saves a second
    // copy when the padding is appended.
    std::string bytes;
    bytes.reserve(s.LenB() + room);
    bytes.append(s.Bytes());
    return New<MutableMemoryBlock>(std::move(bytes));
}

namespace {

String MemoryBlockToString(const Ref<MutableMemoryBlock>& block) {
    if (block.IsNil()) return String(std::string(), framework::Encodings::None);
    return String(block->TakeBytes(), framework::Encodings::None);
}

}  // namespace

String Encrypter::Encrypt(const String& data, bool isFinal) {
    const size_t room = isFinal ? static_cast<size_t>(std::max<int64_t>(blockSize_, 0)) : 0;
    const auto block = StringToMutableMemoryBlock(data, room);
    Encrypt(UseFunction(), block, isFinal);
    return MemoryBlockToString(block);
}

String Encrypter::Decrypt(const String& data, bool isFinal) {
    const auto block = StringToMutableMemoryBlock(data, 0);
    Decrypt(UseFunction(), block, isFinal);
    return MemoryBlockToString(block);
}

// --- block operations ---

size_t Encrypter::Remainder(size_t size) const noexcept {
    return blockSize_ > 0 ? size % static_cast<size_t>(blockSize_) : size;
}

void Encrypter::CheckUsable(Functions function) const {
    if (!IsKnownFunction(function))
        throw CryptoException("Unknown block mode " + std::to_string(static_cast<int>(function)) +
                              ": it is neither Default (0), ECB (1) nor CBC (2)");
}

void Encrypter::CheckIntermediate(size_t size) const { RaiseErrorIf(Remainder(size) != 0, kIntermediateMessage); }

void Encrypter::Encrypt(Functions function, const Ref<MutableMemoryBlock>& data, bool isFinal) {
    const EndOfChain end(*this, isFinal, [](Encrypter& e) { e.SetCurrentVector(nullptr); });
    RaiseErrorIf(!WasKeySet(), kKeyMessage);
    if (data.IsNil()) throw framework::NilObjectException("Cannot encrypt: the data is Nil");
    MutableMemoryBlock& d = *data;
    // An empty intermediate piece is nothing; an empty final piece still gets
    // its padding, so that a stream whose last piece is empty decrypts.
    if (d.Size() == 0 && !isFinal) return;
    CheckUsable(function);
    if (isFinal) {
        PadIfNeeded(d);
        // Without a padding rule a partial block could be neither encrypted
        // nor told apart from cipher text: refuse it.
        RaiseErrorIf(Remainder(d.Size()) != 0, kFinalMessage);
    } else {
        CheckIntermediate(d.Size());
    }
    if (d.Size() != 0) Event_Encrypt(function, d, isFinal);
}

void Encrypter::Decrypt(Functions function, const Ref<MutableMemoryBlock>& data, bool isFinal) {
    const EndOfChain end(*this, isFinal, [](Encrypter& e) { e.SetCurrentVector(nullptr); });
    RaiseErrorIf(!WasKeySet(), kKeyMessage);
    if (data.IsNil()) throw framework::NilObjectException("Cannot decrypt: the data is Nil");
    MutableMemoryBlock& d = *data;
    if (d.Size() == 0 && !isFinal) return;
    CheckUsable(function);
    if (isFinal) {
        RaiseErrorIf(Remainder(d.Size()) != 0, kFinalMessage);
    } else {
        CheckIntermediate(d.Size());
    }
    if (d.Size() != 0) Event_Decrypt(function, d, isFinal);
    if (isFinal) DepadIfNeeded(d);
}

// --- padding ---

void Encrypter::PadIfNeeded(MutableMemoryBlock& data) const {
    const Padding method = PaddingMethod();
    if (!IsKnownPadding(method)) return;
    RaiseErrorIf(blockSize_ < 1 || blockSize_ > 255, "Padding needs a BlockSize from 1 to 255");
    const size_t bs = static_cast<size_t>(blockSize_);
    const size_t pad = bs - data.Size() % bs;  // 1 to bs
    uint8_t tail[255];
    size_t count = pad;
    switch (method) {
        case Padding::PKCS7Padding:
            std::memset(tail, static_cast<int>(pad), pad);
            break;
        case Padding::ANSIX923Padding:
            std::memset(tail, 0, pad);
            tail[pad - 1] = static_cast<uint8_t>(pad);
            break;
        case Padding::ZeroPadding:
            std::memset(tail, 0, pad);
            if (pad == bs) count = 0;
            break;
    }
    data.Append(std::span<const uint8_t>(tail, count));
}

void Encrypter::DepadIfNeeded(MutableMemoryBlock& data) const {
    const Padding method = PaddingMethod();
    if (!IsKnownPadding(method)) return;
    RaiseErrorIf(blockSize_ < 1 || blockSize_ > 255, "Padding needs a BlockSize from 1 to 255");
    const size_t bs = static_cast<size_t>(blockSize_);
    const size_t n = data.Size();
    const uint8_t* b = data.Data();
    if (method == Padding::ZeroPadding) {
        const size_t stop = n > bs ? n - bs : 0;
        for (size_t j = n; j > stop; --j) {
            if (b[j - 1] != 0) {
                data.Remove(j, n - j);
                return;
            }
        }
        return;  // every scanned byte is zero: nothing can be told apart
    }
    // Both other rules always leave at least one byte of padding.
    RaiseErrorIf(n == 0, kMissingPaddingMessage);
    const size_t v = b[n - 1];
    if (v == 0 || v > bs || v > n) throw CryptoException(kBadPaddingMessage);
    const uint8_t fill = method == Padding::PKCS7Padding ? static_cast<uint8_t>(v) : 0;
    for (size_t i = n - v; i + 1 < n; ++i)
        if (b[i] != fill) throw CryptoException(kBadPaddingMessage);
    data.Remove(n - v, v);
}

// --- key, block size, vectors ---

void Encrypter::SetKey(const String& key) {
    RaiseErrorIf(key.LenB() == 0, "The key cannot be empty");
    Event_KeyChanged(key);
    SetWasKeySet(true);
}

void Encrypter::SetBlockSize(int64_t size) { blockSize_ = size; }

String Encrypter::InterpretVector(const String& vector) const {
    const auto n = static_cast<int64_t>(vector.LenB());
    if (n == 0 || n == blockSize_) return vector;
    try {
        String decoded = framework::DecodeHex(vector);
        if (static_cast<int64_t>(decoded.LenB()) == blockSize_) return decoded;
    } catch (const framework::UnsupportedFormatException&) {
        // Not hexadecimal: the text is taken as it is.
    }
    return vector;
}

void Encrypter::RaiseErrorIf(bool condition, const String& message) const {
    if (condition) throw CryptoException(message.Bytes());
}

Ref<MutableMemoryBlock> Encrypter::InitialVector() const {
    const std::lock_guard lock(initialVectorMutex_);
    if (initialVector_.IsNil()) return nullptr;
    return New<MutableMemoryBlock>(initialVector_->Bytes());
}

void Encrypter::SetInitialVector(const Ref<MemoryBlock>& vector) {
    Ref<MutableMemoryBlock> copy;
    if (!vector.IsNil()) {
        RaiseErrorIf(static_cast<int64_t>(vector->Size()) != blockSize_, "The vector must be BlockSize bytes long");
        copy = New<MutableMemoryBlock>(vector->Bytes());
    }
    const std::lock_guard lock(initialVectorMutex_);
    initialVector_ = std::move(copy);
}

Ref<MutableMemoryBlock> Encrypter::CurrentVector() const { return vectors_->Get(framework::CurrentThreadId()); }

void Encrypter::SetCurrentVector(const Ref<MutableMemoryBlock>& vector) {
    vectors_->Set(framework::CurrentThreadId(), vector);
}

size_t Encrypter::OpenChainCount() const { return vectors_->Count(); }
