/*
 * Matches a whole name against a pattern of "*" and "?", ignoring case.
 */
#include "Wildcard.h"

#include <cctype>

namespace core {

namespace {
bool sameChar(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}
} // namespace

bool wildcardMatch(std::string_view pattern, std::string_view name)
{
    // Lets "*.*" match names without a dot too.
    if (pattern == "*.*")
        pattern = "*";
    // Iterative match with one backtrack point per "*": linear in practice, no recursion on long names.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && sameChar(pattern[p], name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // The star first stands for nothing; only the latest one is remembered.
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            // The star takes one more character and matching restarts behind it: "*ab" fits "aab"
            // on the second try.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the end match nothing.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace core
