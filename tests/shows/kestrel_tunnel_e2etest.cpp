// kestrel's tunnel walls as showtool builds them from the show's sources: the twist turns each
// ring of the loft whole, so the tube stays open however far it turns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;

struct Corner {
    double x, y;
};

// The vertices of the OBJ group whose comment names mesh kind 7 (the loft), as rings keyed by z.
std::map<long, std::vector<Corner>> loftRings(const fs::path& obj) {
    std::ifstream in(obj);
    std::map<long, std::vector<Corner>> rings;
    bool inLoft = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("g ", 0) == 0) inLoft = false;
        if (line.rfind("# kind 7,", 0) == 0) inLoft = true;
        if (inLoft && line.rfind("v ", 0) == 0) {
            std::istringstream v(line.substr(2));
            double x = 0, y = 0, z = 0;
            v >> x >> y >> z;
            rings[std::lround(z * 1000)].push_back({x, y});
        }
    }
    return rings;
}

// The signed angle from one direction to another, in -180 ... 180 degrees.
double degreesBetween(double from, double to) { return std::fmod(to - from + 540.0, 360.0) - 180.0; }

TEST(KestrelTunnel, TheTwistTurnsEachRingWholeAlongTheTube) {
    fs::path dir = freshDir("kestrel_tunnel");
    const std::string source = std::string(FIXTURE_DIR) + "/../../shows/kestrel/main.yaml";
    CommandResult r = runCommand(showtool("model " + source + " --model tube -o " + (dir / "tube.obj").string()));
    ASSERT_EQ(r.status, 0) << r.output;
    const auto rings = loftRings(dir / "tube.obj");

    // The path has 24 points over 64 units; the section is an arc of 9 points round a full turn at
    // radius 2.5, its last point the first, so every ring is an octagon.
    ASSERT_EQ(rings.size(), 24u);
    std::vector<double> turn;  // the first corner's angle, ring by ring from z = -32
    for (const auto& [z, corners] : rings) {
        ASSERT_EQ(corners.size(), 8u) << "ring at z " << z / 1000.0;
        // How far the ring is from a regular octagon: its corners' radii and their spacing.
        double radiusError = 0, spacingError = 0;
        for (size_t k = 0; k < corners.size(); ++k) {
            const Corner& a = corners[k];
            const Corner& b = corners[(k + 1) % corners.size()];
            radiusError = std::max(radiusError, std::fabs(std::hypot(a.x, a.y) - 2.5));
            const double step = degreesBetween(std::atan2(a.y, a.x) * 180 / M_PI, std::atan2(b.y, b.x) * 180 / M_PI);
            spacingError = std::max(spacingError, std::fabs(step + 45.0));
        }
        EXPECT_LT(radiusError, 0.01) << "ring at z " << z / 1000.0;
        EXPECT_LT(spacingError, 0.5) << "ring at z " << z / 1000.0 << ": corners not 45 degrees apart";
        turn.push_back(std::atan2(corners[0].y, corners[0].x) * 180 / M_PI);
    }

    // A ring's weight is the twist gradient's red at the ring's v, k / 23 along the path: row
    // trunc(32 k / 23) of 32, where the gradient from black to white holds 255 x 8 row / 256,
    // truncated. The ring turns by that share of half a turn: ring 0 stays, ring 22 (row 30, red
    // 239) is 168.7 degrees round. Ring 23, at v = 1, reads row 0 again; it lies behind the
    // camera's start.
    for (size_t k = 0; k < 23; ++k) {
        const int red = 255 * 8 * static_cast<int>(32 * k / 23) / 256;
        EXPECT_NEAR(degreesBetween(0.0, turn[k]), 180.0 * red / 255, 0.2) << "ring " << k;
    }
}

}  // namespace
