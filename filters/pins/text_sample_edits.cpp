/*
 * Turns a sample's bytes into a list of edits and, in a second step, plays that list on a
 * document. Tagged packets bring their own times, while plain, UTF-8 and script lines become at
 * most one cue timed by the sample. Parsing touches no document, so one list can serve several of
 * them. A file edit still points into the sample, so the list has to be applied before the
 * sample's buffer is released.
 */
#include "filters/pins/text_sample_edits.h"

#include "filters/pins/tagged_text_packet.h"
#include "platform/wide_string.h"
#include "render/styled_text/styled_text_stream.h"
#include "subtitles/document_loader.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace sl {

namespace {

// Script-line field counts of the two script subtypes.
constexpr int kScriptFields = 9;
constexpr int kScriptFields10 = 10;

// A cue of the pin's own: the default style, no name or effect, layer 0,
// margins 0, and a read order that AddCue turns into the cue's index.
CueRecord MakeSampleCue(std::wstring text, bool isUnicode, int32_t startMs, int32_t endMs)
{
    CueRecord cue;
    cue.text = std::move(text);
    cue.isUnicode = isUnicode;
    cue.style = kSampleCueStyle;
    cue.start = startMs;
    cue.end = endMs;
    cue.readOrder = -1;
    return cue;
}

// Replaces whatever times the cue came with by the sample's. An untimed sample, or one that stops
// before it starts, adds nothing; equal times are kept.
void AddTimedCue(std::vector<TextSampleEdit>& edits, CueRecord cue, const TextSampleTimes& times)
{
    if (!times.timed || times.stopRt < times.startRt)
        return;
    TextSampleEdit edit;
    edit.cue = std::move(cue);
    edit.cue.start = MillisecondsFromTime(times.startRt);
    edit.cue.end = MillisecondsFromTime(times.stopRt);
    edits.push_back(std::move(edit));
}

// Maps items to edits one to one and in order, which matters because a name has to be in place
// before a file that follows it is loaded.
std::vector<TextSampleEdit> EditsFromTaggedPacket(const uint8_t* data, size_t size)
{
    std::vector<TextSampleEdit> edits;
    for (TaggedTextItem& item : ParseTaggedTextPacket(data, size)) {
        switch (item.kind) {
        case TaggedTextItem::Kind::kCue: {
            TextSampleEdit edit;
            edit.cue = MakeSampleCue(std::move(item.text), item.isUnicode, item.startMs, item.endMs);
            edits.push_back(std::move(edit));
            break;
        }
        case TaggedTextItem::Kind::kName: {
            TextSampleEdit edit;
            edit.kind = TextSampleEdit::Kind::kName;
            edit.name = std::move(item.text);
            edits.push_back(std::move(edit));
            break;
        }
        case TaggedTextItem::Kind::kFile: {
            TextSampleEdit edit;
            edit.kind = TextSampleEdit::Kind::kFile;
            edit.file = item.file;
            edit.fileSize = item.fileSize;
            edits.push_back(std::move(edit));
            break;
        }
        }
    }
    return edits;
}

bool IsByteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A plain 8-bit line: up to its first zero byte, line breaks made the
// renderer's hard break, blanks stripped at both ends; each byte becomes one
// character.
std::wstring PlainTextLine(const uint8_t* data, size_t size)
{
    const void* zero = std::memchr(data, 0, size);
    std::string text(reinterpret_cast<const char*>(data),
                     zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size);
    // The hard break is two characters, a backslash and N, so the length stays the same and at + 2
    // is the first character not yet looked at. A lone \n is not replaced. Since this runs before
    // the stripping, a final \r\n survives as a hard break.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        text.replace(at, 2, "\\N");
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsByteSpace(text[first]))
        ++first;
    while (last > first && IsByteSpace(text[last - 1]))
        --last;
    std::wstring wide;
    wide.reserve(last - first);
    for (size_t i = first; i < last; ++i)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(text[i])));
    return wide;
}

// Unlike PlainTextLine, this hands over all size bytes without looking for a zero, and makes no
// hard breaks.
std::wstring Utf8Sample(const uint8_t* data, size_t size)
{
    return Trim(Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size)));
}

int32_t ParseFieldNumber(const std::wstring& text)
{
    // wcstol saturates; a part that is no number gives 0.
    const long value = std::wcstol(text.c_str(), nullptr, 10);
    // A long has 32 bits on Windows, so the cast loses nothing.
    return static_cast<int32_t>(value);
}

} // namespace

bool ParseScriptLineFields(std::wstring_view line, int fieldCount, CueRecord& cue)
{
    std::vector<std::wstring> parts;
    size_t pos = 0;
    // Splits at no more than fieldCount - 1 commas, so that commas in the text survive: with 9
    // fields, "0,0,Default,,0,0,0,,Hi, you" is cut at its first 8 commas and the text is "Hi,
    // you".
    while (static_cast<int>(parts.size()) < fieldCount - 1) {
        const size_t comma = line.find(L',', pos);
        if (comma == std::wstring_view::npos)
            break;
        parts.push_back(Trim(line.substr(pos, comma - pos)));
        pos = comma + 1;
    }
    parts.push_back(Trim(line.substr(pos)));
    // Checked before cue is written to, so a line with too few commas or a blank text leaves cue
    // as it was.
    if (static_cast<int>(parts.size()) != fieldCount || parts.back().empty())
        return false;
    cue.readOrder = ParseFieldNumber(parts[0]);
    cue.layer = ParseFieldNumber(parts[1]);
    cue.style = parts[2];
    cue.name = parts[3];
    cue.margins.left = ParseFieldNumber(parts[4]);
    cue.margins.right = ParseFieldNumber(parts[5]);
    cue.margins.top = ParseFieldNumber(parts[6]);
    // With 9 fields parts[6] serves as both top and bottom margin; with 10 the bottom one is
    // parts[7], which moves the effect from parts[7] to parts[8].
    cue.margins.bottom = fieldCount == kScriptFields10 ? ParseFieldNumber(parts[7]) : cue.margins.top;
    cue.effect = parts[static_cast<size_t>(fieldCount) - 2];
    cue.text = parts.back();
    cue.isUnicode = true;
    return true;
}

std::vector<TextSampleEdit> ParseTextSample(SubtitleSampleKind kind, const uint8_t* data, size_t size,
                                            const TextSampleTimes& times)
{
    std::vector<TextSampleEdit> edits;
    if (!data || size == 0)
        return edits;
    switch (kind) {
    case SubtitleSampleKind::kTaggedText:
        if (IsTaggedTextPacket(data, size))
            return EditsFromTaggedPacket(data, size);
        // An untagged sample of one byte, or one that begins with a zero, gives no cue.
        if (size > 1 && data[0] != 0) {
            std::wstring text = PlainTextLine(data, size);
            if (!text.empty())
                AddTimedCue(edits, MakeSampleCue(std::move(text), false, 0, 0), times);
        }
        break;
    case SubtitleSampleKind::kUtf8Text: {
        std::wstring text = Utf8Sample(data, size);
        if (!text.empty())
            AddTimedCue(edits, MakeSampleCue(std::move(text), true, 0, 0), times);
        break;
    }
    case SubtitleSampleKind::kScriptLine:
    case SubtitleSampleKind::kScriptLine10: {
        CueRecord cue;
        const int fields = kind == SubtitleSampleKind::kScriptLine ? kScriptFields : kScriptFields10;
        if (ParseScriptLineFields(Utf8Sample(data, size), fields, cue))
            AddTimedCue(edits, std::move(cue), times);
        break;
    }
    default: break;
    }
    return edits;
}

bool ApplyTextSampleEdits(CSubtitleDocument& document, const std::vector<TextSampleEdit>& edits)
{
    bool changed = false;
    for (const TextSampleEdit& edit : edits) {
        switch (edit.kind) {
        case TextSampleEdit::Kind::kCue: {
            const CueRecord& c = edit.cue;
            // A negative result from AddCue does not count as a change.
            if (document.AddCue(c.text, c.isUnicode, c.start, c.end, c.style, c.name, c.effect, c.layer,
                                c.readOrder, c.margins) >= 0)
                changed = true;
            break;
        }
        // A new name alone does not report a change, but a later file edit in the same list is
        // loaded under it.
        case TextSampleEdit::Kind::kName: document.name = edit.name; break;
        case TextSampleEdit::Kind::kFile:
            // A file that does not load leaves the document empty, as a
            // stream whose cues are gone.
            LoadFromMemory(document, edit.file, edit.fileSize, document.name);
            changed = true;
            break;
        }
    }
    return changed;
}

} // namespace sl
