#pragma once
// How the fake exchange lays out the JSON of its answers. Compact, in the members' written order, by default; the
// exchanges' documentation allows more, and a reader must take it all: a blank after ':' and ',' (as the examples of
// the documentation are written), the members of an object in any order, and numbers bare where an exchange's own
// examples write them bare.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct FakeLayout
{
    bool blanks = false;          // ": " and ", " instead of ':' and ','
    bool reversedMembers = false; // every object's members in reverse order (arrays keep theirs)
    bool bareNumbers = false;     // a quoted number under one of the answer's bare members is written bare
};

// Every freedom at once: the layout the end-to-end roads run once more under.
inline constexpr FakeLayout DocumentedLayout{true, true, true};

// The JSON text laid out anew: every scalar's text kept byte for byte (a number is never read into a double), a
// quoted number whose member name is in `bareMembers` written without its quotes when `layout.bareNumbers`. Nothing
// when the text is not one whole JSON value (an error page, a cut answer): the caller keeps it as it is.
std::optional<std::string> relaidJson(std::string_view json, const FakeLayout& layout,
                                      const std::set<std::string>& bareMembers = {});

// One answer in each layout, for a reader's table of cases: "compact", "spaced" (blanks), "reordered" (members
// reversed) and "numbers bare", the last with every quoted number bare wherever it stands, under any member or as an
// array item: a reader takes a number quoted or bare alike. A text that is no whole JSON value comes alone, as written,
// named "not JSON".
struct AnswerLayout
{
    const char* name;
    std::string answer;
};
std::vector<AnswerLayout> answerLayouts(std::string_view json);

} // namespace testsupport
