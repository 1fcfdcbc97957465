/*
 * Checks how a bundle gives out its description, its resources and its translated strings, and how
 * the user's languages are derived from the environment. Translations are looked up by exact key
 * and language, with the caller's default as the answer when nothing fits; an empty language means
 * the user's preferred ones. Tests that depend on locale variables set them through a scoped
 * helper, so one case does not leak into the next. Some tests read the bundle of the test program
 * itself, others write small bundles into a temporary folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

#include "GuiTestSupport.h"
#include "support/TempFolder.h"
#include "framework/gui/Bundle.h"

namespace HOSTBIND_TEST_UNIT {

namespace {

using framework::Bundle;
using framework::New;
using framework::Ref;
using framework::String;
using ::testing::ElementsAre;

// Sets environment variables for a test and puts the old values back.
class Environment {
public:
    // A value of nullopt means that the variable is to be unset. Each old value is copied into a
    // string before the change, because the pointer from getenv may not stay valid once the
    // variable is set again.
    Environment(std::map<std::string, std::optional<std::string>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            Set(name, value);
        }
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) Set(name, value);
    }

private:
    static void Set(const std::string& name, const std::optional<std::string>& value) {
        // Unset and empty are kept apart: a variable that did not exist before is removed again,
        // not left behind as an empty one. The 1 makes setenv replace an existing value.
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(BundleTest, TheTestsOwnBundleIsTheMainBundle) {
    const Ref<Bundle> main = Bundle::Main();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->Name().Bytes(), "GuiTests");
    EXPECT_EQ(main->Version().Bytes(), "2.5.1");
    EXPECT_EQ(main->InfoString("CFBundleExecutable").Bytes(), "GuiTests");
    // An unknown key gives an empty string and no exception.
    EXPECT_EQ(main->InfoString("NoSuchKey").Bytes(), "");
    EXPECT_THAT(main->Localizations(), ElementsAre("de", "en"));
    // An assertion that stops the test, because the next line uses the resource. A resource that
    // is not there comes back as a null reference, as the missing picture shows.
    ASSERT_TRUE(main->Resource("picture.txt"));
    EXPECT_TRUE(main->Resource("picture.txt")->Exists());
    EXPECT_FALSE(main->Resource("missing.png"));
    EXPECT_FALSE(main->Resource("../Info.plist"));  // only what lies in Resources
}

struct LookUp {
    const char* key;
    const char* language;
    const char* expected;
};

class LocalizedStringTest : public ::testing::TestWithParam<LookUp> {};

// The default is a text that none of the expected translations uses, so a miss cannot be mistaken
// for a hit.
TEST_P(LocalizedStringTest, FindsTheTranslationOrGivesTheDefault) {
    const LookUp& c = GetParam();
    EXPECT_EQ(framework::LocalizedString(c.key, "the default", c.language).Bytes(), c.expected);
}

// A region is cut off at either separator, so de_AT and de-CH both end at de. The last row shows
// that a language is not followed as a path: "../de" finds nothing, although de exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalizedStringTest,
    ::testing::Values(LookUp{"Greeting", "de", "Hallo"},
                      LookUp{"Greeting", "en", "Hello there"},      // a UTF-16 strings file
                      LookUp{"Greeting", "de_AT", "Hallo"},         // the language without its region
                      LookUp{"Greeting", "de-CH", "Hallo"},
                      LookUp{"Greeting", "fr", "the default"},      // no such language
                      LookUp{"Only.English", "de", "the default"},  // no fallback to another language
                      LookUp{"Missing", "de", "the default"},
                      LookUp{"greeting", "de", "the default"},      // keys are exact
                      LookUp{"Umlaut", "de", "Größe"},
                      LookUp{"Quoted", "de", "Die \"%FILENAME%\" Datei"},
                      LookUp{"Greeting", "../de", "the default"}));

// Each block has its own environment, which is put back at the closing brace before the next one
// starts.
TEST(LocalizedStringTest, TheEmptyLanguageIsTheUsersLanguage) {
    {
        Environment env({{"LANGUAGE", std::nullopt}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt},
                         {"LANG", "de_DE.UTF-8"}});
        EXPECT_EQ(framework::LocalizedString("Greeting", "x").Bytes(), "Hallo");
    }
    {
        // LANGUAGE goes before the locale. The bundle has no French, so the search moves on to en
        // and stops there; neither the de after it nor the German LC_ALL is reached.
        Environment env({{"LANGUAGE", "fr:en:de"}, {"LC_ALL", "de_DE.UTF-8"}});
        EXPECT_EQ(framework::LocalizedString("Greeting", "x").Bytes(), "Hello there");
    }
    {
        // The C locale names no language, so there is nothing to search and the default comes
        // back.
        Environment env({{"LANGUAGE", std::nullopt}, {"LC_ALL", "C"}});
        EXPECT_EQ(framework::LocalizedString("Greeting", "x").Bytes(), "x");
    }
}

// Variables that a case does not name are unset for it, not taken from the machine that runs the
// tests.
struct LanguagesCase {
    std::map<std::string, std::optional<std::string>> environment;
    std::vector<String> languages;
};

class PreferredLanguagesTest : public ::testing::TestWithParam<LanguagesCase> {};

TEST_P(PreferredLanguagesTest, FollowGettextsOrder) {
    // Starts with all four variables unset and lays the case's own values over them, so that the
    // developer's locale cannot change the result.
    std::map<std::string, std::optional<std::string>> all{
        {"LANGUAGE", std::nullopt}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANG", std::nullopt}};
    for (const auto& [name, value] : GetParam().environment) all[name] = value;
    Environment env(all);
    const auto languages = framework::PreferredLanguages();
    // Both lists are turned into standard strings so that a failed comparison prints readable
    // text.
    std::vector<std::string> got;
    for (const auto& l : languages) got.push_back(l.Bytes());
    std::vector<std::string> expected;
    for (const auto& l : GetParam().languages) expected.push_back(l.Bytes());
    EXPECT_EQ(got, expected);
}

// Encoding and modifier are dropped, then each regional name is followed by its plain language:
// de_AT.UTF-8 gives de_AT, de. LC_ALL wins over LC_MESSAGES, which wins over LANG. Entries of
// LANGUAGE come first and the locale's follow, so sv:de_CH with en_US.UTF-8 gives sv, de_CH, de,
// en_US, en.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreferredLanguagesTest,
    ::testing::Values(LanguagesCase{{{"LANG", "de_AT.UTF-8"}}, {"de_AT", "de"}},
                      LanguagesCase{{{"LANG", "de_AT.UTF-8"}, {"LC_MESSAGES", "fr_FR@euro"}}, {"fr_FR", "fr"}},
                      LanguagesCase{{{"LC_ALL", "pt_BR"}, {"LC_MESSAGES", "fr_FR"}}, {"pt_BR", "pt"}},
                      LanguagesCase{{{"LANGUAGE", "sv:de_CH"}, {"LANG", "en_US.UTF-8"}},
                                    {"sv", "de_CH", "de", "en_US", "en"}},
                      // LANGUAGE counts only with a locale other than C.
                      LanguagesCase{{{"LANGUAGE", "sv"}, {"LANG", "C"}}, {}},
                      LanguagesCase{{{"LANGUAGE", "sv"}}, {}},
                      LanguagesCase{{}, {}}));

// Without an Info.plist the name comes from the folder, with .app taken off, and the version is
// empty. Translations still work, since they need only the Resources folder.
TEST(BundleTest, AFolderWithoutDescriptionHasEmptyValues) {
    testsupport::TempFolder folder;
    folder.Write("Plain.app/Contents/Resources/de.lproj/Localizable.strings", "\"k\" = \"v\";");
    const auto bundle = New<Bundle>(New<framework::FolderItem>((folder.Path() / "Plain.app").string()));
    EXPECT_EQ(bundle->Name().Bytes(), "Plain");
    EXPECT_EQ(bundle->Version().Bytes(), "");
    EXPECT_EQ(bundle->LocalizedString("k", "d", "de").Bytes(), "v");
}

TEST(BundleTest, MalformedFilesAreReportedNotSkipped) {
    testsupport::TempFolder folder;
    folder.Write("Bad.app/Contents/Info.plist", "<plist><dict><key>CFBundleName</key>");
    // The description is read when the bundle is made, so a broken Info.plist already fails here.
    // Strings files are read only on lookup, which is why the next bundle can be made without
    // error.
    EXPECT_THROW(New<Bundle>(New<framework::FolderItem>((folder.Path() / "Bad.app").string())),
                 framework::UnsupportedFormatException);

    folder.Write("Strings.app/Contents/Resources/de.lproj/Localizable.strings", "\"k\" = \"unterminated;\n");
    const auto bundle = New<Bundle>(New<framework::FolderItem>((folder.Path() / "Strings.app").string()));
    EXPECT_THROW(bundle->LocalizedString("k", "d", "de"), framework::UnsupportedFormatException);
    // The byte C3 opens a two-byte UTF-8 sequence, but a quote follows it, so the text is not
    // valid UTF-8. The file is written after the bundle was made and is still found, and the
    // earlier failure for de does not stand in the way of fr.
    folder.Write("Strings.app/Contents/Resources/fr.lproj/Localizable.strings", std::string("\"k\" = \"\xC3\";"));
    EXPECT_THROW(bundle->LocalizedString("k", "d", "fr"), framework::UnsupportedFormatException);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
