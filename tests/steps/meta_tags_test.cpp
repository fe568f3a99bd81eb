/*
 * Follows a meta tag from its text form to its place in an image record. validate_type converts a
 * value to the named type or returns nothing, add_meta_tag appends an accepted value to the list
 * of that type, and the custom text parser yields tags that go into the same lists. An unusable
 * value is dropped quietly by add_meta_tag, but malformed custom text throws.
 */
#include "steps/meta_tags.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vorlane {
namespace {

// Numbers given as text may have blanks around them and a single sign, so " -7 " gives -7 but
// "+-7" is refused. Doubles must be finite, which rules out "inf" and "1e999". Longs are refused
// rather than cut or wrapped: neither 12.5 nor a twenty-digit number passes.
TEST(MetaTagsTest, ValidateTypeConvertsOrRefuses) {
    const struct {
        const char* type_name;
        Json value;
        Json expected;  // null: refused
    } cases[] = {
        {"strings", "a b", "a b"},
        {"strings", 12, "12"},
        {"strings", 1.5, "1.5"},
        {"doubles", "12.34", 12.34},
        {"doubles", " -1e3\t", -1000.0},
        {"doubles", "+.5", 0.5},
        {"doubles", 5, 5.0},
        {"doubles", 2.25, 2.25},
        {"doubles", "12,5", nullptr},
        {"doubles", "inf", nullptr},
        {"doubles", "nan", nullptr},
        {"doubles", "1e999", nullptr},
        {"doubles", "", nullptr},
        {"longs", "1234", 1234},
        {"longs", " -7 ", -7},
        {"longs", "+7", 7},
        {"longs", "12.5", nullptr},
        {"longs", 12.5, nullptr},
        {"longs", "+-7", nullptr},
        {"longs", "99999999999999999999", nullptr},
        {"longs", 3, 3},
        {"dates", "1600000000000", 1600000000000},
        {"dates", "2021-01-01", nullptr},
        {"booleans", true, true},
        {"booleans", "TRUE", true},
        {"booleans", " yes", true},
        {"booleans", "1", true},
        {"booleans", 1, true},
        {"booleans", "False", false},
        {"booleans", "no", false},
        {"booleans", "0", false},
        {"booleans", "maybe", nullptr},
        {"booleans", "", nullptr},
        {"floats", "1.5", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type_name) + " " + c.value.dump());
        const std::optional<Json> result = validate_type(c.type_name, c.value);
        if (c.expected.is_null()) {
            // The message is evaluated only when the check fails, so an empty result is not
            // dereferenced here.
            EXPECT_FALSE(result.has_value()) << result->dump();
        } else {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->dump(), c.expected.dump());  // dump tells 5 from 5.0
        }
    }
}

TEST(MetaTagsTest, AddMetaTagKeepsOrderOfFirstUseAndNeverMerges) {
    Json record = Json::object();
    add_meta_tag(record, "longs", "lane", "x");  // refused: nothing at all is added
    EXPECT_EQ(record, Json::object());

    // Using a key twice leaves two entries, and the later one joins the booleans list even though
    // a strings list was begun in between. The text "false" is stored as a real boolean.
    add_meta_tag(record, "booleans", "interpolated_gps", true);
    add_meta_tag(record, "strings", "a", "1");
    add_meta_tag(record, "booleans", "interpolated_gps", "false");
    EXPECT_EQ(record.dump(), R"({"VORMetaTags":{"booleans":[{"key":"interpolated_gps","value":true},)"
                             R"({"key":"interpolated_gps","value":false}],"strings":[{"key":"a","value":"1"}]}})");

    // Something else under a type name (another program's history) is kept in front of the new entry.
    Json foreign = Json::parse(R"({"VORMetaTags": {"strings": "by hand"}})");
    add_meta_tag(foreign, "strings", "a", "b");
    EXPECT_EQ(foreign["VORMetaTags"]["strings"], Json::parse(R"(["by hand", {"key": "a", "value": "b"}])"));
}

TEST(MetaTagsTest, CustomMetaDataTextEntries) {
    Json record = Json::object();
    // The text uses singular type names, while the record keeps its lists under the plural ones:
    // double leads to "doubles".
    parse_and_add_custom_meta_tags(record, "random_name1,double,12.34;random_name2,long,1234");
    EXPECT_EQ(record.dump(), R"({"VORMetaTags":{"doubles":[{"key":"random_name1","value":12.34}],)"
                             R"("longs":[{"key":"random_name2","value":1234}]}})");

    // Fields are taken as written; fields after the third and empty entries are ignored.
    const std::vector<MetaTag> tags = parse_custom_meta_tags(";a,string, b,extra;;  ;,string,x,y,z;when,date, 7;");
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0].type_name, "strings");
    EXPECT_EQ(tags[0].key, "a");
    EXPECT_EQ(tags[0].value, " b");
    EXPECT_EQ(tags[1].key, "");
    EXPECT_EQ(tags[1].value, "x");
    EXPECT_EQ(tags[2].type_name, "dates");
    // A number loses its leading blank on conversion, whereas the string " b" above keeps it.
    EXPECT_EQ(tags[2].value, 7);

    // One bad entry refuses the whole text, even after a good one. Type names must match exactly,
    // so a capital, a leading blank or the plural form is an error.
    for (const char* text :
         {"a,string", "a", "a,string,x;b,float,1", "a,String,x", "a, string,x", "a,strings,x"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse_custom_meta_tags(text), std::invalid_argument);
    }
}

}  // namespace
}  // namespace vorlane
