// The display colour profile reader as a fuzz target: the input is the
// profile file, copied on its own so that a read past its end meets the
// guard page behind it.
#include <cmath>
#include <string_view>
#include <vector>

#include "presenters/d3d9/display_profile.h"
#include "tools/fuzz/fuzz_findings.h"
#include "tools/fuzz/fuzz_targets.h"

namespace slfuzz {

namespace {

// Signatures of the header and the tags the reader looks for, and offsets
// and lengths that point outside or wrap.
constexpr std::string_view kDisplayProfileTokens[] = {
    "acsp", "rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC", "XYZ ", "curv", "para",
    std::string_view("\xFF\xFF\xFF\xFF", 4), std::string_view("\x7F\xFF\xFF\xFF", 4),
    std::string_view("\x00\x00\x00\x00", 4), std::string_view("\x00\x00\x00\x01", 4),
};

} // namespace

const FuzzTokens g_displayProfileTokens = kDisplayProfileTokens;

bool IsDisplayProfileSeed(const SeedFile& file)
{
    return file.path.find(L"\\display_profiles\\") != std::wstring::npos;
}

void RunDisplayProfileReader(const FuzzInput& input)
{
    const std::vector<uint8_t> bytes(input.begin(), input.end());
    sl::DisplayProfile profile;
    const bool read = sl::ParseDisplayProfile(bytes.empty() ? nullptr : bytes.data(), bytes.size(), &profile);
    if (read != profile.valid)
        ReportFind("display_profile", "the answer and the profile's valid flag differ");
    if (!profile.valid)
        return;
    // The colour pass divides by these and raises to them.
    for (double gamma : profile.gamma)
        if (!std::isfinite(gamma) || gamma <= 0)
            ReportFind("display_profile", "a valid profile with a tone curve that has no usable gamma");
    for (const auto& row : profile.colorants)
        for (double value : row)
            if (!std::isfinite(value))
                ReportFind("display_profile", "a valid profile with a colorant that is not finite");
}

} // namespace slfuzz
