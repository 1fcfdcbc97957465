// Blowfish against published vectors, OpenSSL and libcrypt's bcrypt.
#include <gtest/gtest.h>

#include <crypt.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

// OpenSSL 3 marks the BF_ functions as deprecated; they are the oracle here.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include "support/RaisedMessage.h"
#include "CipherTestSupport.h"

namespace HOSTBIND_TEST_UNIT {

using framework::New;
using framework::Ref;
using framework::String;
using framework::core::MutableMemoryBlock;

namespace {

using Functions = Encrypter::Functions;
using Padding = Encrypter::Padding;

// --- the oracle ---

class OpenSSLBlowfish {
public:
    // OpenSSL reads at most the first 72 bytes of a key, so longer keys can be passed whole.
    explicit OpenSSLBlowfish(const std::string& key) {
        BF_set_key(&key_, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
    }
    // Works in place on its own copy of the data. Bytes after the last whole 8-byte block stay as
    // they were.
    std::string Ecb(std::string data, bool encrypt) const {
        for (size_t i = 0; i + 8 <= data.size(); i += 8) {
            auto* p = reinterpret_cast<unsigned char*>(data.data() + i);
            BF_ecb_encrypt(p, p, &key_, encrypt ? BF_ENCRYPT : BF_DECRYPT);
        }
        return data;
    }
    // The vector is taken by value because OpenSSL writes the last cipher block back into it. The
    // data must be a multiple of 8 bytes long: for a partial block OpenSSL writes a full one, past
    // the end of `out`.
    std::string Cbc(const std::string& data, std::string iv, bool encrypt) const {
        std::string out(data.size(), '\0');
        BF_cbc_encrypt(reinterpret_cast<const unsigned char*>(data.data()), reinterpret_cast<unsigned char*>(out.data()),
                       static_cast<long>(data.size()), &key_, reinterpret_cast<unsigned char*>(iv.data()),
                       encrypt ? BF_ENCRYPT : BF_DECRYPT);
        return out;
    }

private:
    BF_KEY key_;
};

// --- published vectors ---

struct EcbVector {
    // All three are upper-case hex texts, so the results can be compared as text with what ToHex
    // returns.
    const char* key;
    const char* plain;
    const char* cipher;
};

// The published ECB set for 8-byte keys.
const EcbVector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// The published variable-key set: the first n bytes of one key (n = 1 to 24)
// on the block FEDCBA9876543210.
const char* const kVariableKey = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
// Entry n - 1 belongs to the key of n bytes.
const char* const kVariableKeyCiphers[] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
    "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
    "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
    "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

// The padding is fixed at construction and the block mode is set afterwards. An empty key gives an
// object without a key, which the key-schedule tests below start from.
Ref<TestBlowfish> Cipher(const std::string& key, Functions f, Padding p = Padding::PKCS7Padding) {
    auto c = New<TestBlowfish>(Raw(key), p);
    c->SetUseFunction(f);
    return c;
}

}  // namespace

TEST(BlowfishVectors, PublishedEcbSet) {
    for (const auto& v : kEcbVectors) {
        SCOPED_TRACE(v.key + std::string(" ") + v.plain);
        auto c = Cipher(FromHex(v.key), Functions::ECB);
        // The `false` marks a call that is not the last, so no padding is added. A final call with
        // PKCS7 would append a whole block to these 8 bytes.
        EXPECT_EQ(ToHex(c->Encrypt(Raw(FromHex(v.plain)), false).Bytes()), v.cipher);
        EXPECT_EQ(ToHex(c->Decrypt(Raw(FromHex(v.cipher)), false).Bytes()), v.plain);
    }
}

TEST(BlowfishVectors, PublishedVariableKeySet) {
    const std::string key = FromHex(kVariableKey);
    for (size_t n = 1; n <= 24; ++n) {
        SCOPED_TRACE(n);
        // The same 24-byte text serves all the lengths, so each round adds one key byte to the
        // round before.
        auto c = Cipher(key.substr(0, n), Functions::ECB);
        EXPECT_EQ(ToHex(c->Encrypt(Raw(FromHex("FEDCBA9876543210")), false).Bytes()), kVariableKeyCiphers[n - 1]);
    }
}

TEST(BlowfishVectors, PublishedCbcVector) {
    auto c = Cipher(FromHex("0123456789ABCDEFF0E1D2C3B4A59687"), Functions::CBC, Padding::ZeroPadding);
    // The vector is given here as sixteen hex digits for its 8 bytes; the OpenSSL comparison below
    // passes eight raw bytes.
    c->SetInitialVectorText("FEDCBA9876543210");
    // "7654321 Now is the time for " and its terminating zero, zero-padded to 32 bytes.
    const std::string plain("7654321 Now is the time for \0", 29);
    const std::string cipher = FromHex("6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
    EXPECT_EQ(c->Encrypt(Raw(plain)).Bytes(), cipher);
    // A call that is not the last removes no padding, so the three zeros that fill 29 bytes up to
    // 32 are still there.
    EXPECT_EQ(c->Decrypt(Raw(cipher), false).Bytes(), plain + std::string(3, '\0'));
    c->Decrypt(Raw(""));  // ends the chain the non-final call left
    // Zero padding cannot tell the text's own trailing zero from padding.
    EXPECT_EQ(c->Decrypt(Raw(cipher)).Bytes(), plain.substr(0, 28));
}

TEST(BlowfishVectors, AllZeroKeyOnAllZeroBlock) {
    auto c = Cipher(std::string(8, '\0'), Functions::ECB);
    EXPECT_EQ(ToHex(c->Encrypt(Raw(std::string(8, '\0')), false).Bytes()), "4EF997456198DD78");
}

TEST(BlowfishOracle, KeysOfEveryLengthMatchOpenSSL) {
    // The fixed seed gives the same keys and data on each run, so a failing length can be
    // reproduced.
    std::mt19937 rng(1234);
    const std::string data = RandomBytes(rng, 64);
    std::vector<size_t> lengths;
    // The lengths run past 72, the number of key bytes that Blowfish uses, to cover both the
    // repeating of short keys and the cutting of long ones.
    for (size_t n = 1; n <= 80; ++n) lengths.push_back(n);
    for (const size_t n : {100, 256, 1000}) lengths.push_back(n);
    for (const size_t n : lengths) {
        SCOPED_TRACE(n);
        const std::string key = RandomBytes(rng, n);
        const OpenSSLBlowfish oracle(key);
        auto ecb = Cipher(key, Functions::ECB);
        EXPECT_EQ(ecb->Encrypt(Raw(data), false).Bytes(), oracle.Ecb(data, true));
        EXPECT_EQ(ecb->Decrypt(Raw(data), false).Bytes(), oracle.Ecb(data, false));

        // With padding value 3 a final call neither adds nor removes bytes: 64 bytes in give 64
        // out, as in the oracle.
        auto cbc = Cipher(key, Functions::CBC, static_cast<Padding>(3));
        const std::string iv = RandomBytes(rng, 8);
        cbc->SetInitialVectorText(Raw(iv));
        // A final call ends the chain, so the decryption after it starts from the same vector
        // again and not from the last cipher block.
        EXPECT_EQ(cbc->Encrypt(Raw(data)).Bytes(), oracle.Cbc(data, iv, true));
        EXPECT_EQ(cbc->Decrypt(Raw(data)).Bytes(), oracle.Cbc(data, iv, false));

        // The little-endian mode is published Blowfish on byte-swapped words.
        auto native = Cipher(key, Functions::Default);
        // SwapWords reverses each group of four bytes. The data is swapped on the way in and the
        // result on the way out, which turns the oracle's big-endian words into little-endian
        // ones.
        EXPECT_EQ(native->Encrypt(Raw(data), false).Bytes(), SwapWords(oracle.Ecb(SwapWords(data), true)));
        EXPECT_EQ(native->Decrypt(Raw(data), false).Bytes(), SwapWords(oracle.Ecb(SwapWords(data), false)));
    }
}

TEST(BlowfishOracle, OnlyTheFirst72KeyBytesCount) {
    std::mt19937 rng(99);
    // Blowfish has 18 subkeys of 4 bytes, and 18 * 4 = 72 is the most key bytes they can take up.
    const std::string key = RandomBytes(rng, 72);
    const std::string data = RandomBytes(rng, 16);
    const auto a = Cipher(key + "tail one", Functions::ECB)->Encrypt(Raw(data), false);
    const auto b = Cipher(key + "another tail", Functions::ECB)->Encrypt(Raw(data), false);
    EXPECT_TRUE(a.EqualsB(b));
    // This key differs in byte 72, the last one that counts, which shows that the cut does not
    // come earlier.
    const auto c = Cipher(key.substr(0, 71) + "x", Functions::ECB)->Encrypt(Raw(data), false);
    EXPECT_FALSE(a.EqualsB(c));
}

TEST(BlowfishKey, SecondKeyEqualsFreshObjectWithThatKey) {
    auto c = Cipher("first key", Functions::ECB);
    // Expanding a key changes the tables, so a new key has to start from the initial ones.
    // Otherwise traces of the first key would remain and the result would differ from that of a
    // fresh object.
    c->SetKey(Raw("second key"));
    const std::string data = "8 bytes!";
    EXPECT_EQ(c->Encrypt(Raw(data), false).Bytes(), Cipher("second key", Functions::ECB)->Encrypt(Raw(data), false).Bytes());
    // An empty key is refused here, although the constructor accepts one and leaves the object
    // without a key.
    EXPECT_THROW(c->SetKey(Raw("")), framework::CryptoException);
}

TEST(BlowfishKey, EmptyKeyLeavesNoKey) {
    auto c = Cipher("", Functions::ECB);
    EXPECT_FALSE(c->WasKeySet());
    try {
        // The key is checked even when there is no text to encrypt.
        c->Encrypt(Raw(""));
        FAIL() << "no exception";
    } catch (const framework::CryptoException& e) {
        EXPECT_EQ(e.Message(),
                  "A key must be specified during construction or within ExpandState or Expand0State before "
                  "encrypting or decrypting.");
    }
}

// --- the key-schedule steps, checked through bcrypt ---

namespace {

// bcrypt's own order of the 64 characters, which differs from that of common Base64.
const char* const kBcryptAlphabet = "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Turns three bytes into four characters and adds no "=" at the end. The 16 salt bytes become 22
// characters and 23 hash bytes become 31.
std::string BcryptBase64(const std::string& bytes) {
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        // The cast to unsigned char matters for bytes from 0x80 up, which could otherwise turn
        // negative and index outside the alphabet.
        const unsigned c1 = static_cast<unsigned char>(bytes[i++]);
        out.push_back(kBcryptAlphabet[c1 >> 2]);
        unsigned rest = (c1 & 0x03) << 4;
        // One byte was left over: its last two bits fill the second character, whose low four bits
        // are zero.
        if (i >= bytes.size()) {
            out.push_back(kBcryptAlphabet[rest]);
            break;
        }
        const unsigned c2 = static_cast<unsigned char>(bytes[i++]);
        out.push_back(kBcryptAlphabet[rest | (c2 >> 4)]);
        rest = (c2 & 0x0F) << 2;
        // Two bytes were left over: the last four bits of the second fill a third character, with
        // two zero bits at the end.
        if (i >= bytes.size()) {
            out.push_back(kBcryptAlphabet[rest]);
            break;
        }
        const unsigned c3 = static_cast<unsigned char>(bytes[i++]);
        out.push_back(kBcryptAlphabet[rest | (c3 >> 6)]);
        out.push_back(kBcryptAlphabet[c3 & 0x3F]);
    }
    return out;
}

// bcrypt ("$2b$") built on the cipher's two expansion steps: the salted
// expansion, then 2^cost rounds of the zero-salt expansion over the key and
// the salt, then 64 ECB encryptions of the magic text.
std::string Bcrypt(const std::string& password, const std::string& salt, int cost) {
    auto bf = New<TestBlowfish>(Raw(""));
    std::string keyBytes = password.substr(0, 72);
    // The terminating zero is part of a bcrypt key. It also gives an empty password one byte,
    // where ExpandState would raise for an empty key.
    keyBytes.push_back('\0');
    auto key = MutableMemoryBlock::FromString(Raw(keyBytes));
    auto saltBlock = MutableMemoryBlock::FromString(Raw(salt));
    bf->ExpandState(saltBlock, key);
    // The key comes before the salt because bcrypt expands them in that order in each round. The
    // call below replaces the entries of this vector with their prepared forms.
    std::vector<Ref<MutableMemoryBlock>> keys{key, saltBlock};
    // Cost 4 means 16 rounds and cost 6 means 64.
    bf->Expand0State(int64_t{1} << cost, keys);
    bf->SetUseFunction(Functions::ECB);
    String text = Raw("OrpheanBeholderScryDoubt");
    // Each result is the next input. The 24 characters are three whole blocks, and `false` keeps
    // them at that length; with padding the text would grow in each round.
    for (int i = 0; i < 64; ++i) text = bf->Encrypt(text, false);
    // Room for two digits and the terminating zero; cost 4 is written as "04".
    char costText[3];
    std::snprintf(costText, sizeof costText, "%02d", cost);
    // bcrypt drops the last of the 24 cipher bytes, so only 23 are encoded.
    return "$2b$" + std::string(costText) + "$" + BcryptBase64(salt) + BcryptBase64(text.Bytes().substr(0, 23));
}

std::string SystemBcrypt(const std::string& password, const std::string& salt, int cost) {
    char costText[3];
    std::snprintf(costText, sizeof costText, "%02d", cost);
    const std::string setting = "$2b$" + std::string(costText) + "$" + BcryptBase64(salt);
    // crypt_data is a large structure, so it is kept on the heap rather than on the stack.
    auto data = std::make_unique<crypt_data>();
    const char* hash = crypt_r(password.c_str(), setting.c_str(), data.get());
    // crypt_r reports failure with a null pointer or a text that begins with "*". The replacement
    // text cannot equal a hash, so a failure makes the comparison fail.
    return hash && hash[0] != '*' ? std::string(hash) : std::string("crypt_r failed");
}

}  // namespace

TEST(BlowfishKeySchedule, BcryptOnTheExpansionStepsMatchesCrypt) {
    std::mt19937 rng(7);
    // The lengths 71, 72 and 100 lie around the 72-byte limit, and bytes above 0x7F would reveal a
    // sign extension. Some literals are split because a hex escape would otherwise take in the
    // digits that follow it.
    const std::string passwords[] = {
        "", "a", "password", "U*U", "\xff\xa3" "34" "\xff\xff\xff\xa3" "345",
        std::string(71, 'x'), std::string(72, 'y'), std::string(100, 'z'),
    };
    for (const auto& password : passwords) {
        SCOPED_TRACE(password.size());
        const std::string salt = RandomBytes(rng, 16);
        EXPECT_EQ(Bcrypt(password, salt, 4), SystemBcrypt(password, salt, 4));
    }
    // A second cost shows that the round count follows the cost.
    const std::string salt = RandomBytes(rng, 16);
    EXPECT_EQ(Bcrypt("cost six", salt, 6), SystemBcrypt("cost six", salt, 6));
}

TEST(BlowfishKeySchedule, Expand0StateOnFreshTablesIsThePublishedSchedule) {
    for (const size_t n : {1, 5, 8, 13, 72}) {
        SCOPED_TRACE(n);
        const std::string key(n, static_cast<char>(0x40 + n));
        auto bf = Cipher("", Functions::ECB);
        std::vector<Ref<MutableMemoryBlock>> keys{MutableMemoryBlock::FromString(Raw(key))};
        bf->Expand0State(0, keys);  // prepares the key, leaves the tables
        EXPECT_TRUE(bf->WasKeySet());
        // The first call has replaced the entry in `keys` with its prepared form, so the second
        // call gets a new, unprepared block.
        std::vector<Ref<MutableMemoryBlock>> again{MutableMemoryBlock::FromString(Raw(key))};
        bf->Expand0State(1, again);
        // Zero rounds changed no table, so the single round that followed gives the published key
        // schedule.
        EXPECT_EQ(bf->Encrypt(Raw("abcdefgh"), false).Bytes(), OpenSSLBlowfish(key).Ecb("abcdefgh", true));
    }
}

TEST(BlowfishKeySchedule, KeysAreReplacedByTheirPreparedForm) {
    auto bf = Cipher("", Functions::ECB);
    std::vector<Ref<MutableMemoryBlock>> keys{MutableMemoryBlock::FromString(Raw("ABCDE")),
                                              MutableMemoryBlock::FromString(Raw("ABCDEFGH"))};
    // Holds on to the caller's block, which the vector no longer refers to after the call.
    const auto original = keys[0];
    bf->Expand0State(0, keys);
    // Five bytes: eight copies (40 bytes), each 4-byte group reversed.
    const std::string five = SwapWords("ABCDEABCDEABCDEABCDEABCDEABCDEABCDEABCDE");
    EXPECT_EQ(keys[0]->ToString().Bytes(), five);
    // Eight bytes need no further copies; only the order within each group of four changes.
    EXPECT_EQ(keys[1]->ToString().Bytes(), "DCBAHGFE");
    EXPECT_EQ(original->ToString().Bytes(), "ABCDE") << "the caller's block itself is not changed";

    // The entries are prepared in order, so the first is already replaced when the empty second
    // one raises. Its two bytes have become eight copies, 16 bytes.
    std::vector<Ref<MutableMemoryBlock>> withEmpty{MutableMemoryBlock::FromString(Raw("ok")), New<MutableMemoryBlock>(0)};
    EXPECT_THROW(bf->Expand0State(1, withEmpty), framework::CryptoException);
    EXPECT_EQ(withEmpty[0]->Size(), 16u) << "keys before the empty one stay prepared";
    std::vector<Ref<MutableMemoryBlock>> withNil{Ref<MutableMemoryBlock>()};
    EXPECT_THROW(bf->Expand0State(1, withNil), framework::NilObjectException);
}

TEST(BlowfishKeySchedule, ExpandStateRefusesMissingKeyOrSalt) {
    auto bf = Cipher("", Functions::ECB);
    const auto salt = MutableMemoryBlock::FromString(Raw("salt"));
    // The salt is the first argument and the key the second. For either one a null reference and
    // an empty block raise different exceptions.
    EXPECT_THROW(bf->ExpandState(salt, nullptr), framework::NilObjectException);
    EXPECT_THROW(bf->ExpandState(salt, New<MutableMemoryBlock>(0)), framework::CryptoException);
    EXPECT_THROW(bf->ExpandState(nullptr, salt), framework::NilObjectException);
    EXPECT_THROW(bf->ExpandState(New<MutableMemoryBlock>(0), salt), framework::CryptoException);
    // None of the refused calls may leave the object marked as having a key.
    EXPECT_FALSE(bf->WasKeySet());
    bf->ExpandState(salt, MutableMemoryBlock::FromString(Raw("key")));
    // The salt is read but not rewritten, so the caller can use the same block again, as the
    // bcrypt helper does.
    EXPECT_EQ(salt->ToString().Bytes(), "salt");
    EXPECT_TRUE(bf->WasKeySet());
}

// --- modes ---

TEST(BlowfishModes, CbcWithoutVectorStartsFromZeros) {
    const std::string data = "first 8!second 8";
    auto cbc = Cipher("key", Functions::CBC, static_cast<Padding>(3));
    auto ecb = Cipher("key", Functions::ECB);
    const auto c = cbc->Encrypt(Raw(data)).Bytes();
    // CBC combines the first block with the vector by XOR, and zeros leave it unchanged, so it
    // must equal the ECB result.
    EXPECT_EQ(c.substr(0, 8), ecb->Encrypt(Raw(data.substr(0, 8)), false).Bytes());
    EXPECT_EQ(c, OpenSSLBlowfish("key").Cbc(data, std::string(8, '\0'), true));
}

TEST(BlowfishModes, LittleEndianModeDiffersFromEcbAndRoundTrips) {
    const std::string data = "0123456789abcdef";
    auto native = Cipher("key", Functions::Default);
    const auto c = native->Encrypt(Raw(data));
    // The final call padded 16 bytes to 24, so only the first 16 can be set against the unpadded
    // ECB result.
    EXPECT_NE(c.Bytes().substr(0, 16), Cipher("key", Functions::ECB)->Encrypt(Raw(data), false).Bytes());
    EXPECT_EQ(native->Decrypt(c).Bytes(), data);
}

TEST(BlowfishModes, SingleBlockFunctionMatchesEcb) {
    auto bf = Cipher("block key", Functions::ECB);
    uint32_t l = 0x01234567, r = 0x89ABCDEF;
    // Encrypts one block in place: both halves are passed by reference and hold the cipher words
    // afterwards.
    bf->Encipher(l, r);
    const std::string c = bf->Encrypt(Raw(FromHex("0123456789ABCDEF")), false).Bytes();
    char hex[17];
    // The words are printed high byte first, the order in which ECB reads and writes them:
    // 0x01234567 stands for the bytes 01 23 45 67.
    std::snprintf(hex, sizeof hex, "%08X%08X", l, r);
    EXPECT_EQ(ToHex(c), hex);
}

namespace {

// What a failing cipher says: the operation and the cause.
TEST(BlowfishMessages, NameTheOperationAndTheCause) {
    const String secret = New<Blowfish>(String("the right key"))->Encrypt(String("a message of some length"));
    // Each case stores its action as a function, so nothing runs until the loop calls it and takes
    // the message. Only a fragment of the message is compared, which leaves the rest of its
    // wording free.
    const struct {
        const char* operation;
        std::function<void()> run;
        const char* words;
    } cases[] = {
        {"decrypting with a wrong key", [&] { New<Blowfish>(String("a wrong key"))->Decrypt(secret); }, "padding"},
        {"an unknown block mode",
         [&] {
             const auto c = New<Blowfish>(String("k"));
             c->SetUseFunction(static_cast<Encrypter::Functions>(9));
             c->Decrypt(secret);
         },
         "Unknown block mode 9"},
        {"copying a Nil cipher", [] { New<Blowfish>(Ref<Encrypter>()); }, "Nil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        const std::string message = testsupport::RaisedMessage(c.run);
        EXPECT_NE(message.find(c.words), std::string::npos) << message;
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
