#include "presets/ReplaceAction.h"

#include "errors/AbortCleaningException.h"
#include "errors/Guarded.h"
#include "presets/PresetsText.h"
#include "texts/Locales.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <memory>
#include <string_view>

namespace
{
// The line end of the program's own texts.
constexpr char kLineEnd = '\r';

std::string FillPlaceholder(std::string text, const std::string& value)
{
    if (const auto at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

std::string WithoutFirstAmpersand(std::string caption)
{
    if (const auto at = caption.find('&'); at != std::string::npos)
        caption.erase(at, 1);
    return caption;
}
} // namespace

ReplaceAction::ReplaceAction(std::string replaceT, std::string swith, bool isRegEx, bool matchCase)
    : isRegEx(isRegEx), matchCase(matchCase), replaceT(std::move(replaceT)), swith(std::move(swith))
{
}

std::string ReplaceAction::getDescriptiveText() const
{
    return Guarded("ReplaceAction.getDescriptiveText", [&] {
        std::string text = WithoutFirstAmpersand(Locales::kEditReplacePresetWDReplaceTEXT()) + " \"" + replaceT
                           + "\"" + kLineEnd + WithoutFirstAmpersand(Locales::kEditReplacePresetWDWithTEXT()) + " \""
                           + swith + "\"";
        if (isRegEx || matchCase)
            text += std::string(2, kLineEnd);
        if (isRegEx)
            text += Locales::kEditReplacePresetWDRegularExpressionCHK();
        if (isRegEx && matchCase)
            text += kLineEnd;
        if (matchCase)
            text += Locales::kEditReplacePresetWDMatchCaseCHK();
        return text;
    });
}

namespace
{
constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kDepthLimit = 100'000;

struct Pcre2Deleter
{
    void operator()(pcre2_code* p) const { pcre2_code_free(p); }
    void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
    void operator()(pcre2_compile_context* p) const { pcre2_compile_context_free(p); }
    void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
};
template <class T>
using Pcre2Ptr = std::unique_ptr<T, Pcre2Deleter>;

// Thrown inside performAction when the pattern cannot be used; turned into the
// message for the user at one place.
struct InvalidPattern
{
};

// The replacement of a regular expression for one match: "$0" the match, "$1"
// to "$9" and "\1" to "\9" its groups (nothing for a group that did not take
// part), "\t" a tab, "\r" a carriage return, "\\" a backslash; everything else
// as typed.
void AppendExpanded(std::string& out, std::string_view pattern, std::string_view subject, const PCRE2_SIZE* ovector,
                    int groups)
{
    auto group = [&](int n) {
        if (n >= groups || ovector[2 * n] == PCRE2_UNSET || ovector[2 * n] > ovector[2 * n + 1])
            return;
        out.append(subject.substr(ovector[2 * n], ovector[2 * n + 1] - ovector[2 * n]));
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char ch = pattern[i];
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (ch == '$' && next >= '0' && next <= '9') {
            group(next - '0');
            ++i;
        } else if (ch == '\\' && next >= '1' && next <= '9') {
            group(next - '0');
            ++i;
        } else if (ch == '\\' && next == 't') {
            out += '\t';
            ++i;
        } else if (ch == '\\' && next == 'r') {
            out += '\r';
            ++i;
        } else if (ch == '\\' && next == '\\') {
            out += '\\';
            ++i;
        } else {
            out += ch;
        }
    }
}

std::string ReplaceAll(const std::string& text, const std::string& find, const std::string& with, bool isRegEx,
                       bool matchCase)
{
    if (!isRegEx && find.empty())
        return text;
    Pcre2Ptr<pcre2_compile_context> compileContext(pcre2_compile_context_create(nullptr));
    pcre2_set_newline(compileContext.get(), PCRE2_NEWLINE_ANYCRLF);
    std::uint32_t options = PCRE2_UTF | (matchCase ? 0 : PCRE2_CASELESS);
    options |= isRegEx ? PCRE2_UCP | PCRE2_MULTILINE : PCRE2_LITERAL;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    Pcre2Ptr<pcre2_code> code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(find.data()), find.size(), options, &error,
                                            &errorOffset, compileContext.get()));
    if (!code)
        throw InvalidPattern{};
    Pcre2Ptr<pcre2_match_context> matchContext(pcre2_match_context_create(nullptr));
    pcre2_set_match_limit(matchContext.get(), kMatchLimit);
    pcre2_set_depth_limit(matchContext.get(), kDepthLimit);
    Pcre2Ptr<pcre2_match_data> match(pcre2_match_data_create_from_pattern(code.get(), nullptr));

    // Bytes that are not UTF-8 never reach the matcher.
    const std::string subject = PresetsText::ReplaceInvalidUtf8(text);
    const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
    std::string out;
    out.reserve(subject.size());
    std::size_t copied = 0;
    std::size_t offset = 0;
    std::uint32_t retry = 0;
    while (offset <= subject.size()) {
        const int rc = pcre2_match(code.get(), bytes, subject.size(), offset, retry | PCRE2_NO_UTF_CHECK,
                                   match.get(), matchContext.get());
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (!retry)
                break;
            // No non-empty match where the empty one was: step over one character
            // (a CR LF pair being one line end).
            retry = 0;
            if (offset + 1 < subject.size() && subject[offset] == '\r' && subject[offset + 1] == '\n') {
                offset += 2;
            } else {
                std::size_t next = offset;
                if (!PresetsText::NextCodePoint(subject, next))
                    next = offset + 1;
                offset = next;
            }
            continue;
        }
        if (rc < 0)
            throw InvalidPattern{}; // the match limits, as the user sees it
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
        const std::size_t start = ovector[0];
        const std::size_t end = ovector[1];
        if (start > end || start < copied)
            throw InvalidPattern{}; // \K pointing before the match or an earlier one
        out.append(subject, copied, start - copied);
        if (isRegEx)
            AppendExpanded(out, with, subject, ovector, rc);
        else
            out += with;
        copied = end;
        offset = end;
        retry = start == end ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
    }
    out.append(subject, copied, std::string::npos);
    return out;
}
} // namespace

std::string ReplaceAction::performAction(const std::string& text) const
{
    try {
        return ReplaceAll(text, replaceT, swith, isRegEx, matchCase);
    } catch (const InvalidPattern&) {
        const std::string lineEnds(2, kLineEnd);
        throw AbortCleaningException(Locales::kReplaceTextActionRegExError() + lineEnds
                                     + FillPlaceholder(Locales::kReplaceTextActionRegExExplanation(), replaceT));
    }
}
