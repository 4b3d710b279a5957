// sivlo_filter: applies one registered text filter (by id), or "Fix all"
// (id SpecialTFFixAll), to standard input and writes the result to standard
// output, reading counts from the preferences domain as the program does.
//
//   sivlo_filter [--document] <filter id>
//   sivlo_filter --list
//
// By default the filter runs exactly as the engine runs it, on the bytes as
// they come. With --document it runs as the document window's cleaner runs
// it on the whole text: a text without carriage returns handed as it is to a
// filter that takes line feeds, any other text with its line ends converted to
// carriage returns before the filter and back to the input's own afterwards
// (except after the line-break filters), and an empty text left alone.
//
// Exit status: 0 done; 1 the filter failed (nothing is written); 2 usage, an
// unknown id, unreadable input or input that is not valid UTF-8.

#include "CliSupport.h"
#include "engine/Globals.h"
#include "engine/LineEndRun.h"
#include "engine/TextFilter.h"
#include "engine/TextFilterDictionary.h"
#include "engine/filters/SpecialTFFixAll.h"
#include "errors/core/ErrorException.h"
#include "presets/CommandTextAction.h"
#include "platform/core/HeapPolicy.h"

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

// The cleaner's way (RunFilterOnText chooses the route as the cleaner does):
// the text as it is to a filter that takes line feeds when it holds no
// carriage return, otherwise line ends to carriage returns, the filter, the
// input's own line end back; an empty text is left alone.
std::string RunAsDocument(TextFilter& filter, std::string_view input)
{
    if (input.empty()) return {};
    return RunFilterOnText(filter, input);
}

} // namespace

int main(int argc, char** argv)
{
    // The program's own heap, so that what this measures is the program.
    HeapPolicy::Apply();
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

    cli::Input in;
    if (!in.ReadUtf8("sivlo_filter")) return 2;
    const std::string_view input = in.text();

    std::string output;
    try {
        // The count of an indent or tab filter comes from the settings, as
        // every run of it in the program reads it.
        CommandTextAction::ConfigureCount(*filter);
        output = document ? RunAsDocument(*filter, input) : filter->transform(input);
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
    return cli::WriteOutput(output, "sivlo_filter") ? 0 : 1;
}
