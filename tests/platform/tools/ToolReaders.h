// Reading the tools' XML with readers other than the one that wrote it.
#pragma once

#include "support/RunProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace toolstest {

// Python's plistlib flattens the profile to "dataType<TAB>key<TAB>hex of the
// UTF-8 value" lines (a nested dictionary gives its "_name"; a section
// without items gives one line with an empty key).
inline constexpr const char* FlattenProfile = R"(
import plistlib, sys
root = plistlib.load(open(sys.argv[1], 'rb'))
assert isinstance(root, list)
for section in root:
    items = section['_items']
    if not items:
        print(section['_dataType'] + '\t\t')
    for item in items:
        assert isinstance(item['_name'], str)
        for key, value in item.items():
            if isinstance(value, dict):
                value = value['_name']
            print(section['_dataType'] + '\t' + key + '\t' + str(value).encode('utf-8').hex())
)";

struct Profile {
    std::vector<std::string> dataTypes;  // in output order, once per section
    std::map<std::pair<std::string, std::string>, std::string> values;
    std::vector<std::pair<std::string, std::string>> keys;  // in output order
    const std::string& Value(const std::string& dataType, const std::string& key) const {
        static const std::string none = "<missing>";
        const auto found = values.find({dataType, key});
        return found == values.end() ? none : found->second;
    }
};

inline std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Fails the test when plistlib refuses the XML.
inline Profile ReadWithPlistlib(const std::string& xml) {
    testsupport::TempFolder folder;
    const auto path = folder.Write("profile.xml", xml);
    const auto result = testsupport::RunProgram({PYTHON3_PATH, "-c", FlattenProfile, path});
    EXPECT_EQ(result.status, 0) << result.err;
    Profile profile;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        const auto tab1 = line.find('\t');
        const auto tab2 = line.find('\t', tab1 + 1);
        const auto dataType = line.substr(0, tab1);
        const auto key = line.substr(tab1 + 1, tab2 - tab1 - 1);
        if (profile.dataTypes.empty() || profile.dataTypes.back() != dataType) profile.dataTypes.push_back(dataType);
        if (key.empty()) continue;
        profile.keys.emplace_back(dataType, key);
        profile.values[{dataType, key}] = FromHex(line.substr(tab2 + 1));
    }
    return profile;
}

// libplist's own converter reads the XML, writes it as a binary list and
// back; the round trip gives the same XML.
inline void ExpectPlistutilReads(const std::string& xml) {
    testsupport::TempFolder folder;
    const auto path = folder.Write("profile.xml", xml);
    const auto binary = folder / "profile.bin";
    const auto back = folder / "back.xml";
    const auto toBinary = testsupport::RunProgram({PLISTUTIL_PATH, "-i", path, "-o", binary, "-f", "bin"});
    // plistutil reports a failed conversion on stderr only.
    ASSERT_EQ(toBinary.status, 0) << toBinary.err;
    ASSERT_EQ(toBinary.err, "");
    const auto toXml = testsupport::RunProgram({PLISTUTIL_PATH, "-i", binary, "-o", back, "-f", "xml"});
    ASSERT_EQ(toXml.status, 0) << toXml.err;
    ASSERT_EQ(toXml.err, "");
    EXPECT_EQ(testsupport::TempFolder::Read(back), xml);
}

}  // namespace toolstest
