// Shared helpers of the definition-language tests: parsing a text, dumping
// a tree, catching the error kind and position, and a watchdog for hostile
// inputs.
#pragma once

#include "subtitles/definition/char_reader.h"
#include "subtitles/definition/char_writer.h"
#include "subtitles/definition/prop_tree_parser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>

namespace deftest {

inline void Parse(sl::CPropTreeParser& parser, const std::wstring& text)
{
    sl::CStringCharReader reader(text);
    parser.ParseStream(reader);
}

inline std::wstring Dump(const sl::CPropNodeStore& store)
{
    sl::CMemoryCharWriter writer(sl::CharStreamState::Utf16Units, false);
    store.DumpTree(writer);
    return writer.Units();
}

struct ErrorInfo {
    sl::DefinitionErrorKind kind;
    int line;
    int column;
    std::wstring text;
};

// The error that body throws, or nothing when it returns normally.
template <class Body>
std::optional<ErrorInfo> CatchError(Body&& body)
{
    try {
        body();
    } catch (const sl::CDefinitionError& e) {
        return ErrorInfo{e.Kind(), e.Line(), e.Column(), e.Text()};
    }
    return std::nullopt;
}

inline std::optional<ErrorInfo> ParseError(const std::wstring& text)
{
    sl::CPropTreeParser parser;
    return CatchError([&] { Parse(parser, text); });
}

// Runs body on a thread of its own; a body that does not end within the
// limit ends the test process, since a hung parse cannot be stopped.
template <class Body>
void WithWatchdog(const char* what, Body&& body, std::chrono::seconds limit = std::chrono::seconds(20))
{
    auto done = std::async(std::launch::async, std::forward<Body>(body));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "watchdog: %s did not finish\n", what);
        std::fflush(stderr);
        std::_Exit(3);
    }
    done.get();
}

inline std::wstring Repeat(const std::wstring& piece, size_t count)
{
    std::wstring out;
    out.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

} // namespace deftest
