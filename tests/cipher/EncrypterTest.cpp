// The block-cipher base: padding, streams, chaining vectors, threads, copies
// and errors, seen through Blowfish.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <barrier>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CipherTestSupport.h"

namespace HOSTBIND_TEST_UNIT {

using framework::CryptoException;
using framework::New;
using framework::Ref;
using framework::String;

namespace {

using Functions = Encrypter::Functions;
using Padding = Encrypter::Padding;
// The value these tests use for a cipher that neither adds nor removes bytes. Whole blocks pass
// through it, and a final piece of any other size is refused.
const Padding kNoPadding = static_cast<Padding>(3);

// The modes that the padding and stream tests loop over. A rule checked in this loop must hold
// with and without chaining.
const Functions kModes[] = {Functions::Default, Functions::ECB, Functions::CBC};

// Each call makes a new object with no open chain. Two ciphers made with the same mode and key can
// read each other's output whatever their paddings are, which lets a test decrypt padded text with
// kNoPadding and look at the padding itself.
Ref<TestBlowfish> Cipher(Functions f, Padding p, const std::string& key = "a key") {
    auto c = New<TestBlowfish>(Raw(key), p);
    c->SetUseFunction(f);
    return c;
}

// Only CryptoException is caught, so another exception type escapes and fails the calling test.
// When f returns normally the fixed text below comes back, which matches none of the expected
// messages.
std::string Message(const std::function<void()>& f) {
    try {
        f();
    } catch (const CryptoException& e) {
        return e.Message();
    }
    return "(no CryptoException)";
}

// Non-zero plain text, so that zero padding comes off exactly.
std::string Plain(size_t n) {
    std::string s;
    // The letters repeat after 26 bytes, so Plain(3) is "abc" and the byte at index 26 is 'a'
    // again.
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

}  // namespace

// --- padding ---

TEST(EncrypterPadding, SizesZeroToSeventeenByRuleAndMode) {
    struct Rule {
        Padding padding;
        const char* name;
    };
    const Rule rules[] = {{Padding::ZeroPadding, "zero"},
                          {Padding::ANSIX923Padding, "ANSI X9.23"},
                          {Padding::PKCS7Padding, "PKCS#7"},
                          {kNoPadding, "none"}};
    for (const Functions mode : kModes) {
        for (const auto& rule : rules) {
            // Sizes 0 to 17 cover empty text, a partial block, exactly one and two blocks, and one
            // byte past each.
            for (size_t n = 0; n <= 17; ++n) {
                SCOPED_TRACE(std::string(rule.name) + " mode " + std::to_string(static_cast<int>(mode)) +
                             " size " + std::to_string(n));
                auto c = Cipher(mode, rule.padding);
                const std::string plain = Plain(n);
                // Without padding only sizes 0, 8 and 16 can be encrypted in this loop; a size
                // such as 12 must raise and leaves nothing to decrypt.
                if (rule.padding == kNoPadding && n % 8 != 0) {
                    EXPECT_THROW(c->Encrypt(Raw(plain)), CryptoException);
                    continue;
                }
                const std::string cipher = c->Encrypt(Raw(plain)).Bytes();
                // The padded plain text, seen through a decryption that removes nothing.
                const std::string padded = Cipher(mode, kNoPadding)->Decrypt(Raw(cipher)).Bytes();
                std::string expected = plain;
                // The result runs from 1 to 8, never 0: size 5 gives 3, while sizes 0, 8 and 16
                // give 8.
                const size_t pad = 8 - n % 8;
                switch (rule.padding) {
                    case Padding::ZeroPadding:
                        // Zero padding adds nothing to whole blocks, so 8 marks the case to skip.
                        // Size 13 gets three zeros, size 16 none, and empty text stays empty.
                        if (pad != 8) expected += std::string(pad, '\0');
                        break;
                    case Padding::ANSIX923Padding:
                        // The last byte holds the length and the bytes before it are zero. Size 5
                        // gets 00 00 03; size 8 gets a whole further block, seven zeros and 08.
                        expected += std::string(pad - 1, '\0') + static_cast<char>(pad);
                        break;
                    case Padding::PKCS7Padding:
                        // Each added byte holds the length. Size 5 gets 03 03 03, and size 8 gets
                        // a further block of eight 08 bytes.
                        expected += std::string(pad, static_cast<char>(pad));
                        break;
                    default:
                        break;
                }
                EXPECT_EQ(ToHex(padded), ToHex(expected));
                // The same object can decrypt at once, because its final Encrypt call ended the
                // chain and decryption starts from the initial vector again.
                EXPECT_EQ(c->Decrypt(Raw(cipher)).Bytes(), plain);
            }
        }
    }
}

TEST(EncrypterPadding, InvalidPaddingIsRefused) {
    struct Case {
        Padding padding;
        const char* lastBlock;  // hexadecimal, as decrypted
        const char* result;     // hexadecimal, or nullptr for a CryptoException
    };
    // In the all-zero row nothing is removed. Zero padding adds at most seven bytes, so eight
    // zeros can only be text, while the zeros after 0x41 come off. PKCS#7 does the opposite with a
    // block of eight 08 bytes and removes it whole.
    const Case cases[] = {
        {Padding::PKCS7Padding, "6162636465030303", "6162636465"},
        {Padding::PKCS7Padding, "0808080808080808", ""},
        {Padding::PKCS7Padding, "6162636465666700", nullptr},  // pad length 0
        {Padding::PKCS7Padding, "6162636465666709", nullptr},  // longer than a block
        {Padding::PKCS7Padding, "6162636465040303", nullptr},  // fill differs
        {Padding::ANSIX923Padding, "6162636465000003", "6162636465"},
        {Padding::ANSIX923Padding, "6162636465666709", nullptr},
        {Padding::ANSIX923Padding, "6162636465666700", nullptr},
        {Padding::ANSIX923Padding, "6162636465010003", nullptr},  // fill not zero
        {Padding::ZeroPadding, "4100000000000000", "41"},
        {Padding::ZeroPadding, "0000000000000000", "0000000000000000"},
        {Padding::ZeroPadding, "6162636465666768", "6162636465666768"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastBlock);
        // Lay the decrypted block down with a cipher that pads nothing.
        const std::string cipher = Cipher(Functions::ECB, kNoPadding)->Encrypt(Raw(FromHex(c.lastBlock))).Bytes();
        // ECB is used on both sides so that the one block decrypts to exactly the listed bytes,
        // with no vector mixed in.
        auto d = Cipher(Functions::ECB, c.padding);
        // Only a null pointer means that the block is refused. The empty string in the table is a
        // valid result, namely text that was nothing but padding.
        if (c.result) {
            EXPECT_EQ(ToHex(d->Decrypt(Raw(cipher)).Bytes()), c.result);
        } else {
            EXPECT_THAT(Message([&] { d->Decrypt(Raw(cipher)); }), testing::HasSubstr("padding"));
        }
    }
}

TEST(EncrypterPadding, EmptyFinalPieceStillCarriesItsPadding) {
    // A stream whose last piece happens to be empty must decrypt like the
    // same text sent in one piece.
    for (const Functions mode : kModes) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Sixteen bytes ending in 01, which is itself valid PKCS#7 padding of length 1. If the
        // final empty piece added no padding block, decryption would strip this byte and return 15
        // bytes.
        const std::string plain = Plain(15) + '\x01';
        auto c = Cipher(mode, Padding::PKCS7Padding);
        // An intermediate piece comes out without padding, so this call yields 16 bytes and the
        // empty final call yields the 8 bytes of padding.
        std::string streamed = c->Encrypt(Raw(plain), false).Bytes();
        streamed += c->Encrypt(Raw("")).Bytes();
        EXPECT_EQ(streamed, c->Encrypt(Raw(plain)).Bytes());
        EXPECT_EQ(c->Decrypt(Raw(streamed)).Bytes(), plain) << "the last byte is text, not padding";
    }
    auto c = Cipher(Functions::CBC, Padding::PKCS7Padding);
    // PKCS#7 always adds at least one byte, so empty text becomes one whole block. That is why
    // empty cipher text is refused below, while zero padding maps empty to empty in both
    // directions.
    EXPECT_EQ(c->Encrypt(Raw("")).Bytes().size(), 8u);
    EXPECT_EQ(Message([&] { c->Decrypt(Raw("")); }), "The data ends without its padding block");
    EXPECT_EQ(Cipher(Functions::CBC, Padding::ZeroPadding)->Encrypt(Raw("")).Bytes(), "");
    EXPECT_EQ(Cipher(Functions::CBC, Padding::ZeroPadding)->Decrypt(Raw("")).Bytes(), "");
}

// --- streams and chaining vectors ---

TEST(EncrypterStream, OneShotEqualsStreamed) {
    std::mt19937 rng(5);
    for (const Functions mode : kModes) {
        // Sizes 8 and 24 are used up by the intermediate pieces and leave an empty final piece. 37
        // splits into 8, 16, 8 and a rest of 5; 64 into 8, 16, 8, 16, 8 and a rest of 8.
        for (const size_t n : {0, 7, 8, 24, 37, 64}) {
            SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + " size " + std::to_string(n));
            const std::string plain = RandomBytes(rng, n);
            auto c = Cipher(mode, Padding::PKCS7Padding);
            const std::string oneShot = c->Encrypt(Raw(plain)).Bytes();
            // Pieces of 8 and 16 bytes, then the rest as the final piece.
            std::string streamed;
            size_t at = 0;
            // The position moves on by the old piece size before the size switches between 8 and
            // 16. The loop stops when the next piece would pass the end, so each intermediate
            // piece is a whole number of blocks.
            for (size_t piece = 8; at + piece <= n; at += piece, piece = piece == 8 ? 16 : 8)
                streamed += c->Encrypt(Raw(plain.substr(at, piece)), false).Bytes();
            // At at == n, substr gives an empty string, and this call still has to run because it
            // writes the padding block.
            streamed += c->Encrypt(Raw(plain.substr(at))).Bytes();
            EXPECT_EQ(ToHex(streamed), ToHex(oneShot));

            std::string back;
            // The strict comparison leaves the last block out, since only the final call may
            // remove padding. For 37 bytes of text the cipher text has 40 bytes: four intermediate
            // blocks, then the last.
            for (size_t b = 0; b + 8 < oneShot.size(); b += 8) back += c->Decrypt(Raw(oneShot.substr(b, 8)), false).Bytes();
            // Subtracting 8 cannot wrap around, because PKCS#7 output holds at least one block
            // even for empty text.
            back += c->Decrypt(Raw(oneShot.substr(oneShot.size() - 8))).Bytes();
            EXPECT_EQ(back, plain);
        }
    }
}

// A chain lives from the first intermediate piece to the next final piece of the same thread.
// CurrentVector is nil outside that span, and the next message then begins with the initial
// vector.
TEST(EncrypterStream, FinalPieceEndsTheChain) {
    auto c = Cipher(Functions::CBC, Padding::PKCS7Padding);
    c->SetInitialVectorText("0011223344556677");
    const std::string first = c->Encrypt(Raw("same text")).Bytes();
    EXPECT_TRUE(c->CurrentVector().IsNil());
    EXPECT_EQ(c->Encrypt(Raw("same text")).Bytes(), first) << "the next message starts from the initial vector";
    // One whole block sent as an intermediate piece opens a chain that the next call on this
    // thread would continue.
    c->Encrypt(Raw(Plain(8)), false);
    EXPECT_FALSE(c->CurrentVector().IsNil());
    c->Encrypt(Raw(""), false);
    EXPECT_FALSE(c->CurrentVector().IsNil()) << "an empty intermediate piece changes nothing";
    // A final piece of three bytes closes the chain just as an empty or a whole one would.
    c->Encrypt(Raw(Plain(3)));
    EXPECT_TRUE(c->CurrentVector().IsNil());
}

TEST(EncrypterStream, FailedDepaddingStillEndsTheChain) {
    auto c = Cipher(Functions::CBC, Padding::PKCS7Padding);
    const std::string good = c->Encrypt(Raw(Plain(20))).Bytes();
    // Cipher text whose padding is wrong: 16 bytes encrypted without padding.
    const std::string bad = Cipher(Functions::CBC, kNoPadding)->Encrypt(Raw(Plain(16))).Bytes();
    // The first block goes in as an intermediate piece, so a chain is open when the second one
    // fails.
    c->Decrypt(Raw(bad.substr(0, 8)), false);
    // The second block decrypts to "ijklmnop". Its last byte is 'p', 0x70 or 112, which is no
    // possible length in a block of 8.
    EXPECT_THROW(c->Decrypt(Raw(bad.substr(8))), CryptoException);
    EXPECT_TRUE(c->CurrentVector().IsNil());
    // A vector left over from the failed message would be mixed into the first block here and
    // change its eight bytes.
    EXPECT_EQ(c->Decrypt(Raw(good)).Bytes(), Plain(20)) << "the next message does not chain on the failed one";
}

TEST(EncrypterStream, UnalignedFinalPieceWithoutPaddingIsRefused) {
    for (const Functions mode : kModes) {
        auto c = Cipher(mode, kNoPadding);
        // This piece starts a stream, so the refusal below has to tidy up after earlier data.
        c->Encrypt(Raw(Plain(8)), false);
        // Twelve bytes are one block and a half. With no padding rule to fill the other four
        // bytes, the final piece has to raise.
        EXPECT_EQ(Message([&] { c->Encrypt(Raw(Plain(12))); }), "Data blocks must be an exact multiple of BlockSize");
        // Raising does not leave the chain open: the caller can start a new message on the same
        // object, as the next line does.
        EXPECT_TRUE(c->CurrentVector().IsNil());
        EXPECT_EQ(c->Encrypt(Raw(Plain(16))).Bytes().size(), 16u) << "whole blocks pass unpadded";
    }
}

TEST(EncrypterStream, ChainTableHoldsOnlyOpenChains) {
    auto c = Cipher(Functions::CBC, Padding::PKCS7Padding);
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
        // The reference is captured by value, so each thread keeps the cipher alive for itself.
        threads.emplace_back([c, i] {
            c->Encrypt(Raw(Plain(8)), false);
            if (i % 2 == 0) c->Encrypt(Raw(Plain(3)));  // the others end with their chain still open
        });
    }
    for (auto& t : threads) t.join();
    // Eight threads closed their chain with a final piece and eight just ended. The count of 0
    // shows that the end of a thread removes its entry too; otherwise the table would grow with
    // each such thread.
    EXPECT_EQ(c->OpenChainCount(), 0u) << "ended threads leave no vectors behind";
    // The main thread now opens a chain of its own, and an empty final piece is enough to take it
    // out again.
    c->Encrypt(Raw(Plain(8)), false);
    EXPECT_EQ(c->OpenChainCount(), 1u);
    c->Encrypt(Raw(""));
    EXPECT_EQ(c->OpenChainCount(), 0u);
}

TEST(EncrypterStream, TwoThreadsOnOneObjectEqualTwoObjects) {
    std::mt19937 rng(11);
    // The lengths are 325 and 323 bytes. Both give exactly 40 intermediate blocks, so each thread
    // reaches the barrier 40 times and neither waits for a partner that has finished; only the
    // rests of 5 and 3 bytes differ.
    const std::string texts[2] = {RandomBytes(rng, 8 * 40 + 5), RandomBytes(rng, 8 * 40 + 3)};
    auto shared = Cipher(Functions::CBC, Padding::PKCS7Padding);
    shared->SetInitialVectorText("FEDCBA9876543210");
    std::string results[2];
    std::barrier step(2);
    auto stream = [&](int t) {
        const std::string& text = texts[t];
        std::string out;
        for (size_t at = 0; at < 8 * 40; at += 8) {
            out += shared->Encrypt(Raw(text.substr(at, 8)), false).Bytes();
            step.arrive_and_wait();  // the two streams alternate piece by piece
        }
        out += shared->Encrypt(Raw(text.substr(8 * 40))).Bytes();
        // Each thread writes only its own slot, and the slots are read after both joins, so no
        // lock is needed.
        results[t] = out;
    };
    std::thread a(stream, 0), b(stream, 1);
    a.join();
    b.join();
    for (int t = 0; t < 2; ++t) {
        auto alone = Cipher(Functions::CBC, Padding::PKCS7Padding);
        alone->SetInitialVectorText("FEDCBA9876543210");
        // The reference is a separate object that gets the whole text in one call. Equal output
        // means that neither thread picked up the other's chaining vector from the shared object.
        EXPECT_EQ(ToHex(results[t]), ToHex(alone->Encrypt(Raw(texts[t])).Bytes()));
    }
}

TEST(EncrypterStream, KeyChangeWhileOtherThreadsEncrypt) {
    // A key change must never tear the tables under a running encryption:
    // every result is the text under one key or the other.
    auto c = Cipher(Functions::ECB, Padding::PKCS7Padding, "key one");
    // 512 bytes make 64 blocks and one more of padding, so a call runs long enough for a key
    // change to fall inside it. ECB keeps the result dependent on text and key alone.
    const std::string text = Plain(8 * 64);
    const std::string one = Cipher(Functions::ECB, Padding::PKCS7Padding, "key one")->Encrypt(Raw(text)).Bytes();
    const std::string two = Cipher(Functions::ECB, Padding::PKCS7Padding, "key two")->Encrypt(Raw(text)).Bytes();
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) {
        workers.emplace_back([&] {
            while (!stop) {
                const std::string r = c->Encrypt(Raw(text)).Bytes();
                // A result made from a mixture of both keys' tables would equal neither reference.
                if (r != one && r != two) ++torn;
            }
        });
    }
    // The first change sets "key two" and the last, at i = 199, sets "key one". The workers are
    // stopped only after all 200 changes, so they encrypt while the changes go on.
    for (int i = 0; i < 200; ++i) c->SetKey(Raw(i % 2 ? "key one" : "key two"));
    stop = true;
    for (auto& w : workers) w.join();
    EXPECT_EQ(torn, 0);
}

// --- copies ---

TEST(EncrypterCopy, CopyEncryptsAlikeAndKeepsItsKey) {
    auto original = Cipher(Functions::CBC, Padding::ANSIX923Padding, "original key");
    original->SetInitialVectorText("0123456789ABCDEF");
    original->Encrypt(Raw(Plain(8)), false);  // an open chain, which the copy does not take
    // The argument is turned into a reference to the base class, which selects the copying
    // constructor.
    auto copy = New<TestBlowfish>(Ref<Encrypter>(original));
    EXPECT_EQ(copy->UseFunction(), Functions::CBC);
    EXPECT_EQ(copy->PaddingMethod(), Padding::ANSIX923Padding);
    EXPECT_TRUE(copy->CurrentVector().IsNil());
    const std::string before = copy->Encrypt(Raw("message")).Bytes();
    // The original still has the chain opened above. An empty final piece closes it, so that the
    // next message starts from the initial vector as the copy's did.
    original->Encrypt(Raw(""));
    EXPECT_EQ(original->Encrypt(Raw("message")).Bytes(), before);

    original->SetKey(Raw("another key"));
    original->SetInitialVectorText("FFFFFFFFFFFFFFFF");
    EXPECT_EQ(copy->Encrypt(Raw("message")).Bytes(), before) << "the copy keeps the key and vector it was made with";
    // The original must give another result here, which shows that the new key and vector took
    // effect and that the copy's equal result above means something.
    EXPECT_NE(original->Encrypt(Raw("message")).Bytes(), before);
}

TEST(EncrypterCopy, RefusesNilAndOtherCiphers) {
    // A class derived from the base but not from Blowfish: a valid reference whose key state
    // Blowfish cannot take over, so the cast has to fail instead of the nil check.
    class OtherCipher : public Encrypter {};
    EXPECT_THROW(New<Blowfish>(Ref<Encrypter>()), framework::NilObjectException);
    EXPECT_THROW(New<Blowfish>(Ref<Encrypter>(New<OtherCipher>())), framework::IllegalCastException);
}

// --- errors and small rules ---

TEST(EncrypterErrors, MessagesOfTheChecks) {
    // The comparison is exact, including the line break and two spaces at the end. Decrypt raises
    // the same text, with the word encryption in it.
    const std::string intermediate = "Intermediate data blocks must be an exact multiple of BlockSize for encryption\n  ";
    auto c = Cipher(Functions::ECB, Padding::PKCS7Padding);
    EXPECT_EQ(Message([&] { c->Encrypt(Raw(Plain(12)), false); }), intermediate);
    EXPECT_EQ(Message([&] { c->Decrypt(Raw(Plain(12)), false); }), intermediate);
    EXPECT_EQ(Message([&] { c->Decrypt(Raw(Plain(12))); }), "Data blocks must be an exact multiple of BlockSize");
    // SetUseFunction accepts a value outside the known modes; the error comes with the first block
    // that is encrypted or decrypted.
    c->SetUseFunction(static_cast<Functions>(7));
    EXPECT_THAT(Message([&] { c->Encrypt(Raw(Plain(8))); }), testing::HasSubstr("Unknown block mode 7"));
    EXPECT_THAT(Message([&] { c->Decrypt(Raw(Plain(8))); }), testing::HasSubstr("Unknown block mode 7"));
    EXPECT_EQ(Message([&] { c->SetKey(Raw("")); }), "The key cannot be empty");

    // The constructor accepts an empty key and leaves the object without one, unlike SetKey, which
    // refuses it. The missing key is reported when the object is first used.
    auto keyless = Cipher(Functions::ECB, Padding::PKCS7Padding, "");
    const std::string keyMessage =
        "A key must be specified during construction or within ExpandState or Expand0State before encrypting or "
        "decrypting.";
    // An empty intermediate piece would otherwise pass through as empty, so this row fixes that
    // the key is checked before that shortcut.
    EXPECT_EQ(Message([&] { keyless->Encrypt(Raw(""), false); }), keyMessage);
    EXPECT_EQ(Message([&] { keyless->Decrypt(Raw(Plain(8))); }), keyMessage);
}

TEST(EncrypterErrors, EmptyIntermediatePiecesPassThrough) {
    auto c = Cipher(Functions::CBC, Padding::PKCS7Padding);
    // An intermediate piece adds and removes no padding, so empty input gives empty output even
    // under PKCS#7, where an empty final piece would give a block or raise.
    EXPECT_EQ(c->Encrypt(Raw(""), false).Bytes(), "");
    EXPECT_EQ(c->Decrypt(Raw(""), false).Bytes(), "");
}

TEST(EncrypterVector, InterpretVectorText) {
    auto c = Cipher(Functions::CBC, Padding::PKCS7Padding);
    struct Case {
        const char* text;
        std::string expected;
    };
    // Text is decoded only when it is hexadecimal and decodes to exactly one block of 8 bytes.
    // Anything else comes back unchanged, and its length is not checked at this point.
    const Case cases[] = {
        {"", ""},
        {"01234567", "01234567"},  // 8 bytes are raw, even when they are hexadecimal digits
        {"FEDCBA9876543210", FromHex("FEDCBA9876543210")},
        {"fedcba9876543210", FromHex("FEDCBA9876543210")},
        {"0123456789", "0123456789"},                // decodes to 5 bytes: unchanged
        {"not hexadecimal!", "not hexadecimal!"},    // 16 bytes that do not decode
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(c->InterpretVector(Raw(k.text)).Bytes(), k.expected);
    }
    // InterpretVector returns these ten characters unchanged, and ten bytes are not a block, so it
    // is SetInitialVector that raises.
    EXPECT_THROW(c->SetInitialVectorText("0123456789"), CryptoException) << "a vector must be one block";
    c->SetInitialVectorText("FEDCBA9876543210");
    EXPECT_EQ(c->InitialVector()->ToString().Bytes(), FromHex("FEDCBA9876543210"));
}

TEST(EncrypterResult, DecryptedTextCarriesNoEncoding) {
    auto c = Cipher(Functions::ECB, Padding::PKCS7Padding);
    // The text goes in with an encoding and comes back as bare bytes. In UTF-8 it has six bytes,
    // so two bytes of padding are added and removed on the way; a caller who needs text must
    // define the encoding again.
    const String plain = c->Decrypt(c->Encrypt(String("héllo")));
    EXPECT_TRUE(plain.Encoding().IsNone());
    EXPECT_EQ(plain.Bytes(), "héllo");
    EXPECT_TRUE(c->Encrypt(String("x")).Encoding().IsNone());
}

}  // namespace HOSTBIND_TEST_UNIT
