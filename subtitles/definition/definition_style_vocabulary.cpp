#include "subtitles/definition/definition_style_vocabulary.h"

namespace sl {

namespace words = definition_words;

// Constant tables built during the module's static initialisation, before
// any thread can read them.
const NamedValueMap g_horizontalAlignWords = {
    {words::kLeftWord, 0.0f}, {L"center", words::kCentreValue}, {L"middle", words::kCentreValue},
    {words::kRightWord, 1.0f}};
const NamedValueMap g_verticalAlignWords = {
    {words::kTopWord, 0.0f}, {L"middle", words::kCentreValue}, {L"center", words::kCentreValue},
    {words::kBottomWord, 1.0f}};
const NamedValueMap g_fontWeightWords = {{L"thin", 100.0f}, {L"normal", 400.0f}, {L"bold", 700.0f}};
const NamedValueMap g_timingWords = {
    {L"start", 0.0f}, {L"stop", words::kJumpAtEndAcceleration}, {L"linear", 1.0f}};

} // namespace sl
