// The fake exchange's re-layout of its JSON answers: blanks, member order and bare numbers change, and nothing else
// does; every scalar's text stays byte for byte. The same layouts as a reader's unit tests take them.

#include "FakeExchangeLayout.h"

#include <gtest/gtest.h>

namespace {

using testsupport::FakeLayout;

TEST(FakeExchangeLayout, ChangesTheLayoutAndKeepsEveryScalarsText)
{
    const FakeLayout compact;
    const FakeLayout blanks{true, false, false};
    const FakeLayout reversed{false, true, false};
    const FakeLayout bare{false, false, true};
    const struct
    {
        const char* name;
        const char* json;
        FakeLayout layout;
        const char* expected;
    } cases[] = {
        {"compact stays as written", R"({"a":"0.10000000","b":[1,2.50,true,null]})", compact,
         R"({"a":"0.10000000","b":[1,2.50,true,null]})"},
        {"blanks inside a text stay, blanks between tokens go", "{ \"a\" : \"x, y: z\" ,\n\"b\":[ ] }", compact,
         R"({"a":"x, y: z","b":[]})"},
        {"a blank after every ':' and ','", R"({"a":"1","b":[{"c":2},{}],"d":{}})", blanks,
         R"({"a": "1", "b": [{"c": 2}, {}], "d": {}})"},
        {"members reversed at every depth, arrays in their order", R"([{"a":1,"b":{"c":2,"d":3}},{"e":4,"f":5}])",
         reversed, R"([{"b":{"d":3,"c":2},"a":1},{"f":5,"e":4}])"},
        {"escaped quotes and backslashes kept", R"({"m":"say \"hi\"\\","n":"\u0041"})", reversed,
         R"({"n":"\u0041","m":"say \"hi\"\\"})"},
        {"numbers of the named members bare, their digits kept", R"({"price":"0.00350000","quantity":"-12","id":"7"})",
         bare, R"({"price":0.00350000,"quantity":-12,"id":"7"})"},
        {"texts that are no number stay quoted", R"({"price":"","quantity":"1.","amount":"01","fee":"abc"})", bare,
         R"({"price":"","quantity":"1.","amount":"01","fee":"abc"})"},
        {"bare only under a member, not as an array item", R"({"price":["1","2"],"amount":"1e-8"})", bare,
         R"({"price":["1","2"],"amount":1e-8})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> relaid =
            testsupport::relaidJson(c.json, c.layout, {"price", "quantity", "amount", "fee"});
        ASSERT_TRUE(relaid.has_value());
        EXPECT_EQ(*relaid, c.expected);
    }
}

TEST(FakeExchangeLayout, LeavesATextThatIsNoWholeJsonValue)
{
    for (const char* text : {"", "{\"a\":1", "{\"a\":1}}", "{\"a\" 1}", "[1,]", "<html>502</html>", "\"open"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(testsupport::relaidJson(text, testsupport::DocumentedLayout, {}).has_value());
    }
}

// The layouts a reader's unit test feeds it: each writes the same answer otherwise, and the bare one takes every
// quoted number bare, an array's items too, whatever the member's name.
TEST(AnswerLayouts, EachLayoutWritesTheSameAnswerOtherwise)
{
    const std::vector<testsupport::AnswerLayout> layouts =
        testsupport::answerLayouts(R"({"a":"1.5","b":[{"c":"x","d":2}],"e":"007","f":["-2","0.10"]})");
    ASSERT_EQ(layouts.size(), 4u);
    EXPECT_EQ(layouts[0].answer, R"({"a":"1.5","b":[{"c":"x","d":2}],"e":"007","f":["-2","0.10"]})");
    EXPECT_EQ(layouts[1].answer, R"({"a": "1.5", "b": [{"c": "x", "d": 2}], "e": "007", "f": ["-2", "0.10"]})");
    EXPECT_EQ(layouts[2].answer, R"({"f":["-2","0.10"],"e":"007","b":[{"d":2,"c":"x"}],"a":"1.5"})");
    EXPECT_EQ(layouts[3].answer, R"({"a":1.5,"b":[{"c":"x","d":2}],"e":"007","f":[-2,0.10]})");

    const std::vector<testsupport::AnswerLayout> page = testsupport::answerLayouts("<html>502</html>");
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].answer, "<html>502</html>");
}

} // namespace
