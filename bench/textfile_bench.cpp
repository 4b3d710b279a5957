// Text files: reading and decoding a 100 MB file (UTF-8, UTF-16 LE, Windows
// Latin 1) beside a bare QString decode of the same bytes, and saving it
// beside a bare QSaveFile write of the same bytes. The document window's
// own costs (putting the text into the text area) come on top of these.

#include "BenchmarkMain.h"
#include "FileBenchSupport.h"
#include "document/core/TextFile.h"

#include <QByteArray>
#include <QString>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr std::size_t kBytes = 100u * 1024 * 1024;

// Line ends as the engine writes them (carriage returns).
const std::string& Text()
{
    static const std::string text = bench::MakeFileText(kBytes, '\r');
    return text;
}

std::filesystem::path Folder()
{
    static const std::filesystem::path folder = bench::MakeScratchFolder("sivlo-textfile-bench");
    return folder;
}

std::filesystem::path WriteFile(const char* name, const std::string& bytes)
{
    return bench::WriteFile(Folder(), name, bytes);
}

std::filesystem::path Utf8File()
{
    static const auto file = WriteFile("utf8.txt", Text());
    return file;
}

std::filesystem::path Utf16File()
{
    static const auto file =
        WriteFile("utf16.txt", bench::Utf16LeWithMark(QString::fromUtf8(Text().data(), static_cast<qsizetype>(Text().size()))));
    return file;
}

std::filesystem::path Latin1File()
{
    static const auto file = [] {
        std::string bytes = GenerateEnglishLikeText(kBytes);
        for (std::size_t i = 1000; i < bytes.size(); i += 3000) bytes[i] = '\xE9';
        return WriteFile("latin1.txt", bytes);
    }();
    return file;
}

void Open(benchmark::State& state, const std::filesystem::path& file)
{
    for (auto _ : state) {
        auto read = TextFile::Read(file);
        benchmark::DoNotOptimize(read.text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(file)));
}

void BM_OpenUtf8(benchmark::State& state) { Open(state, Utf8File()); }
void BM_OpenUtf16(benchmark::State& state) { Open(state, Utf16File()); }
void BM_OpenWindowsLatin1(benchmark::State& state) { Open(state, Latin1File()); }

// Decoding alone, on bytes already in memory.
void BM_DecodeUtf8InMemory(benchmark::State& state)
{
    Text();
    for (auto _ : state) {
        const std::string text = TextFile::Decode(Text());
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(Text().size()));
}

// The same bytes read and decoded by Qt alone.
void BM_BareQtReadUtf8(benchmark::State& state)
{
    const auto file = Utf8File();
    for (auto _ : state) {
        std::ifstream in(file, std::ios::binary);
        QByteArray bytes(static_cast<qsizetype>(std::filesystem::file_size(file)), Qt::Uninitialized);
        in.read(bytes.data(), bytes.size());
        const QString text = QString::fromUtf8(bytes);
        benchmark::DoNotOptimize(text.constData());
    }
}

void BM_Save(benchmark::State& state)
{
    const auto file = Folder() / "saved.txt";
    for (auto _ : state) {
        std::string error;
        if (!TextFile::Save(file, Text(), error)) state.SkipWithError(error.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(Text().size()));
}

void BM_BareQSaveFile(benchmark::State& state)
{
    bench::BareQSaveFile(state, Folder() / "qsaved.txt", Text());
}

BENCHMARK(BM_OpenUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeUtf8InMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQtReadUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWindowsLatin1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareQSaveFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const int status = bench::RunBenchmarks(argc, argv);
    std::filesystem::remove_all(Folder());
    return status;
}
