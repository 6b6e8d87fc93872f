// Text matching for file searches: upper-casing of UTF-8 text by code point, the
// pieces of a pattern between its asterisks and the comparison of a name with
// them, and a cut to a number of characters that never splits a UTF-8 sequence.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The text with every code point upper-cased (Unicode case mapping); invalid bytes
// stay as they are.
std::string ZRUpperCasedUtf8(const std::string& text);

// The pieces of the pattern between its asterisks, empty pieces left out.
std::vector<std::string> tokenizeForWildCardSearch(const std::string& pattern);

// YES when the pieces occur in the name in order, ignoring case, a "?" in a piece
// standing for any one character; the first piece at the name's start unless
// startWithWildCard, the last at its end unless endWithWildCard. No pieces match
// every name.
bool caseInsensitiveCompareWithTokenArray_startWithWildCard_endWithWildCard(const std::string& name,
                                                                              const std::vector<std::string>& tokens,
                                                                              bool startWithWildCard, bool endWithWildCard);

// The first maxCharacters characters (code points) of the text; a cut sequence at
// the end of invalid text is dropped whole.
std::string ZRUtf8Prefix(const std::string& text, std::size_t maxCharacters);
// The number of characters (code points; an invalid byte counts as one).
std::size_t ZRUtf8Length(const std::string& text);
