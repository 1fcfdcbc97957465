// Base class of the block ciphers: block size, block mode, padding of the
// final piece and its removal, the key-set flag, and one chaining vector per
// thread. A subclass transforms the blocks by overriding the Event_ hooks.
//
// Data goes through in one call, or as a stream of pieces: every piece but
// the last is a whole number of blocks and is passed with isFinal false; the
// last is passed with isFinal true, is padded before encryption, loses its
// padding after decryption, and ends the calling thread's chain.
//
// One object may be used by several threads at once: each thread chains on
// its own vector, and settings and key changes are published atomically.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "framework/core/MemoryBlock.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

class Encrypter : public framework::Object {
public:
    // Block modes; other values can be stored and are refused when used.
    enum class Functions : int64_t {
        Default = 0,  // 32-bit words in little-endian order, no chaining
        ECB = 1,      // electronic code book, big-endian words
        CBC = 2,      // cipher block chaining, big-endian words, a vector per thread
    };
    // Padding of the final piece; other values pad and unpad nothing, so the
    // final piece must then be a whole number of blocks.
    enum class Padding : int64_t {
        ZeroPadding = 0,      // zero bytes up to the block boundary; nothing when aligned
        ANSIX923Padding = 1,  // zero bytes, the last holding the pad length; a block when aligned
        PKCS7Padding = 2,     // pad-length bytes of the pad length; a block when aligned
    };

    ~Encrypter() override;

    // The block mode of the string operations.
    Functions UseFunction() const noexcept { return useFunction_.load(std::memory_order_relaxed); }
    void SetUseFunction(Functions f) noexcept { useFunction_.store(f, std::memory_order_relaxed); }
    Padding PaddingMethod() const noexcept { return paddingMethod_.load(std::memory_order_relaxed); }
    void SetPaddingMethod(Padding p) noexcept { paddingMethod_.store(p, std::memory_order_relaxed); }
    int64_t BlockSize() const noexcept { return blockSize_; }

    // Encrypts the string's bytes with UseFunction; the result is the cipher
    // bytes, without a text encoding.
    framework::String Encrypt(const framework::String& data, bool isFinal = true);
    // Decrypts cipher bytes with UseFunction; the result is the plain bytes,
    // without a text encoding (a caller that wants text assigns one).
    framework::String Decrypt(const framework::String& data, bool isFinal = true);

protected:
    Encrypter() = default;
    // Copies the settings, the key flag and the initial vector of `other` (Nil
    // raises NilObjectException), but none of its chaining vectors. A subclass
    // copies its key state after this, in Event_CloneFrom.
    explicit Encrypter(const framework::Ref<Encrypter>& other);

    // The hooks a subclass implements; the base's do nothing.
    virtual void Event_KeyChanged(const framework::String& key);
    virtual void Event_Encrypt(Functions function, framework::core::MutableMemoryBlock& data, bool isFinal);
    virtual void Event_Decrypt(Functions function, framework::core::MutableMemoryBlock& data, bool isFinal);
    virtual void Event_CloneFrom(const Encrypter& other);

    // Rejects an empty key ("The key cannot be empty"), raises
    // Event_KeyChanged, then marks the key as set.
    virtual void SetKey(const framework::String& key);
    virtual void SetBlockSize(int64_t size);
    // Vector text to raw bytes: "" and texts of exactly BlockSize bytes come
    // back unchanged; a hexadecimal text of BlockSize bytes is decoded; any
    // other text comes back unchanged.
    virtual framework::String InterpretVector(const framework::String& vector) const;
    // Raises CryptoException with the message when the condition holds.
    virtual void RaiseErrorIf(bool condition, const framework::String& message) const;

    bool WasKeySet() const noexcept { return wasKeySet_.load(std::memory_order_acquire); }
    void SetWasKeySet(bool set) noexcept { wasKeySet_.store(set, std::memory_order_release); }

    // The vector a thread's chain starts from when it has none of its own:
    // BlockSize bytes, or Nil for zeros. The setter keeps a copy and refuses
    // a block of another size (CryptoException); the getter gives a copy.
    framework::Ref<framework::core::MutableMemoryBlock> InitialVector() const;
    void SetInitialVector(const framework::Ref<framework::core::MemoryBlock>& vector);

    // The calling thread's chaining vector, Nil when it has none. Setting Nil
    // ends the thread's chain.
    framework::Ref<framework::core::MutableMemoryBlock> CurrentVector() const;
    void SetCurrentVector(const framework::Ref<framework::core::MutableMemoryBlock>& vector);
    // How many threads hold a chaining vector of this object.
    size_t OpenChainCount() const;

private:
    class VectorTable;

    void Encrypt(Functions function, const framework::Ref<framework::core::MutableMemoryBlock>& data, bool isFinal);
    void Decrypt(Functions function, const framework::Ref<framework::core::MutableMemoryBlock>& data, bool isFinal);
    void CheckUsable(Functions function) const;
    void CheckIntermediate(size_t size) const;
    void PadIfNeeded(framework::core::MutableMemoryBlock& data) const;
    void DepadIfNeeded(framework::core::MutableMemoryBlock& data) const;
    size_t Remainder(size_t size) const noexcept;
    static framework::Ref<framework::core::MutableMemoryBlock> StringToMutableMemoryBlock(const framework::String& s,
                                                                                       size_t room);

    std::atomic<Functions> useFunction_{Functions::Default};
    std::atomic<Padding> paddingMethod_{Padding::ZeroPadding};
    std::atomic<bool> wasKeySet_{false};
    int64_t blockSize_ = 0;

    mutable std::mutex initialVectorMutex_;
    framework::Ref<framework::core::MutableMemoryBlock> initialVector_;

    // Shared with the threads that hold a vector in it, so that a thread that
    // ends can take its entry out (see Encrypter.cpp).
    static std::shared_ptr<VectorTable> NewVectorTable();
    std::shared_ptr<VectorTable> vectors_ = NewVectorTable();
};
