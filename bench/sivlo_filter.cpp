// sivlo_filter: applies one registered text filter (by id), or "Fix all"
// (id SpecialTFFixAll), to standard input and writes the result to standard
// output, reading counts from the preferences domain as the program does.
//
//   sivlo_filter [--document] <filter id>
//   sivlo_filter --list
//
// By default the filter runs exactly as the engine runs it, on the bytes as
// they come. With --document it runs as the document window's cleaner runs
// it on the whole text: line ends converted to carriage returns before the
// filter and back to the input's own afterwards (except after the line-break
// filters), and an empty text left alone.
//
// Exit status: 0 done; 1 the filter failed (nothing is written); 2 usage, an
// unknown id, unreadable input or input that is not valid UTF-8.

#include "engine/Globals.h"
#include "engine/TextCleaner.h"
#include "engine/TextFilter.h"
#include "engine/TextFilterDictionary.h"
#include "engine/filters/SpecialTFFixAll.h"
#include "engine/strings/Utf8.h"
#include "errors/ErrorException.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr const char* kFixAllId = "SpecialTFFixAll";

int Usage()
{
    std::cerr << "usage: sivlo_filter [--document] <filter id>\n"
                 "       sivlo_filter --list\n"
                 "Reads standard input, applies the filter and writes standard output.\n";
    return 2;
}

void ListIds()
{
    for (const auto& id : Globals::TextFilterMap->Keys())
        std::cout << id << '\n';
    std::cout << kFixAllId << '\n';
}

bool ReadAll(std::FILE* in, std::string& out)
{
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        out.append(buffer, n);
    return !std::ferror(in);
}

std::string RunAsDocument(TextFilter& filter, const std::string& input)
{
    std::string document = input;
    TextCleaner cleaner;
    cleaner.BeforeCleaning = [&] {
        cleaner.SelStart = 0;
        cleaner.SelLength = static_cast<std::int32_t>(Utf8::CountCodePoints(document));
        return document;
    };
    cleaner.CleaningDone = [&](const std::string& text, FilterSelectorElement*) {
        document = text;
        cleaner.SelStart = cleaner.SelLength = 0;
    };
    const std::string text = cleaner.getText();
    if (!text.empty()) cleaner.setText(filter.transform(text, 0), nullptr);
    return document;
}

} // namespace

int main(int argc, char** argv)
{
    bool document = false;
    bool list = false;
    std::string id;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--document")
            document = true;
        else if (arg == "--list")
            list = true;
        else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        }
        else if (arg.starts_with("--") || !id.empty())
            return Usage();
        else
            id = arg;
    }

    try {
        Globals::InitTextFilterMap();
    } catch (const std::exception& e) {
        std::cerr << "sivlo_filter: the filters could not be set up: " << e.what() << '\n';
        return 1;
    }
    if (list) {
        ListIds();
        return 0;
    }
    if (id.empty()) return Usage();

    std::shared_ptr<TextFilter> filter;
    if (id == kFixAllId)
        filter = std::make_shared<SpecialTFFixAll>();
    else
        filter = Globals::TextFilterMap->Lookup(id);
    if (!filter) {
        std::cerr << "sivlo_filter: no filter is registered under \"" << id
                  << "\" (sivlo_filter --list shows the ids)\n";
        return 2;
    }

    std::string input;
    if (!ReadAll(stdin, input)) {
        std::cerr << "sivlo_filter: standard input could not be read\n";
        return 2;
    }
    const std::size_t bad = Utf8::FirstInvalidByte(input);
    if (bad != std::string::npos) {
        std::cerr << "sivlo_filter: standard input is not valid UTF-8 (byte " << bad
                  << " is not part of a well-formed character); nothing was changed\n";
        return 2;
    }

    std::string output;
    try {
        output = document ? RunAsDocument(*filter, input) : filter->transform(input, 0);
    } catch (const ErrorException& e) {
        std::string history = e.History();
        for (char& c : history)
            if (c == '\r') c = '\n';
        std::cerr << "sivlo_filter: the filter failed: " << e.Message() << '\n' << history;
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "sivlo_filter: the filter failed: " << e.what() << '\n';
        return 1;
    }
    if (std::fwrite(output.data(), 1, output.size(), stdout) != output.size() || std::fflush(stdout) != 0) {
        std::cerr << "sivlo_filter: standard output could not be written\n";
        return 1;
    }
    return 0;
}
