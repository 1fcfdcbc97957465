// The Blowfish block cipher (64-bit blocks, 16 rounds, key schedule by
// repeated encryption of the tables made from the digits of pi) on the
// Encrypter base: the little-endian word mode, ECB and CBC, the published key
// schedule, and the two expansion steps of the bcrypt key setup.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "cipher/Encrypter.h"

class Blowfish : public Encrypter {
public:
    // A cipher with the key's bytes (as stored, without conversion) and PKCS#7
    // padding. Only the first 72 bytes of a key have an effect. An empty key
    // leaves the object without a key: it refuses to encrypt or decrypt.
    explicit Blowfish(const framework::String& key);
    // A copy of another Blowfish: its settings, key and initial vector, none
    // of its chaining vectors. Nil raises NilObjectException, another kind of
    // Encrypter IllegalCastException.
    explicit Blowfish(const framework::Ref<Encrypter>& other);
    ~Blowfish() override;

protected:
    Blowfish(const framework::String& key, Padding padding);

    void Event_KeyChanged(const framework::String& key) override;
    void Event_Encrypt(Functions function, framework::core::MutableMemoryBlock& data, bool isFinal) override;
    void Event_Decrypt(Functions function, framework::core::MutableMemoryBlock& data, bool isFinal) override;
    void Event_CloneFrom(const Encrypter& other) override;

    // bcrypt's key expansion with a zero salt, repeated `count` times over all
    // keys in order (none when count < 1). Each key is replaced in the list by
    // its prepared form: cycled to a multiple of 8 bytes (8 copies when its
    // length is not one), each 4-byte group reversed. An empty key raises
    // CryptoException "The key cannot be empty", a Nil one NilObjectException.
    void Expand0State(int64_t count, std::vector<framework::Ref<framework::core::MutableMemoryBlock>>& keys);
    // bcrypt's key expansion with salt data. The caller's blocks are not
    // changed. Empty data raises CryptoException: there is no salt to cycle.
    void ExpandState(const framework::Ref<framework::core::MutableMemoryBlock>& data,
                     const framework::Ref<framework::core::MutableMemoryBlock>& key);

    // One block (L, R) with the current key.
    void Encipher(uint32_t& l, uint32_t& r) const;
    void Decipher(uint32_t& l, uint32_t& r) const;

private:
    // The P-array and S-boxes. A published table set is never changed: a key
    // change builds a new one, so that threads encrypting at that moment go
    // on with the tables they started with.
    struct Tables;

    std::shared_ptr<const Tables> CurrentTables() const;
    void Publish(std::shared_ptr<const Tables> tables);
    void InitKeyValues();
    void EncryptMb(framework::core::MutableMemoryBlock& data) const;
    void DecryptMb(framework::core::MutableMemoryBlock& data) const;
    void EncryptMbECB(framework::core::MutableMemoryBlock& data) const;
    void DecryptMbECB(framework::core::MutableMemoryBlock& data) const;
    void EncryptMbCBC(framework::core::MutableMemoryBlock& data, bool isFinal);
    void DecryptMbCBC(framework::core::MutableMemoryBlock& data, bool isFinal);

    // Guards the pointer only; each call takes the tables once and works on them.
    mutable std::mutex tablesMutex_;
    std::shared_ptr<const Tables> tables_;
    // Key changes read, change and publish the tables: one at a time.
    std::mutex keyMutex_;
};
