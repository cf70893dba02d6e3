// ReplaceText against a plain reference: every occurrence of the search text,
// left to right, without overlaps, replaced once; inserted text never searched.

#include "fuzz/fuzzcheck.h"
#include "fuzz/fuzzinput.h"
#include "core/replacetext.h"

#include <string>

namespace {

std::string referenceReplace(const std::string &text, const std::string &search, const std::string &replacement)
{
    // An empty search text is found at every position and from would never advance, so the loop
    // below would not end; the text comes back unchanged, and ReplaceText is held to the same.
    if (search.empty())
        return text;
    std::string result;
    size_t from = 0;
    for (size_t found = text.find(search); found != std::string::npos; found = text.find(search, from)) {
        result.append(text, from, found - from);
        result += replacement;
        // Goes on in text behind the match, never in result: "aaa" with "aa" replaced by "a"
        // matches at 0, continues from 2 and ends as "aa".
        from = found + search.size();
    }
    result.append(text, from, std::string::npos);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const QByteArray search = input.takeText();
    const QByteArray replacement = input.takeText();
    const QByteArray text = input.takeRest();

    const QByteArray result = ReplaceText(text, search, replacement);
    FUZZ_CHECK(result.toStdString() == referenceReplace(text.toStdString(), search.toStdString(),
                                                        replacement.toStdString()));
    return 0;
}
