// The override tags: one handler per row of a table, the block parser that
// cuts a block into tags and dispatches them, and the scan that tells
// whether a cue changes while it is shown.
#include "render/styled_text/override_tags.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "platform/saturating_math.h"
#include "render/styled_text/closer_search.h"
#include "render/styled_text/drawing_item_clip.h"
#include "render/styled_text/entry_layout.h"
#include "render/styled_text/text_item_base.h"
#include "subtitles/subtitle_document.h"

namespace sl {

using Limits = OverrideTagLimits;

// One tag being handled.
struct OverrideTagCall {
    // The references are borrowed from ParseOverrideTags for the length of one handler call, so a
    // handler must copy whatever is to outlive it.
    CEntryLayoutBuilder& builder;
    CEntryLayout& layout;
    // The running style that handlers change in place; text after the tag takes it on, and a later
    // tag starts from it.
    StyleRecord& style;
    // What a tag with an empty value goes back to. Handlers read it and leave it alone, even when
    // the style is reset to another named one.
    const StyleRecord& base;
    // True for tags found inside the argument of an animation tag, whose values move towards their
    // target instead of being set outright.
    bool animating;
    // Points at the table's own literal, so handlers shared by several rows can tell them apart by
    // looking at fixed characters of the name.
    const wchar_t* name; // the resolved name
    const std::vector<std::wstring>& args;
    const std::wstring& v; // first argument or empty

    double Animate(double target, double current) const
    {
        return builder.InterpolateAnimated(animating, target, current);
    }
};

// The handlers. A class so that they may reach the builder's private state.
class COverrideTagTable {
public:
    using Handler = void (*)(OverrideTagCall&);
    struct Row {
        const wchar_t* name;
        // Decides how the name is matched: a kTagList row must equal the whole name text, the
        // other forms match as a prefix and leave their value glued behind it.
        OverrideTagForm form;
        Handler handler;
        // The tag's effect depends on the time within the cue (animations,
        // moves, fades, karaoke), so a line holding it is redrawn as time
        // passes.
        bool timed = false;
    };
    static const Row kRows[];
    static const size_t kRowCount;

    // Returns the row with the longest matching name, or null, and sets rest to the text after
    // that name. The comparison respects case, so K and k are different tags.
    static const Row* Find(std::wstring_view tagText, std::wstring_view& rest);

    static void Color(OverrideTagCall& c);
    static void Alpha(OverrideTagCall& c);
    static void AllAlpha(OverrideTagCall& c);
    static void Alignment(OverrideTagCall& c);
    static void LegacyAlignment(OverrideTagCall& c);
    static void Blur(OverrideTagCall& c);
    static void Border(OverrideTagCall& c);
    static void BoxBlur(OverrideTagCall& c);
    static void Weight(OverrideTagCall& c);
    static void Clip(OverrideTagCall& c);
    static void Fade(OverrideTagCall& c);
    static void Shear(OverrideTagCall& c);
    static void Charset(OverrideTagCall& c);
    static void Face(OverrideTagCall& c);
    static void Angle(OverrideTagCall& c);
    static void Scale(OverrideTagCall& c);
    static void ScaleReset(OverrideTagCall& c);
    static void Spacing(OverrideTagCall& c);
    static void FontSize(OverrideTagCall& c);
    static void Italic(OverrideTagCall& c);
    static void KaraokeTime(OverrideTagCall& c);
    static void KaraokeSweep(OverrideTagCall& c);
    static void KaraokeBorder(OverrideTagCall& c);
    static void KaraokeSwitch(OverrideTagCall& c);
    static void Move(OverrideTagCall& c);
    static void Origin(OverrideTagCall& c);
    static void Baseline(OverrideTagCall& c);
    static void Position(OverrideTagCall& c);
    static void DrawingLevel(OverrideTagCall& c);
    static void WrapStyle(OverrideTagCall& c);
    static void StyleReset(OverrideTagCall& c);
    static void Shadow(OverrideTagCall& c);
    static void StrikeOut(OverrideTagCall& c);
    static void Animation(OverrideTagCall& c);
    static void Underline(OverrideTagCall& c);
    static void BorderAxis(OverrideTagCall& c);
    static void ShadowAxis(OverrideTagCall& c);
};

constexpr bool kTimed = true;

// Table order: the row numbers of the tag list; several names share a row.
const COverrideTagTable::Row COverrideTagTable::kRows[] = {
    {L"1c", kTagGluedHex, Color},               {L"2c", kTagGluedHex, Color},
    {L"3c", kTagGluedHex, Color},               {L"4c", kTagGluedHex, Color},
    {L"1a", kTagGluedHex, Alpha},               {L"2a", kTagGluedHex, Alpha},
    {L"3a", kTagGluedHex, Alpha},               {L"4a", kTagGluedHex, Alpha},
    {L"alpha", kTagGluedHex, AllAlpha},         {L"an", kTagGlued, Alignment},
    {L"a", kTagGlued, LegacyAlignment},         {L"blur", kTagGlued, Blur},
    {L"bord", kTagGlued, Border},               {L"be", kTagGlued, BoxBlur},
    {L"b", kTagGlued, Weight},                  {L"clip", kTagList, Clip},
    {L"iclip", kTagList, Clip},                 {L"c", kTagGluedHex, Color},
    {L"fade", kTagList, Fade, kTimed},          {L"fad", kTagList, Fade, kTimed},
    {L"fax", kTagGlued, Shear},                 {L"fay", kTagGlued, Shear},
    {L"fe", kTagGlued, Charset},                {L"fn", kTagGlued, Face},
    {L"frx", kTagGlued, Angle},                 {L"fry", kTagGlued, Angle},
    {L"frz", kTagGlued, Angle},                 {L"fr", kTagGlued, Angle},
    {L"fscx", kTagGlued, Scale},                {L"fscy", kTagGlued, Scale},
    {L"fsc", kTagGlued, ScaleReset},            {L"fsp", kTagGlued, Spacing},
    {L"fs", kTagGlued, FontSize},               {L"i", kTagGlued, Italic},
    {L"kt", kTagGlued, KaraokeTime, kTimed},    {L"kf", kTagGlued, KaraokeSweep, kTimed},
    {L"K", kTagGlued, KaraokeSweep, kTimed},    {L"ko", kTagGlued, KaraokeBorder, kTimed},
    {L"k", kTagGlued, KaraokeSwitch, kTimed},   {L"move", kTagList, Move, kTimed},
    {L"org", kTagList, Origin},                 {L"pbo", kTagGlued, Baseline},
    {L"pos", kTagList, Position},               {L"p", kTagGlued, DrawingLevel},
    {L"q", kTagGlued, WrapStyle},               {L"r", kTagGlued, StyleReset},
    {L"shad", kTagGlued, Shadow},               {L"s", kTagGlued, StrikeOut},
    {L"t", kTagList, Animation, kTimed},        {L"u", kTagGlued, Underline},
    {L"xbord", kTagGlued, BorderAxis},          {L"xshad", kTagGlued, ShadowAxis},
    {L"ybord", kTagGlued, BorderAxis},          {L"yshad", kTagGlued, ShadowAxis},
};

const size_t COverrideTagTable::kRowCount = sizeof(kRows) / sizeof(kRows[0]);

namespace {

// Takes doubles by value, so integer arguments convert; std::clamp itself wants all three of one
// type.
double Clamp(double v, double low, double high) { return std::clamp(v, low, high); }


// 2^(level - 1) for a level already cut to the limit.
double LevelDivisor(int32_t level) { return std::ldexp(1.0, std::clamp(level, 1, Limits::kMaxDrawingLevel) - 1); }

// A real argument, or false for one that is not finite.
bool RealArg(const std::vector<std::wstring>& args, size_t i, double& out)
{
    return i < args.size() && ReadTagReal(args[i], out);
}

// Maps a leading digit 1 to 4 to the index 0 to 3, so 3c gives 2; a name without a digit, such as
// c, means the primary colour.
int StyleColorFromName(const wchar_t* name)
{
    if (name[0] >= L'1' && name[0] <= L'4')
        return name[0] - L'1';
    return kColorPrimary;
}

bool FlagValue(const std::wstring& v, bool baseValue)
{
    if (v.empty())
        return baseValue;
    const int32_t n = ReadTagInt(v);
    // Anything but 0 and 1, such as 2, falls back to the base style just as an empty value does.
    return n == 0 ? false : n == 1 ? true : baseValue;
}

// A position in play-resolution pixels to 1/8 pixel of the target.
int32_t PositionEighths(double v, double scale)
{
    // The clamp comes before the scaling, so the limit applies to script coordinates. A position
    // of 100.5 at scale 2 becomes 1608.
    return TruncLayout(Clamp(v, -Limits::kMaxPosition, Limits::kMaxPosition) * scale * 8.0);
}

} // namespace

namespace {

// The rows by the first character of their names, longest names first, with
// the names' lengths: a tag is resolved on every frame of an animated cue,
// and the first row of its bucket that matches is the longest match.
struct OverrideTagIndex {
    static constexpr size_t kFirstCharacters = 128; // every name starts with an ASCII character
    // Holds indices into the tag table, not rows.
    std::vector<size_t> rows[kFirstCharacters];
    // Indexed by table row, not by place in a bucket.
    std::vector<size_t> nameLengths;
};

OverrideTagIndex MakeOverrideTagIndex(const COverrideTagTable::Row* rows, size_t count)
{
    OverrideTagIndex index;
    for (size_t i = 0; i < count; ++i) {
        index.nameLengths.push_back(std::wcslen(rows[i].name));
        index.rows[static_cast<size_t>(rows[i].name[0]) % OverrideTagIndex::kFirstCharacters].push_back(i);
    }
    // Longer names must come first because glued tags match by prefix: with b ahead of bord, the
    // text bord3 would be taken as b with the value ord3. The sort is stable, so names of equal
    // length keep their table order.
    for (std::vector<size_t>& bucket : index.rows)
        std::stable_sort(bucket.begin(), bucket.end(),
                         [&](size_t a, size_t b) { return index.nameLengths[a] > index.nameLengths[b]; });
    return index;
}

} // namespace

const COverrideTagTable::Row* COverrideTagTable::Find(std::wstring_view tagText, std::wstring_view& rest)
{
    // Built once, on the first call; the language makes the initialisation of a local static safe
    // when several threads arrive together.
    static const OverrideTagIndex index = MakeOverrideTagIndex(kRows, kRowCount);
    rest = std::wstring_view();
    // Keeps the bucket index below within the array, and turns away names that start outside
    // ASCII, which no row has.
    if (tagText.empty() || static_cast<size_t>(tagText[0]) >= OverrideTagIndex::kFirstCharacters)
        return nullptr;
    for (size_t i : index.rows[static_cast<size_t>(tagText[0])]) {
        const Row& row = kRows[i];
        const size_t n = index.nameLengths[i];
        // A list tag takes its values from parentheses, so its name text has to match exactly and
        // rest ends up empty. For a glued tag such as fs20 the row fs matches and rest becomes 20.
        const bool match = row.form == kTagList ? tagText == row.name
                                                : tagText.size() >= n && tagText.compare(0, n, row.name) == 0;
        if (match) {
            rest = tagText.substr(n);
            return &row;
        }
    }
    return nullptr;
}

void COverrideTagTable::Color(OverrideTagCall& c)
{
    const int index = StyleColorFromName(c.name);
    // An empty value restores the base colour at once, even inside an animation.
    if (c.v.empty()) {
        c.style.colors[index] = c.base.colors[index];
        return;
    }
    // The mask drops anything above the three colour bytes, since transparency is kept apart in
    // alphas.
    const uint32_t target = ReadTagHex(c.v) & 0xFFFFFF;
    const uint32_t current = c.style.colors[index];
    uint32_t result = 0;
    // Each byte moves on its own, so red, green and blue arrive together.
    for (int shift = 0; shift < 24; shift += 8) {
        // Halfway from 0x0000FF to 0xFF0000, the low and the high byte both stand at 127.5 and are
        // cut to 127, giving 0x7F007F. Interpolating the whole number would carry from one colour
        // into the next.
        const double byte = c.Animate((target >> shift) & 0xFF, (current >> shift) & 0xFF);
        result |= static_cast<uint32_t>(std::clamp(TruncLayout(byte), 0, 255)) << shift;
    }
    c.style.colors[index] = result;
}

void COverrideTagTable::Alpha(OverrideTagCall& c)
{
    const int index = StyleColorFromName(c.name);
    if (c.v.empty()) {
        c.style.alphas[index] = c.base.alphas[index];
        return;
    }
    // Only the low byte of the hex value is used; 0 is opaque and 255 fully transparent.
    const double value = c.Animate(ReadTagHex(c.v) & 0xFF, c.style.alphas[index]);
    c.style.alphas[index] = static_cast<uint8_t>(std::clamp(TruncLayout(value), 0, 255));
}

void COverrideTagTable::AllAlpha(OverrideTagCall& c)
{
    const uint32_t target = ReadTagHex(c.v) & 0xFF;
    for (int i = 0; i < 4; ++i) {
        if (c.v.empty()) {
            c.style.alphas[i] = c.base.alphas[i];
            continue;
        }
        // Each of the four alphas starts from its own current value, so they may differ on the way
        // even though they share one target.
        const double value = c.Animate(target, c.style.alphas[i]);
        c.style.alphas[i] = static_cast<uint8_t>(std::clamp(TruncLayout(value), 0, 255));
    }
}

// The first alignment tag of the entry wins, whether it is this one or the legacy form, because
// both test and set the same flag.
void COverrideTagTable::Alignment(OverrideTagCall& c)
{
    if (c.builder.m_alignmentSet)
        return;
    const int32_t n = ReadTagInt(c.v);
    c.layout.alignment = n >= 1 && n <= 9 ? n : c.base.alignment;
    // Set even when the number was out of range, so a later valid alignment tag does not replace
    // the base alignment chosen here.
    c.builder.m_alignmentSet = true;
}

void COverrideTagTable::LegacyAlignment(OverrideTagCall& c)
{
    if (c.builder.m_alignmentSet)
        return;
    const int32_t n = ReadTagInt(c.v);
    int32_t keypad = c.base.alignment;
    if (n >= 1 && n <= 11) {
        // Bit 4 selects the top row, bit 8 the middle row, and the low two bits the column. Code 6
        // gives 6 + 1 + 1 = 8, top centre, and code 10 gives 3 + 1 + 1 = 5, the middle.
        keypad = ((n & 8) ? 3 : 0) + ((n & 4) ? 6 : 0) + ((n - 1) & 3) + 1;
        // The legacy codes 4 and 8 name no column; both come out as 10 or 7,
        // which place like 7 (top left). Keep the keypad range.
        if (keypad > 9)
            keypad = 7;
    }
    c.layout.alignment = keypad;
    c.builder.m_alignmentSet = true;
}

void COverrideTagTable::Blur(OverrideTagCall& c)
{
    double value = 0;
    if (c.v.empty()) {
        c.style.gaussianBlur = c.base.gaussianBlur;
        return;
    }
    // A value that cannot be read leaves the blur as it is, unlike an empty one, which restores
    // the base.
    if (!ReadTagReal(c.v, value))
        return;
    value = c.Animate(Clamp(value, 0.0, Limits::kMaxBlur), c.style.gaussianBlur);
    c.style.gaussianBlur = Clamp(value, 0.0, Limits::kMaxBlur);
}

// The x/y pairs (border widths, shadow depths): an empty value restores both
// from the base style; a value sets both, clamped to [low, high] before and
// after animating.
static void SetRealPair(OverrideTagCall& c, double StyleRecord::*x, double StyleRecord::*y, double low, double high)
{
    if (c.v.empty()) {
        c.style.*x = c.base.*x;
        c.style.*y = c.base.*y;
        return;
    }
    double value = 0;
    if (!ReadTagReal(c.v, value))
        return;
    value = Clamp(value, low, high);
    // Each axis moves from its own current value, so a pair set apart by a single-axis tag closes
    // up gradually on the shared target.
    c.style.*x = Clamp(c.Animate(value, c.style.*x), low, high);
    c.style.*y = Clamp(c.Animate(value, c.style.*y), low, high);
}

// One axis of such a pair, chosen by the tag's first letter ('x' or 'y').
static void SetRealAxis(OverrideTagCall& c, double StyleRecord::*x, double StyleRecord::*y, double low, double high)
{
    // A pointer to member lets the same code serve both the border and the shadow pair.
    double StyleRecord::*member = c.name[0] == L'x' ? x : y;
    if (c.v.empty()) {
        c.style.*member = c.base.*member;
        return;
    }
    double value = 0;
    if (!ReadTagReal(c.v, value))
        return;
    c.style.*member = Clamp(c.Animate(Clamp(value, low, high), c.style.*member), low, high);
}

void COverrideTagTable::Border(OverrideTagCall& c)
{
    SetRealPair(c, &StyleRecord::borderWidthX, &StyleRecord::borderWidthY, 0.0, Limits::kMaxBorderWidth);
}

void COverrideTagTable::BorderAxis(OverrideTagCall& c)
{
    SetRealAxis(c, &StyleRecord::borderWidthX, &StyleRecord::borderWidthY, 0.0, Limits::kMaxBorderWidth);
}

void COverrideTagTable::BoxBlur(OverrideTagCall& c)
{
    if (c.v.empty()) {
        c.style.blurPasses = c.base.blurPasses;
        return;
    }
    const int32_t n = std::clamp(ReadTagInt(c.v), 0, Limits::kMaxBoxBlurPasses);
    const double value = c.Animate(n, c.style.blurPasses);
    // Passes are whole numbers, so the half is added to round the animated value instead of
    // cutting it: 1.6 becomes 2.
    c.style.blurPasses = std::clamp(TruncLayout(value + 0.5), 0, Limits::kMaxBoxBlurPasses);
}

void COverrideTagTable::Weight(OverrideTagCall& c)
{
    // The -1 stands for a missing value and ends in the last branch, together with other negative
    // numbers and 2 to 99: all of them restore the base weight.
    const int32_t n = c.v.empty() ? -1 : ReadTagInt(c.v);
    if (n == 0)
        c.style.weight = FW_NORMAL;
    else if (n == 1)
        c.style.weight = FW_BOLD;
    else if (n >= 100)
        c.style.weight = std::min(n, 1000); // GDI's heaviest weight
    else
        c.style.weight = c.base.weight;
}

// The number of arguments picks the form: one is a drawing, two are a level and a drawing, four
// are a rectangle. With other counts the tag has no effect.
void COverrideTagTable::Clip(OverrideTagCall& c)
{
    // Tells iclip from clip by its first letter.
    const bool inverse = c.name[0] == L'i';
    CEntryLayoutBuilder& b = c.builder;
    const bool relative = c.layout.placementReference == kPlacementVideo;
    if (c.args.size() == 1 || c.args.size() == 2) {
        if (c.layout.clip)
            return; // only the first clip drawing counts
        int32_t level = 1;
        if (c.args.size() == 2)
            level = std::clamp(ReadTagInt(c.args[0]), 1, Limits::kMaxDrawingLevel);
        // Drawing coordinates are finer by a power of two: level 1 divides by 1, level 3 by 4.
        const double divisor = LevelDivisor(level);
        const int32_t x = relative ? b.VideoRect().left : 0;
        const int32_t y = relative ? b.VideoRect().top : 0;
        // The drawing text is the last argument in both forms. The target size is held in 1/8
        // pixel and shifted down to whole pixels here.
        c.layout.clip = std::make_unique<CClipDrawing>(c.args.back(), inverse, b.TargetWidth() >> 3,
                                                       b.TargetHeight() >> 3, c.layout.scaleX / divisor,
                                                       c.layout.scaleY / divisor, x, y);
        return;
    }
    if (c.args.size() != 4)
        return;
    // VideoRect is in 1/8 pixel and the clip rectangle in whole pixels, hence the division; it is
    // done in floating point so that a left edge of 84 keeps its half as 10.5.
    const double offsetX = relative ? b.VideoRect().left / 8.0 : 0.0;
    const double offsetY = relative ? b.VideoRect().top / 8.0 : 0.0;
    const double left = ReadTagInt(c.args[0]) * c.layout.scaleX + offsetX;
    const double top = ReadTagInt(c.args[1]) * c.layout.scaleY + offsetY;
    const double right = ReadTagInt(c.args[2]) * c.layout.scaleX + offsetX;
    const double bottom = ReadTagInt(c.args[3]) * c.layout.scaleY + offsetY;
    RECT& r = c.layout.clipRect;
    // Scale and offset are summed before the cut: 100 at scale 1.5 plus 10.5 is 160.5, stored as
    // 160. Unlike a clip drawing, the rectangle can be animated, and a later rectangle replaces an
    // earlier one.
    r.left = TruncLayout(c.Animate(left, r.left));
    r.top = TruncLayout(c.Animate(top, r.top));
    r.right = TruncLayout(c.Animate(right, r.right));
    r.bottom = TruncLayout(c.Animate(bottom, r.bottom));
    c.layout.clipRectInverse = inverse;
}

void COverrideTagTable::Fade(OverrideTagCall& c)
{
    if (c.layout.effects[kEffectFade])
        return; // only the first fade counts
    auto effect = std::make_unique<EntryEffect>();
    auto transparency = [](const std::wstring& text) { return std::clamp(ReadTagInt(text), 0, 255); };
    // The long form gives three transparencies followed by four times.
    if (c.args.size() == 7) {
        for (int i = 0; i < 3; ++i)
            effect->p[i] = transparency(c.args[i]);
        for (int i = 0; i < 4; ++i)
            effect->t[i] = ReadTagInt(c.args[3 + i]);
    } else if (c.args.size() == 2) {
        // The short form goes from transparent to opaque and back. Its two arguments take the
        // middle time slots, and the outer ones are set to -1, as the short form has no value for
        // them.
        effect->p[0] = 255;
        effect->p[1] = 0;
        effect->p[2] = 255;
        effect->t[0] = -1;
        effect->t[1] = ReadTagInt(c.args[0]);
        effect->t[2] = ReadTagInt(c.args[1]);
        effect->t[3] = -1;
    } else {
        // Another argument count leaves the slot empty, so a later well-formed fade can still take
        // it.
        return;
    }
    c.layout.effects[kEffectFade] = std::move(effect);
}

void COverrideTagTable::Shear(OverrideTagCall& c)
{
    // The third letter separates fax from fay.
    const bool x = c.name[2] == L'x';
    double& field = x ? c.style.shearX : c.style.shearY;
    if (c.v.empty()) {
        field = x ? c.base.shearX : c.base.shearY;
        return;
    }
    double value = 0;
    if (ReadTagReal(c.v, value))
        field = c.Animate(value, field);
}

void COverrideTagTable::Charset(OverrideTagCall& c)
{
    c.style.charset = c.v.empty() ? c.base.charset : std::clamp(ReadTagInt(c.v), 0, 255);
}

void COverrideTagTable::Face(OverrideTagCall& c)
{
    // A blank name or a lone 0 restores the base face; longer names are cut to kMaxFaceNameLength.
    const std::wstring_view face = TrimTagText(c.v);
    if (face.empty() || face == L"0")
        c.style.faceName = c.base.faceName;
    else
        c.style.faceName.assign(face.substr(0, kMaxFaceNameLength));
}

void COverrideTagTable::Angle(OverrideTagCall& c)
{
    // Both frz and plain fr end up here, as they match neither of the names tested below.
    double StyleRecord::*field = &StyleRecord::angleZ;
    if (std::wcscmp(c.name, L"frx") == 0)
        field = &StyleRecord::angleX;
    else if (std::wcscmp(c.name, L"fry") == 0)
        field = &StyleRecord::angleY;
    if (c.v.empty()) {
        c.style.*field = c.base.*field;
        return;
    }
    double value = 0;
    // The angle is not reduced to one turn, so an animation from 0 to 720 has two full turns to go
    // through.
    if (ReadTagReal(c.v, value))
        c.style.*field = c.Animate(value, c.style.*field);
}

void COverrideTagTable::Scale(OverrideTagCall& c)
{
    // The fourth letter separates fscx from fscy.
    const bool x = c.name[3] == L'x';
    double& field = x ? c.style.scaleX : c.style.scaleY;
    if (c.v.empty()) {
        field = x ? c.base.scaleX : c.base.scaleY;
        return;
    }
    const double value = Clamp(ReadTagInt(c.v), 0.0, Limits::kMaxScale);
    field = Clamp(c.Animate(value, field), 0.0, Limits::kMaxScale);
}

// Restores both axes whatever value follows the name, and takes no part in animations.
void COverrideTagTable::ScaleReset(OverrideTagCall& c)
{
    c.style.scaleX = c.base.scaleX;
    c.style.scaleY = c.base.scaleY;
}

void COverrideTagTable::Spacing(OverrideTagCall& c)
{
    if (c.v.empty()) {
        c.style.letterSpacing = c.base.letterSpacing;
        return;
    }
    double value = 0;
    if (!ReadTagReal(c.v, value))
        return;
    const double limit = Limits::kMaxLetterSpacing;
    // The limit holds in both directions, as negative spacing draws letters together.
    c.style.letterSpacing = Clamp(c.Animate(Clamp(value, -limit, limit), c.style.letterSpacing), -limit, limit);
}

void COverrideTagTable::FontSize(OverrideTagCall& c)
{
    const std::wstring_view v = TrimTagText(c.v);
    if (v.empty()) {
        c.style.fontSize = c.base.fontSize;
        return;
    }
    const double n = ReadTagInt(v);
    const double current = c.style.fontSize;
    double target = n;
    // A leading sign makes the size relative: +n adds n / kRelativeFontSizeStep of the current
    // size. The sign is looked for in the trimmed text, so a space before it does not hide it.
    if (v[0] == L'+' || v[0] == L'-')
        target = current + n * current / kRelativeFontSizeStep;
    target = Clamp(target, -Limits::kMaxFontSize, Limits::kMaxFontSize);
    const double value = c.Animate(target, current);
    // A size of zero or less is not usable and restores the base size, whether it was written that
    // way or reached by a relative step.
    c.style.fontSize = value > 0 ? std::min(value, Limits::kMaxFontSize) : c.base.fontSize;
}

void COverrideTagTable::Italic(OverrideTagCall& c) { c.style.italic = FlagValue(c.v, c.base.italic); }

void COverrideTagTable::Underline(OverrideTagCall& c) { c.style.underline = FlagValue(c.v, c.base.underline); }

void COverrideTagTable::StrikeOut(OverrideTagCall& c) { c.style.strikeOut = FlagValue(c.v, c.base.strikeOut); }

void COverrideTagTable::KaraokeTime(OverrideTagCall& c)
{
    EntryParseState& s = c.builder.state;
    // Moves the karaoke clock to an absolute time given in centiseconds: 150 sets both ends to
    // 1500 ms, and the next syllable starts there. The product is formed in 64 bits and then
    // saturated.
    s.karaokeStart = s.karaokeEnd = c.v.empty() ? 0 : SaturateToInt32(int64_t(ReadTagInt(c.v)) * 10);
}

namespace {

// A syllable: it starts where the last one ended and lasts n centiseconds
// (100 when the value is missing).
void AddSyllable(EntryParseState& s, const std::wstring& v, int32_t kind)
{
    const int64_t n = v.empty() ? 100 : ReadTagInt(v);
    s.karaokeKind = kind;
    // Has to come before the end is moved, since the old end is the new start: with an end of
    // 1500, a syllable of 50 runs from 1500 to 2000 ms.
    s.karaokeStart = s.karaokeEnd;
    s.karaokeEnd = SaturateToInt32(int64_t(s.karaokeEnd) + n * 10);
}

} // namespace

void COverrideTagTable::KaraokeSweep(OverrideTagCall& c) { AddSyllable(c.builder.state, c.v, kKaraokeSweep); }

void COverrideTagTable::KaraokeBorder(OverrideTagCall& c) { AddSyllable(c.builder.state, c.v, kKaraokeBorder); }

void COverrideTagTable::KaraokeSwitch(OverrideTagCall& c) { AddSyllable(c.builder.state, c.v, kKaraokeSwitch); }

void COverrideTagTable::Move(OverrideTagCall& c)
{
    // Move and Position share this slot, so whichever valid one comes first fixes the placement.
    if (c.layout.effects[kEffectMove])
        return; // a move or position came first
    if (c.args.size() != 4 && c.args.size() != 6)
        return;
    double v[4];
    // One unreadable coordinate drops the whole tag and leaves the slot free for a later one.
    for (size_t i = 0; i < 4; ++i)
        if (!RealArg(c.args, i, v[i]))
            return;
    auto effect = std::make_unique<EntryEffect>();
    effect->p[0] = PositionEighths(v[0], c.layout.scaleX);
    effect->p[1] = PositionEighths(v[1], c.layout.scaleY);
    effect->p[2] = PositionEighths(v[2], c.layout.scaleX);
    effect->p[3] = PositionEighths(v[3], c.layout.scaleY);
    // Without the two optional times both are stored as -1.
    effect->t[0] = c.args.size() == 6 ? ReadTagInt(c.args[4]) : -1;
    effect->t[1] = c.args.size() == 6 ? ReadTagInt(c.args[5]) : -1;
    c.layout.effects[kEffectMove] = std::move(effect);
}

void COverrideTagTable::Position(OverrideTagCall& c)
{
    if (c.layout.effects[kEffectMove] || c.args.size() != 2)
        return;
    double x = 0, y = 0;
    if (!RealArg(c.args, 0, x) || !RealArg(c.args, 1, y))
        return;
    auto effect = std::make_unique<EntryEffect>();
    // A fixed position is stored as a move whose start and end are the same point.
    effect->p[0] = effect->p[2] = PositionEighths(x, c.layout.scaleX);
    effect->p[1] = effect->p[3] = PositionEighths(y, c.layout.scaleY);
    c.layout.effects[kEffectMove] = std::move(effect);
}

void COverrideTagTable::Origin(OverrideTagCall& c)
{
    // The origin has its own slot, so it can be combined with a move or position, and the first
    // valid origin counts.
    if (c.layout.effects[kEffectOrigin] || c.args.size() != 2)
        return;
    double x = 0, y = 0;
    if (!RealArg(c.args, 0, x) || !RealArg(c.args, 1, y))
        return;
    const bool relative = c.layout.placementReference == kPlacementVideo;
    auto effect = std::make_unique<EntryEffect>();
    // Both terms are in 1/8 pixel, so the video offset is added as it stands, where Clip has to
    // divide it. The sum is formed in 64 bits and saturated.
    effect->p[0] = SaturateToInt32(int64_t(PositionEighths(x, c.layout.scaleX)) +
                               (relative ? c.builder.VideoRect().left : 0));
    effect->p[1] = SaturateToInt32(int64_t(PositionEighths(y, c.layout.scaleY)) +
                               (relative ? c.builder.VideoRect().top : 0));
    c.layout.effects[kEffectOrigin] = std::move(effect);
}

void COverrideTagTable::Baseline(OverrideTagCall& c)
{
    c.builder.state.drawingBaselineOffset = c.v.empty() ? 0 : ReadTagInt(c.v);
}

void COverrideTagTable::DrawingLevel(OverrideTagCall& c)
{
    // Zero is allowed here, unlike the level of a clip drawing, which starts at 1.
    c.builder.state.drawingLevel = std::clamp(ReadTagInt(c.v), 0, Limits::kMaxDrawingLevel);
}

void COverrideTagTable::WrapStyle(OverrideTagCall& c)
{
    // A missing value becomes -1, which fails the range test below and so selects the document's
    // own wrap mode, like any number outside 0 to 3.
    const int32_t n = c.v.empty() ? -1 : ReadTagInt(c.v);
    c.layout.wrapStyle = n >= 0 && n <= 3 ? n : c.builder.Document().lineWrapMode;
}

void COverrideTagTable::StyleReset(OverrideTagCall& c)
{
    const std::wstring name(TrimTagText(c.v));
    // A name the document does not know is treated like no name at all: the entry's base style
    // comes back.
    const StyleRecord* named = name.empty() ? nullptr : c.builder.Document().GetStyles().Find(name);
    if (!named) {
        c.style = c.base;
        return;
    }
    // The named style gets the same aspect correction as the entry's own.
    c.style = *named;
    // Needed because the style was just copied straight from the document. The base stays the
    // entry's own, so later empty tags restore from that and not from the named style.
    c.builder.ApplyAspectStep(c.style);
}

void COverrideTagTable::Shadow(OverrideTagCall& c)
{
    SetRealPair(c, &StyleRecord::shadowDepthX, &StyleRecord::shadowDepthY, 0.0, Limits::kMaxShadowDepth);
}

// A single-axis shadow may point up or left.
void COverrideTagTable::ShadowAxis(OverrideTagCall& c)
{
    SetRealAxis(c, &StyleRecord::shadowDepthX, &StyleRecord::shadowDepthY, -Limits::kMaxShadowDepth,
                Limits::kMaxShadowDepth);
}

void COverrideTagTable::Animation(OverrideTagCall& c)
{
    CEntryLayoutBuilder& b = c.builder;
    // The handler calls the parser, which may call the handler again for a nested animation; the
    // depth limit bounds that recursion.
    if (b.m_animationDepth >= Limits::kMaxAnimationDepth || c.args.empty() || c.args.size() > 4)
        return;
    EntryParseState& s = b.state;
    // Reset first, so that a tag which leaves out its times or its exponent does not inherit those
    // of the animation before it.
    s.acceleration = 1.0;
    s.animationStart = s.animationEnd = 0;
    double acceleration = 1.0;
    bool haveAcceleration = false;
    // The last argument is the block of tags to animate. Two arguments put the exponent before it,
    // three put start and end there, and four put start, end and then the exponent.
    switch (c.args.size()) {
    case 2:
        haveAcceleration = ReadTagReal(c.args[0], acceleration);
        break;
    case 3:
        s.animationStart = ReadTagInt(c.args[0]);
        s.animationEnd = ReadTagInt(c.args[1]);
        break;
    case 4:
        s.animationStart = ReadTagInt(c.args[0]);
        s.animationEnd = ReadTagInt(c.args[1]);
        haveAcceleration = ReadTagReal(c.args[2], acceleration);
        break;
    default:
        break;
    }
    // A curve exponent of 0 or below would give 0^negative (infinite) at
    // the start; such values keep the linear curve.
    if (haveAcceleration && acceleration > 0)
        s.acceleration = acceleration;
    ++b.m_animationDepth;
    // Parses the inner tags against the same style and base, this time with animating set, so
    // their handlers interpolate. The text viewed here belongs to the caller's argument list,
    // which must stay unchanged until the call returns.
    b.ParseOverrideTags(&c.layout, c.args.back(), c.style, c.base, true);
    --b.m_animationDepth;
    c.layout.animated = true;
}

// The returned pointer refers to a literal in the static table and stays valid for the whole run.
const wchar_t* ResolveOverrideTagName(std::wstring_view tagText, std::wstring_view& rest)
{
    const COverrideTagTable::Row* row = COverrideTagTable::Find(tagText, rest);
    return row ? row->name : nullptr;
}

std::vector<std::wstring> OverrideTagNames()
{
    std::vector<std::wstring> names;
    for (size_t i = 0; i < COverrideTagTable::kRowCount; ++i)
        names.emplace_back(COverrideTagTable::kRows[i].name);
    return names;
}

namespace {

// Calls visit(name text, argument text, has arguments) for every tag of an
// override block; stops when visit returns false.
template <class Visit>
void ForEachTag(std::wstring_view block, Visit&& visit)
{
    const size_t n = block.size();
    size_t i = 0;
    while (i < n) {
        // Text in front of a backslash belongs to no tag and is passed over.
        const size_t backslash = block.find(L'\\', i);
        if (backslash == std::wstring_view::npos)
            return;
        size_t k = backslash + 1;
        // The name text runs up to a parenthesis or the next backslash, so it still holds a glued
        // value: \fs20\b1 yields fs20 and then b1.
        while (k < n && block[k] != L'(' && block[k] != L'\\')
            ++k;
        const std::wstring_view name = TrimTagText(block.substr(backslash + 1, k - backslash - 1));
        std::wstring_view arguments;
        bool hasArguments = false;
        if (k < n && block[k] == L'(') {
            // Parentheses are counted so that a list inside a list stays whole: in
            // \t(0,500,\clip(1,2,3,4)) the first closing one ends the clip, the second the
            // animation.
            int depth = 1;
            size_t m = k + 1;
            for (; m < n; ++m) {
                if (block[m] == L'(')
                    ++depth;
                else if (block[m] == L')' && --depth == 0)
                    break;
            }
            // When the closing parenthesis is missing, m equals n and the arguments run to the end
            // of the block.
            arguments = TrimTagText(block.substr(k + 1, m - k - 1));
            hasArguments = true;
            i = m < n ? m + 1 : n;
        } else {
            i = k;
        }
        // An empty name, as between two backslashes in a row, is skipped without ending the scan.
        if (!name.empty() && !visit(name, arguments, hasArguments))
            return;
    }
}

} // namespace

bool CEntryLayoutBuilder::ParseOverrideTags(CEntryLayout* layout, std::wstring_view block, StyleRecord& style,
                                            const StyleRecord& base, bool animating)
{
    if (!layout)
        return false;
    // Local to each call on purpose: the animation handler re-enters this method with a block that
    // points into the outer list, which a shared vector would overwrite while it is being read.
    std::vector<std::wstring> args;
    const std::wstring empty;
    ForEachTag(block, [&](std::wstring_view nameText, std::wstring_view arguments, bool hasArguments) {
        std::wstring_view rest;
        const COverrideTagTable::Row* row = COverrideTagTable::Find(nameText, rest);
        if (!row)
            return true; // unknown tags are ignored
        if (hasArguments)
            SplitTagArguments(arguments, args);
        else
            args.clear();
        const std::wstring_view glued = TrimTagText(rest);
        // A glued value joins the list as its last entry, so b1 and b(1) both reach the handler
        // with 1 as first argument. If both are present, the one in parentheses comes first.
        if (!glued.empty())
            args.emplace_back(glued);
        OverrideTagCall call{*this, *layout, style, base, animating, row->name, args, args.empty() ? empty : args[0]};
        row->handler(call);
        return true;
    });
    return true;
}

// Answers from the text alone, without laying the cue out: true as soon as one timed override tag
// or karaoke markup tag is found.
bool HasTimedTags(std::wstring_view text)
{
    bool timed = false;
    CCloserSearch braceClose(text, L'}');
    CCloserSearch angleClose(text, L'>');
    size_t position = 0;
    while (!timed && position < text.size()) {
        const size_t open = text.find_first_of(L"{<", position);
        if (open == std::wstring_view::npos)
            break;
        const wchar_t closer = text[open] == L'{' ? L'}' : L'>';
        const size_t close = (closer == L'}' ? braceClose : angleClose).NextFrom(open + 1);
        // An opening character that is not closed is taken as plain text, and the search goes on
        // right behind it.
        if (close == std::wstring_view::npos) {
            position = open + 1;
            continue;
        }
        const std::wstring_view inside = text.substr(open + 1, close - open - 1);
        if (closer == L'}') {
            ForEachTag(inside, [&](std::wstring_view nameText, std::wstring_view, bool) {
                std::wstring_view rest;
                const COverrideTagTable::Row* row = COverrideTagTable::Find(nameText, rest);
                // Arguments are not searched. That is enough, because the tag that carries other
                // tags in its arguments is the animation tag, which is timed itself.
                timed = row && row->timed;
                // Returning false ends the walk at the first timed tag, so a later untimed one
                // cannot overwrite the result.
                return !timed;
            });
        } else {
            timed = IsMarkupKaraokeTag(inside);
        }
        position = close + 1;
    }
    return timed;
}

} // namespace sl
