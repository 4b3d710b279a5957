#include "engine/strings/AnchoredRegEx.h"

#include "engine/strings/RegExCompiled.h"

#include <new>
#include <string>

AnchoredRegEx::AnchoredRegEx(std::string_view pattern, const RegExOptions& options)
    : compiled_(RegEx::Compile(pattern, options))
{
    auto* data = pcre2_match_data_create(static_cast<std::uint32_t>(compiled_->groupCount), nullptr);
    auto* context = pcre2_match_context_create(nullptr);
    if (!data || !context) {
        if (data) pcre2_match_data_free(data);
        if (context) pcre2_match_context_free(context);
        throw std::bad_alloc();
    }
    matchData_ = data;
    matchContext_ = context;
    // The same limits and stack as RegEx's searches.
    pcre2_set_match_limit(context, options.MatchLimit ? options.MatchLimit : 10'000'000);
    pcre2_set_depth_limit(context, options.DepthLimit ? options.DepthLimit : 10'000'000);
    if (auto* stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr)) {
        jitStack_ = stack;
        pcre2_jit_stack_assign(context, nullptr, stack);
    }
}

AnchoredRegEx::~AnchoredRegEx()
{
    pcre2_match_data_free(static_cast<pcre2_match_data*>(matchData_));
    pcre2_match_context_free(static_cast<pcre2_match_context*>(matchContext_));
    if (jitStack_) pcre2_jit_stack_free(static_cast<pcre2_jit_stack*>(jitStack_));
}

bool AnchoredRegEx::MatchAt(std::string_view subject, std::size_t at, std::size_t& end)
{
    if (at > subject.size()) return false;
    const auto* data = reinterpret_cast<PCRE2_SPTR>(subject.data());
    auto* md = static_cast<pcre2_match_data*>(matchData_);
    auto* mc = static_cast<pcre2_match_context*>(matchContext_);
    const pcre2_code* code = compiled_->anchored;
    const int rc = compiled_->anchoredJit ? pcre2_jit_match(code, data, subject.size(), at, 0, md, mc)
                                          : pcre2_match(code, data, subject.size(), at, 0, md, mc);
    if (rc >= 0) {
        end = pcre2_get_ovector_pointer(md)[1];
        return true;
    }
    if (rc == PCRE2_ERROR_NOMATCH || rc == PCRE2_ERROR_PARTIAL) return false;
    if (rc == PCRE2_ERROR_NOMEMORY) throw std::bad_alloc();
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(rc, buffer, sizeof buffer);
    throw RegExException(reinterpret_cast<const char*>(buffer));
}

const std::size_t* AnchoredRegEx::FoundOffsets() const
{
    return pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(matchData_));
}

int AnchoredRegEx::FoundGroupCount() const { return compiled_->groupCount; }
