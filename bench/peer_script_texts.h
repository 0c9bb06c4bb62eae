// The scripts we compare with a peer renderer (bench/side_by_side_libass.sh),
// as the PeerScripts benchmark writes them: 1920x1080 play resolution, one
// Default style (Arial 64) whose border and shadow each script sets. The
// entry-layout benchmark lays out some of the same scripts.
#pragma once

#include <string>
#include <vector>

namespace slbench {

struct PeerScript {
    const char* file;
    const char* label;
    std::string text;
};

std::vector<PeerScript> AllPeerScripts();

} // namespace slbench
