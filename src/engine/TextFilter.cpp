/*
 * Wraps a filter's algorithm in error guards and pairs its text with the line-end flag. run goes
 * through transform to the virtual Transformation, runOnLineFeeds through transformOnLineFeeds,
 * which leads to transform unless overridden.
 */
#include "engine/TextFilter.h"

#include "errors/core/Guarded.h"

#include <new>
#include <string>

FilterOutput TextFilter::run(std::string_view text)
{
    std::string result = transform(text);
    return {std::move(result), writesLineBreaks()};
}

FilterOutput TextFilter::runOnLineFeeds(std::string_view text)
{
    std::string result = transformOnLineFeeds(text);
    return {std::move(result), writesLineBreaks()};
}

std::string TextFilter::Transformation(std::string_view) { return {}; }

void TextFilter::CheckResultSize(std::uint64_t bytes)
{
    // Exactly 1 << 30 bytes still passes.
    if (bytes > kMaxResultBytes) throw std::bad_alloc();
}

std::string TextFilter::guardedTransformation(std::string_view text)
{
    // Held in a local so that the pointer from c_str stays valid during the guarded call.
    const std::string location = std::string(className_) + ".Transformation";
    return Guarded(location.c_str(), [&] { return Transformation(text); });
}

std::string TextFilter::guardedAlgorithm(const std::function<std::string()>& algorithm)
{
    // Two nested guards, matching transform around guardedTransformation.
    return Guarded("TextFilter.transform", [&] {
        const std::string location = std::string(className_) + ".Transformation";
        return Guarded(location.c_str(), algorithm);
    });
}

std::string TextFilter::transform(std::string_view text)
{
    return Guarded("TextFilter.transform", [&] {
        return guardedTransformation(text);
    });
}
